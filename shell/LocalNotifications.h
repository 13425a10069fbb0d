#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "kite/base/Value.h"

// The application's scheduled local notifications (the scripts' reminders). Each is logged
// when it is scheduled and handed at once to the user's service manager, which shows it at its
// time even when the client has ended by then, however it ended (see shell/DesktopNotifier.h).
// While the client runs it shows a reminder itself at its fire time, the action name its
// title and the message its body, and withdraws it from the service manager. The fire time is
// on the wall clock; the check, once a frame, also fires a reminder once its delay has passed
// on the process clock (kite::Clock), which tests set. Where the session has no notification
// service, a reminder stays in the list and one line says why it cannot be shown.
// Every bus call is a job of the session bus thread (kite::SessionBus): none holds a frame.
// Main thread.
namespace shell {

struct LocalNotification {
  std::string alertAction;  // the action name
  std::string alertBody;    // the message
  std::chrono::system_clock::time_point fireDate;
  kite::ValueMap userInfo;
  int applicationIconBadgeNumber = 0;
  std::string soundName;
};

// A zero byte ends the texts: they are cut there, with a line.
void scheduleLocalNotification(const LocalNotification& notification);
// Drops every scheduled reminder, those handed over by an earlier run included.
void cancelAllLocalNotifications();
// The reminders not shown yet, oldest first.
std::vector<LocalNotification> scheduledLocalNotifications();

// Shows the reminders whose time has come. Runs every frame while any waits.
void fireDueLocalNotifications();

}  // namespace shell
