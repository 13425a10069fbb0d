// Reminders reach a desktop session: a private session bus (Debian's dbus-daemon) with a fake
// notification service and a fake user service manager, both served by this test over the
// same bus library the client uses. The client's clock is the test's.
#include <fcntl.h>
#include <fnmatch.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "shell/DesktopNotifier.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/LocalNotifications.h"
#include "shell/ShellValues.h"
#include "support/SetUpPackages.h"
#include "support/TestClock.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string programPath(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

std::vector<char*> cStrings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Runs a program (no shell) and answers its exit status, or -1.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<char*> arguments = cStrings(argv);
  std::vector<char*> variables = cStrings(environment);
  pid_t pid = 0;
  if (posix_spawn(&pid, arguments[0], nullptr, nullptr, arguments.data(), variables.data()) != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Sets an environment variable for the object's lifetime; unset when `value` is null.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : _name(name) {
    if (const char* old = std::getenv(name)) _old = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { _old ? setenv(_name, _old->c_str(), 1) : unsetenv(_name); }

 private:
  const char* _name;
  std::optional<std::string> _old;
};

// A session bus of its own: dbus-daemon on an abstract socket, with no services to start.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::string& folder) {
    const std::string daemon = programPath("dbus-daemon");
    if (daemon.empty()) return;
    const std::string config = folder + "/session.conf";
    std::ofstream(config) << "<busconfig><type>session</type>"
                             "<listen>unix:abstract=tavrin-test-"
                          << getpid() << "-" << reinterpret_cast<uintptr_t>(this)
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                             "</policy></busconfig>";
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // What the daemon says (its warnings in a container) goes to a file beside the config.
    posix_spawn_file_actions_addopen(&actions, 2, (folder + "/dbus.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {daemon, "--config-file=" + config, "--nofork", "--nopidfile",
                                     "--print-address=3"};
    std::vector<char*> arguments = cStrings(argv);
    const int spawned =
        posix_spawn(&_pid, daemon.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
      _pid = 0;
      close(pipeFds[0]);
      return;
    }
    // The daemon writes its address once it listens (or closes the pipe when it fails).
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') _address += c;
    close(pipeFds[0]);
  }
  ~PrivateSessionBus() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
  }
  const std::string& address() const { return _address; }

 private:
  pid_t _pid = 0;
  std::string _address;
};

// The desktop's side, served on a thread of its own: a notification service that records
// what it shows, and (when asked for) a user service manager that records transient timers.
class FakeDesktop {
 public:
  struct Notification {
    std::string application;
    std::string title;
    std::string body;
  };
  struct Timer {
    std::string name;
    std::string calendar;
    std::string service;
    std::vector<std::string> command;
    std::vector<std::string> environment;
  };

  FakeDesktop(const std::string& address, bool serviceManager) {
    sd_bus_new(&_bus);
    sd_bus_set_address(_bus, address.c_str());
    sd_bus_set_bus_client(_bus, 1);
    if (sd_bus_start(_bus) < 0) return;
    static const sd_bus_vtable notifications[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &FakeDesktop::notify, 0), SD_BUS_VTABLE_END};
    static const sd_bus_vtable manager[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("StartTransientUnit", "ssa(sv)a(sa(sv))", "o",
                      &FakeDesktop::startTransientUnit, 0),
        SD_BUS_METHOD("ListUnitsByPatterns", "asas", "a(ssssssouso)",
                      &FakeDesktop::listUnitsByPatterns, 0),
        SD_BUS_METHOD("StopUnit", "ss", "o", &FakeDesktop::stopUnit, 0), SD_BUS_VTABLE_END};
    bool ready =
        sd_bus_add_object_vtable(_bus, nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", notifications, this) >= 0 &&
        sd_bus_request_name(_bus, "org.freedesktop.Notifications", 0) >= 0;
    if (serviceManager) {
      ready = ready &&
              sd_bus_add_object_vtable(_bus, nullptr, "/org/freedesktop/systemd1",
                                       "org.freedesktop.systemd1.Manager", manager, this) >= 0 &&
              sd_bus_request_name(_bus, "org.freedesktop.systemd1", 0) >= 0;
    }
    _ready = ready;
    _thread = std::thread([this] {
      while (!_stop) {
        const int result = sd_bus_process(_bus, nullptr);
        if (result < 0) return;
        if (result == 0) sd_bus_wait(_bus, 50'000);
      }
    });
  }
  ~FakeDesktop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
    sd_bus_flush_close_unref(_bus);
  }
  bool ready() const { return _ready; }

  std::vector<Notification> notifications() {
    std::lock_guard lock(_mutex);
    return _notifications;
  }
  std::vector<Timer> timers() {
    std::lock_guard lock(_mutex);
    std::vector<Timer> timers;
    for (const auto& [name, timer] : _timers) timers.push_back(timer);
    return timers;
  }
  std::vector<std::string> stopped() {
    std::lock_guard lock(_mutex);
    return _stopped;
  }

 private:
  static FakeDesktop* self(void* data) { return static_cast<FakeDesktop*>(data); }

  static int notify(sd_bus_message* m, void* data, sd_bus_error*) {
    const char* application = nullptr;
    const char* icon = nullptr;
    const char* title = nullptr;
    const char* body = nullptr;
    uint32_t replaces = 0;
    int result = sd_bus_message_read(m, "susss", &application, &replaces, &icon, &title, &body);
    if (result < 0) return result;
    {
      std::lock_guard lock(self(data)->_mutex);
      self(data)->_notifications.push_back({application, title, body});
    }
    return sd_bus_reply_method_return(m, "u", uint32_t(self(data)->_notifications.size()));
  }

  static int readStrings(sd_bus_message* m, std::vector<std::string>& out) {
    char** strings = nullptr;
    const int result = sd_bus_message_read_strv(m, &strings);
    if (result < 0) return result;
    for (char** s = strings; s && *s; ++s) {
      out.emplace_back(*s);
      free(*s);
    }
    free(strings);
    return result;
  }

  // The (sv) properties of one unit, those the client sets read, the rest skipped.
  static int readProperties(sd_bus_message* m, Timer& timer) {
    int result = sd_bus_message_enter_container(m, 'a', "(sv)");
    while (result > 0) {
      result = sd_bus_message_enter_container(m, 'r', "sv");
      if (result <= 0) break;
      const char* name = nullptr;
      if ((result = sd_bus_message_read(m, "s", &name)) < 0) return result;
      const std::string property = name;
      if (property == "TimersCalendar") {
        const char* base = nullptr;
        const char* when = nullptr;
        result = sd_bus_message_read(m, "v", "a(ss)", 1, &base, &when);
        if (result >= 0) timer.calendar = std::string(base) + "=" + when;
      } else if (property == "ExecStart") {
        const char* path = nullptr;
        int ignore = 0;
        result = sd_bus_message_enter_container(m, 'v', "a(sasb)");
        if (result >= 0) result = sd_bus_message_enter_container(m, 'a', "(sasb)");
        if (result >= 0) result = sd_bus_message_enter_container(m, 'r', "sasb");
        if (result >= 0) result = sd_bus_message_read(m, "s", &path);
        if (result >= 0) result = readStrings(m, timer.command);
        if (result >= 0) result = sd_bus_message_read(m, "b", &ignore);
        for (int i = 0; i < 3 && result >= 0; ++i) result = sd_bus_message_exit_container(m);
        if (result >= 0 && (timer.command.empty() || timer.command[0] != path)) return -EINVAL;
      } else if (property == "Environment") {
        result = sd_bus_message_enter_container(m, 'v', "as");
        if (result >= 0) result = readStrings(m, timer.environment);
        if (result >= 0) result = sd_bus_message_exit_container(m);
      } else {
        result = sd_bus_message_skip(m, "v");
      }
      if (result >= 0) result = sd_bus_message_exit_container(m);
      if (result < 0) return result;
      result = 1;
    }
    if (result < 0) return result;
    return sd_bus_message_exit_container(m);
  }

  static int startTransientUnit(sd_bus_message* m, void* data, sd_bus_error* error) {
    const char* name = nullptr;
    const char* mode = nullptr;
    Timer timer;
    int result = sd_bus_message_read(m, "ss", &name, &mode);
    if (result >= 0) result = readProperties(m, timer);
    if (result >= 0) result = sd_bus_message_enter_container(m, 'a', "(sa(sv))");
    while (result > 0) {
      result = sd_bus_message_enter_container(m, 'r', "sa(sv)");
      if (result <= 0) break;
      const char* service = nullptr;
      if ((result = sd_bus_message_read(m, "s", &service)) < 0) break;
      timer.service = service;
      if ((result = readProperties(m, timer)) < 0) break;
      result = sd_bus_message_exit_container(m);
    }
    if (result < 0) return result;
    timer.name = name;
    {
      std::lock_guard lock(self(data)->_mutex);
      if (self(data)->_timers.count(timer.name)) {
        return sd_bus_error_set(error, "org.freedesktop.systemd1.UnitExists", "exists");
      }
      self(data)->_timers[timer.name] = timer;
    }
    return sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/1");
  }

  static int listUnitsByPatterns(sd_bus_message* m, void* data, sd_bus_error*) {
    std::vector<std::string> states;
    std::vector<std::string> patterns;
    int result = readStrings(m, states);
    if (result >= 0) result = readStrings(m, patterns);
    if (result < 0) return result;
    sd_bus_message* reply = nullptr;
    result = sd_bus_message_new_method_return(m, &reply);
    if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "(ssssssouso)");
    {
      std::lock_guard lock(self(data)->_mutex);
      for (const auto& [name, timer] : self(data)->_timers) {
        bool matches = patterns.empty();
        for (const std::string& pattern : patterns) {
          matches = matches || fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        }
        if (matches && result >= 0) {
          result = sd_bus_message_append(reply, "(ssssssouso)", name.c_str(), "", "loaded",
                                         "active", "waiting", "", "/", 0u, "", "/");
        }
      }
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
  }

  static int stopUnit(sd_bus_message* m, void* data, sd_bus_error* error) {
    const char* name = nullptr;
    const char* mode = nullptr;
    const int result = sd_bus_message_read(m, "ss", &name, &mode);
    if (result < 0) return result;
    {
      std::lock_guard lock(self(data)->_mutex);
      if (!self(data)->_timers.erase(name)) {
        return sd_bus_error_set(error, "org.freedesktop.systemd1.NoSuchUnit", "no such unit");
      }
      self(data)->_stopped.emplace_back(name);
    }
    return sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/2");
  }

  sd_bus* _bus = nullptr;
  bool _ready = false;
  std::atomic<bool> _stop{false};
  std::thread _thread;
  std::mutex _mutex;
  std::vector<Notification> _notifications;
  std::map<std::string, Timer> _timers;
  std::vector<std::string> _stopped;
};

// The seconds since the epoch of a calendar time "YYYY-MM-DD HH:MM:SS UTC".
std::optional<int64_t> utcSeconds(const std::string& text) {
  std::tm utc{};
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S UTC", &utc);
  if (!end || *end) return std::nullopt;
  return int64_t(timegm(&utc));
}

int64_t epochSeconds(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

class ReminderDeliveryTest : public test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    _bus = std::make_unique<PrivateSessionBus>(_root);
    if (_bus->address().empty()) {
      TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon") << "dbus-daemon is not installed or cannot start";
    }
    _address =
        std::make_unique<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", _bus->address().c_str());
  }
  void TearDown() override {
    shell::cancelAllLocalNotifications();
    _desktop.reset();
    _address.reset();
    _bus.reset();
    ShellTest::TearDown();
  }
  void startDesktop(bool serviceManager = true) {
    _desktop = std::make_unique<FakeDesktop>(_bus->address(), serviceManager);
    ASSERT_TRUE(_desktop->ready());
  }
  // One frame after the clock has moved on by `seconds`.
  void frame(double seconds) {
    _clock.advanceSeconds(seconds);
    kite::Director::getInstance()->getScheduler()->update(float(seconds));
  }
  std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    for (const auto& shown : _desktop->notifications()) titles.push_back(shown.title);
    return titles;
  }

  test::TestClock _clock;
  std::unique_ptr<PrivateSessionBus> _bus;
  std::unique_ptr<ScopedVariable> _address;
  std::unique_ptr<FakeDesktop> _desktop;
};

TEST_F(ReminderDeliveryTest, AReminderIsShownAtItsTimeAndACancelledOneNever) {
  startDesktop();
  callShellFromLua("ToShell_SendLocalNotificationData",
                   R"([{"name":"Cancelled","time":1,"description":"never shown"}])");
  callShellFromLua("ToShell_SendLocalNotificationData",
                   R"([{"name":"Energy","time":1,"description":"Your energy is full"},
                       {"name":"Chest","time":5,"description":"体力已满"}])");
  // Each call to the service is answered before the frame ends: what it has is all it gets.
  frame(0.9);
  EXPECT_THAT(_desktop->notifications(), IsEmpty());
  frame(0.1);
  const auto shown = _desktop->notifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].application, shell::desktop::kApplicationName);
  EXPECT_EQ(shown[0].title, "Energy");
  EXPECT_EQ(shown[0].body, "Your energy is full");
  ASSERT_EQ(shell::scheduledLocalNotifications().size(), 1u);
  for (int i = 0; i < 10; ++i) frame(1.0);
  EXPECT_THAT(shownTitles(), ElementsAre("Energy", "Chest"));
  EXPECT_EQ(_desktop->notifications()[1].body, "体力已满");
  EXPECT_THAT(shell::scheduledLocalNotifications(), IsEmpty());
}

TEST_F(ReminderDeliveryTest, AReminderStillDueAtTheEndFiresFromTheServiceManager) {
  startDesktop();
  // Script text that a shell would read as commands, and a title that looks like an option.
  const std::string title = "-h $(touch pwned)";
  const std::string body = "it's \"full\"; `id` > x\nsecond line";
  callShellFromLua("ToShell_SendLocalNotificationData",
                   R"([{"name":"Soon","time":2,"description":"shown before the end"},
                       {"name":)" +
                       shell::toJson(kite::Value(title)) + R"(,"time":60,"description":)" +
                       shell::toJson(kite::Value(body)) + "}]");
  frame(10);
  EXPECT_THAT(shownTitles(), ElementsAre("Soon"));
  const auto before = std::chrono::system_clock::now();
  shell::handOverLocalNotifications();
  const auto after = std::chrono::system_clock::now();
  const auto timers = _desktop->timers();
  ASSERT_EQ(timers.size(), 1u);
  const FakeDesktop::Timer& timer = timers[0];
  EXPECT_EQ(timer.name.rfind(shell::desktop::kReminderUnitPrefix, 0), 0u) << timer.name;
  EXPECT_EQ(timer.name.substr(timer.name.size() - 6), ".timer");
  EXPECT_EQ(timer.service, timer.name.substr(0, timer.name.size() - 6) + ".service");
  // Fifty seconds of the client's clock were left: the calendar time, rounded up.
  ASSERT_EQ(timer.calendar.rfind("OnCalendar=", 0), 0u) << timer.calendar;
  const std::optional<int64_t> at = utcSeconds(timer.calendar.substr(11));
  ASSERT_TRUE(at) << timer.calendar;
  EXPECT_GE(*at, epochSeconds(before) + 50);
  EXPECT_LE(*at, epochSeconds(after) + 51);
  EXPECT_THAT(timer.environment, ElementsAre("DBUS_SESSION_BUS_ADDRESS=" + _bus->address()));

  // The timer fires: its service runs the command as the service manager would, with only
  // the environment the unit carries.
  ASSERT_FALSE(timer.command.empty());
  ASSERT_EQ(runProgram(timer.command, timer.environment), 0);
  const auto shown = _desktop->notifications();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].application, shell::desktop::kApplicationName);
  EXPECT_EQ(shown[1].title, title);
  EXPECT_EQ(shown[1].body, body);

  // A new list withdraws what an earlier run handed over, and so does the start of the shell
  // services.
  callShellFromLua("ToShell_SendLocalNotificationData", "");
  EXPECT_THAT(_desktop->timers(), IsEmpty());
  EXPECT_THAT(_desktop->stopped(), ElementsAre(timer.name));
  callShellFromLua("ToShell_SendLocalNotificationData",
                   R"([{"name":"Again","time":30,"description":"x"}])");
  shell::handOverLocalNotifications();
  ASSERT_EQ(_desktop->timers().size(), 1u);
  IOSGameShellAPI::destroyInstance();
  IOSGameShellAPI::getInstance();
  EXPECT_THAT(_desktop->timers(), IsEmpty());
  EXPECT_EQ(_desktop->stopped().size(), 2u);
}

TEST_F(ReminderDeliveryTest, WithoutTheServicesAReminderIsKeptAndSaysWhy) {
  const std::string emptyRuntime = _root + "/runtime";
  std::filesystem::create_directories(emptyRuntime);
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
    ScopedVariable address("DBUS_SESSION_BUS_ADDRESS",
                           session.busOpen ? _bus->address().c_str() : nullptr);
    ScopedVariable runtime("XDG_RUNTIME_DIR", emptyRuntime.c_str());
    testing::internal::CaptureStdout();
    callShellFromLua("ToShell_SendLocalNotificationData",
                     R"([{"name":"Now","time":1,"description":"due"},
                         {"name":"Later","time":600,"description":"after the end"}])");
    frame(1.0);
    frame(1.0);
    shell::handOverLocalNotifications();
    const std::string log = testing::internal::GetCapturedStdout();
    // Logged as ever, kept, and one line each says why it cannot be shown.
    EXPECT_THAT(log, HasSubstr("reminder \"Now\" at "));
    const std::string unshown =
        std::string("reminder \"Now\" cannot be shown: ") + session.shownWhy;
    EXPECT_THAT(log, HasSubstr(unshown));
    EXPECT_EQ(log.find(unshown), log.rfind("reminder \"Now\" cannot be shown"));
    EXPECT_THAT(log, HasSubstr(std::string("reminder \"Later\" cannot be shown after the client "
                                           "ends: ") +
                               session.handOverWhy));
    EXPECT_EQ(shell::scheduledLocalNotifications().size(), 2u);
    shell::cancelAllLocalNotifications();
  }
}

}  // namespace
