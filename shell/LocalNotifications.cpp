#include "shell/LocalNotifications.h"

#include "kite/base/Log.h"

namespace shell {
namespace {

std::vector<LocalNotification>& scheduled() {
  static std::vector<LocalNotification> notifications;
  return notifications;
}

}  // namespace

void scheduleLocalNotification(const LocalNotification& notification) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(notification.fireDate.time_since_epoch());
  kite::log("reminder \"%s\" at %lld: %s", notification.alertAction.c_str(),
            static_cast<long long>(seconds.count()), notification.alertBody.c_str());
  scheduled().push_back(notification);
}

void cancelAllLocalNotifications() { scheduled().clear(); }

const std::vector<LocalNotification>& scheduledLocalNotifications() { return scheduled(); }

}  // namespace shell
