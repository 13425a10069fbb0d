#include "shell/ShellAlert.h"

#include "kite/base/Log.h"

namespace shell {
namespace {

AlertResponder& responder() {
  static AlertResponder current;
  return current;
}

}  // namespace

void showAlert(const AlertView& alertView) {
  std::string buttons = alertView.cancelButtonTitle;
  for (const std::string& title : alertView.otherButtonTitles) buttons += " / " + title;
  kite::log("alert: %s | %s | %s", alertView.title.c_str(), alertView.message.c_str(),
            buttons.c_str());
  const int buttonCount = static_cast<int>(alertView.otherButtonTitles.size()) + 1;
  const int pressed = responder() ? responder()(alertView) : -1;
  if (pressed >= 0 && pressed < buttonCount && alertView.delegate) {
    alertView.delegate->alertViewClickedButtonAtIndex(alertView, pressed);
  }
}

void setAlertResponder(AlertResponder replacement) { responder() = std::move(replacement); }

}  // namespace shell
