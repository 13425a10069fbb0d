/*
 * Every alert is logged first. With a responder set, the responder answers it at once. Otherwise
 * it is queued on the shared AlertOverlay, or only logged when there is none. buttonTitles fixes
 * the index order that both the log line and the answer use.
 */
#include "shell/ShellAlert.h"

#include "kite/base/Log.h"
#include "shell/AlertOverlay.h"

std::vector<std::string> AlertView::buttonTitles() const {
  std::vector<std::string> titles;
  // The cancel button takes index 0 only when it has a title: cancel "No" and others {"Yes"} give
  // {"No", "Yes"}, so "Yes" is 1; without a cancel title, "Yes" is 0.
  if (!cancelButtonTitle.empty()) titles.push_back(cancelButtonTitle);
  titles.insert(titles.end(), otherButtonTitles.begin(), otherButtonTitles.end());
  return titles;
}

std::string AlertView::loggedTitleAndMessage() const {
  return kite::loggedText(title, shell::kLoggedTitleBytes) + " | " +
         kite::loggedText(message, shell::kLoggedMessageBytes);
}

namespace shell {

namespace {

AlertResponder& responder() {
  static AlertResponder current;
  return current;
}

}  // namespace

void showAlert(const AlertView& alertView) {
  const std::vector<std::string> titles = alertView.buttonTitles();
  std::string buttons;
  for (const std::string& title : titles) {
    buttons += (buttons.empty() ? "" : " / ") + kite::loggedText(title, shell::kLoggedTitleBytes);
  }
  kite::log("alert: %s | %s", alertView.loggedTitleAndMessage().c_str(), buttons.c_str());
  if (responder()) {
    const int pressed = responder()(alertView);
    // Only an index inside the titles reaches the delegate: with two titles, -1 and 2 are both
    // ignored, and so is any index when the delegate is null.
    if (pressed >= 0 && pressed < int(titles.size()) && alertView.delegate) {
      alertView.delegate->alertViewClickedButtonAtIndex(alertView, pressed);
    }
    // A responder takes the alert's place on screen, so the overlay never sees it.
    return;
  }
  AlertOverlay* overlay = AlertOverlay::shared();
  if (!overlay) {
    kite::log("alert: no GL view to draw it on; nobody can answer it");
    return;
  }
  overlay->enqueue(alertView);
}

void setAlertResponder(AlertResponder replacement) { responder() = std::move(replacement); }

// Clears the delegate from every alert the overlay holds, on screen or waiting.
void forgetAlertDelegate(const AlertViewDelegate* delegate) {
  AlertOverlay::forgetDelegateEverywhere(delegate);
}

}  // namespace shell
