// The shell's pasteboard in a window: GLFW's clipboard on a virtual X display that this
// test starts, read back by another X client while the window answers its request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "shell/Pasteboard.h"
#include "shell/ToCallShell.h"

namespace {

// An Xvfb server on the first free display number; stopped with the object.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    _pid = fork();
    if (_pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    ssize_t got = _pid > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
    close(fds[0]);
    if (got > 0) _display = ":" + std::string(buffer, buffer + got - (buffer[got - 1] == '\n'));
  }
  ~VirtualDisplay() {
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      waitpid(_pid, nullptr, 0);
    }
  }
  const std::string& name() const { return _display; }

 private:
  pid_t _pid = -1;
  std::string _display;
};

std::string clipboardOfAnotherClient() {
  FILE* reader = popen(
      "PYTHONIOENCODING=utf-8 timeout 20 python3 -c \"import tkinter; r = tkinter.Tk(); "
      "r.withdraw(); print(r.clipboard_get(type='UTF8_STRING'), end='')\" 2>&1",
      "r");
  if (!reader) return "<no reader>";
  std::string text;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, reader)) text.append(chunk, n);
  pclose(reader);
  return text;
}

TEST(ClipboardWindow, CopiedTextReachesOtherProgramsThroughTheDesktopClipboard) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  if (std::system("python3 -c 'import tkinter' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no python3 tkinter to read the clipboard with";
  }
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const char* previousDisplay = std::getenv("DISPLAY");
  const std::string savedDisplay = previousDisplay ? previousDisplay : "";
  setenv("DISPLAY", display.name().c_str(), 1);
  const bool wasHeadless = kite::CCEAGLView::isHeadless();
  kite::CCEAGLView::setHeadless(false);

  kite::Director* director = kite::Director::getInstance();
  kite::GLView* view = kite::GLView::createWithRect("clipboard", kite::Rect(0, 0, 64, 64));
  if (view) {
    director->setOpenGLView(view);
    const std::string copied =
        "tavrin \xC3\xBCn\xC3\xAF"
        "code 42";
    ToCallShell::getInstance()->callHandler(
        "ToShell_CopyString", kite::Value(R"({"txt":")" + copied + R"(","format":"%s"})"));
    EXPECT_EQ(shell::pasteboardString(), copied);
    // The window serves the selection only while its events are handled.
    auto reading = std::async(std::launch::async, clipboardOfAnotherClient);
    while (reading.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      view->getEAGLView()->waitEvents(0.01);
    }
    EXPECT_EQ(reading.get(), copied);
    ToCallShell::destroyInstance();
    director->end();
    director->mainLoop();
  }
  kite::CCEAGLView::setHeadless(wasHeadless);
  if (savedDisplay.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", savedDisplay.c_str(), 1);
  }
  if (!view) GTEST_SKIP() << "no OpenGL ES window on the virtual display";
}

}  // namespace
