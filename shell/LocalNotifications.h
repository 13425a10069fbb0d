#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "kite/base/Value.h"

// The application's scheduled local notifications (the scripts' reminders). Each is logged
// when it is scheduled and shown at its fire time as a desktop notification, the action name
// its title and the message its body; its time is counted on the process clock (kite::Clock),
// checked once a frame. A reminder still due when the client ends is handed to the user's
// service manager, which shows it at its time. Where the session has neither service, a
// reminder stays in the list and one line says why it cannot be shown. Main thread.
namespace shell {

struct LocalNotification {
  std::string alertAction;  // the action name
  std::string alertBody;    // the message
  std::chrono::system_clock::time_point fireDate;
  kite::ValueMap userInfo;
  int applicationIconBadgeNumber = 0;
  std::string soundName;
};

void scheduleLocalNotification(const LocalNotification& notification);
// Drops every scheduled reminder, those handed over by an earlier run included.
void cancelAllLocalNotifications();
// The reminders not shown yet, oldest first.
std::vector<LocalNotification> scheduledLocalNotifications();

// Shows the reminders whose time has come. Runs every frame while any waits.
void fireDueLocalNotifications();
// At the client's end: each reminder still due goes to the user's service manager; one whose
// time has come is shown now.
void handOverLocalNotifications();

}  // namespace shell
