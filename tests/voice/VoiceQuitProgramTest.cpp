// A game that asks for voice messages in the frame it quits: the program ends at once, whatever
// the voice queue was doing when the main loop ended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "voice/VoiceTestSupport.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A game with a splash whose function scheduled for its second frame asks for `count` stored
// messages (m1.spx ...), says "quitting" and ends the director.
void writeQuittingGame(const fs::path& bundle, int count) {
  fs::create_directories(bundle / "LuaScript");
  fs::copy_file(test::sourcePath("res/dara.png"), bundle / "dara.png");
  std::ofstream(bundle / "LuaScript" / "Main.lua") << "local count = " << count << R"(
    local function call(callType, params)
      return LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction',
                                            {callType = callType, jsonParams = params})
    end
    call('ToShell_Register_callGameFunction', function() end)
    local director = cc.Director:getInstance()
    local scheduler = director:getScheduler()
    local frames = 0
    local entry
    entry = scheduler:scheduleScriptFunc(function()
      frames = frames + 1
      if frames < 2 then return end
      scheduler:unscheduleScriptEntry(entry)
      for i = 1, count do
        assert(call('ToShell_RecorderPlay', '{"local":"","server":"m' .. i .. '.spx"}'))
      end
      -- A game run's print says nothing.
      io.stdout:write('quitting\n')
      io.stdout:flush()
      director:endToLua()
    end, 0, false)
  )";
}

// Each message asked for was either started or named as dropped at the end, never both.
void expectEachStartedOrDropped(const std::string& output, int count) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    const size_t end = output.find('\n', at);
    lines.push_back(output.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? output.size() : end + 1;
  }
  for (int i = 1; i <= count; ++i) {
    const std::string name = "m" + std::to_string(i) + ".spx";
    int started = 0, dropped = 0;
    for (const std::string& line : lines) {
      if (line.find(name) == std::string::npos) continue;
      if (line.find("playAudioWithFileName=") != std::string::npos) ++started;
      // Left undone in the queue, or dropped when its turn came after the end had begun.
      if (line.find("dropped") != std::string::npos) ++dropped;
    }
    EXPECT_EQ(started + dropped, 1)
        << name << ": started " << started << " times, dropped " << dropped << " times\n"
        << output;
  }
}

TEST(VoiceQuitProgramTest, MessagesAskedForInTheQuittingFrameLetTheProgramEndAtOnce) {
  const fs::path dir = test::scratchDir();
  const fs::path voiceFolder = dir / "writable" / "voice";
  fs::create_directories(voiceFolder);
  // A second of speech, stored under every name the games ask for.
  {
    const std::string made = (dir / "made.spx").string();
    voicetest::writeSpeech(made, 1.0);
    for (int i = 1; i <= 3; ++i) {
      fs::copy_file(made, voiceFolder / ("m" + std::to_string(i) + ".spx"));
    }
  }
  for (const int count : {1, 3})
    writeQuittingGame(dir / ("bundle-" + std::to_string(count)), count);

  // The race is between the voice queue's calls to the main thread and the director's
  // teardown: enough runs that an end which waits on one of them shows.
  for (int run = 0; run < 10; ++run) {
    const int count = run % 2 == 0 ? 1 : 3;
    SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(count) + " messages");
    const std::string command =
        "ALSOFT_DRIVERS=null timeout " + std::to_string(test::kHangGuard.count()) + " '" +
        test::programPath() + "' --headless --fixed-step --frames 100000 --bundle '" +
        (dir / ("bundle-" + std::to_string(count))).string() + "' --writable '" +
        (dir / "writable").string() + "/' 2>&1";
    const test::CommandRun program = test::runCommand(command, "quitting");
    EXPECT_THAT(program.output, HasSubstr("quitting"));
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0)
        << program.status << "\n"
        << program.output;
    expectEachStartedOrDropped(program.output, count);
  }
}

}  // namespace
