// The screen's rotation asked of a virtual X display that this test starts, for a window of
// its own, and followed by the engine's window into the accelerometer's orientation.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gtest/gtest.h>

#include "kite/base/AutoreleasePool.h"
#include "kite/platform/Device.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCAccelerometerDispatcher.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/ScreenRotation.h"
#include "support/ScratchDir.h"
#include "support/SetUpPackages.h"
#include "support/VirtualDisplay.h"

namespace {

class ScreenRotation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = test::missingProgram({"Xvfb"}); !missing.empty()) {
      TEST_SKIP_WITHOUT_PACKAGE("xvfb") << missing << " is not installed";
    }
    _display = std::make_unique<test::VirtualDisplay>();
    ASSERT_TRUE(_display->running()) << "Xvfb did not start";
  }

  std::unique_ptr<test::VirtualDisplay> _display;
};

TEST_F(ScreenRotation, AWindowOnTheScreenHasItsOutputsRotationAndOneOffItNone) {
  Display* display = XOpenDisplay(_display->name().c_str());
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  const Window window = XCreateSimpleWindow(display, root, 10, 10, 50, 50, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  // The virtual display's one output is not rotated.
  EXPECT_EQ(kite::screenRotationOfWindow(display, window), RR_Rotate_0);

  XMoveWindow(display, window, 20000, 20000);
  XSync(display, False);
  EXPECT_EQ(kite::screenRotationOfWindow(display, window), 0) << "a window on no output";

  // A window gone is an error of the server's: the answer is "none", and the program goes on.
  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_EQ(kite::screenRotationOfWindow(display, window), 0);
  XCloseDisplay(display);
}

TEST_F(ScreenRotation, TheEnginesWindowSetsTheOrientationWhileTheAccelerometerReads) {
  kite::AutoreleasePool pool;  // the view goes with it, before the display
  CCAccelerometerDispatcher::destroyInstance();
  CCAccelerometerDispatcher::setSensorFolder(test::scratchDir() / "no-sensors");
  const bool wasHeadless = kite::CCEAGLView::isHeadless();
  kite::CCEAGLView::setHeadless(false);
  kite::GLView* view = kite::GLView::createWithRect("rotation", kite::Rect(0, 0, 64, 64));
  kite::CCEAGLView::setHeadless(wasHeadless);
  ASSERT_NE(view, nullptr) << "no OpenGL ES window on the virtual display " << _display->name();
  CCAccelerometerDispatcher* accelerometer =
      CCAccelerometerDispatcher::sharedAccelerometerDispather();

  // Off: the desktop is not asked.
  accelerometer->setInterfaceOrientation(CCAccelerometerDispatcher::kOrientationLandscapeLeft);
  view->getEAGLView()->waitEvents(0);
  EXPECT_EQ(accelerometer->getInterfaceOrientation(),
            CCAccelerometerDispatcher::kOrientationLandscapeLeft);
  // On: asked at the next handling of events; the virtual display is not rotated.
  kite::Device::setAccelerometerEnabled(true);
  view->getEAGLView()->waitEvents(0);
  EXPECT_EQ(accelerometer->getInterfaceOrientation(),
            CCAccelerometerDispatcher::kOrientationPortrait);

  kite::Device::setAccelerometerEnabled(false);
  CCAccelerometerDispatcher::destroyInstance();
  CCAccelerometerDispatcher::setSensorFolder(CCAccelerometerDispatcher::kDefaultSensorFolder);
}

}  // namespace
