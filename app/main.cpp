// Program entry: reads the command line and runs the game's launch (AppController): the GL
// view (a window, or a headless surface with --headless or without a display), the Lua
// engine, "Config/Config.lua", the hot-update check and the main script, or a script given
// with --script. Then it drives the frame clock until the window closes, the frames asked
// for have run or the script ends the run.
#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/platform/Application.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/GLView.h"
#include "kite/platform/Image.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/FrameHeap.h"
#include "kite/platform/linux/ProcessEnvironment.h"
#include "kite/scripting/lua/LuaScriptRunner.h"
#include "shell/voice/AudioQueueRecorder.h"

namespace {

struct AppOptions {
  bool headless = false;
  long frames = -1;  // -1: until the window closes (headless: 180 frames)
  std::string screenshot;
  std::string bundle;
  std::string writable;
  std::string script;      // --script: run this Lua file instead of a fixed number of frames
  double timeout = 0;      // --timeout: seconds before a script run fails (0: no limit)
  long timeoutFrames = 0;  // --timeout-frames: frames before a script run fails (0: no limit)
  // --script-in-coroutine: the script's body runs inside a coroutine resumed every frame
  kite::ScriptBody scriptBody = kite::ScriptBody::kMainChunk;
  // --fixed-step: each frame moves the game on by one animation interval, however long it
  // took, so that a run shows the same frames every time (tests, reference pictures)
  bool fixedStep = false;
  // --screenshot-at N:FILE, repeatable: the frame of the Nth tick, written to FILE. Ticks are
  // counted from the first frame the director draws, and go on while the game is in the
  // background, where they draw nothing.
  std::vector<std::pair<long, std::string>> screenshotsAt;
  // --background-at N, --foreground-at N: the application leaves or comes back to the
  // foreground after the Nth tick, as when a window is iconified and restored.
  std::vector<long> backgroundAt;
  std::vector<long> foregroundAt;
  std::string voiceInput;  // --voice-input: a WAV file standing for the microphone
};

// A whole number written out in decimal digits and nothing else, at least `least`: "1e3",
// "10x", " 10" and a number past the type's range are refused, not read in part.
bool parseWholeNumber(std::string_view text, long least, long& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && number >= least;
}

// A tick number, for the options that take one: frames are counted from 1.
bool parseTick(std::string_view text, long& tick) { return parseWholeNumber(text, 1, tick); }

constexpr const char* kUsage =
    "usage: tavrin [options]\n"
    "  --headless               draw off-screen (also without a display); stops after 180\n"
    "                           frames unless --frames or --script says otherwise\n"
    "  --frames N               stop after N frames\n"
    "  --screenshot FILE.png    write the last frame to FILE.png\n"
    "  --screenshot-at N:FILE.png  write the Nth frame to FILE.png (repeatable)\n"
    "  --background-at N        send the application to the background after the Nth frame\n"
    "                           (repeatable)\n"
    "  --foreground-at N        bring it back after the Nth frame (repeatable)\n"
    "  --bundle DIR             the game's resource folder (default: res/ beside the program)\n"
    "  --writable DIR           the writable folder (default: $XDG_DATA_HOME/tavrin/)\n"
    "  --script FILE.lua        run a Lua file inside the engine in place of the game; the\n"
    "                           run ends at the script's os.exit, --frames, --timeout or\n"
    "                           --timeout-frames\n"
    "  --timeout SECONDS        fail a --script run that takes longer (default, 0, inf or\n"
    "                           1e9 and more: no limit)\n"
    "  --timeout-frames N       fail a --script run that has not ended after N frames\n"
    "                           (default: no limit)\n"
    "  --script-in-coroutine    run the --script file's body inside a coroutine that the\n"
    "                           scheduler resumes every frame\n"
    "  --fixed-step             move the game on by one animation interval (1/60 s) each\n"
    "                           frame, however long the frame took, so that a run's frames\n"
    "                           are the same on every machine and load (for tests)\n"
    "  --voice-input FILE.wav   record voice messages from this file (16-bit mono, 8000 Hz),\n"
    "                           at real pace, instead of the microphone\n"
    "  --help                   show this text\n";

// An error in the command line, said on standard error.
bool argumentError(const std::string& message) {
  std::fprintf(stderr, "tavrin: %s\n", message.c_str());
  return false;
}

// The folder a screenshot is written into must be there before any frame runs.
bool checkScreenshotFolder(const std::string& file) {
  std::string folder = std::filesystem::path(file).parent_path().string();
  if (folder.empty()) folder = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return argumentError("cannot write screenshots into " + folder + ": no such folder");
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    return argumentError("cannot write screenshots into " + folder + ": not writable");
  }
  return true;
}

// The folder as an absolute path; unchanged when the working directory cannot be read.
std::string absoluteFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return error ? folder : absolute.string();
}

// The bundle folder must be a folder holding something: a missing or empty one would only
// run to a black screen.
bool checkBundleFolder(const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return argumentError("the bundle folder " + folder + " does not exist or is not a folder");
  }
  if (std::filesystem::is_empty(folder, error) || error) {
    return argumentError("the bundle folder " + folder + " is empty");
  }
  return true;
}

enum class ParseResult { kRun, kHelp, kError };

ParseResult parseOptions(int argc, char** argv, AppOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const std::string value = hasValue ? argv[i + 1] : "";
    if (arg == "--help") {
      return ParseResult::kHelp;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--frames" && hasValue) {
      if (!parseWholeNumber(argv[++i], 0, options.frames)) {
        argumentError("--frames wants a whole number of frames, not \"" + value + "\"");
        return ParseResult::kError;
      }
    } else if (arg == "--screenshot" && hasValue) {
      options.screenshot = argv[++i];
    } else if (arg == "--screenshot-at" && hasValue) {
      ++i;
      const size_t colon = value.find(':');
      long tick = 0;
      if (colon == std::string::npos ||
          !parseTick(std::string_view(value).substr(0, colon), tick) || colon + 1 == value.size()) {
        argumentError("--screenshot-at wants FRAME:FILE.png, not \"" + value + "\"");
        return ParseResult::kError;
      }
      options.screenshotsAt.emplace_back(tick, value.substr(colon + 1));
    } else if ((arg == "--background-at" || arg == "--foreground-at") && hasValue) {
      long tick = 0;
      if (!parseTick(argv[++i], tick)) {
        argumentError(arg + " wants a frame number, not \"" + value + "\"");
        return ParseResult::kError;
      }
      (arg == "--background-at" ? options.backgroundAt : options.foregroundAt).push_back(tick);
    } else if (arg == "--bundle" && hasValue) {
      options.bundle = argv[++i];
    } else if (arg == "--writable" && hasValue) {
      options.writable = argv[++i];
    } else if (arg == "--voice-input" && hasValue) {
      options.voiceInput = argv[++i];
    } else if (arg == "--fixed-step") {
      options.fixedStep = true;
    } else if (arg == "--script-in-coroutine") {
      options.scriptBody = kite::ScriptBody::kCoroutine;
    } else if (arg == "--script" && hasValue) {
      options.script = argv[++i];
    } else if (arg == "--timeout" && hasValue) {
      char* end = nullptr;
      options.timeout = std::strtod(argv[++i], &end);
      if (*end != '\0' || end == argv[i] || !(options.timeout >= 0)) {
        argumentError("--timeout wants a number of seconds, not \"" + value + "\"");
        return ParseResult::kError;
      }
    } else if (arg == "--timeout-frames" && hasValue) {
      if (!parseTick(argv[++i], options.timeoutFrames)) {
        argumentError("--timeout-frames wants a whole number of frames above 0, not \"" + value +
                      "\"");
        return ParseResult::kError;
      }
    } else {
      argumentError("unknown or incomplete option \"" + arg + "\"; tavrin --help lists them");
      return ParseResult::kError;
    }
  }
  if (!options.bundle.empty() && !checkBundleFolder(options.bundle)) return ParseResult::kError;
  if (!options.screenshot.empty() && !checkScreenshotFolder(options.screenshot)) {
    return ParseResult::kError;
  }
  for (const auto& shot : options.screenshotsAt) {
    if (!checkScreenshotFolder(shot.second)) return ParseResult::kError;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(display && *display) && !(wayland && *wayland)) options.headless = true;
  return ParseResult::kRun;
}

// The colour buffer as drawn, written as an image file.
bool saveFramebuffer(kite::GLView* view, const std::string& path) {
  const kite::Size size = view->getEAGLView()->surfaceSize();
  const int width = int(size.width), height = int(size.height);
  std::vector<unsigned char> pixels(size_t(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom to top.
  const size_t rowBytes = size_t(width) * 4;
  for (int y = 0; y < height / 2; ++y) {
    std::swap_ranges(pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes,
                     pixels.begin() + (height - 1 - y) * rowBytes);
  }
  kite::Image image;
  if (!image.initWithRawData(pixels.data(), ssize_t(pixels.size()), width, height, 8)) {
    return false;
  }
  // The program's own file, named on its command line: not confined to the writable folder.
  if (path.find(".png") != std::string::npos) return image.saveImageToPNG(path, true);
  return image.saveImageToJPG(path);
}

}  // namespace

int main(int argc, char** argv) {
  // Under a file size limit (ulimit -f), a write past it fails with EFBIG through its
  // writer's own failure path (an upload refused, a save answering false, the old file kept)
  // instead of ending the game; the programs the game starts get the default action.
  kite::catchFileSizeSignal();
  kite::keepFreedHeapForFrames();
  AppOptions options;
  switch (parseOptions(argc, argv, options)) {
    case ParseResult::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case ParseResult::kError:
      return 2;
    case ParseResult::kRun:
      break;
  }
  // Folders named relative to the working directory are made absolute: the file layer takes
  // a relative name for one to look up along the search paths.
  if (!options.bundle.empty()) kite::FileUtilsLinux::setBundlePath(absoluteFolder(options.bundle));
  if (!options.writable.empty()) {
    kite::FileUtilsLinux::setWritablePath(absoluteFolder(options.writable));
  }
  if (!options.voiceInput.empty()) AudioQueueRecorder::setWaveFileInput(options.voiceInput);
  if (options.headless && options.frames < 0 && options.script.empty()) options.frames = 180;
  if (!options.script.empty()) kite::startScriptWatchdog(options.script, options.timeout);
  // Frames still come at the display's pace; only the time they stand for is fixed.
  kite::Director::setFixedTimeStep(options.fixedStep);

  AppDelegate application;
  application.setScriptFile(options.script, options.scriptBody);
  // The walk over the hot-update folders runs while the GL surface is made.
  application.startFinishingInterruptedInstalls();
  auto controller = std::make_unique<AppController>(application);
  // Script runs draw what their script builds, without the splash over it.
  if (!controller->didFinishLaunching({options.headless, options.script.empty()})) return 1;
  // The director's teardown (its `end`, run on the next tick) frees the director and ends the
  // GL view, which drops its surface: the view is kept to tell whether the teardown came, the
  // surface is the controller's, which holds it, and the director is looked up only while the
  // view is ready.
  kite::GLView* view = kite::Director::getInstance()->getOpenGLView();
  if (!view) {
    kite::log("cannot open a GL view");
    return 1;
  }
  view->retain();
  kite::CCEAGLView* surface = controller->window();

  // Frames are read right after they are drawn, before they are presented (also while a
  // scene transition holds the event dispatcher). A shot due on a tick that drew nothing is
  // taken from the next frame drawn, or at the end of the run from the frame shown; but the
  // ticks of the game in the background (its frame loop stopped) draw nothing, and a shot due
  // on one of them is not written at all.
  long ticks = 0;
  std::vector<std::string> capturesDue;
  std::set<std::string> written;
  std::set<std::string> dueInTheBackground;
  const std::string& last = options.screenshot;
  // A shot is due once, also on a tick the display link does not fire and that comes round
  // again.
  auto due = [&](const std::string& file) {
    if (std::find(capturesDue.begin(), capturesDue.end(), file) == capturesDue.end()) {
      capturesDue.push_back(file);
    }
  };
  surface->setBeforePresent([&] {
    // The frame drawn while the game ends the director (endToLua, the console's `director
    // end`) is the run's last.
    if (!last.empty() && kite::Director::getInstance()->isEnding()) due(last);
    for (const std::string& file : capturesDue) {
      if (saveFramebuffer(view, file)) {
        kite::log("wrote %s after %ld frames", file.c_str(), ticks + 1);
        written.insert(file);
      }
    }
    capturesDue.clear();
  });
  // At the end of the run, while the surface is there: the shots due on the last ticks,
  // which drew nothing (the tick after the director resumes, the game in the background, the
  // director's teardown), and the last frame. The surface still shows the frame drawn before
  // them.
  auto writeShotsAtTheEnd = [&] {
    if (!last.empty() && !written.count(last)) due(last);
    for (const std::string& file : capturesDue) {
      if (!written.count(file) && view->isOpenGLReady() && saveFramebuffer(view, file)) {
        kite::log("wrote %s after %ld frames", file.c_str(), ticks);
        written.insert(file);
      }
    }
    capturesDue.clear();
  };

  auto contains = [](const std::vector<long>& ticksList, long tick) {
    return std::find(ticksList.begin(), ticksList.end(), tick) != ticksList.end();
  };
  bool launchTickSkipped = false;
  // One turn of the frame clock; false once the window is gone or the clock has stopped.
  auto tick = [&]() -> bool {
    if (!view->isOpenGLReady() || surface->shouldClose()) return false;
    kite::CCDirectorCaller* caller = kite::CCDirectorCaller::sharedDirectorCaller();
    if (!caller->displayLink()) return false;
    surface->waitEvents(caller->secondsUntilNextTick());
    for (const auto& [frame, file] : options.screenshotsAt) {
      if (frame == ticks + 1) due(file);
    }
    if (!last.empty() && ticks + 1 == options.frames) due(last);
    // The director tears itself down in this tick, and the surface with it.
    if (kite::Director::getInstance()->isEnding()) writeShotsAtTheEnd();
    const unsigned drawnBefore = kite::Director::getInstance()->getTotalFrames();
    const auto* loop = dynamic_cast<kite::DisplayLinkDirector*>(kite::Director::getInstance());
    const bool inTheBackground = loop && loop->isInvalid();
    if (!kite::CCDirectorCaller::sharedDirectorCaller()->pump()) return true;
    // The director tore itself down in this tick.
    if (!view->isOpenGLReady()) return false;
    if (inTheBackground && kite::Director::getInstance()->getTotalFrames() == drawnBefore) {
      // The run's last frame is the last one drawn, whenever the run ends.
      std::erase_if(capturesDue, [&](const std::string& file) {
        if (file == last) return false;
        dueInTheBackground.insert(file);
        return true;
      });
    }
    if (ticks == 0 && !launchTickSkipped &&
        kite::Director::getInstance()->getTotalFrames() == drawnBefore) {
      // The director draws nothing on the tick after it starts animating: frame 1 is the
      // first frame it draws, so that a run of one frame has a picture to show.
      launchTickSkipped = true;
      capturesDue.clear();
      return true;
    }
    ++ticks;
    if (contains(options.backgroundAt, ticks)) {
      // As the window reports an iconify.
      application.applicationDidEnterBackground();
    }
    if (contains(options.foregroundAt, ticks)) {
      application.applicationWillEnterForeground();
    }
    return true;
  };

  auto framesDone = [&] { return options.frames >= 0 && ticks >= options.frames; };
  int scriptStatus = 0;
  if (!options.script.empty()) {
    // A script run ends at its own exit, at --timeout (the watchdog), after --frames or
    // after --timeout-frames.
    scriptStatus = kite::scriptRunFailed()
                       ? 1
                       : kite::runScriptFrames(options.script, tick, framesDone,
                                               options.timeoutFrames, [&] { return ticks; });
  } else {
    while (!framesDone() && tick()) {
    }
  }
  surface->setBeforePresent(nullptr);
  writeShotsAtTheEnd();
  // Every shot asked for is written, or the run fails naming it.
  std::vector<std::string> unwritten;
  for (const auto& shot : options.screenshotsAt) {
    if (!written.count(shot.second)) unwritten.push_back(shot.second);
  }
  if (!last.empty() && !written.count(last)) unwritten.push_back(last);
  for (const std::string& file : unwritten) {
    if (dueInTheBackground.count(file)) {
      std::fprintf(stderr,
                   "the screenshot %s was not written: its frame came while the game was in the "
                   "background, where nothing is drawn\n",
                   file.c_str());
    } else {
      std::fprintf(stderr, "the screenshot %s was not written (the run ended after %ld frames)\n",
                   file.c_str(), ticks);
    }
  }

  // A director made after the teardown freed the game's would be a second game, left with no
  // GL view.
  const bool secondDirector = kite::Director::instancesMade() > 1;
  controller.reset();
  if (view->isOpenGLReady()) {
    kite::Director* director = kite::Director::getInstance();
    director->end();
    director->mainLoop();
  }
  view->release();
  kite::CCDirectorCaller::destroy();
  if (secondDirector) {
    std::fprintf(stderr, "a director was made after the game's director was torn down\n");
    return 1;
  }
  return scriptStatus != 0 ? scriptStatus : unwritten.empty() ? 0 : 1;
}
