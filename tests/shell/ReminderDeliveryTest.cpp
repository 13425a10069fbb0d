// Reminders reach a desktop session: a private session bus (Debian's dbus-daemon) with a
// stand-in notification service and user service manager served by the test over the same bus
// library the client uses. The client's clock is the test's; the user's unit folder is the
// test's.
#include <fcntl.h>
#include <fnmatch.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ShellTestSupport.h"
#include "StandInDesktop.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/SessionBus.h"
#include "shell/DesktopNotifier.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/LocalNotifications.h"
#include "shell/ShellValues.h"
#include "support/AllocationProbe.h"
#include "support/PrivateSessionBus.h"
#include "support/SetUpPackages.h"
#include "support/TestClock.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using test::StandInDesktop;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// The seconds since the epoch of "OnCalendar=YYYY-MM-DD HH:MM:SS UTC".
std::optional<int64_t> calendarSeconds(const std::string& calendar) {
  const std::string prefix = "OnCalendar=";
  if (calendar.rfind(prefix, 0) != 0) return std::nullopt;
  std::tm utc{};
  const char* end = strptime(calendar.c_str() + prefix.size(), "%Y-%m-%d %H:%M:%S UTC", &utc);
  if (!end || *end) return std::nullopt;
  return int64_t(timegm(&utc));
}

int64_t epochSeconds(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// A reminder list as the scripts send it, every reminder due after `seconds`.
std::string reminderList(const std::vector<std::pair<std::string, std::string>>& texts,
                         int seconds) {
  std::string list;
  for (const auto& [title, body] : texts) {
    list += (list.empty() ? "[" : ",") + std::string("{\"name\":") +
            shell::toJson(kite::Value(title)) + ",\"time\":" + std::to_string(seconds) +
            ",\"description\":" + shell::toJson(kite::Value(body)) + "}";
  }
  return list + "]";
}

// Our files in a unit folder (and its folder of timers started at login), by name.
std::vector<std::string> reminderFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& within : {folder, folder / "timers.target.wants"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(within, error)) {
      if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// How many of the log's reminders "Reminder 1", "Reminder 2" ... were held, each in its turn;
// -1 when one was held out of turn.
int heldInOrder(const std::string& log) {
  const std::string held = "\" held by the service manager";
  int number = 0;
  for (size_t at = log.find(held); at != std::string::npos; at = log.find(held, at + 1)) {
    const size_t line = log.rfind('\n', at) + 1;
    if (log.compare(line, at - line, "kite: reminder \"Reminder " + std::to_string(number + 1)) !=
        0) {
      return -1;
    }
    ++number;
  }
  return number;
}

// The bus's call time-out made kPromptly for a test about which of many reminders are held, whose
// stand-in manager a loaded machine may slow past the usual two seconds; the usual one again
// afterwards.
class PromptlyAnsweredCalls {
 public:
  PromptlyAnsweredCalls() { setCallTimeout(test::kPromptly); }
  ~PromptlyAnsweredCalls() { setCallTimeout(kite::SessionBus::kCallTimeout); }

 private:
  static void setCallTimeout(std::chrono::milliseconds timeout) {
    kite::SessionBus::setCallTimeoutForTesting(timeout);
    kite::SessionBus::getInstance()->reconnect();
  }
};

class ReminderDeliveryTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    _bus = std::make_unique<test::PrivateSessionBus>(_root, "reminders");
    if (_bus->address().empty()) {
      TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon") << "dbus-daemon is not installed or cannot start";
    }
    _address =
        std::make_unique<test::ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", _bus->address().c_str());
    kite::SessionBus::getInstance()->reconnect();
  }
  void TearDown() override {
    shell::cancelAllLocalNotifications();
    EXPECT_TRUE(settle());
    kite::setFlushHookForTesting(nullptr);
    _desktop.reset();
    _address.reset();
    _bus.reset();
    ShellTest::TearDown();
  }
  fs::path unitFolder() const { return fs::path(_root) / "config" / "systemd" / "user"; }
  fs::path stampFolder() const { return fs::path(_root) / "data" / "systemd" / "timers"; }
  void startDesktop(StandInDesktop::Options options) {
    _desktop = std::make_unique<StandInDesktop>(_bus->address(), options);
    ASSERT_TRUE(_desktop->ready());
  }
  // A desktop whose manager reads the user's unit folder.
  void startDesktop() {
    StandInDesktop::Options options;
    options.unitFolder = unitFolder().string();
    options.stampFolder = stampFolder().string();
    startDesktop(options);
  }
  // Waits until the bus thread has made every job queued, then runs what it handed to the
  // main thread.
  bool settle() {
    const bool idle = kite::SessionBus::getInstance()->waitUntilIdle(test::kHangGuard);
    kite::Director::getInstance()->getScheduler()->update(0);
    return idle;
  }
  // One frame after the clock has moved on by `seconds`.
  void frame(double seconds) {
    _clock.advanceSeconds(seconds);
    kite::Director::getInstance()->getScheduler()->update(float(seconds));
  }
  // Accepts the reminders while the bus thread is busy, so that one hand-over takes them all.
  void acceptInOneHandOver(const std::string& list) {
    std::promise<void> go;
    kite::SessionBus::getInstance()->post(
        "the test's wait",
        [gone = go.get_future().share()](sd_bus*, const std::string&) { gone.wait(); });
    callShellFromLua("ToShell_SendLocalNotificationData", list);
    go.set_value();
  }
  // Accepts "Reminder 1" ... "Reminder <count>", each due in an hour, in one hand-over.
  void acceptNumbered(int count) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (int i = 1; i <= count; ++i) texts.emplace_back("Reminder " + std::to_string(i), "x");
    acceptInOneHandOver(reminderList(texts, 3600));
  }
  // Starts the desktop and hands "Reminder 1" ... "Reminder <count>" over together; answers the
  // log of it.
  std::string handOverNumbered(const StandInDesktop::Options& options, int count) {
    startDesktop(options);
    if (HasFatalFailure()) return {};
    testing::internal::CaptureStdout();
    acceptNumbered(count);
    const bool idle = settle();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(idle);
    return log;
  }
  // Cancels what the desktop holds and stops it.
  void endDesktop() {
    shell::cancelAllLocalNotifications();
    EXPECT_TRUE(settle());
    _desktop.reset();
  }
  std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    for (const auto& shown : _desktop->notifications()) titles.push_back(shown.title);
    return titles;
  }

  test::TestClock _clock;
  std::unique_ptr<test::PrivateSessionBus> _bus;
  std::unique_ptr<test::ScopedVariable> _address;
  std::unique_ptr<StandInDesktop> _desktop;
};

TEST_F(ReminderDeliveryTest, TheClientShowsAReminderAtItsTimeAndWithdrawsItFromTheManager) {
  startDesktop();
  callShellFromLua("ToShell_SendLocalNotificationData",
                   reminderList({{"Cancelled", "never shown"}}, 100));
  ASSERT_TRUE(settle());
  callShellFromLua("ToShell_SendLocalNotificationData",
                   reminderList({{"Energy", "Your energy is full"}}, 100));
  ASSERT_TRUE(settle());
  callShellFromLua("ToShell_SendLocalNotificationData",
                   R"([{"name":"Energy","time":100,"description":"Your energy is full"},
                       {"name":"Chest","time":500,"description":"体力已满"}])");
  ASSERT_TRUE(settle());
  // Held by the manager from the moment they were accepted; the replaced ones withdrawn.
  EXPECT_EQ(_desktop->timers().size(), 2u);
  EXPECT_EQ(_desktop->stopped().size(), 2u);
  EXPECT_EQ(reminderFiles(unitFolder()).size(), 6u);

  frame(99.9);
  ASSERT_TRUE(settle());
  EXPECT_THAT(_desktop->notifications(), IsEmpty());
  frame(0.1);
  ASSERT_TRUE(settle());
  const auto shown = _desktop->notifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].application, shell::desktop::kApplicationName);
  EXPECT_EQ(shown[0].title, "Energy");
  EXPECT_EQ(shown[0].body, "Your energy is full");
  ASSERT_EQ(shell::scheduledLocalNotifications().size(), 1u);
  // Shown by the client: the manager no longer holds it.
  ASSERT_EQ(_desktop->timers().size(), 1u);
  EXPECT_EQ(reminderFiles(unitFolder()).size(), 3u);

  for (int i = 0; i < 5; ++i) frame(100.0);
  ASSERT_TRUE(settle());
  EXPECT_THAT(shownTitles(), ElementsAre("Energy", "Chest"));
  EXPECT_EQ(_desktop->notifications()[1].body, "体力已满");
  EXPECT_THAT(shell::scheduledLocalNotifications(), IsEmpty());
  EXPECT_THAT(_desktop->timers(), IsEmpty());
  EXPECT_THAT(reminderFiles(unitFolder()), IsEmpty());
}

TEST_F(ReminderDeliveryTest, EveryTextReachesTheNotificationExactlyFromEitherForm) {
  // What a service manager expands or splits, and what a shell would.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"$5 off today", "${HOME} and $HOME stay"},
      {"%h %n 100%", "$$ is two dollars"},
      {"it's \"full\"", "back\\slash\nsecond line\ttab"},
      {";", "-h $(touch pwned) `id` > x"},
      {"体力已满", "'single' \"double\""},
      // A manager ends a line at a carriage return too.
      {"carriage\rreturn", "bell\a escape\x1b[0m delete\x7f"},
  };
  for (const bool unitFiles : {true, false}) {
    SCOPED_TRACE(unitFiles ? "unit files" : "transient timers");
    StandInDesktop::Options options;
    // A manager that does not read the user's unit folder is given transient timers.
    if (unitFiles) options.unitFolder = unitFolder().string();
    options.stampFolder = stampFolder().string();
    startDesktop(options);
    const auto before = std::chrono::system_clock::now();
    callShellFromLua("ToShell_SendLocalNotificationData", reminderList(texts, 3600));
    // A zero byte ends a text, with a line.
    testing::internal::CaptureStdout();
    shell::scheduleLocalNotification({std::string("cut\0off", 7),
                                      std::string("body\0tail", 9),
                                      before + std::chrono::hours(1),
                                      {},
                                      1,
                                      ""});
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("reminder \"cut\": a zero byte ends its text, which is cut there"));
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(settle());

    const auto timers = _desktop->timers();
    ASSERT_EQ(timers.size(), texts.size() + 1);
    if (unitFiles) {
      // Each a timer, its service and its link among the timers started at login.
      EXPECT_EQ(reminderFiles(unitFolder()).size(), 3 * timers.size());
    }
    for (const StandInDesktop::Timer& timer : timers) {
      EXPECT_EQ(timer.name.rfind(shell::desktop::kReminderUnitPrefix, 0), 0u) << timer.name;
      EXPECT_EQ(timer.fromUnitFiles, unitFiles);
      EXPECT_EQ(timer.persistent, unitFiles);
      const std::optional<int64_t> at = calendarSeconds(timer.calendar);
      ASSERT_TRUE(at) << timer.calendar;
      EXPECT_GE(*at, epochSeconds(before) + 3600);
      EXPECT_LE(*at, epochSeconds(after) + 3601);
      EXPECT_THAT(timer.environment, ElementsAre("DBUS_SESSION_BUS_ADDRESS=" + _bus->address()));
      // The timer fires: its service runs as the manager would run it.
      EXPECT_EQ(_desktop->fire(timer), 0) << timer.name;
    }
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& notification : _desktop->notifications()) {
      EXPECT_EQ(notification.application, shell::desktop::kApplicationName);
      shown.emplace_back(notification.title, notification.body);
    }
    std::vector<std::pair<std::string, std::string>> expected = texts;
    expected.emplace_back("cut", "body");
    EXPECT_THAT(shown, testing::UnorderedElementsAreArray(expected));
    // A fired unit leaves no file behind, nor the manager's stamp of its timer.
    EXPECT_THAT(reminderFiles(unitFolder()), IsEmpty());
    EXPECT_THAT(reminderFiles(stampFolder()), IsEmpty());
    shell::cancelAllLocalNotifications();
    ASSERT_TRUE(settle());
    _desktop.reset();
  }
}

TEST_F(ReminderDeliveryTest, UnitFilesThatCannotBeWrittenLeaveATransientTimer) {
  startDesktop();
  // Where the unit folder should be, a file.
  fs::create_directories(unitFolder().parent_path());
  std::ofstream(unitFolder()) << "not a folder";
  callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{"Later", "x"}}, 600));
  ASSERT_TRUE(settle());
  const auto timers = _desktop->timers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_FALSE(timers[0].fromUnitFiles);
}

TEST_F(ReminderDeliveryTest, TheCancelWithdrawsEveryHandedOverReminderEarlierRunsIncluded) {
  startDesktop();
  callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{"Now", "this run's"}}, 600));
  ASSERT_TRUE(settle());
  // An earlier run's reminder in unit files, enabled and started; a transient one of a run
  // before; and a unit that is not ours.
  const std::string earlier = "tavrin-reminder-1700000000-42-1";
  fs::create_directories(unitFolder() / "timers.target.wants");
  std::ofstream(unitFolder() / (earlier + ".timer")) << "[Timer]\nOnCalendar=2099-01-01\n";
  std::ofstream(unitFolder() / (earlier + ".service")) << "[Service]\nExecStart=/bin/true\n";
  fs::create_symlink("../" + earlier + ".timer",
                     unitFolder() / "timers.target.wants" / (earlier + ".timer"));
  fs::create_directories(stampFolder());
  std::ofstream(stampFolder() / ("stamp-" + earlier + ".timer"));
  std::ofstream(unitFolder() / "other.timer") << "[Timer]\nOnCalendar=2099-01-01\n";
  std::ofstream(stampFolder() / "stamp-other.timer");
  for (const std::string& name : {earlier + ".timer", std::string("tavrin-reminder-4242-1.timer"),
                                  std::string("other.timer")}) {
    StandInDesktop::Timer timer;
    timer.name = name;
    _desktop->hold(timer);
  }
  ASSERT_TRUE(settle());
  ASSERT_EQ(_desktop->timers().size(), 4u);

  // A new list withdraws them, and so does the start of the shell services.
  callShellFromLua("ToShell_SendLocalNotificationData", "");
  ASSERT_TRUE(settle());
  ASSERT_EQ(_desktop->timers().size(), 1u);
  EXPECT_EQ(_desktop->timers()[0].name, "other.timer");
  EXPECT_EQ(_desktop->stopped().size(), 3u);
  EXPECT_THAT(reminderFiles(unitFolder()), ElementsAre("other.timer"));
  EXPECT_THAT(reminderFiles(stampFolder()), ElementsAre("stamp-other.timer"));

  callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{"Again", "x"}}, 600));
  ASSERT_TRUE(settle());
  ASSERT_EQ(_desktop->timers().size(), 2u);
  IOSGameShellAPI::destroyInstance();
  IOSGameShellAPI::getInstance();
  ASSERT_TRUE(settle());
  EXPECT_EQ(_desktop->timers().size(), 1u);
  EXPECT_THAT(reminderFiles(unitFolder()), ElementsAre("other.timer"));
}

TEST_F(ReminderDeliveryTest, AnswersThatTakeTheirTimeHoldNoFrame) {
  StandInDesktop::Options options;
  options.unitFolder = unitFolder().string();
  options.holdAnswers = true;
  startDesktop(options);
  std::vector<std::pair<std::string, std::string>> texts;
  for (int i = 1; i <= 5; ++i) texts.emplace_back("Due " + std::to_string(i), "together");
  testing::internal::CaptureStdout();
  // Each service takes the first call and holds its answer until the frames after it have been
  // drawn: a frame that waited for it would meet the call's time-out instead, and the reminder
  // would not be held, or not shown.
  auto framesWhileHeld = [&] {
    EXPECT_TRUE(test::waitUntil([&] { return _desktop->held() == 1; }));
    int framesDrawn = 0;
    for (; framesDrawn < 30; ++framesDrawn) frame(1.0 / 60);
    _desktop->release();
    EXPECT_TRUE(settle());
    return framesDrawn;
  };
  callShellFromLua("ToShell_SendLocalNotificationData", reminderList(texts, 10));
  EXPECT_EQ(framesWhileHeld(), 30);
  EXPECT_EQ(_desktop->timers().size(), 5u);
  _desktop->holdAnswers();
  frame(10);
  EXPECT_EQ(framesWhileHeld(), 30);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(shownTitles(), ElementsAre("Due 1", "Due 2", "Due 3", "Due 4", "Due 5"));
  EXPECT_THAT(log, Not(HasSubstr("cannot be shown")));
  EXPECT_THAT(shell::scheduledLocalNotifications(), IsEmpty());
}

TEST_F(ReminderDeliveryTest, WithoutTheServicesAReminderIsKeptAndSaysWhy) {
  const std::string emptyRuntime = _root + "/runtime";
  fs::create_directories(emptyRuntime);
  const struct {
    const char* name;
    bool busOpen;
    const char* shownWhy;
    const char* handOverWhy;
  } cases[] = {
      {"no services on the bus", true, "no notification service", "no user service manager"},
      {"no bus at all", false, "no session bus", "no session bus"},
  };
  for (const auto& session : cases) {
    SCOPED_TRACE(session.name);
    test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS",
                                 session.busOpen ? _bus->address().c_str() : nullptr);
    test::ScopedVariable runtime("XDG_RUNTIME_DIR", emptyRuntime.c_str());
    kite::SessionBus::getInstance()->reconnect();
    testing::internal::CaptureStdout();
    callShellFromLua("ToShell_SendLocalNotificationData",
                     R"([{"name":"Now","time":1,"description":"due"},
                         {"name":"Later","time":600,"description":"after the end"}])");
    frame(1.0);
    frame(1.0);
    EXPECT_TRUE(settle());
    const std::string log = testing::internal::GetCapturedStdout();
    // Logged as ever, kept, and one line each says why it cannot be shown.
    EXPECT_THAT(log, HasSubstr("reminder \"Now\" at "));
    const std::string unshown =
        std::string("reminder \"Now\" cannot be shown: ") + session.shownWhy;
    EXPECT_THAT(log, HasSubstr(unshown));
    EXPECT_EQ(log.find(unshown), log.rfind("reminder \"Now\" cannot be shown:"));
    EXPECT_THAT(log, HasSubstr(std::string("reminder \"Later\" cannot be shown after the client "
                                           "ends: ") +
                               session.handOverWhy));
    EXPECT_EQ(shell::scheduledLocalNotifications().size(), 2u);
    shell::cancelAllLocalNotifications();
    EXPECT_TRUE(settle());
  }
  kite::SessionBus::getInstance()->reconnect();
}

TEST_F(ReminderDeliveryTest, AReminderTheServiceCannotShowStaysWithTheManager) {
  StandInDesktop::Options options;
  options.unitFolder = unitFolder().string();
  options.failingNotifications = true;
  startDesktop(options);
  callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{"Due", "now"}}, 10));
  ASSERT_TRUE(settle());
  ASSERT_EQ(_desktop->timers().size(), 1u);
  testing::internal::CaptureStdout();
  frame(10);
  ASSERT_TRUE(settle());
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("reminder \"Due\" cannot be shown: no notification service"));
  // The manager still holds it, and shows it at its time.
  EXPECT_EQ(_desktop->timers().size(), 1u);
  EXPECT_THAT(_desktop->stopped(), IsEmpty());
  EXPECT_EQ(reminderFiles(unitFolder()).size(), 3u);
  EXPECT_EQ(shell::scheduledLocalNotifications().size(), 1u);
}

TEST_F(ReminderDeliveryTest, TextsTooLongOrNotUtf8AreMadeFitAndReachTheNotificationFromEitherForm) {
  // What a unit file writes as four bytes, a character of three, and plain letters.
  auto repeated = [](size_t bytes, const std::string& pattern = "\x01%$体abcdefgh") {
    std::string text;
    while (text.size() < bytes) text += pattern;
    return text.substr(0, bytes);
  };
  const struct {
    const char* name;
    std::string title;
    std::string body;
    std::string shownTitle;
    const char* line;
    std::string keptFrom;  // what a cut body starts with, when not the body itself
  } cases[] = {
      // Past the kernel's limit for one argument of a command.
      {"a body of 140,000 bytes", "Long", repeated(140'000), "Long", "is cut to that with", ""},
      // Past the service manager's limit for a line of a unit file.
      {"a body of 1.1 MB", "Longer", repeated(1'100'000), "Longer", "is cut to that with", ""},
      // The cut falls inside a character.
      {"a body of Chinese text past 16 KiB", "体力", repeated(20'000, "体力已满"), "体力",
       "is cut to that with", ""},
      // Made UTF-8, each byte would take three.
      {"a body of 1 MB, none of it UTF-8", "Latin", std::string(1'000'000, '\xE9'), "Latin",
       "is not UTF-8; each byte that is not is shown as U+FFFD", repeated(18'000, "\uFFFD")},
      {"Latin-1 texts", "Caf\xE9", "Ouvert \xE0 9h \xEF\xBF\xBE", "Caf\uFFFD",
       "is not UTF-8; each byte that is not is shown as U+FFFD", ""},
  };
  for (const bool unitFiles : {true, false}) {
    for (const auto& text : cases) {
      SCOPED_TRACE(std::string(text.name) +
                   (unitFiles ? " in unit files" : " as a transient timer"));
      StandInDesktop::Options options;
      if (unitFiles) options.unitFolder = unitFolder().string();
      startDesktop(options);
      testing::internal::CaptureStdout();
      std::optional<test::AllocationProbe> probe;
      if (test::AllocationProbe::available()) probe.emplace();
      shell::scheduleLocalNotification({text.title,
                                        text.body,
                                        std::chrono::system_clock::now() + std::chrono::hours(1),
                                        {},
                                        1,
                                        ""});
      const size_t largest = probe ? probe->largest() : 0;
      probe.reset();
      ASSERT_TRUE(settle());
      const std::string log = testing::internal::GetCapturedStdout();
      // A text is cut to what it keeps before it is made UTF-8, never made whole first.
      EXPECT_LE(largest, text.body.size() + 64 * 1024);
      EXPECT_THAT(log, HasSubstr(text.line));
      EXPECT_THAT(log, HasSubstr(unitFiles ? "held by the service manager as tavrin-reminder-"
                                           : "held by the service manager as the transient"));
      const auto timers = _desktop->timers();
      ASSERT_EQ(timers.size(), 1u);
      EXPECT_EQ(timers[0].fromUnitFiles, unitFiles);
      // The manager's command runs, and shows the texts as they were accepted.
      EXPECT_EQ(_desktop->fire(timers[0]), 0);
      const auto shown = _desktop->notifications();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].title, text.shownTitle);
      const auto accepted = shell::scheduledLocalNotifications();
      ASSERT_EQ(accepted.size(), 1u);
      EXPECT_EQ(shown[0].body, accepted[0].alertBody);
      if (text.body.size() > shell::kMaxReminderTextBytes) {
        const std::string ellipsis = "\u2026";
        EXPECT_LE(shown[0].body.size(), shell::kMaxReminderTextBytes);
        EXPECT_GE(shown[0].body.size(), shell::kMaxReminderTextBytes - 3);
        ASSERT_GT(shown[0].body.size(), ellipsis.size());
        const size_t kept = shown[0].body.size() - ellipsis.size();
        EXPECT_EQ(shown[0].body.substr(kept), ellipsis);
        EXPECT_EQ((text.keptFrom.empty() ? text.body : text.keptFrom).substr(0, kept),
                  shown[0].body.substr(0, kept));
      } else {
        EXPECT_EQ(shown[0].body, "Ouvert \uFFFD 9h \uFFFD");
      }
      shell::cancelAllLocalNotifications();
      ASSERT_TRUE(settle());
      _desktop.reset();
    }
  }
}

TEST_F(ReminderDeliveryTest, TheCommandUsesTheManagersBusAddressWhereItHasOne) {
  for (const bool unitFiles : {true, false}) {
    SCOPED_TRACE(unitFiles ? "unit files" : "transient timers");
    StandInDesktop::Options options;
    if (unitFiles) options.unitFolder = unitFolder().string();
    options.managerEnvironment = {"LANG=C.UTF-8", "DBUS_SESSION_BUS_ADDRESS=" + _bus->address()};
    startDesktop(options);
    callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{"Later", "x"}}, 600));
    ASSERT_TRUE(settle());
    const auto timers = _desktop->timers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].fromUnitFiles, unitFiles);
    EXPECT_THAT(timers[0].environment, IsEmpty());
    EXPECT_EQ(_desktop->fire(timers[0]), 0);
    EXPECT_THAT(shownTitles(), ElementsAre("Later"));
    shell::cancelAllLocalNotifications();
    ASSERT_TRUE(settle());
    _desktop.reset();
  }
}

TEST_F(ReminderDeliveryTest, HundredsOfRemindersAreHandedOverTogether) {
  constexpr int kReminders = 300;
  const PromptlyAnsweredCalls promptly;
  for (const bool unitFiles : {true, false}) {
    SCOPED_TRACE(unitFiles ? "unit files" : "transient timers");
    StandInDesktop::Options options;
    if (unitFiles) options.unitFolder = unitFolder().string();
    // The manager answers no start before it has seen fifty: a client that waited for each
    // answer before its next call would meet the call's time-out.
    options.startsAnsweredTogether = 50;
    const std::string log = handOverNumbered(options, kReminders);
    EXPECT_EQ(_desktop->timers().size(), size_t(kReminders));
    EXPECT_THAT(log, Not(HasSubstr("cannot be shown after the client ends")));
    // Each held, in the order accepted.
    EXPECT_EQ(heldInOrder(log), kReminders);
    // The manager is reloaded once for all the reminders, not once for each.
    EXPECT_EQ(_desktop->reloads(), unitFiles ? 1 : 0);
    endDesktop();
  }
}

TEST_F(ReminderDeliveryTest, AStartRefusedOrUnansweredSettlesOnlyItsOwnReminder) {
  constexpr int kReminders = 300;
  // The starts left unanswered end at this time-out.
  const PromptlyAnsweredCalls promptly;
  StandInDesktop::Options options;
  options.unitFolder = unitFolder().string();
  {
    SCOPED_TRACE("a manager that refuses one start in five");
    options.refusedStarts = "*[05].timer";
    const std::string log = handOverNumbered(options, kReminders);
    // Each refused one is a transient timer instead, and its files are gone.
    EXPECT_EQ(heldInOrder(log), kReminders);
    const auto timers = _desktop->timers();
    ASSERT_EQ(timers.size(), size_t(kReminders));
    size_t fromFiles = 0;
    for (const StandInDesktop::Timer& timer : timers) {
      const bool refused = fnmatch(options.refusedStarts.c_str(), timer.name.c_str(), 0) == 0;
      EXPECT_EQ(timer.fromUnitFiles, !refused) << timer.name;
      fromFiles += timer.fromUnitFiles;
    }
    EXPECT_EQ(fromFiles, size_t(kReminders) * 4 / 5);
    EXPECT_EQ(reminderFiles(unitFolder()).size(), 3 * fromFiles);
    endDesktop();
  }
  {
    SCOPED_TRACE("a manager that stops answering after 100 starts");
    options.refusedStarts.clear();
    options.startsAnswered = 100;
    const std::string log = handOverNumbered(options, kReminders);
    // Held are those answered, and only those; each other one says why it is not.
    EXPECT_EQ(heldInOrder(log), 100);
    EXPECT_EQ(count(log, "cannot be shown after the client ends: no user service manager ("),
              size_t(kReminders - 100));
    EXPECT_THAT(log, Not(HasSubstr("held by the service manager as the transient")));
    EXPECT_EQ(reminderFiles(unitFolder()).size(), 3u * 100);
    // The first time-out ended the hand-over: no call was made after it, only those already
    // in flight waited for theirs.
    EXPECT_LE(_desktop->starts(), 100 + 64);
  }
}

TEST_F(ReminderDeliveryTest, ReminderTextsCannotForgeLogLines) {
  startDesktop();
  const std::string title = "forged\nkite: reminder \"x\" shown\x1b[2J";
  const std::string body = "body\r\nkite: reminder \"y\" shown\x1b]0;title\x07";
  testing::internal::CaptureStdout();
  // Accepted, handed over and shown; and one with a zero byte.
  callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{title, body}}, 1));
  ASSERT_TRUE(settle());
  frame(1);
  ASSERT_TRUE(settle());
  shell::scheduleLocalNotification({title + std::string("\0tail", 5),
                                    body,
                                    std::chrono::system_clock::now() + std::chrono::hours(1),
                                    {},
                                    1,
                                    ""});
  ASSERT_TRUE(settle());
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(shownTitles(), ElementsAre(title));
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_THAT(log, Not(HasSubstr("\nkite: reminder \"x\"")));
  EXPECT_THAT(log, Not(HasSubstr("\nkite: reminder \"y\"")));
  for (const char* line :
       {"description = body\\13\\10kite: reminder",
        "reminder \"forged\\10kite: reminder \"x\" shown\\27[2J\" at ",
        "reminder \"forged\\10kite: reminder \"x\" shown\\27[2J\" held by",
        "reminder \"forged\\10kite: reminder \"x\" shown\\27[2J\" shown",
        "reminder \"forged\\10kite: reminder \"x\" shown\\27[2J\": a zero byte"}) {
    EXPECT_THAT(log, HasSubstr(line));
  }
}

// A client in a pid namespace of its own, started in the same second as another, asks for the
// names the other holds its reminders as: the other's units stay as they are.
TEST_F(ReminderDeliveryTest, AUnitNameAnotherClientHoldsIsNeverReplaced) {
  for (const bool unitFiles : {true, false}) {
    SCOPED_TRACE(unitFiles ? "unit files" : "transient timers");
    StandInDesktop::Options options;
    if (unitFiles) options.unitFolder = unitFolder().string();
    startDesktop(options);
    auto schedule = [](const std::string& title, int seconds) {
      shell::scheduleLocalNotification(
          {title,
           "x",
           std::chrono::system_clock::now() + std::chrono::seconds(seconds),
           {},
           1,
           ""});
    };
    schedule("First", 3600);
    ASSERT_TRUE(settle());
    ASSERT_EQ(_desktop->timers().size(), 1u);
    // The name the next reminder asks for: the same run's, its count one more.
    const std::string first = _desktop->timers()[0].name;
    const size_t dash = first.rfind('-');
    const std::string taken = first.substr(0, dash + 1) +
                              std::to_string(std::stoi(first.substr(dash + 1)) + 1) + ".timer";
    const std::string base = taken.substr(0, taken.size() - 6);
    StandInDesktop::Timer other;
    other.name = taken;
    other.calendar = "OnCalendar=2099-01-01 00:00:00 UTC";
    _desktop->hold(other);
    if (unitFiles) {
      fs::create_directories(unitFolder() / "timers.target.wants");
      std::ofstream(unitFolder() / taken) << "another client's timer\n";
      std::ofstream(unitFolder() / (base + ".service")) << "another client's service\n";
      fs::create_symlink("../" + taken, unitFolder() / "timers.target.wants" / taken);
    }
    const std::vector<std::string> othersFiles = reminderFiles(unitFolder());

    testing::internal::CaptureStdout();
    schedule("Second", 10);
    ASSERT_TRUE(settle());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("reminder \"Second\" held by the service manager as " +
                               std::string(unitFiles ? "" : "the transient ") + base + "-2.timer"));
    const std::optional<StandInDesktop::Timer> second = _desktop->timer(base + "-2.timer");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fromUnitFiles, unitFiles);
    EXPECT_EQ(_desktop->timer(taken)->calendar, other.calendar);
    if (unitFiles) {
      EXPECT_EQ(reminderFiles(unitFolder()).size(), othersFiles.size() + 3);
      std::ifstream timer(unitFolder() / taken);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(timer), {}), "another client's timer\n");
    }
    EXPECT_EQ(_desktop->fire(*second), 0);
    EXPECT_THAT(shownTitles(), ElementsAre("Second"));

    // Shown by the client, it is withdrawn under the name it is held as; the other's stays.
    frame(10);
    ASSERT_TRUE(settle());
    EXPECT_THAT(shownTitles(), ElementsAre("Second", "Second"));
    EXPECT_FALSE(_desktop->timer(base + "-2.timer"));
    EXPECT_TRUE(_desktop->timer(taken));
    EXPECT_EQ(reminderFiles(unitFolder()), othersFiles);
    endDesktop();
  }
}

TEST_F(ReminderDeliveryTest, AReloadRefusedLeavesATransientTimerAndNoUnitFiles) {
  StandInDesktop::Options options;
  options.unitFolder = unitFolder().string();
  options.refusedReload = true;
  startDesktop(options);
  callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{"Later", "x"}}, 600));
  ASSERT_TRUE(settle());
  EXPECT_EQ(_desktop->reloads(), 1);
  const auto timers = _desktop->timers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_FALSE(timers[0].fromUnitFiles);
  // Files left enabled would show it a second time from the next login.
  EXPECT_THAT(reminderFiles(unitFolder()), IsEmpty());
}

// The paths of the flushes to disk, as the flush hook is given them on the bus thread; the hook
// goes in TearDown.
class FlushedPaths {
 public:
  FlushedPaths() {
    kite::setFlushHookForTesting([paths = _paths](const std::string& path) {
      std::lock_guard lock(paths->mutex);
      paths->list.push_back(path);
    });
  }
  // Those flushed since the last call.
  std::vector<std::string> take() {
    std::lock_guard lock(_paths->mutex);
    return std::exchange(_paths->list, {});
  }

 private:
  struct Paths {
    std::mutex mutex;
    std::vector<std::string> list;
  };
  std::shared_ptr<Paths> _paths = std::make_shared<Paths>();
};

TEST_F(ReminderDeliveryTest, TheFlushesABatchWaitsOnDoNotGrowWithIt) {
  const PromptlyAnsweredCalls promptly;
  FlushedPaths flushed;
  StandInDesktop::Options options;
  options.unitFolder = unitFolder().string();
  for (const int reminders : {30, 300}) {
    SCOPED_TRACE(std::to_string(reminders) + " reminders");
    const std::string log = handOverNumbered(options, reminders);
    EXPECT_EQ(heldInOrder(log), reminders);
    // Each held in files that are flushed.
    EXPECT_EQ(count(log, "held by the service manager as the transient"), 0u);
    EXPECT_EQ(reminderFiles(unitFolder()).size(), 3u * reminders);
    // The links' folder is on the unit folder's file system: one flush serves both.
    EXPECT_THAT(flushed.take(), ElementsAre(unitFolder().string()));
    endDesktop();
  }
}

TEST_F(ReminderDeliveryTest, ABatchFlushesTheLinksFolderOnAFileSystemOfItsOwn) {
  const PromptlyAnsweredCalls promptly;
  struct stat shared {};
  struct stat ours {};
  if (::stat("/dev/shm", &shared) != 0 || ::stat(_root.c_str(), &ours) != 0 ||
      shared.st_dev == ours.st_dev) {
    GTEST_SKIP() << "no /dev/shm on a file system other than that of " << _root;
  }
  // Removed with the links in it when the test ends.
  struct SharedMemoryFolder {
    std::string path = "/dev/shm/tavrin-links-XXXXXX";
    ~SharedMemoryFolder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } links;
  ASSERT_NE(mkdtemp(links.path.data()), nullptr);
  fs::create_directories(unitFolder());
  fs::create_symlink(links.path, unitFolder() / "timers.target.wants");
  FlushedPaths flushed;
  StandInDesktop::Options options;
  options.unitFolder = unitFolder().string();
  constexpr int kReminders = 20;
  const std::string log = handOverNumbered(options, kReminders);
  EXPECT_EQ(heldInOrder(log), kReminders);
  EXPECT_EQ(count(log, "held by the service manager as the transient"), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(links.path), fs::directory_iterator()),
            kReminders);
  // Once each file system, the links' one through the links' folder.
  EXPECT_THAT(flushed.take(),
              ElementsAre(unitFolder().string(), (unitFolder() / "timers.target.wants").string()));
  endDesktop();
}

// A way for the flush of a hand-over's unit files to fail: a system call filter on the bus
// thread, which flushes them.
struct FlushFault {
  const char* name;
  std::vector<sock_filter> rules;
  int error;  // what the system call that fails answers
};

// A flush of the folder's file system made by hand: 0, or the error.
int syncfsOf(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

// The filter stays on the bus thread for the rest of the process: each case is a program run of
// its own.
class UnflushedUnitFilesTest : public ReminderDeliveryTest,
                               public ::testing::WithParamInterface<FlushFault> {};

const FlushFault kFlushFaults[] = {
    {"syncfs",
     {
         BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_syncfs, 0, 1),
         BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
         BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
     },
     EIO},
    // The folder cannot be opened for reading, as the flush of its file system opens it.
    {"folderOpen",
     {
         BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
         BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
         BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~unsigned(O_LARGEFILE)),
         BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 1, 0),
         BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
         BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
     },
     EACCES},
};

TEST_P(UnflushedUnitFilesTest, LeaveATransientTimerAndNoUnitFiles) {
  const FlushFault& fault = GetParam();
  const test::ScopedVariable home("HOME", _root.c_str());
  startDesktop();
  // Installed by a job, and tried there.
  std::promise<std::pair<std::string, int>> installed;
  auto answer = installed.get_future();
  kite::SessionBus::getInstance()->post("the test's filter", [&](sd_bus*, const std::string&) {
    const std::string refused = test::installSystemCallFilter(fault.rules);
    installed.set_value({refused, syncfsOf(_root.c_str())});
  });
  const auto [refused, flushed] = answer.get();
  if (!refused.empty()) GTEST_SKIP() << "the kernel takes no system call filter: " << refused;
  ASSERT_EQ(flushed, fault.error);
  testing::internal::CaptureStdout();
  callShellFromLua("ToShell_SendLocalNotificationData",
                   reminderList({{"Later", "x"}, {"Later too", "x"}}, 600));
  const bool idle = settle();
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(idle);
  // Files a crash may lose are no place for a reminder: each is a transient timer instead.
  for (const char* title : {"Later", "Later too"}) {
    EXPECT_THAT(log, HasSubstr("reminder \"" + std::string(title) +
                               "\" held by the service manager as the transient "));
  }
  EXPECT_THAT(reminderFiles(unitFolder()), IsEmpty());
  const auto timers = _desktop->timers();
  ASSERT_EQ(timers.size(), 2u);
  for (const StandInDesktop::Timer& timer : timers) EXPECT_FALSE(timer.fromUnitFiles);
  EXPECT_EQ(_desktop->reloads(), 0);
}

INSTANTIATE_TEST_SUITE_P(FlushFaults, UnflushedUnitFilesTest, ::testing::ValuesIn(kFlushFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReminderDeliveryTest, ACancelDropsTheReminderStillWaitingAndSparesThoseAfterIt) {
  startDesktop();
  // The bus thread is busy while the three lists come: the first reminder's hand-over waits.
  std::promise<void> go;
  kite::SessionBus::getInstance()->post(
      "the test's wait",
      [gone = go.get_future().share()](sd_bus*, const std::string&) { gone.wait(); });
  callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{"Cancelled", "x"}}, 600));
  callShellFromLua("ToShell_SendLocalNotificationData", "[]");
  callShellFromLua("ToShell_SendLocalNotificationData", reminderList({{"Kept", "x"}}, 600));
  go.set_value();
  ASSERT_TRUE(settle());
  EXPECT_EQ(reminderFiles(unitFolder()).size(), 3u);
  const auto timers = _desktop->timers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(_desktop->fire(timers[0]), 0);
  EXPECT_THAT(shownTitles(), ElementsAre("Kept"));
}

// The reasons the log gives, each once, for reminders that cannot be shown after the client
// ends.
std::set<std::string> reasonsNotHeld(const std::string& log) {
  const std::string said = "cannot be shown after the client ends: ";
  std::set<std::string> reasons;
  for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) {
    const size_t from = at + said.size();
    reasons.insert(log.substr(from, log.find('\n', from) - from));
  }
  return reasons;
}

TEST_F(ReminderDeliveryTest, ABusThatGoesAwayEndsTheHandOverAndNamesEveryReminderLeft) {
  constexpr int kReminders = 200;
  // No answer times out before the bus goes.
  const PromptlyAnsweredCalls promptly;
  const struct {
    const char* name;
    bool unitFiles;
    int held;  // the calls held unanswered when the bus goes
  } cases[] = {
      {"while the manager reloads", true, 1},
      {"while the starts are in flight", false, 64},
  };
  for (const auto& when : cases) {
    SCOPED_TRACE(when.name);
    if (!_bus) _bus = std::make_unique<test::PrivateSessionBus>(_root, "reminders-again");
    ASSERT_FALSE(_bus->address().empty());
    _address.reset();
    _address =
        std::make_unique<test::ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", _bus->address().c_str());
    kite::SessionBus::getInstance()->reconnect();
    StandInDesktop::Options options;
    if (when.unitFiles) options.unitFolder = unitFolder().string();
    options.holdAnswers = true;
    startDesktop(options);
    testing::internal::CaptureStdout();
    acceptNumbered(kReminders);
    const bool taken = test::waitUntil([&] { return _desktop->held() == when.held; });
    _bus.reset();
    const bool idle = settle();
    const std::string log = testing::internal::GetCapturedStdout();
    _desktop.reset();
    ASSERT_TRUE(taken);
    ASSERT_TRUE(idle);
    EXPECT_EQ(heldInOrder(log), 0);
    EXPECT_EQ(count(log, "cannot be shown after the client ends: no user service manager ("),
              size_t(kReminders));
    // The failure ended the hand-over: each reminder gives its reason, and no call was tried
    // after it, which would have met a connection already closed.
    EXPECT_EQ(reasonsNotHeld(log).size(), 1u) << ::testing::PrintToString(reasonsNotHeld(log));
    EXPECT_THAT(log, Not(HasSubstr(std::strerror(ENOTCONN))));
    EXPECT_THAT(reminderFiles(unitFolder()), IsEmpty());
    shell::cancelAllLocalNotifications();
    ASSERT_TRUE(settle());
  }
}

// The program's end is the bus's finish: this test has a program run of its own.
TEST_F(ReminderDeliveryTest, AReminderTheEndNamesIsNamedThereAlone) {
  constexpr int kReminders = 3000;
  constexpr int kAnswered = 1000;
  // None of the answered starts times out.
  const PromptlyAnsweredCalls promptly;
  StandInDesktop::Options options;
  options.unitFolder = unitFolder().string();
  options.startsAnswered = kAnswered;
  startDesktop(options);
  testing::internal::CaptureStdout();
  acceptNumbered(kReminders);
  // The end comes while the calls after the answered ones wait, the most the hand-over sends.
  const bool waiting = test::waitUntil([&] { return _desktop->starts() == kAnswered + 64; });
  kite::SessionBus::getInstance()->finish(std::chrono::milliseconds(0));
  // The calls waiting end now, each with an error answered by the bus.
  _desktop.reset();
  const bool idle = kite::SessionBus::getInstance()->waitUntilIdle(test::kHangGuard);
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(idle);
  std::vector<std::string> lines;
  std::istringstream stream(log);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  test::expectEachSettledOnce(lines, "Reminder ", kReminders);
  EXPECT_LE(heldInOrder(log), kAnswered);
  EXPECT_GE(count(log, "\" to the service manager"), size_t(kReminders - kAnswered));
}

}  // namespace
