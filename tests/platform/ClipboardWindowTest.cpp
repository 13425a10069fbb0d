// The shell's pasteboard in a window: GLFW's clipboard on a virtual X display that this
// test starts, read back by another X client while the window answers its request.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "shell/Pasteboard.h"
#include "shell/ToCallShell.h"
#include "support/ChildProcess.h"
#include "support/SetUpPackages.h"
#include "support/VirtualDisplay.h"

namespace {

// tkinter runs as a separate X client, so the read goes through the display's clipboard rather
// than this process. UTF8_STRING and end='' make the output directly comparable with the copied
// text.
std::string clipboardOfAnotherClient() {
  return test::runCommand(
             "PYTHONIOENCODING=utf-8 python3 -c \"import tkinter; r = tkinter.Tk(); "
             "r.withdraw(); print(r.clipboard_get(type='UTF8_STRING'), end='')\" 2>&1")
      .output;
}

TEST(ClipboardWindow, CopiedTextReachesOtherProgramsThroughTheDesktopClipboard) {
  // A missing Xvfb or tkinter skips the test instead of failing it.
  if (const std::string missing = test::missingProgram({"Xvfb"}); !missing.empty()) {
    TEST_SKIP_WITHOUT_PACKAGE("xvfb") << missing << " is not installed";
  }
  if (test::runCommand("python3 -c 'import tkinter' >/dev/null 2>&1").status != 0) {
    TEST_SKIP_WITHOUT_PACKAGE("python3-tk") << "no python3 tkinter to read the clipboard with";
  }
  test::VirtualDisplay display;
  ASSERT_TRUE(display.running()) << "Xvfb did not start";
  // A real window needs headless mode off. The previous mode is put back at once so later tests
  // keep theirs.
  const bool wasHeadless = kite::CCEAGLView::isHeadless();
  kite::CCEAGLView::setHeadless(false);
  kite::GLView* view = kite::GLView::createWithRect("clipboard", kite::Rect(0, 0, 64, 64));
  kite::CCEAGLView::setHeadless(wasHeadless);
  ASSERT_NE(view, nullptr) << "no OpenGL ES window on the virtual display " << display.name();

  kite::Director* director = kite::Director::getInstance();
  director->setOpenGLView(view);
  const std::string copied =
      "tavrin \xC3\xBCn\xC3\xAF"
      "code 42";
  // The text has no quotes or backslashes, so plain concatenation yields valid JSON for the
  // handler.
  ToCallShell::getInstance()->callHandler(
      "ToShell_CopyString", kite::Value(R"({"txt":")" + copied + R"(","format":"%s"})"));
  EXPECT_EQ(shell::pasteboardString(), copied);
  // The window serves the selection only while its events are handled.
  auto reading = std::async(std::launch::async, clipboardOfAnotherClient);
  // Events are pumped in 10 ms waits until the reader finishes. Without this the selection request
  // is never answered and the read hangs.
  while (reading.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    view->getEAGLView()->waitEvents(0.01);
  }
  EXPECT_EQ(reading.get(), copied);
  // end() only requests the stop, and the following mainLoop() call carries it out.
  ToCallShell::destroyInstance();
  director->end();
  director->mainLoop();
}

}  // namespace
