// Program entry: parses the command line, opens a window (or a headless surface when
// there is no display or --headless is given) and runs the frame loop.
#include <GLES2/gl2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kite/base/Log.h"
#include "kite/platform/linux/DesktopWindow.h"
#include "kite/platform/linux/HeadlessGLContext.h"

namespace {

struct Options {
  bool headless = false;
  long frames = -1;  // -1: until the window closes (headless: 180 frames)
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      options.frames = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || options.frames < 0) {
        kite::log("--frames wants a whole number of frames, not \"%s\"", argv[i]);
        return false;
      }
    } else {
      kite::log("unknown option \"%s\" (known: --headless, --frames N)", arg.c_str());
      return false;
    }
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) options.headless = true;
  return true;
}

void drawFrame(long frame) {
  const float shade = float(frame % 120) / 120.0f;
  glClearColor(0.1f, 0.1f + 0.2f * shade, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  constexpr int kWidth = 640, kHeight = 960;
  constexpr auto kFrameInterval = std::chrono::microseconds(1000000 / 60);
  std::string error;

  if (!options.headless) {
    auto window = kite::DesktopWindow::create("Tavrin", kWidth / 2, kHeight / 2, &error);
    if (window) {
      for (long frame = 0; !window->shouldClose() && frame != options.frames; ++frame) {
        drawFrame(frame);
        window->swapBuffers();
        window->pollEvents();
      }
      return 0;
    }
    kite::log("no window (%s); running headless", error.c_str());
  }

  auto surface = kite::HeadlessGLContext::create(kWidth, kHeight, &error);
  if (!surface) {
    kite::log("cannot draw headless: %s", error.c_str());
    return 1;
  }
  const long frames = options.frames < 0 ? 180 : options.frames;
  auto next = std::chrono::steady_clock::now();
  for (long frame = 0; frame < frames; ++frame) {
    drawFrame(frame);
    surface->swapBuffers();
    next += kFrameInterval;
    std::this_thread::sleep_until(next);
  }
  kite::log("drew %ld frames headless", frames);
  return 0;
}
