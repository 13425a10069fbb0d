#include "shell/LocalNotifications.h"

#include <unistd.h>

#include <algorithm>

#include "kite/base/Clock.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "shell/DesktopNotifier.h"

namespace shell {
namespace {

struct Reminder {
  LocalNotification notification;
  kite::Clock::TimePoint due;  // the fire date on the process clock
  bool unshown = false;        // its time came and the session could not show it
};

std::vector<Reminder>& scheduled() {
  static std::vector<Reminder> reminders;
  return reminders;
}

// The per-frame check's key in the scheduler.
void* frameCheckTarget() { return &scheduled(); }

void stopFrameCheck() {
  kite::Director::getInstance()->getScheduler()->unscheduleUpdate(frameCheckTarget());
}

bool waiting(const Reminder& reminder) { return !reminder.unshown; }

// Shows the reminder; false (with its line) when the session cannot.
bool show(const LocalNotification& notification) {
  std::string why;
  if (desktop::showNotification(notification.alertAction, notification.alertBody, why)) {
    kite::log("reminder \"%s\" shown", notification.alertAction.c_str());
    return true;
  }
  kite::log("reminder \"%s\" cannot be shown: %s", notification.alertAction.c_str(), why.c_str());
  return false;
}

// Shows each waiting reminder whose time has come; one the session cannot show stays listed.
void showDue(kite::Clock::TimePoint now) {
  std::vector<Reminder>& reminders = scheduled();
  for (auto it = reminders.begin(); it != reminders.end();) {
    if (!waiting(*it) || it->due > now) {
      ++it;
    } else if (show(it->notification)) {
      it = reminders.erase(it);
    } else {
      it->unshown = true;
      ++it;
    }
  }
}

}  // namespace

void scheduleLocalNotification(const LocalNotification& notification) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(notification.fireDate.time_since_epoch());
  kite::log("reminder \"%s\" at %lld: %s", notification.alertAction.c_str(),
            static_cast<long long>(seconds.count()), notification.alertBody.c_str());
  const auto delay = std::chrono::duration_cast<kite::Clock::TimePoint::duration>(
      notification.fireDate - std::chrono::system_clock::now());
  scheduled().push_back({notification, kite::Clock::now() + delay});
  kite::Director::getInstance()->getScheduler()->schedulePerFrame(
      [](float) { fireDueLocalNotifications(); }, frameCheckTarget(), 0, false);
}

void cancelAllLocalNotifications() {
  scheduled().clear();
  stopFrameCheck();
  std::string why;
  if (!desktop::withdrawHandedOverReminders(why)) {
    kite::log("reminders kept by the service manager cannot be withdrawn: %s", why.c_str());
  }
}

std::vector<LocalNotification> scheduledLocalNotifications() {
  std::vector<LocalNotification> notifications;
  for (const Reminder& reminder : scheduled()) notifications.push_back(reminder.notification);
  return notifications;
}

void fireDueLocalNotifications() {
  showDue(kite::Clock::now());
  if (std::none_of(scheduled().begin(), scheduled().end(), waiting)) stopFrameCheck();
}

void handOverLocalNotifications() {
  // The director may be gone: this touches no scheduler.
  const kite::Clock::TimePoint now = kite::Clock::now();
  showDue(now);
  const auto wallNow = std::chrono::system_clock::now();
  int count = 0;
  for (const Reminder& reminder : scheduled()) {
    if (!waiting(reminder)) continue;
    const LocalNotification& notification = reminder.notification;
    const std::string unit = std::string(desktop::kReminderUnitPrefix) + std::to_string(getpid()) +
                             "-" + std::to_string(++count);
    const auto fireDate = wallNow + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        reminder.due - now);
    std::string why;
    if (desktop::handOverReminder(unit, fireDate, notification.alertAction, notification.alertBody,
                                  why)) {
      kite::log("reminder \"%s\" handed to the service manager as %s.timer",
                notification.alertAction.c_str(), unit.c_str());
    } else {
      kite::log("reminder \"%s\" cannot be shown after the client ends: %s",
                notification.alertAction.c_str(), why.c_str());
    }
  }
}

}  // namespace shell
