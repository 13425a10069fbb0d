#include "shell/LocalNotifications.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "kite/base/Clock.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/linux/SessionBus.h"
#include "shell/DesktopNotifier.h"
#include "shell/ShellAlert.h"

namespace shell {
namespace {

enum class State {
  kWaiting,  // its time has not come
  kShowing,  // the bus thread shows it
  kUnshown,  // its time came and the session could not show it
};

struct Reminder {
  LocalNotification notification;
  std::string unit;  // the name it asks the service manager for, which identifies it here
  // The name the service manager holds it as, empty when it holds it not: set by the bus thread
  // as the hand-over settles it (another name where a unit of the one asked for was there), read
  // only there.
  std::shared_ptr<std::string> heldAs;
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

// A unit name no other reminder of this run asks for. Another run's may (two clients started in
// the same second, each pid 1 of a pid namespace of its own): the hand-over then takes the next
// free name, and never replaces the other's units.
std::string newUnitName() {
  static const std::string run =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count()) +
      "-" + std::to_string(getpid());
  static int count = 0;
  return desktop::kReminderUnitPrefix + run + "-" + std::to_string(++count);
}

// A title or body as the log lines show it.
std::string logged(const std::string& title) {
  return kite::loggedText(title, shell::kLoggedTitleBytes);
}
std::string loggedBody(const std::string& body) {
  return kite::loggedText(body, kLoggedMessageBytes);
}

// A zero byte cannot go over the bus nor into a unit file: the text ends there.
bool cutAtZeroByte(std::string& text) {
  const size_t zero = text.find('\0');
  if (zero == std::string::npos) return false;
  text.resize(zero);
  return true;
}

// Whether the bus and the service manager take the character: no surrogate, no noncharacter.
bool isTakenByTheBus(char32_t value) {
  return !(value >= 0xD800 && value < 0xE000) && !(value >= 0xFDD0 && value <= 0xFDEF) &&
         (value & 0xFFFE) != 0xFFFE;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // "…"

// Makes the text one every hand-over carries, bounded by what it keeps rather than by what it was
// given: each byte that starts no well-formed character, and each character the bus or the
// manager refuses, becomes U+FFFD; a text that would then pass kMaxReminderTextBytes is cut
// at a character's boundary and ends with "…". Answers whether a byte was replaced in what is
// kept, and whether the text was cut.
std::pair<bool, bool> makeFit(std::string& text) {
  constexpr size_t kCutAt = kMaxReminderTextBytes - kEllipsis.size();
  std::string fit;
  size_t cut = 0;  // the length of `fit` once no further character left room for "…"
  bool replaced = false;
  bool replacedBeforeCut = false;
  size_t i = 0;
  while (i < text.size() && fit.size() <= kMaxReminderTextBytes) {
    char32_t value = 0;
    const size_t length = kite::StringUtils::utf8CharacterAt(text, i, value);
    const bool valid = length > 0 && isTakenByTheBus(value);
    const std::string_view piece = valid ? std::string_view(text).substr(i, length) : kReplacement;
    if (fit.size() + piece.size() <= kCutAt) {
      cut = fit.size() + piece.size();
      replacedBeforeCut = replacedBeforeCut || !valid;
    }
    fit += piece;
    replaced = replaced || !valid;
    i += std::max<size_t>(length, 1);
  }
  if (fit.size() > kMaxReminderTextBytes) {
    fit.resize(cut);
    fit += kEllipsis;
    text = std::move(fit);
    return {replacedBeforeCut, true};
  }
  if (replaced) text = std::move(fit);
  return {replaced, false};
}

// Makes the texts of an accepted reminder ones that every form of hand-over carries.
void acceptTexts(LocalNotification& notification) {
  std::string& title = notification.alertAction;
  std::string& body = notification.alertBody;
  const bool zeroInTitle = cutAtZeroByte(title);
  if (cutAtZeroByte(body) || zeroInTitle) {
    kite::log("reminder \"%s\": a zero byte ends its text, which is cut there",
              logged(title).c_str());
  }
  const size_t titleBytes = title.size();
  const size_t bodyBytes = body.size();
  const auto [invalidTitle, longTitle] = makeFit(title);
  const auto [invalidBody, longBody] = makeFit(body);
  if (invalidTitle || invalidBody) {
    kite::log("reminder \"%s\": its text is not UTF-8; each byte that is not is shown as U+FFFD",
              logged(title).c_str());
  }
  if (longTitle || longBody) {
    kite::log(
        "reminder \"%s\": a text longer than %zu bytes (title %zu, body %zu as sent) is cut "
        "to that with \"…\"",
        logged(title).c_str(), kMaxReminderTextBytes, titleBytes, bodyBytes);
  }
}

// Reminders on their way to the service manager: gathered on the main thread until a job of
// the bus thread takes them, then settled by that job one by one, in order. Until a reminder
// is settled, the program's end names it among the jobs left undone, saying where its unit
// files stay; from then on the reminders it named are settled without a line.
struct Batch {
  std::mutex mutex;
  std::vector<desktop::ReminderUnit> reminders;      // fixed once taken, but for their names
  std::vector<std::shared_ptr<std::string>> heldAs;  // of each reminder, see Reminder
  bool taken = false;                                // later reminders go to a new batch
  std::unique_ptr<desktop::HandOverFiles> files;     // made when taken
  size_t settled = 0;
  bool named = false;  // by the end

  std::vector<std::string> undone() {
    std::lock_guard lock(mutex);
    named = true;
    const std::vector<bool> stay = files ? files->freeze() : std::vector<bool>();
    std::vector<std::string> names;
    for (size_t i = settled; i < reminders.size(); ++i) {
      names.push_back(
          "reminder \"" + logged(reminders[i].title) + "\" to the service manager" +
          (i < stay.size() && stay[i] ? std::string(" (") + desktop::kUnitFilesStay + ")" : ""));
    }
    return names;
  }
};

// The batch that still takes reminders, if any.
std::shared_ptr<Batch>& openBatch() {
  static std::shared_ptr<Batch> batch;
  return batch;
}

void logHandOver(const desktop::ReminderUnit& reminder, desktop::HeldAs held,
                 const std::string& why) {
  const std::string title = logged(reminder.title);
  switch (held) {
    case desktop::HeldAs::kUnitFiles:
      kite::log("reminder \"%s\" held by the service manager as %s.timer in %s", title.c_str(),
                reminder.unitName.c_str(), desktop::userUnitFolder().c_str());
      break;
    case desktop::HeldAs::kTransient:
      kite::log("reminder \"%s\" held by the service manager as the transient %s.timer",
                title.c_str(), reminder.unitName.c_str());
      break;
    case desktop::HeldAs::kNothing:
      kite::log("reminder \"%s\" cannot be shown after the client ends: %s", title.c_str(),
                kite::loggedText(why).c_str());
      break;
  }
}

void handOverBatch(Batch& batch, sd_bus* bus, const std::string& whyNoBus) {
  {
    std::lock_guard lock(batch.mutex);
    batch.taken = true;
    batch.files = std::make_unique<desktop::HandOverFiles>(batch.reminders.size());
  }
  desktop::holdReminders(bus, whyNoBus, batch.reminders, *batch.files,
                         [&batch](size_t index, desktop::HeldAs held, const std::string& why) {
                           const desktop::ReminderUnit& reminder = batch.reminders[index];
                           *batch.heldAs[index] =
                               held == desktop::HeldAs::kNothing ? "" : reminder.unitName;
                           std::lock_guard lock(batch.mutex);
                           if (!batch.named) logHandOver(reminder, held, why);
                           batch.settled = index + 1;
                         });
}

void handOver(const Reminder& reminder) {
  desktop::ReminderUnit unit{reminder.unit, reminder.notification.fireDate,
                             reminder.notification.alertAction, reminder.notification.alertBody};
  std::shared_ptr<Batch>& batch = openBatch();
  if (batch) {
    std::lock_guard lock(batch->mutex);
    if (!batch->taken) {
      batch->reminders.push_back(std::move(unit));
      batch->heldAs.push_back(reminder.heldAs);
      return;
    }
  }
  batch = std::make_shared<Batch>();
  batch->reminders.push_back(std::move(unit));
  batch->heldAs.push_back(reminder.heldAs);
  sessionBus().post(
      "reminders to the service manager",
      [batch](sd_bus* bus, const std::string& whyNoBus) { handOverBatch(*batch, bus, whyNoBus); },
      [batch] { return batch->undone(); });
}

// Reminders accepted and not taken yet are dropped by a cancel.
void dropOpenBatch() {
  std::shared_ptr<Batch>& batch = openBatch();
  if (!batch) return;
  {
    std::lock_guard lock(batch->mutex);
    if (!batch->taken) {
      batch->reminders.clear();
      batch->heldAs.clear();
    }
    batch->taken = true;
  }
  batch.reset();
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
      "reminder \"" + logged(notification.alertAction) + "\" shown",
      [unit = reminder.unit, heldAs = reminder.heldAs, title = notification.alertAction,
       body = notification.alertBody](sd_bus* bus, const std::string& whyNoBus) {
        std::string why = whyNoBus;
        const bool shown = bus && desktop::showNotification(bus, title, body, why);
        if (shown) {
          kite::log("reminder \"%s\" shown", logged(title).c_str());
          // Withdrawn only now: one that could not be shown stays with the service manager.
          std::string notWithdrawn;
          if (!heldAs->empty() && !desktop::withdrawReminders(bus, notWithdrawn, *heldAs + ".*")) {
            kite::log("reminder \"%s\" cannot be withdrawn from the service manager: %s",
                      logged(title).c_str(), kite::loggedText(notWithdrawn).c_str());
          }
        } else {
          kite::log("reminder \"%s\" cannot be shown: %s", logged(title).c_str(),
                    kite::loggedText(why).c_str());
        }
        sessionBus().deliver([unit, shown] { settle(unit, shown); });
      });
}

}  // namespace

void scheduleLocalNotification(const LocalNotification& notification) {
  Reminder reminder{notification, newUnitName(), {}, {}};
  reminder.heldAs = std::make_shared<std::string>(reminder.unit);
  LocalNotification& accepted = reminder.notification;
  acceptTexts(accepted);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(accepted.fireDate.time_since_epoch());
  kite::log("reminder \"%s\" at %lld: %s", logged(accepted.alertAction).c_str(),
            static_cast<long long>(seconds.count()), loggedBody(accepted.alertBody).c_str());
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
  dropOpenBatch();
  stopFrameCheck();
  sessionBus().post("reminders withdrawn", [](sd_bus* bus, const std::string&) {
    // A session without a bus holds no reminder.
    std::string why;
    if (bus && !desktop::withdrawReminders(bus, why)) {
      kite::log("reminders kept by the service manager cannot be withdrawn: %s",
                kite::loggedText(why).c_str());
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
