#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// System alerts of the shell. Each alert is logged ("alert: <title> | <message> | <buttons>")
// and drawn over the running game on the screen overlay (shell/AlertOverlay.h): one at a
// time, in the order they came (a note, an alert without buttons, that comes while another
// note waits takes that one's place; past kMaxWaitingAlerts waiting, an alert is dropped
// with a log line), each answered by the player's touch on one of its buttons
// (or Enter for the last button, Escape for the cancel button). Its buttons are numbered in
// the order they are drawn: the cancel button first (index 0) when it has a title, then the
// other buttons. An alert without buttons closes itself after kNoButtonAlertSeconds of the
// director's time on screen and takes no answer.
//
// The log lines show texts escaped as StringUtils::printableText does (a control character
// as \10, a backslash as \\), so that each alert is one line whatever its texts hold; a
// title or button title past kLoggedTitleBytes bytes and a message past kLoggedMessageBytes
// are cut, followed by their length, so that the line stays within the log's line length.
//
// Unit tests may set a responder instead: the alert is then only logged, and the responder
// picks the button pressed at once (-1 presses nothing). Main thread.
class AlertViewDelegate;

struct AlertView {
  std::string title;
  std::string message;
  std::string cancelButtonTitle;  // empty: no cancel button
  std::vector<std::string> otherButtonTitles;
  int tag = 0;
  // Borrowed; may be null. A delegate that goes while its alert waits or is shown calls
  // shell::forgetAlertDelegate first.
  AlertViewDelegate* delegate = nullptr;

  // Every button title, in index order.
  std::vector<std::string> buttonTitles() const;
  // "<title> | <message>" as the log lines show them.
  std::string loggedTitleAndMessage() const;
};

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  // Called once per answered alert, on the main thread, after the alert has gone from the
  // screen.
  virtual void alertViewClickedButtonAtIndex(const AlertView& alertView, int buttonIndex) = 0;
};

namespace shell {

constexpr float kNoButtonAlertSeconds = 2.0f;
constexpr size_t kMaxWaitingAlerts = 32;
// The cuts of an alert's texts in its log lines (kite::loggedText): a title or a button
// title, and a message.
constexpr size_t kLoggedTitleBytes = 256;
constexpr size_t kLoggedMessageBytes = 4096;

using AlertResponder = std::function<int(const AlertView& alertView)>;

// Logs the alert and shows it, or queues it behind the alert on screen. Without a GL view
// it is only logged, with a line that says so. With a responder, a button the responder
// presses reaches the delegate before this call returns.
void showAlert(const AlertView& alertView);

// Replaces the responder; an empty function restores drawing.
void setAlertResponder(AlertResponder responder);

// Alerts shown or waiting keep no reference to the delegate afterwards: they still show,
// and their answer reaches nobody.
void forgetAlertDelegate(const AlertViewDelegate* delegate);

}  // namespace shell
