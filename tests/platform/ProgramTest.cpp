#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/GoldenImage.h"
#include "support/RgbaImage.h"
#include "support/ScratchDir.h"
#include "support/SetUpPackages.h"
#include "support/SourcePath.h"
#include "support/VirtualDisplay.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with `arguments` through the shell; answers its exit status. What it
// writes to standard output and standard error goes to `out` and `err` when given.
int runProgram(const std::string& prefix, const std::string& arguments,
               const fs::path& out = "/dev/null", const fs::path& err = "/dev/null") {
  const std::string command = prefix + "'" + test::programPath() + "' " + arguments + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = test::runCommand(command).status;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string programTestRead(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = test::scratchDir();
    fs::create_directories(_dir / "writable");
    fs::create_directories(_dir / "empty-bundle");
    std::ofstream(_dir / "empty-bundle" / "readme.txt") << "no game here";
  }
  // The options that run the bundle `name` of the test's folder on its writable folder.
  std::string bundleOptions(const char* name) const {
    return " --bundle '" + (_dir / name).string() + "' --writable '" +
           (_dir / "writable").string() + "/' ";
  }
  // A bundle without scripts or splash: the launch runs and leaves the screen empty.
  std::string emptyGame() const { return bundleOptions("empty-bundle"); }
  // A bundle whose only script closes the loading screen once the application has started,
  // as a game does: the screen stays empty.
  std::string closingGame() const {
    fs::create_directories(_dir / "closing-bundle" / "LuaScript");
    std::ofstream(_dir / "closing-bundle" / "LuaScript" / "Main.lua") << R"(
      local function call(callType, params)
        return LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction",
                                              {callType = callType, jsonParams = params})
      end
      call("ToShell_Register_callGameFunction", function(event)
        if event == "ToGame_StartUp@BR@" then call("ToShell_ToCloseLogo", "") end
      end)
    )";
    return bundleOptions("closing-bundle");
  }
  // How the quitting game ends the director: the scripts' endToLua, the same after playing a
  // voice message (one that is not there, so that the voice queue is running at the
  // teardown), or its debug console's `director end`, sent by the game to its own console.
  enum class Quit { kEndToLua, kAfterAVoice, kThroughTheConsole };
  // A bundle whose game stores a setting without flushing it and ends the director while the
  // splash is still shown: from a function scheduled for its `frame`th frame, or from its main
  // chunk for frame 0. The director's teardown on the next tick ends the run.
  std::string quittingGame(int frame, Quit how) const {
    fs::create_directories(_dir / "quitting-bundle" / "LuaScript");
    fs::copy_file(test::sourcePath("res/dara.png"), _dir / "quitting-bundle" / "dara.png",
                  fs::copy_options::overwrite_existing);
    std::ofstream(_dir / "quitting-bundle" / "LuaScript" / "Main.lua")
        << "local quitAt, voice, console = " << frame << ", "
        << (how == Quit::kAfterAVoice ? "true" : "false") << ", "
        << (how == Quit::kThroughTheConsole ? "true" : "false") << R"(
      local director = cc.Director:getInstance()
      local function endThroughTheConsole()
        local socket = require 'socket.core'
        local listener = assert(socket.tcp())
        assert(listener:bind('127.0.0.1', 0))
        assert(listener:listen(1))
        local _, port = listener:getsockname()
        assert(director:getConsole():listenOnFileDescriptor(listener:getfd()))
        listener:setfd(-1)
        -- A global: the connection stays open until the run ends.
        consoleClient = assert(socket.tcp())
        assert(consoleClient:connect('127.0.0.1', port))
        assert(consoleClient:send('director end\n'))
      end
      local function quit(frame)
        if voice then
          assert(LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction', {
            callType = 'ToShell_RecorderPlay', jsonParams = '{"local":"absent.spx","server":""}'}))
        end
        cc.UserDefault:getInstance():setStringForKey("ended", "at frame " .. frame)
        if console then endThroughTheConsole() else director:endToLua() end
      end
      if quitAt == 0 then return quit(0) end
      local scheduler = director:getScheduler()
      local frames = 0
      local entry
      entry = scheduler:scheduleScriptFunc(function()
        frames = frames + 1
        if frames < quitAt then return end
        scheduler:unscheduleScriptEntry(entry)
        quit(frames)
      end, 0, false)
    )";
    return bundleOptions("quitting-bundle");
  }
  // Runs the quitting game with `options`: far more frames than the quit needs, so that the
  // run ends at the quit or is cut as a hang. The run ends with 0 and writes its --screenshot,
  // the last frame drawn: after an endToLua on a frame, the same picture as that frame's.
  void expectTheQuitEndsTheRun(const std::string& options, int frame,
                               Quit how = Quit::kEndToLua) const {
    SCOPED_TRACE("quitting at frame " + std::to_string(frame) + " in the way " +
                 std::to_string(int(how)));
    const fs::path err = _dir / "err";
    const fs::path last = _dir / "last.png", atTheQuit = _dir / "at-the-quit.png";
    std::string shots = " --screenshot '" + last.string() + "'";
    const bool compared = frame > 0 && how != Quit::kThroughTheConsole;
    // A function the main chunk schedules is first called on frame 2: its `frame`th call
    // comes on frame `frame` + 1.
    if (compared) {
      shots += " --screenshot-at " + std::to_string(frame + 1) + ":'" + atTheQuit.string() + "'";
    }
    EXPECT_EQ(
        runProgram("timeout " + std::to_string(test::kHangGuard.count()) + " ",
                   options + " --fixed-step --frames 100000" + shots + quittingGame(frame, how),
                   "/dev/null", err),
        0)
        << programTestRead(err);
    const fs::path settings = _dir / "writable" / "UserDefaults.plist";
    EXPECT_NE(programTestRead(settings).find("at frame " + std::to_string(frame)),
              std::string::npos);
    const test::RgbaImage shot = readShot(last.string());
    EXPECT_GT(shot.width, 0) << "no last frame written";
    if (compared) {
      EXPECT_TRUE(shot.pixels == readShot(atTheQuit.string()).pixels)
          << "the last frame written is not the one the game quit on";
    }
    for (const fs::path& file : {settings, last, atTheQuit}) fs::remove(file);
  }
  // Runs the program with `arguments`, expecting it to succeed; a failure shows what it said
  // on standard error.
  void expectRunSucceeds(const std::string& arguments) const {
    const fs::path err = _dir / "err";
    EXPECT_EQ(runProgram("", arguments, "/dev/null", err), 0) << programTestRead(err);
  }
  // The screenshot `file` (empty, with a failure, when it cannot be read).
  static test::RgbaImage readShot(const std::string& file) {
    test::RgbaImage image;
    std::string error;
    EXPECT_TRUE(test::readPng(file, image, &error)) << file << ": " << error;
    return image;
  }
  // The director clears every frame to opaque black and the scene is empty. Without a
  // script to close it, the loading screen's spinner turns in the middle (the bundle has no
  // loading image).
  static void expectBlackFrame(const test::RgbaImage& shot, bool withSpinner) {
    int wrong = 0;
    int spinner = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const uint8_t* p = shot.at(x, y);
        const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
        const bool middle =
            withSpinner && std::abs(x - shot.width / 2) < 40 && std::abs(y - shot.height / 2) < 40;
        if (!black && middle) ++spinner;
        if (!black && !middle) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    if (withSpinner) {
      EXPECT_GT(spinner, 0);
    }
  }
  fs::path _dir;
};

TEST_F(Program, HeadlessRunWritesTheLastFrame) {
  const std::string shot = (_dir / "shot.png").string();
  ASSERT_EQ(runProgram(
                "", "--headless --fixed-step --frames 5 --screenshot '" + shot + "'" + emptyGame()),
            0);
  test::RgbaImage image;
  std::string error;
  ASSERT_TRUE(test::readPng(shot, image, &error)) << error;
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 960);
  expectBlackFrame(image, true);
}

// A script that never exits stops at --frames; a frame inside a scene transition is written
// like any other.
TEST_F(Program, AScriptRunStopsAtItsFramesAndShotsInsideATransitionAreWritten) {
  std::ofstream(_dir / "transition.lua") << R"(
    local director = cc.Director:getInstance()
    local function filled(r, g, b)
      local scene = cc.Scene:create()
      scene:addChild(cc.LayerColor:create({r = r, g = g, b = b, a = 255}))
      return scene
    end
    if director:getRunningScene() then
      director:replaceScene(filled(255, 0, 0))
    else
      director:runWithScene(filled(255, 0, 0))
    end
    local ticks = 0
    director:getScheduler():scheduleScriptFunc(function()
      ticks = ticks + 1
      if ticks == 3 then
        director:replaceScene(cc.TransitionSplitCols:create(30, filled(0, 0, 255)))
      end
    end, 0, false)
  )";
  const std::string first = (_dir / "first.png").string();
  const std::string inside = (_dir / "inside.png").string();
  expectRunSucceeds("--headless --fixed-step --frames 40 --script '" +
                    (_dir / "transition.lua").string() + "' --timeout 120 --screenshot-at 2:'" +
                    first + "' --screenshot-at 30:'" + inside + "'" + emptyGame());
  EXPECT_GT(readShot(first).width, 0);
  EXPECT_GT(readShot(inside).width, 0);
}

// A requested screenshot that is never written fails the run, saying which.
TEST_F(Program, AShotThatCannotBeWrittenFailsTheRun) {
  const std::string late = (_dir / "late.png").string();
  const fs::path err = _dir / "err";
  EXPECT_EQ(runProgram("", "--headless --frames 5 --screenshot-at 50:'" + late + "'" + emptyGame(),
                       "/dev/null", err),
            1);
  EXPECT_NE(programTestRead(err).find(late), std::string::npos) << programTestRead(err);
  EXPECT_FALSE(fs::exists(late));
}

// The first and the last frame of a run have their pictures: the director draws nothing on
// the tick it starts on (frame 1 is the first frame it draws) nor on the tick after it
// resumes (a shot due then at the end of the run is the frame still shown).
TEST_F(Program, TheFirstAndTheLastFrameOfARunAreWritten) {
  std::ofstream(_dir / "red.lua") << R"(
    local director = cc.Director:getInstance()
    local scene = cc.Scene:create()
    scene:addChild(cc.LayerColor:create({r = 255, g = 0, b = 0, a = 255}))
    if director:getRunningScene() then
      director:replaceScene(scene)
    else
      director:runWithScene(scene)
    end
  )";
  const std::string first = (_dir / "first.png").string();
  const std::string last = (_dir / "last.png").string();
  const std::string resumed = (_dir / "resumed.png").string();
  expectRunSucceeds("--headless --fixed-step --frames 1 --script '" + (_dir / "red.lua").string() +
                    "' --timeout 120 --screenshot-at 1:'" + first + "' --screenshot '" + last +
                    "'" + emptyGame());
  for (const std::string& shot : {first, last}) {
    const test::RgbaImage image = readShot(shot);
    if (image.width == 0) continue;
    const uint8_t* middle = image.at(image.width / 2, image.height / 2);
    EXPECT_EQ(middle[0], 255) << shot;
    EXPECT_EQ(middle[1], 0) << shot;
    EXPECT_EQ(middle[2], 0) << shot;
  }

  expectRunSucceeds(
      "--headless --fixed-step --frames 3 --background-at 1 --foreground-at 2 --screenshot-at 3:'" +
      resumed + "'" + emptyGame());
  const test::RgbaImage image = readShot(resumed);
  if (image.width > 0) expectBlackFrame(image, true);
}

// Frames go on being counted in the background, where nothing is drawn: a shot asked for
// there fails the run, naming it, whether the game comes back (frame 3) or the run ends
// before it does (frame 7). The frame the game comes back on draws nothing either and takes
// the next one drawn (frame 5); the last frame is the last drawn.
TEST_F(Program, AShotAskedForInTheBackgroundIsNotWritten) {
  const fs::path err = _dir / "err";
  const std::string away = (_dir / "away.png").string(), back = (_dir / "back.png").string(),
                    awayAtTheEnd = (_dir / "away-at-the-end.png").string(),
                    last = (_dir / "last.png").string();
  EXPECT_EQ(runProgram("",
                       "--headless --fixed-step --frames 8 --background-at 2 --foreground-at 4 "
                       "--background-at 6 --screenshot-at 3:'" +
                           away + "' --screenshot-at 5:'" + back + "' --screenshot-at 7:'" +
                           awayAtTheEnd + "' --screenshot '" + last + "'" + emptyGame(),
                       "/dev/null", err),
            1);
  const std::string said = programTestRead(err);
  for (const std::string& shot : {away, awayAtTheEnd}) {
    EXPECT_THAT(said, testing::HasSubstr("the screenshot " + shot +
                                         " was not written: its frame came while the game was "
                                         "in the background"));
    EXPECT_FALSE(fs::exists(shot)) << shot;
  }
  EXPECT_EQ(said.find(back), std::string::npos) << said;
  EXPECT_EQ(said.find(last), std::string::npos) << said;
  for (const std::string& shot : {back, last}) expectBlackFrame(readShot(shot), true);
}

TEST_F(Program, AWindowUnderAVirtualDisplay) {
  if (test::runCommand("command -v xvfb-run").status != 0) {
    TEST_SKIP_WITHOUT_PACKAGE("xvfb") << "xvfb-run is not installed";
  }
  const std::string shot = (_dir / "window.png").string();
  // A screen tall enough for the whole 640 × 960 window.
  ASSERT_EQ(runProgram("xvfb-run -a -s '-screen 0 1280x1200x24' ",
                       "--fixed-step --frames 30 --screenshot '" + shot + "'" + closingGame()),
            0);
  test::RgbaImage image;
  ASSERT_TRUE(test::readPng(shot, image));
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 960);
  expectBlackFrame(image, false);
}

// Ending the director ends the program with status 0, the settings stored since the last
// flush on disk and the last frame drawn written as its --screenshot, headless and in a
// window: nothing is used after the teardown frees it, and no second director is made after
// it (the program fails, saying so, when one is).
TEST_F(Program, AGameThatEndsTheDirectorQuitsHeadless) {
  for (const int frame : {0, 2}) expectTheQuitEndsTheRun("--headless", frame);
  // The voice queue still at work at the teardown: its last work for the main thread is dropped.
  expectTheQuitEndsTheRun("--headless", 2, Quit::kAfterAVoice);
  for (const int frame : {0, 2})
    expectTheQuitEndsTheRun("--headless", frame, Quit::kThroughTheConsole);
}

TEST_F(Program, AGameThatEndsTheDirectorQuitsInAWindow) {
  if (const std::string missing = test::missingProgram({"Xvfb"}); !missing.empty()) {
    TEST_SKIP_WITHOUT_PACKAGE("xvfb") << missing << " is not installed";
  }
  test::VirtualDisplay display;
  ASSERT_TRUE(display.running()) << "Xvfb did not start";
  expectTheQuitEndsTheRun("", 2);
}

// A window is the design's shape, 640 x 960, made smaller to fit 90 % of a shorter screen's
// height, and the scene is scaled to it: Xvfb's screen is 320 x 240, so the window is
// 144 x 216 and the game still sees the design's size.
TEST_F(Program, AWindowOnAScreenSmallerThanTheDesignIsScaled) {
  if (const std::string missing = test::missingProgram({"Xvfb"}); !missing.empty()) {
    TEST_SKIP_WITHOUT_PACKAGE("xvfb") << missing << " is not installed";
  }
  test::VirtualDisplay display;
  ASSERT_TRUE(display.running()) << "Xvfb did not start";
  const fs::path script = _dir / "size.lua";
  std::ofstream(script) << R"(
    local director = cc.Director:getInstance()
    local view = director:getOpenGLView()
    local frame, visible = view:getFrameSize(), director:getVisibleSize()
    print(string.format("frame %dx%d visible %dx%d scale %.3f", frame.width, frame.height,
                        visible.width, visible.height, view:getScaleX()))
    os.exit(0)
  )";
  const fs::path out = _dir / "out", err = _dir / "err";
  ASSERT_EQ(
      runProgram("", "--script '" + script.string() + "' --timeout 120" + emptyGame(), out, err), 0)
      << programTestRead(err);
  EXPECT_THAT(programTestRead(out),
              testing::HasSubstr("frame 144x216 visible 640x960 scale 0.225"));
}

// A script run's verdict is its os.exit: one that ends the director instead fails, saying so
// last on standard error, with nothing going wrong after the teardown.
TEST_F(Program, AScriptThatEndsTheDirectorFailsSayingSo) {
  const fs::path script = _dir / "end.lua";
  std::ofstream(script) << R"(
    local director = cc.Director:getInstance()
    local entry
    entry = director:getScheduler():scheduleScriptFunc(function()
      director:getScheduler():unscheduleScriptEntry(entry)
      director:endToLua()
    end, 0, false)
  )";
  const fs::path err = _dir / "err";
  EXPECT_EQ(
      runProgram("", "--headless --script '" + script.string() + "' --timeout 120" + emptyGame(),
                 "/dev/null", err),
      1);
  const std::string said = programTestRead(err);
  const std::string line = "the frame loop stopped before the script called os.exit: ";
  EXPECT_THAT(said, testing::EndsWith(line + script.string() + "\n"));

  // The README's list of how a script run ends, the guide and the reference say so: the
  // words just before the quoted line (or the table row that quotes it) name endToLua and
  // status 1.
  for (const char* doc : {"README.md", "docs/guide.md", "docs/api/cc.md"}) {
    const std::string text = programTestRead(test::sourcePath(doc));
    const size_t quoted = text.find("`" + line + "FILE`");
    ASSERT_NE(quoted, std::string::npos) << doc;
    const size_t lineStart = text.rfind('\n', quoted) + 1;
    const std::string before = text[lineStart] == '|'
                                   ? text.substr(lineStart, quoted - lineStart)
                                   : text.substr(std::max<size_t>(quoted, 60) - 60, 60);
    EXPECT_THAT(before, testing::HasSubstr("`endToLua`")) << doc;
    EXPECT_THAT(before, testing::HasSubstr("status 1")) << doc;
  }
}

// The physics library's notice, printed when a process makes its first space, never shows
// in a run; what the script prints after it does.
TEST_F(Program, ARunNeverShowsThePhysicsLibrarysNotice) {
  std::ofstream(_dir / "physics.lua") << R"(
    for _ = 1, 3 do cc.Scene:createWithPhysics() end
    print("three worlds made")
    os.exit(0)
  )";
  const fs::path out = _dir / "out", err = _dir / "err";
  ASSERT_EQ(runProgram("",
                       "--headless --script '" + (_dir / "physics.lua").string() +
                           "' --timeout 120" + emptyGame(),
                       out, err),
            0)
      << programTestRead(err);
  EXPECT_EQ(programTestRead(out).find("cpSpace"), std::string::npos) << programTestRead(out);
  EXPECT_NE(programTestRead(out).find("three worlds made\n"), std::string::npos);
}

// Mistakes in the command line are said on standard error and end the run with 2 before
// anything starts; --help lists every option.
TEST_F(Program, CommandLineMistakesFailAtOnceOnStandardError) {
  const fs::path out = _dir / "out", err = _dir / "err";
  ASSERT_EQ(runProgram("", "--help", out, err), 0);
  const std::string help = programTestRead(out);
  for (const char* option : {"--headless", "--frames", "--screenshot ", "--screenshot-at",
                             "--background-at", "--foreground-at", "--bundle", "--writable",
                             "--script", "--timeout", "--timeout-frames", "--help"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option << " missing from\n" << help;
  }
  EXPECT_EQ(programTestRead(err), "");

  const std::string missing = (_dir / "missing").string();
  const std::string nothing = (_dir / "nothing").string();
  fs::create_directories(nothing);
  struct Case {
    std::string arguments;
    std::string message;  // expected on standard error
  };
  std::vector<Case> cases = {
      {"--frames many", "--frames wants a whole number of frames, not \"many\""},
      {"--no-such-option", "unknown or incomplete option \"--no-such-option\""},
      {"--headless --frames", "unknown or incomplete option \"--frames\""},
      {"--timeout soon --script x.lua", "--timeout wants a number of seconds"},
      {"--timeout-frames 0 --script x.lua",
       "--timeout-frames wants a whole number of frames above 0"},
      {"--timeout-frames 99999999999999999999 --script x.lua",
       "--timeout-frames wants a whole number of frames above 0, not"},
      {"--bundle '" + missing + "'", "the bundle folder " + missing + " does not exist"},
      {"--bundle '" + nothing + "'", "the bundle folder " + nothing + " is empty"},
      // Checked before the first of many frames: running them first would outlast the test.
      {"--headless --frames 100000 --screenshot '" + missing + "/shot.png'" + emptyGame(),
       "cannot write screenshots into " + missing + ": no such folder"},
      {"--headless --frames 100000 --screenshot-at 1:'" + missing + "/first.png'" + emptyGame(),
       "cannot write screenshots into " + missing + ": no such folder"},
  };
  // A number with text after its digits is refused whole, not read up to the text. Should
  // one be taken, the run is short and ends with 0.
  const std::string shortRun = " --headless --fixed-step --frames 1" + emptyGame();
  for (const char* number : {"1e3", "10x", "5.0", " 7", "+3", ""}) {
    const std::string quoted = "\"" + std::string(number) + "\"";
    const std::string given = "'" + std::string(number) + "'";
    cases.push_back({"--frames " + given + " --headless" + emptyGame(),
                     "--frames wants a whole number of frames, not " + quoted});
    cases.push_back({"--timeout-frames " + given + " --script x.lua" + shortRun,
                     "--timeout-frames wants a whole number of frames above 0, not " + quoted});
    cases.push_back({"--background-at " + given + shortRun,
                     "--background-at wants a frame number, not " + quoted});
    cases.push_back({"--foreground-at " + given + shortRun,
                     "--foreground-at wants a frame number, not " + quoted});
    const std::string shot = std::string(number) + ":" + (_dir / "shot.png").string();
    cases.push_back({"--screenshot-at '" + shot + "'" + shortRun,
                     "--screenshot-at wants FRAME:FILE.png, not \"" + shot + "\""});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(runProgram("", c.arguments, out, err), 2) << c.arguments;
    EXPECT_NE(programTestRead(err).find(c.message), std::string::npos)
        << c.arguments << "\nstandard error: " << programTestRead(err);
    EXPECT_EQ(programTestRead(out), "") << c.arguments;
  }
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
