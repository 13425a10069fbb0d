#include "shell/LocalNotifications.h"

#include <unistd.h>

#include <algorithm>

#include "kite/base/Clock.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/SessionBus.h"
#include "shell/DesktopNotifier.h"

namespace shell {
namespace {

enum class State {
  kWaiting,  // its time has not come
  kShowing,  // the bus thread shows it
  kUnshown,  // its time came and the session could not show it
};

struct Reminder {
  LocalNotification notification;
  std::string unit;                 // its name at the service manager
  kite::Clock::TimePoint delayEnd;  // when its delay has passed on the process clock
  State state = State::kWaiting;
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

bool waiting(const Reminder& reminder) { return reminder.state == State::kWaiting; }

kite::SessionBus& sessionBus() { return *kite::SessionBus::getInstance(); }

// A unit name no other reminder of this run or of another run has.
std::string newUnitName() {
  static const std::string run =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count()) +
      "-" + std::to_string(getpid());
  static int count = 0;
  return desktop::kReminderUnitPrefix + run + "-" + std::to_string(++count);
}

// A zero byte cannot go over the bus nor into a unit file: the text ends there.
bool cutAtZeroByte(std::string& text) {
  const size_t zero = text.find('\0');
  if (zero == std::string::npos) return false;
  text.resize(zero);
  return true;
}

void handOver(const Reminder& reminder) {
  const LocalNotification& notification = reminder.notification;
  sessionBus().post(
      "reminder \"" + notification.alertAction + "\" to the service manager",
      [unit = reminder.unit, fireDate = notification.fireDate, title = notification.alertAction,
       body = notification.alertBody](sd_bus* bus, const std::string& whyNoBus) {
        std::string why = whyNoBus;
        const desktop::HeldAs held =
            bus ? desktop::holdReminder(bus, unit, fireDate, title, body, why)
                : desktop::HeldAs::kNothing;
        switch (held) {
          case desktop::HeldAs::kUnitFiles:
            kite::log("reminder \"%s\" held by the service manager as %s.timer in %s",
                      title.c_str(), unit.c_str(), desktop::userUnitFolder().c_str());
            break;
          case desktop::HeldAs::kTransient:
            kite::log("reminder \"%s\" held by the service manager as the transient %s.timer",
                      title.c_str(), unit.c_str());
            break;
          case desktop::HeldAs::kNothing:
            kite::log("reminder \"%s\" cannot be shown after the client ends: %s", title.c_str(),
                      why.c_str());
            break;
        }
      });
}

// The bus thread's answer for a reminder it was to show.
void settle(const std::string& unit, bool shown) {
  std::vector<Reminder>& reminders = scheduled();
  auto it = std::find_if(reminders.begin(), reminders.end(),
                         [&](const Reminder& reminder) { return reminder.unit == unit; });
  if (it == reminders.end()) return;  // cancelled meanwhile
  if (shown) {
    reminders.erase(it);
  } else {
    it->state = State::kUnshown;
  }
}

void show(Reminder& reminder) {
  reminder.state = State::kShowing;
  const LocalNotification& notification = reminder.notification;
  sessionBus().post(
      "reminder \"" + notification.alertAction + "\" shown",
      [unit = reminder.unit, title = notification.alertAction, body = notification.alertBody](
          sd_bus* bus, const std::string& whyNoBus) {
        std::string why = whyNoBus;
        bool shown = false;
        if (bus) {
          // Withdrawn first, so that the service manager does not show it a second time.
          std::string notWithdrawn;
          if (!desktop::withdrawReminders(bus, notWithdrawn, unit + ".*")) {
            kite::log("reminder \"%s\" cannot be withdrawn from the service manager: %s",
                      title.c_str(), notWithdrawn.c_str());
          }
          shown = desktop::showNotification(bus, title, body, why);
        }
        if (shown) {
          kite::log("reminder \"%s\" shown", title.c_str());
        } else {
          kite::log("reminder \"%s\" cannot be shown: %s", title.c_str(), why.c_str());
        }
        sessionBus().deliver([unit, shown] { settle(unit, shown); });
      });
}

}  // namespace

void scheduleLocalNotification(const LocalNotification& notification) {
  Reminder reminder{notification, newUnitName(), {}};
  LocalNotification& accepted = reminder.notification;
  const bool cutAction = cutAtZeroByte(accepted.alertAction);
  if (cutAtZeroByte(accepted.alertBody) || cutAction) {
    kite::log("reminder \"%s\": a zero byte ends its text, which is cut there",
              accepted.alertAction.c_str());
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(accepted.fireDate.time_since_epoch());
  kite::log("reminder \"%s\" at %lld: %s", accepted.alertAction.c_str(),
            static_cast<long long>(seconds.count()), accepted.alertBody.c_str());
  reminder.delayEnd =
      kite::Clock::now() + std::chrono::duration_cast<kite::Clock::TimePoint::duration>(
                               accepted.fireDate - std::chrono::system_clock::now());
  handOver(reminder);
  scheduled().push_back(std::move(reminder));
  kite::Director::getInstance()->getScheduler()->schedulePerFrame(
      [](float) { fireDueLocalNotifications(); }, frameCheckTarget(), 0, false);
}

void cancelAllLocalNotifications() {
  scheduled().clear();
  stopFrameCheck();
  sessionBus().post("reminders withdrawn", [](sd_bus* bus, const std::string&) {
    // A session without a bus holds no reminder.
    std::string why;
    if (bus && !desktop::withdrawReminders(bus, why)) {
      kite::log("reminders kept by the service manager cannot be withdrawn: %s", why.c_str());
    }
  });
}

std::vector<LocalNotification> scheduledLocalNotifications() {
  std::vector<LocalNotification> notifications;
  for (const Reminder& reminder : scheduled()) notifications.push_back(reminder.notification);
  return notifications;
}

void fireDueLocalNotifications() {
  const auto wallNow = std::chrono::system_clock::now();
  const kite::Clock::TimePoint now = kite::Clock::now();
  for (Reminder& reminder : scheduled()) {
    if (waiting(reminder) &&
        (reminder.notification.fireDate <= wallNow || reminder.delayEnd <= now)) {
      show(reminder);
    }
  }
  if (std::none_of(scheduled().begin(), scheduled().end(), waiting)) stopFrameCheck();
}

}  // namespace shell
