// Scripts that end with os.exit(0) while work goes on beside the main thread: a voice message
// playing, music, accelerometer readings, an update download, HTTP requests waiting for their
// answers, reminders on their way to the service manager, a console client, a connection to the
// game server, or all of them at once. Each run ends with status 0 and no sanitizer report,
// whichever work was begun first, each work's step of the end says it ran where it logs, and the
// settings set in the quitting frame are written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LiveWork.h"
#include "ShellTestSupport.h"
#include "StandInDesktop.h"
#include "kite/platform/linux/PropertyList.h"
#include "netcore/NetTestSupport.h"
#include "support/ChildProcess.h"
#include "support/PrivateSessionBus.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "support/StandInAccelerometer.h"
#include "support/StandInProximity.h"
#include "support/Waits.h"
#include "voice/VoiceTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The kinds of work a script leaves running when it exits.
enum Work : unsigned {
  kVoice = 1 << 0,
  kMusic = 1 << 1,
  kAccelerometer = 1 << 2,
  kDownload = 1 << 3,
  kHttp = 1 << 4,
  kReminders = 1 << 5,
  kConsole = 1 << 6,
  kServer = 1 << 7,
  kEveryWork = (1 << 8) - 1,
};

// The reminders the script sends, "exit 1" to "exit <count>".
constexpr int kReminderCount = 20;

// The program's lines after the script's exit line.
using LinesAfterExit = std::vector<std::string>;

// Expects a line holding each of `texts`, in their order.
void expectLineWith(const LinesAfterExit& lines, std::initializer_list<std::string_view> texts) {
  const auto holds = [&](const std::string& line) {
    size_t from = 0;
    for (std::string_view text : texts) {
      from = line.find(text, from);
      if (from == std::string::npos) return false;
      from += text.size();
    }
    return true;
  };
  std::string wanted;
  for (std::string_view text : texts)
    wanted += (wanted.empty() ? "\"" : " ... \"") + std::string(text) + "\"";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), holds))
      << "no line with " << wanted << " after the exit line";
}

// Each work's name in the script and what its step of the program's end logs after the
// script's exit line: the voice message's playback stopped, the download cut, the script's
// request cut (the shell's may have timed out before the exit), each reminder still on its way
// handed over or named, the game server's connection closed. The other steps stop their work
// without a line; tests/end shows each of them do it.
struct WorkKind {
  const char* name;
  void (*expectEnded)(const LinesAfterExit& lines);  // null where the end says nothing
};
constexpr WorkKind kWorkKinds[] = {
    {"voice",
     [](const LinesAfterExit& lines) { expectLineWith(lines, {"decapsulator stopPlaying"}); }},
    {"music", nullptr},
    {"accelerometer", nullptr},
    {"download",
     [](const LinesAfterExit& lines) {
       expectLineWith(lines, {"the update of http://127.0.0.1:",
                              "/package.zip is cut while downloading: the client is ending"});
     }},
    {"http",
     [](const LinesAfterExit& lines) {
       expectLineWith(lines, {"HTTP client: the request to http://127.0.0.1:",
                              "/hold is cut: the client is ending"});
     }},
    {"reminders",
     [](const LinesAfterExit& lines) {
       test::expectEachSettledOnce(lines, "exit ", kReminderCount);
     }},
    {"console", nullptr},
    {"server",
     [](const LinesAfterExit& lines) {
       expectLineWith(lines,
                      {"CCSocket: the connection to 127.0.0.1 port ", " is closed at the end"});
     }},
};
static_assert(kEveryWork == (1u << std::size(kWorkKinds)) - 1);

std::vector<const WorkKind*> kindsOf(unsigned works) {
  std::vector<const WorkKind*> kinds;
  for (unsigned bit = 0; bit < std::size(kWorkKinds); ++bit) {
    if (works & (1u << bit)) kinds.push_back(&kWorkKinds[bit]);
  }
  return kinds;
}

// Lua text, quoted.
std::string quoted(const std::string& text) { return "[==[" + text + "]==]"; }

// The script: it starts each work named in WORKS, waits until every one is under way and says
// "work live", waits for the test's go (a file in the writable folder), lets 30 frames (half a
// second of the fixed step) run, names the works still under way, sets a setting and calls
// os.exit(0).
constexpr const char* kScript = R"(
local director = cc.Director:getInstance()
local scene = cc.Scene:create()
if director:getRunningScene() then director:replaceScene(scene) else director:runWithScene(scene) end
local function call(callType, params)
  local ok, answer = LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction',
                                                    {callType = callType, jsonParams = params})
  assert(ok, tostring(answer))
  return answer
end
local heard = {}
call('ToShell_Register_callGameFunction', function(event)
  local name = tostring(event):match('^[^@]*')
  heard[name] = (heard[name] or 0) + 1
end)

-- Each work: start() begins it, live() answers whether it is under way.
local works = {}

works.voice = {
  start = function() call('ToShell_RecorderPlay', '{"local":"","server":"speech.spx"}') end,
  live = function()
    return heard.ToGame_RecorderPlayStart ~= nil and heard.ToGame_RecorderPlayEnd == nil
  end,
}

local audio = cc.SimpleAudioEngine:getInstance()
works.music = {
  start = function() audio:playMusic(MUSIC, true) end,
  live = function() return audio:isMusicPlaying() end,
}

local readings = 0
local layer = cc.Layer:create()
scene:addChild(layer)
works.accelerometer = {
  start = function()
    layer:registerScriptAccelerateHandler(function() readings = readings + 1 end)
    layer:setAccelerometerInterval(0.02)
    layer:setAccelerometerEnabled(true)
  end,
  live = function() return readings > 0 and layer:isAccelerometerEnabled() end,
}

local percent, updateEnded = 0, false
local manager = cc.AssetsManager:new(PACKAGE, 'default', WRITABLE .. 'update/')
works.download = {
  start = function()
    manager:setDelegate(function(now) percent = now end, 0)
    manager:setDelegate(function() updateEnded = true end, 1)
    manager:setDelegate(function() updateEnded = true end, 2)
    manager:update()
  end,
  live = function() return percent > 0 and not updateEnded end,
}

local answered = false
local request = cc.XMLHttpRequest:new()
works.http = {
  start = function()
    -- The request holds the object until its answer.
    request:open('GET', HOLD)
    request:registerScriptHandler(function() answered = true end)
    request:send()
    -- A shell HTTP request to the same address, as the identity server: the test sees it
    -- arrive (its own time-out may end it before the exit on a slow machine).
    call('ToShell_GetIdentity', '7')
  end,
  live = function() return not answered end,
}

works.reminders = {
  start = function()
    local list = {}
    for i = 1, REMINDERS do
      list[i] = '{"name":"exit ' .. i .. '","time":3600,"description":"on the way"}'
    end
    call('ToShell_SendLocalNotificationData', '[' .. table.concat(list, ',') .. ']')
  end,
  live = function() return true end,
}

local socket = require 'socket.core'
works.console = {
  start = function()
    local listener = assert(socket.tcp())
    assert(listener:bind('127.0.0.1', 0))
    assert(listener:listen(4))
    local _, port = listener:getsockname()
    assert(director:getConsole():listenOnFileDescriptor(listener:getfd()))
    listener:setfd(-1)
    print('console port ' .. port)
  end,
  live = function() return true end,
}

local connected = false
works.server = {
  start = function()
    GameConfig = {}  -- no Config.lua: the game's settings as they are by default
    Game:startup()
    local dispatcher = Game:getDispatcher()
    dispatcher:attachEventLua(works, 12, function() connected = true end)
    dispatcher:startup('127.0.0.1', SERVER_PORT)
  end,
  live = function() return connected end,
}

local function underWay()
  local names = {}
  for _, name in ipairs(WORKS) do
    if works[name].live() then names[#names + 1] = name end
  end
  return names
end
for _, name in ipairs(WORKS) do works[name].start() end
while #underWay() < #WORKS do coroutine.yield() end
print('work live')
while true do
  local go = io.open(WRITABLE .. 'go')
  if go then go:close() break end
  coroutine.yield()
end
for _ = 1, 30 do coroutine.yield() end
local line = 'exiting while under way:'
for _, name in ipairs(underWay()) do line = line .. ' ' .. name end
print(line)
cc.UserDefault:getInstance():setStringForKey('set while quitting', 'kept')
os.exit(0)
)";

// Text in a program's output that tells of a fault found by the sanitizers or the C library.
constexpr const char* kFaultReports[] = {"AddressSanitizer", "LeakSanitizer",
                                         "runtime error:", "double free", "Segmentation fault"};

struct Row {
  const char* name;
  unsigned works;
  int runs;
};

class ExitDuringWorkTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    _dir = test::scratchDir();
    fs::create_directories(_dir / "bundle");
    // The stand-in devices the program sees in place of the machine's, under a mount of its
    // own (see `run`): an accelerometer and a proximity sensor with nothing near.
    test::writeStandInAccelerometer(_dir / "sys-bus" / "iio" / "devices", "0", "-500", "1000");
    test::writeStandInProximity(_dir / "sys-bus" / "iio" / "devices", "0", "", 1);
    _mountsDevices =
        test::runCommand("unshare --map-root-user --mount sh -c 'mount --bind \"$0\" /sys/bus' '" +
                         (_dir / "sys-bus").string() + "' >/dev/null 2>&1")
            .status == 0;
  }

  // Runs the program on the script with `works` under way when it exits, in a writable folder
  // of its own, with the stand-in devices when `devices`, and checks its end.
  void run(unsigned works, bool devices, int number) {
    const fs::path writable = _dir / ("writable-" + std::to_string(number));
    fs::create_directories(writable / "voice");
    fs::create_directories(writable / "update");
    fs::copy_file(speech(), writable / "voice" / "speech.spx");

    std::optional<test::HoldingServer> server;
    if (works & (kDownload | kHttp)) server.emplace();
    std::optional<test::GameServer> gameServer;
    if (works & kServer) {
      ASSERT_TRUE(gameServer.emplace().start());
    }
    std::unique_ptr<test::StandInDesktop> desktop;
    // No desktop session but the stand-in's: a bus address that goes nowhere.
    std::string bus = "unix:path=/nonexistent/tavrin-tests-bus";
    if (works & kReminders) {
      bus = _bus->address();
      test::StandInDesktop::Options options;
      options.unitFolder = (_dir / "config" / "systemd" / "user").string();
      options.holdAnswers = true;
      desktop = std::make_unique<test::StandInDesktop>(bus, options);
      ASSERT_TRUE(desktop->ready());
    }

    std::ofstream(_dir / "bundle" / "SDKConfig.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
        << "<key>AuthUrl</key><string>" << (server ? server->url("/hold") : "") << "</string>\n"
        << "</dict></plist>\n";
    std::string header = "WORKS = {";
    for (const WorkKind* kind : kindsOf(works)) header += "'" + std::string(kind->name) + "', ";
    header += "}\nWRITABLE = " + quoted(writable.string() + "/") +
              "\nMUSIC = " + quoted(test::sourcePath("tests/fixtures/audio/music_ramp.wav")) +
              "\nPACKAGE = " + quoted(server ? server->url("/package.zip") : "") +
              "\nHOLD = " + quoted(server ? server->url("/hold") : "") +
              "\nREMINDERS = " + std::to_string(kReminderCount) +
              "\nSERVER_PORT = " + std::to_string(gameServer ? gameServer->port() : 0) + "\n";
    const fs::path script = _dir / ("exit-" + std::to_string(number) + ".lua");
    std::ofstream(script) << header << kScript;

    const std::vector<std::string> environment = {"ALSOFT_DRIVERS=null",
                                                  "DBUS_SESSION_BUS_ADDRESS=" + bus,
                                                  "XDG_CONFIG_HOME=" + (_dir / "config").string(),
                                                  "XDG_DATA_HOME=" + (_dir / "data").string()};
    std::vector<std::string> argv = {test::programPath(), "--headless",
                                     "--fixed-step",      "--script-in-coroutine",
                                     "--bundle",          (_dir / "bundle").string() + "/",
                                     "--writable",        writable.string() + "/",
                                     "--script",          script.string()};
    if (devices) {
      // /sys/bus of the program's own mount namespace is the stand-in folder; the program
      // runs as the test's user in a user namespace nested in the one that mounted it.
      const std::string user = std::to_string(::geteuid());
      const std::string group = std::to_string(::getegid());
      argv.insert(argv.begin(),
                  {"/bin/sh", "-c",
                   "exec unshare --map-root-user --mount /bin/sh -c 'mount --bind \"$0\" "
                   "/sys/bus && exec unshare --map-user=" +
                       user + " --map-group=" + group + " \"$@\"' \"$@\"",
                   "sh", (_dir / "sys-bus").string(), "/usr/bin/env"});
      // Of two variables of one name the shells keep the later, the suite's; env sets the
      // run's own again.
      argv.insert(argv.begin() + 6, environment.begin(), environment.end());
    }
    test::ChildProcess program;
    ASSERT_TRUE(program.start(argv, _dir.string(), environment));
    const auto output = [&program] {
      std::string text;
      for (const std::string& line : program.lines()) text += line + "\n";
      return text;
    };
    std::optional<test::ConsoleClient> client;
    if (works & kConsole) {
      const std::string line = program.waitForLine("console port ");
      ASSERT_NE(line, "") << output();
      client.emplace(std::atoi(line.substr(line.find("console port ") + 13).c_str()));
      EXPECT_TRUE(client->connected());
    }
    EXPECT_NE(program.waitForLine("work live"), "") << output();
    if (works & kHttp) {
      // The script's request and the shell's.
      EXPECT_TRUE(test::waitUntil([&] { return server->requests("/hold") == 2; }));
    }
    if (works & kReminders) {
      EXPECT_TRUE(test::waitUntil([&] { return desktop->held() > 0; }));
    }
    std::ofstream(writable / "go").flush();
    program.waitForLine("the output's end");
    const int status = program.stop();

    const std::string text = output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                : "status " + std::to_string(WEXITSTATUS(status)))
        << "\n"
        << text;
    for (const char* report : kFaultReports) {
      EXPECT_EQ(text.find(report), std::string::npos) << report << "\n" << text;
    }
    std::string underWay = "exiting while under way:";
    for (const WorkKind* kind : kindsOf(works)) underWay += " " + std::string(kind->name);
    const std::vector<std::string>& lines = program.lines();
    const auto exited = std::find(lines.begin(), lines.end(), underWay);
    ASSERT_TRUE(exited != lines.end()) << underWay << "\n" << text;
    const LinesAfterExit afterExit(exited + 1, lines.end());
    for (const WorkKind* kind : kindsOf(works)) {
      if (!kind->expectEnded) continue;
      SCOPED_TRACE(std::string(kind->name) + "'s end\n" + text);
      kind->expectEnded(afterExit);
    }
    expectSettingWritten(writable / "UserDefaults.plist");
  }

  // The setting the script set in its quitting frame is in the settings file.
  static void expectSettingWritten(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    kite::Value settings;
    ASSERT_TRUE(kite::readPropertyList(text.data(), text.size(), &settings))
        << file << " holds no settings: \"" << text << '"';
    ASSERT_EQ(settings.getType(), kite::Value::Type::MAP) << text;
    const auto found = settings.asValueMap().find("set while quitting");
    ASSERT_NE(found, settings.asValueMap().end()) << text;
    EXPECT_EQ(found->second.asString(), "kept");
  }

  // A stored voice message of thirty seconds, which plays on until the exit, made once.
  fs::path speech() {
    const fs::path file = _dir / "speech.spx";
    if (!fs::exists(file)) voicetest::writeSpeech(file.string(), 30.0);
    return file;
  }

  fs::path _dir;
  bool _mountsDevices = false;
  std::unique_ptr<test::PrivateSessionBus> _bus;
};

TEST_P(ExitDuringWorkTest, AScriptsExitEndsTheProgramCleanlyAndWritesTheSettings) {
  const Row& row = GetParam();
  const bool needsDevices = row.works & kAccelerometer;
  if (needsDevices && !_mountsDevices) {
    GTEST_SKIP() << "no mount namespace can be made here for the stand-in devices";
  }
  if (row.works & kReminders) {
    _bus = std::make_unique<test::PrivateSessionBus>(_dir.string(), "exit");
    if (_bus->address().empty()) {
      TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon") << "dbus-daemon is not installed or cannot start";
    }
  }
  for (int number = 0; number < row.runs; ++number) {
    // A lone voice message plays on the machine's own devices (no proximity sensor) and, every
    // other run, beside a stand-in proximity sensor, whose reader then runs too.
    const bool devices = needsDevices || (_mountsDevices && number % 2 == 1);
    SCOPED_TRACE("run " + std::to_string(number) + (devices ? ", stand-in devices" : ""));
    run(row.works, devices, number);
  }
}

// Five voice runs: how its end goes hangs on the order its parts were first used in.
INSTANTIATE_TEST_SUITE_P(Works, ExitDuringWorkTest,
                         ::testing::Values(Row{"no_work", 0, 1}, Row{"voice", kVoice, 5},
                                           Row{"music", kMusic, 1},
                                           Row{"accelerometer", kAccelerometer, 1},
                                           Row{"download", kDownload, 1}, Row{"http", kHttp, 1},
                                           Row{"reminders", kReminders, 1},
                                           Row{"console", kConsole, 1}, Row{"server", kServer, 1},
                                           Row{"everything", kEveryWork, 2}),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
