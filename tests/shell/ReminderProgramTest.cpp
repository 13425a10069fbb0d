// The program's reminders against a private session bus with a stand-in desktop: a reminder
// is held by the service manager once accepted, whatever ends the program, and a service
// manager that never answers costs the frames nothing and the quit a bounded wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "StandInDesktop.h"
#include "kite/base/Log.h"
#include "shell/DesktopNotifier.h"
#include "support/ChildProcess.h"
#include "support/PrivateSessionBus.h"
#include "support/ScratchDir.h"
#include "support/SetUpPackages.h"
#include "support/SourcePath.h"

namespace {

namespace fs = std::filesystem;
using test::StandInDesktop;
using ::testing::HasSubstr;

// The script's body runs from the first frame on, after the shell's start has cancelled
// every reminder; `then` is Lua run after the reminders are accepted.
std::string reminderScript(int count, const std::string& then) {
  return R"(
local list = {}
for i = 1, )" +
         std::to_string(count) +
         R"( do
  list[#list + 1] = '{"name":"$5 off ' .. i .. '","time":3600,"description":"%h ${HOME} $$"}'
end
local ok, answer = LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction',
  {callType = 'ToShell_SendLocalNotificationData', jsonParams = '[' .. table.concat(list, ',') .. ']'})
assert(ok, tostring(answer))
print('reminders accepted')
)" + then;
}

// Every one of the reminders "$5 off 1" to "$5 off <count>" is settled in the output exactly
// once: held, or said not to be held with its reason, or named as left undone at the end, after
// which nothing more is said of it.
void expectEachSettled(const std::vector<std::string>& lines, int count) {
  test::expectEachSettledOnce(lines, "$5 off ", count);
}

// The numbers N of the reminders "$5 off N" whose timers are enabled in the unit folder: the
// title word of the command in the service of each timer linked there.
std::set<int> enabledInFolder(const fs::path& folder) {
  std::set<int> numbers;
  std::error_code error;
  for (const auto& link : fs::directory_iterator(folder / "timers.target.wants", error)) {
    std::ifstream service(folder / (link.path().stem().string() + ".service"));
    std::string line;
    while (std::getline(service, line)) {
      if (line.rfind("ExecStart=", 0) != 0) continue;
      const auto words = test::unitFileWords(line.substr(std::string("ExecStart=").size()));
      const std::string title = words && words->size() > 13 ? (*words)[13] : "";
      // The title as the manager reads it, before its variables: "$$5 off N".
      if (title.rfind("$$5 off ", 0) == 0) numbers.insert(std::atoi(title.c_str() + 8));
    }
  }
  return numbers;
}

// The numbers N of the reminders "$5 off N" whose unit files the output says stay enabled:
// held in them, or named, as the program ended first, with the files that stay.
std::set<int> saidEnabled(const std::vector<std::string>& lines) {
  const std::string name = "reminder \"$5 off ";
  const std::string held = "\" held by the service manager as tavrin-";
  const std::string staying =
      "\" to the service manager (" + std::string(shell::desktop::kUnitFilesStay) + ")";
  std::set<int> numbers;
  for (const std::string& line : lines) {
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
      const size_t end = line.find('"', at + name.size());
      if (end == std::string::npos) break;
      if (line.compare(end, held.size(), held) == 0 ||
          line.compare(end, staying.size(), staying) == 0) {
        numbers.insert(std::atoi(line.c_str() + at + name.size()));
      }
    }
  }
  return numbers;
}

class ReminderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = test::scratchDir();
    _bus = std::make_unique<test::PrivateSessionBus>(_dir.string(), "program");
    if (_bus->address().empty()) {
      TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon") << "dbus-daemon is not installed or cannot start";
    }
  }
  fs::path unitFolder() const { return _dir / "config" / "systemd" / "user"; }
  void startDesktop(bool silentManager, bool holdAnswers = false) {
    StandInDesktop::Options options;
    options.unitFolder = unitFolder().string();
    options.silentManager = silentManager;
    options.holdAnswers = holdAnswers;
    _desktop = std::make_unique<StandInDesktop>(_bus->address(), options);
    ASSERT_TRUE(_desktop->ready());
  }
  bool start(const std::string& script, const std::vector<std::string>& options = {}) {
    std::ofstream(_dir / "reminders.lua") << script;
    std::vector<std::string> argv = {test::programPath(),
                                     "--headless",
                                     "--script-in-coroutine",
                                     "--writable",
                                     (_dir / "writable").string() + "/",
                                     "--script",
                                     (_dir / "reminders.lua").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    fs::create_directories(_dir / "writable");
    _program.emplace();
    return _program->start(
        argv, _dir.string(),
        {"DBUS_SESSION_BUS_ADDRESS=" + (_address.empty() ? _bus->address() : _address),
         "XDG_CONFIG_HOME=" + (_dir / "config").string(),
         "XDG_DATA_HOME=" + (_dir / "data").string()});
  }
  // The reminder the manager holds fires as the manager runs it.
  void expectHeldAndExact() {
    const auto timers = _desktop->timers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_TRUE(timers[0].fromUnitFiles);
    EXPECT_TRUE(timers[0].persistent);
    EXPECT_EQ(_desktop->fire(timers[0]), 0);
    const auto shown = _desktop->notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "$5 off 1");
    EXPECT_EQ(shown[0].body, "%h ${HOME} $$");
  }

  std::string output() const {
    std::string text;
    for (const std::string& line : _program->lines()) text += line + "\n";
    return text;
  }

  fs::path _dir;
  std::unique_ptr<test::PrivateSessionBus> _bus;
  std::string _address;  // the program's bus, when not the private one
  std::unique_ptr<StandInDesktop> _desktop;
  std::optional<test::ChildProcess> _program;  // one per run
};

TEST_F(ReminderProgramTest, AReminderAcceptedOutlivesAProgramEndedBySigterm) {
  startDesktop(false);
  ASSERT_TRUE(start(reminderScript(1, "while true do coroutine.yield() end")));
  ASSERT_NE(_program->waitForLine("reminders accepted"), "");
  ASSERT_TRUE(test::waitUntil([&] { return _desktop->timers().size() == 1; }));
  const int status = _program->stop();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  expectHeldAndExact();
}

TEST_F(ReminderProgramTest, AReminderAcceptedOutlivesAScriptsExit) {
  startDesktop(false);
  ASSERT_TRUE(start(reminderScript(1, "os.exit(0)")));
  // The exit comes in the frame that accepted the reminder.
  _program->waitForLine("the output's end");
  const int status = _program->stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output();
  expectHeldAndExact();
}

TEST_F(ReminderProgramTest, ASilentDesktopHoldsNoFrameAndTheQuitOnlyBriefly) {
  for (const bool muteBus : {false, true}) {
    SCOPED_TRACE(muteBus ? "a bus address that never speaks" : "a silent service manager");
    // Thirty reminders to hand over, each waiting out the call's (or the handshake's) time-out.
    test::MuteSocket mute;
    ASSERT_TRUE(mute.listening());
    if (muteBus) {
      _address = mute.address();
    } else {
      startDesktop(true);
    }
    // Timed from the script's start, not the program's: handing the reminders over in the
    // frames would take a minute.
    ASSERT_TRUE(start("print('handing reminders over')\n" + reminderScript(30, R"(
for frame = 1, 60 do coroutine.yield() end
print('frames drawn after the reminders: 60')
)"),
                      {"--frames", "120"}));
    ASSERT_NE(_program->waitForLine("handing reminders over"), "");
    const test::Stopwatch frames;
    ASSERT_NE(_program->waitForLine("frames drawn after the reminders: 60"), "");
    EXPECT_TRUE(frames.within(test::kPromptly));
    _program->waitForLine("the output's end");
    const int status = _program->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output();
    expectEachSettled(_program->lines(), 30);
    _desktop.reset();
  }
}

TEST_F(ReminderProgramTest, AScriptsExitWaitsBrieflyForASilentServiceManager) {
  startDesktop(true);
  ASSERT_TRUE(start(reminderScript(1, "os.exit(0)")));
  _program->waitForLine("the output's end");
  const int status = _program->stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output();
  // The hand-over was waited for: it ended with its call's time-out, or the wait with its
  // limit, whichever came first.
  expectEachSettled(_program->lines(), 1);
}

TEST_F(ReminderProgramTest, ThousandsOfRemindersAreEachHeldOrNamedAtTheEnd) {
  // The manager holds its answers: the end comes while the reminders are on their way.
  startDesktop(false, true);
  constexpr int kReminders = 3000;
  ASSERT_TRUE(start(reminderScript(kReminders, "os.exit(0)")));
  _program->waitForLine("the output's end");
  const int status = _program->stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expectEachSettled(_program->lines(), kReminders);
  // The lines and the files agree: a reminder whose timer stays enabled, which the manager starts
  // at its next start, is said to be so.
  EXPECT_EQ(saidEnabled(_program->lines()), enabledInFolder(unitFolder()));
  // Every line whole: none reaches the log's limit, where it would have been cut.
  for (const std::string& line : _program->lines()) {
    EXPECT_LT(line.size(), size_t(kite::kMaxLogLength) - 64) << line.substr(0, 200);
  }
}

}  // namespace
