#pragma once

#include <functional>
#include <string>
#include <vector>

// System alerts of the shell. There is no dialog on this platform: an alert is logged
// ("alert: <title> | <message> | <buttons>") and answered as if the player had pressed a
// button: the responder picks its index (0 is the cancel button, then the other buttons in
// order; -1 presses nothing). The default responder presses nothing. Main thread.
class AlertViewDelegate;

struct AlertView {
  std::string title;
  std::string message;
  std::string cancelButtonTitle;
  std::vector<std::string> otherButtonTitles;
  int tag = 0;
  AlertViewDelegate* delegate = nullptr;  // borrowed; may be null
};

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(const AlertView& alertView, int buttonIndex) = 0;
};

namespace shell {

using AlertResponder = std::function<int(const AlertView& alertView)>;

// Logs the alert; when the responder presses a button of an alert with a delegate, the
// delegate hears of it before this call returns.
void showAlert(const AlertView& alertView);

// Replaces the responder; an empty function restores the default.
void setAlertResponder(AlertResponder responder);

}  // namespace shell
