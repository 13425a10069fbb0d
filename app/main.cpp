// Program entry: reads the command line and runs the game's launch (AppController): the GL
// view (a window, or a headless surface with --headless or without a display), the Lua
// engine, "Config/Config.lua", the hot-update check and the main script, or a script given
// with --script. Then it drives the frame clock until the window closes, the frames asked
// for have run or the script ends the run.
#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/base/Log.h"
#include "kite/platform/Application.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/GLView.h"
#include "kite/platform/Image.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/scripting/lua/LuaScriptRunner.h"

namespace {

struct AppOptions {
  bool headless = false;
  long frames = -1;  // -1: until the window closes (headless: 180 frames)
  std::string screenshot;
  std::string bundle;
  std::string writable;
  std::string script;  // --script: run this Lua file instead of a fixed number of frames
  double timeout = 0;  // --timeout: seconds before a script run fails (0: no limit)
  // --screenshot-at N:FILE, repeatable: the frame drawn as the Nth tick, written to FILE.
  std::vector<std::pair<long, std::string>> screenshotsAt;
  // --background-at N, --foreground-at N: the application leaves or comes back to the
  // foreground after the Nth tick, as when a window is iconified and restored.
  std::vector<long> backgroundAt;
  std::vector<long> foregroundAt;
};

// A tick number, for the options that take one.
bool parseTick(const char* text, long& tick) {
  char* end = nullptr;
  tick = std::strtol(text, &end, 10);
  return end != text && tick > 0;
}

constexpr const char* kUsage =
    "usage: tavrin [--headless] [--frames N] [--screenshot FILE.png] [--bundle DIR] "
    "[--writable DIR] [--script FILE.lua [--timeout SECONDS]] [--screenshot-at N:FILE.png]... "
    "[--background-at N]... [--foreground-at N]...";

bool parseOptions(int argc, char** argv, AppOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--frames" && hasValue) {
      char* end = nullptr;
      options.frames = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || options.frames < 0) {
        kite::log("--frames wants a whole number of frames, not \"%s\"", argv[i]);
        return false;
      }
    } else if (arg == "--screenshot" && hasValue) {
      options.screenshot = argv[++i];
    } else if (arg == "--screenshot-at" && hasValue) {
      const std::string value = argv[++i];
      const size_t colon = value.find(':');
      long tick = 0;
      if (colon == std::string::npos || !parseTick(value.substr(0, colon).c_str(), tick) ||
          colon + 1 == value.size()) {
        kite::log("--screenshot-at wants FRAME:FILE.png, not \"%s\"", value.c_str());
        return false;
      }
      options.screenshotsAt.emplace_back(tick, value.substr(colon + 1));
    } else if ((arg == "--background-at" || arg == "--foreground-at") && hasValue) {
      long tick = 0;
      if (!parseTick(argv[++i], tick)) {
        kite::log("%s wants a frame number, not \"%s\"", arg.c_str(), argv[i]);
        return false;
      }
      (arg == "--background-at" ? options.backgroundAt : options.foregroundAt).push_back(tick);
    } else if (arg == "--bundle" && hasValue) {
      options.bundle = argv[++i];
    } else if (arg == "--writable" && hasValue) {
      options.writable = argv[++i];
    } else if (arg == "--script" && hasValue) {
      options.script = argv[++i];
    } else if (arg == "--timeout" && hasValue) {
      char* end = nullptr;
      options.timeout = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(options.timeout >= 0)) {
        kite::log("--timeout wants a number of seconds, not \"%s\"", argv[i]);
        return false;
      }
    } else {
      kite::log("unknown or incomplete option \"%s\"; %s", arg.c_str(), kUsage);
      return false;
    }
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(display && *display) && !(wayland && *wayland)) options.headless = true;
  return true;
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
  AppOptions options;
  if (!parseOptions(argc, argv, options)) return 2;
  if (!options.bundle.empty()) kite::FileUtilsLinux::setBundlePath(options.bundle);
  if (!options.writable.empty()) kite::FileUtilsLinux::setWritablePath(options.writable);
  if (options.headless && options.frames < 0 && options.script.empty()) options.frames = 180;
  if (!options.script.empty()) kite::startScriptWatchdog(options.script, options.timeout);

  AppDelegate application;
  application.setScriptFile(options.script);
  auto controller = std::make_unique<AppController>(application);
  // Script runs draw what their script builds, without the splash over it.
  if (!controller->didFinishLaunching({options.headless, options.script.empty()})) return 1;
  kite::Director* director = kite::Director::getInstance();
  kite::GLView* view = director->getOpenGLView();
  if (!view) {
    kite::log("cannot open a GL view");
    return 1;
  }
  view->retain();

  // Frames are read right after they are drawn, before they are presented.
  long ticks = 0;
  std::vector<std::string> capturesThisTick;
  bool captured = false;
  bool savedOk = true;
  director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW, [&](kite::EventCustom*) {
        for (const std::string& file : capturesThisTick) {
          if (saveFramebuffer(view, file)) {
            kite::log("wrote %s after %ld frames", file.c_str(), ticks + 1);
          } else {
            savedOk = false;
          }
          if (file == options.screenshot) captured = true;
        }
        capturesThisTick.clear();
      });

  auto contains = [](const std::vector<long>& ticksList, long tick) {
    return std::find(ticksList.begin(), ticksList.end(), tick) != ticksList.end();
  };
  // One turn of the frame clock; false once the window is gone or the clock has stopped.
  auto tick = [&]() -> bool {
    if (!view->isOpenGLReady() || view->getEAGLView()->shouldClose()) return false;
    kite::CCDirectorCaller* caller = kite::CCDirectorCaller::sharedDirectorCaller();
    if (!caller->displayLink()) return false;
    view->getEAGLView()->waitEvents(caller->secondsUntilNextTick());
    capturesThisTick.clear();
    for (const auto& [frame, file] : options.screenshotsAt) {
      if (frame == ticks + 1) capturesThisTick.push_back(file);
    }
    if (!options.screenshot.empty() && ticks + 1 == options.frames) {
      capturesThisTick.push_back(options.screenshot);
    }
    if (!kite::CCDirectorCaller::sharedDirectorCaller()->pump()) return true;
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

  int scriptStatus = 0;
  if (!options.script.empty()) {
    scriptStatus = kite::scriptRunFailed() ? 1 : kite::runScriptFrames(options.script, tick);
  } else {
    while (!(options.frames >= 0 && ticks >= options.frames) && tick()) {
    }
  }

  // When the last tick drew nothing (or the window closed), take what the surface shows.
  if (!options.screenshot.empty() && !captured && view->isOpenGLReady()) {
    savedOk = saveFramebuffer(view, options.screenshot);
    if (savedOk) kite::log("wrote %s after %ld frames", options.screenshot.c_str(), ticks);
  }

  controller.reset();
  if (view->isOpenGLReady()) {
    director->end();
    director->mainLoop();
  }
  view->release();
  kite::CCDirectorCaller::destroy();
  return scriptStatus != 0 ? scriptStatus : savedOk ? 0 : 1;
}
