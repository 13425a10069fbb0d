#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "kite/base/Value.h"

// The application's scheduled local notifications (the scripts' reminders). There is no
// notification service on this platform: the shell keeps the list, logs each reminder when
// it is scheduled, and nothing fires. Main thread.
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
void cancelAllLocalNotifications();
// Oldest first.
const std::vector<LocalNotification>& scheduledLocalNotifications();

}  // namespace shell
