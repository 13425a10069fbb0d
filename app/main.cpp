// Program entry: reads the command line, brings up the GL view (a window, or a headless
// surface with --headless or without a display), runs an empty scene through the director
// and drives the frame clock until the window closes or the frames asked for have run.
#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kite/2d/Scene.h"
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
};

constexpr const char* kUsage =
    "usage: tavrin [--headless] [--frames N] [--screenshot FILE.png] [--bundle DIR] "
    "[--writable DIR] [--script FILE.lua [--timeout SECONDS]]";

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

// Until the game's own launch sequence exists: the engine's GL view with the game's
// 640 × 960 design, and an empty scene.
class StartupApplication : public kite::Application {
 public:
  explicit StartupApplication(bool headless) : _headless(headless) {}

  bool applicationDidFinishLaunching() override {
    kite::CCEAGLView::setHeadless(_headless);
    kite::Rect frame(0, 0, 640, 960);
    if (!_headless) {
      // Fit the phone-shaped window on the screen.
      const kite::Rect screen = kite::CCEAGLView::mainScreenBounds();
      const float fit = std::min(1.0f, screen.size.height * 0.9f / frame.size.height);
      frame.size = kite::Size(float(int(640 * fit)), float(int(960 * fit)));
    }
    kite::GLView* view = kite::GLView::createWithRect("Tavrin", frame);
    if (!view) return false;
    kite::Director* director = kite::Director::getInstance();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(640, 960, kite::ResolutionPolicy::FIXED_WIDTH);
    director->runWithScene(kite::Scene::create());
    return true;
  }
  void applicationDidEnterBackground() override { kite::Director::getInstance()->stopAnimation(); }
  void applicationWillEnterForeground() override {
    kite::Director::getInstance()->startAnimation();
  }

 private:
  bool _headless;
};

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
  return image.saveToFile(path, true);
}

}  // namespace

int main(int argc, char** argv) {
  AppOptions options;
  if (!parseOptions(argc, argv, options)) return 2;
  if (!options.bundle.empty()) kite::FileUtilsLinux::setBundlePath(options.bundle);
  if (!options.writable.empty()) kite::FileUtilsLinux::setWritablePath(options.writable);
  if (options.headless && options.frames < 0 && options.script.empty()) options.frames = 180;

  StartupApplication application(options.headless);
  application.run();
  kite::Director* director = kite::Director::getInstance();
  kite::GLView* view = director->getOpenGLView();
  if (!view) {
    kite::log("cannot open a GL view");
    return 1;
  }
  view->retain();

  // The last frame is read right after it is drawn, before it is presented.
  long ticks = 0;
  bool captureThisTick = false;
  bool captured = false;
  bool savedOk = true;
  director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW, [&](kite::EventCustom*) {
        if (!captureThisTick) return;
        savedOk = saveFramebuffer(view, options.screenshot);
        captured = true;
      });

  // One turn of the frame clock; false once the window is gone or the clock has stopped.
  auto tick = [&]() -> bool {
    if (!view->isOpenGLReady() || view->getEAGLView()->shouldClose()) return false;
    kite::CCDirectorCaller* caller = kite::CCDirectorCaller::sharedDirectorCaller();
    if (!caller->displayLink()) return false;
    view->getEAGLView()->waitEvents(caller->secondsUntilNextTick());
    captureThisTick = !options.screenshot.empty() && ticks + 1 == options.frames;
    if (kite::CCDirectorCaller::sharedDirectorCaller()->pump()) ++ticks;
    return true;
  };

  int scriptStatus = 0;
  if (!options.script.empty()) {
    scriptStatus = kite::runLuaScript({options.script, options.timeout}, tick);
  } else {
    while (!(options.frames >= 0 && ticks >= options.frames) && tick()) {
    }
  }

  // When the last tick drew nothing (or the window closed), take what the surface shows.
  if (!options.screenshot.empty() && !captured && view->isOpenGLReady()) {
    savedOk = saveFramebuffer(view, options.screenshot);
  }
  if (!options.screenshot.empty() && savedOk) {
    kite::log("wrote %s after %ld frames", options.screenshot.c_str(), ticks);
  }

  if (view->isOpenGLReady()) {
    director->end();
    director->mainLoop();
  }
  view->release();
  kite::CCDirectorCaller::destroy();
  return scriptStatus != 0 ? scriptStatus : savedOk ? 0 : 1;
}
