/*
 * Checks how the view fits a 640 × 960 design onto a screen under each resolution policy. It
 * covers the scales, the adjusted design size, the view-port in pixels, the visible area in design
 * units, and the director's window size. A table of hand-worked cases drives one parameterized
 * test. Fixed tests cover the surface's starting size, design sizes with a zero side, an empty
 * frame, and view-port and scissor boxes landing in GL state. Every fixture builds on
 * test::DirectorWithView, whose surface here is 64 × 96 pixels.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "PlatformTestSupport.h"

namespace {

using kite::ResolutionPolicy;

// One row of expected results for a 640 × 960 design on a screen of the given pixel size.
struct PolicyCase {
  const char* name;
  float screenWidth, screenHeight;
  ResolutionPolicy policy;
  float scaleX, scaleY;
  float designWidth, designHeight;  // after the policy's adjustment
  // In screen pixels and centred on the screen, so it goes negative where the scaled design
  // overshoots: NO_BORDER's 1792-wide port starts at (1242 - 1792) / 2 = -275.
  float viewPortX, viewPortY, viewPortWidth, viewPortHeight;
  // In design units: the part of the design that lands on screen, e.g. NO_BORDER's x = (640 -
  // 443.5714) / 2 = 98.2143.
  float visibleX, visibleY, visibleWidth, visibleHeight;
};

// A 640 × 960 design on phone-sized screens; the numbers are worked out by hand.
const PolicyCase kCases[] = {
    // 1125 / 640 = 1.7578125; ceil(2436 / 1.7578125) = 1386; 1386 × 1.7578125 = 2436.328125.
    {"fixed width, tall phone", 1125, 2436, ResolutionPolicy::FIXED_WIDTH, 1.7578125f, 1.7578125f,
     640, 1386, 0, -0.1640625f, 1125, 2436.328125f, 0, 0, 640, 1386},
    // 1242 / 640 = 1.940625 < 2688 / 960 = 2.8; 960 × 1.940625 = 1863.
    {"show all", 1242, 2688, ResolutionPolicy::SHOW_ALL, 1.940625f, 1.940625f, 640, 960, 0, 412.5f,
     1242, 1863, 0, 0, 640, 960},
    // 640 × 2.8 = 1792; visible width 1242 / 2.8 = 443.5714.
    {"no border", 1242, 2688, ResolutionPolicy::NO_BORDER, 2.8f, 2.8f, 640, 960, -275, 0, 1792,
     2688, 98.2142857f, 0, 443.5714286f, 960},
    {"exact fit", 1242, 2688, ResolutionPolicy::EXACT_FIT, 1.940625f, 2.8f, 640, 960, 0, 0, 1242,
     2688, 0, 0, 640, 960},
    // ceil(1242 / 2.8) = 444; 444 × 2.8 = 1243.2.
    {"fixed height", 1242, 2688, ResolutionPolicy::FIXED_HEIGHT, 2.8f, 2.8f, 444, 960, -0.6f, 0,
     1243.2f, 2688, 0, 0, 444, 960},
    // A landscape screen: 2048 / 640 = 3.2, 1536 / 3.2 = 480 exactly.
    {"fixed width, landscape", 2048, 1536, ResolutionPolicy::FIXED_WIDTH, 3.2f, 3.2f, 640, 480, 0,
     0, 2048, 1536, 0, 0, 640, 480},
    {"unknown stretches like exact fit", 1280, 1920, ResolutionPolicy::UNKNOWN, 2, 2, 640, 960, 0,
     0, 1280, 1920, 0, 0, 640, 960},
};

// Gives each kCases row a DirectorWithView of its own.
class ResolutionPolicies : public test::DirectorWithView,
                           public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(ResolutionPolicies, ScaleViewPortAndVisibleArea) {
  const PolicyCase& c = GetParam();
  // The frame goes in first, so the design size is applied against this screen.
  _view->setFrameSize(c.screenWidth, c.screenHeight);
  _view->setDesignResolutionSize(640, 960, c.policy);

  // Loose enough for the float rounding in values such as 443.5714286 and 2436.328125.
  constexpr float kTolerance = 1e-3f;
  EXPECT_EQ(_view->getResolutionPolicy(), c.policy);
  EXPECT_NEAR(_view->getScaleX(), c.scaleX, kTolerance);
  EXPECT_NEAR(_view->getScaleY(), c.scaleY, kTolerance);
  EXPECT_NEAR(_view->getDesignResolutionSize().width, c.designWidth, kTolerance);
  EXPECT_NEAR(_view->getDesignResolutionSize().height, c.designHeight, kTolerance);
  const kite::Rect& viewPort = _view->getViewPortRect();
  EXPECT_NEAR(viewPort.origin.x, c.viewPortX, kTolerance);
  EXPECT_NEAR(viewPort.origin.y, c.viewPortY, kTolerance);
  EXPECT_NEAR(viewPort.size.width, c.viewPortWidth, kTolerance);
  EXPECT_NEAR(viewPort.size.height, c.viewPortHeight, kTolerance);
  const kite::Rect visible = _view->getVisibleRect();
  EXPECT_NEAR(visible.origin.x, c.visibleX, kTolerance);
  EXPECT_NEAR(visible.origin.y, c.visibleY, kTolerance);
  EXPECT_NEAR(visible.size.width, c.visibleWidth, kTolerance);
  EXPECT_NEAR(visible.size.height, c.visibleHeight, kTolerance);
  // The director lays the game out in the adjusted design size.
  EXPECT_NEAR(director()->getWinSize().width, c.designWidth, kTolerance);
  EXPECT_NEAR(director()->getWinSize().height, c.designHeight, kTolerance);
}

// The generator turns each case name into a test name. Anything but a letter or digit becomes '_',
// so "fixed width, tall phone" becomes fixed_width__tall_phone.
INSTANTIATE_TEST_SUITE_P(Design640x960, ResolutionPolicies, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             // The cast keeps std::isalnum from seeing a negative char.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

class DesignResolution : public test::DirectorWithView {};

// Before any call, the surface's pixel size serves as both frame and design size.
TEST_F(DesignResolution, ASurfaceTakesItsPixelSizeAsFrameAndDesignSize) {
  EXPECT_EQ(_view->getFrameSize(), kite::Size(64, 96));
  EXPECT_EQ(_view->getDesignResolutionSize(), kite::Size(64, 96));
  EXPECT_EQ(eaglView()->getWidth(), 64);
  EXPECT_EQ(eaglView()->getHeight(), 96);
}

TEST_F(DesignResolution, AZeroDimensionChangesNothing) {
  _view->setFrameSize(1125, 2436);
  _view->setDesignResolutionSize(640, 960, ResolutionPolicy::SHOW_ALL);
  // SHOW_ALL takes the smaller ratio: min(1125 / 640, 2436 / 960) = 1.7578125.
  const float scale = _view->getScaleX();
  // Calls with a zero width or zero height must leave the policy, the design size and the scale as
  // they were.
  _view->setDesignResolutionSize(0, 480, ResolutionPolicy::EXACT_FIT);
  _view->setDesignResolutionSize(320, 0, ResolutionPolicy::EXACT_FIT);
  EXPECT_EQ(_view->getResolutionPolicy(), ResolutionPolicy::SHOW_ALL);
  EXPECT_EQ(_view->getDesignResolutionSize(), kite::Size(640, 960));
  EXPECT_FLOAT_EQ(_view->getScaleX(), scale);
}

TEST_F(DesignResolution, AnEmptySurfaceKeepsTheOldScales) {
  // With a 0 × 0 frame no ratio can be formed. The design size is still stored, and the scales
  // keep their starting value of 1.
  _view->setFrameSize(0, 0);
  _view->setDesignResolutionSize(640, 960, ResolutionPolicy::FIXED_WIDTH);
  EXPECT_EQ(_view->getDesignResolutionSize(), kite::Size(640, 960));
  EXPECT_FLOAT_EQ(_view->getScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(_view->getScaleY(), 1.0f);
}

// View-port and scissor boxes are given in design units and land in pixels through the
// scale and the view-port origin: with FIXED_WIDTH on 1125 × 2436 the scale is 1.7578125
// and the view-port starts at y = -0.1640625.
TEST_F(DesignResolution, ViewPortAndScissorInDesignUnits) {
  _view->setFrameSize(1125, 2436);
  _view->setDesignResolutionSize(640, 960, ResolutionPolicy::FIXED_WIDTH);

  _view->setViewPortInPoints(10, 20, 100, 50);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // (int)(17.578125), (int)(35.15625 - 0.1640625), (int)175.78125, (int)87.890625
  EXPECT_EQ(viewport[0], 17);
  // Truncation, not rounding: 20 × 1.7578125 - 0.1640625 = 34.9921875 gives 34.
  EXPECT_EQ(viewport[1], 34);
  EXPECT_EQ(viewport[2], 175);
  EXPECT_EQ(viewport[3], 87);

  _view->setScissorInPoints(10, 20, 100, 50);
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[0], 17);
  EXPECT_EQ(box[1], 34);
  EXPECT_EQ(box[2], 175);
  EXPECT_EQ(box[3], 87);
  // Back in design units the box has lost what the pixel grid cut off.
  const kite::Rect scissor = _view->getScissorRect();
  // The box is read back as (pixel - view-port origin) / scale, so y gains back the 0.1640625 that
  // the view-port origin took away.
  EXPECT_NEAR(scissor.origin.x, 17 / 1.7578125f, 1e-4f);
  EXPECT_NEAR(scissor.origin.y, (34 + 0.1640625f) / 1.7578125f, 1e-4f);
  EXPECT_NEAR(scissor.size.width, 175 / 1.7578125f, 1e-4f);
  EXPECT_NEAR(scissor.size.height, 87 / 1.7578125f, 1e-4f);

  // isScissorEnabled follows GL_SCISSOR_TEST. The test disables it again afterwards to restore the
  // GL default.
  EXPECT_FALSE(_view->isScissorEnabled());
  glEnable(GL_SCISSOR_TEST);
  EXPECT_TRUE(_view->isScissorEnabled());
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

namespace {

class SurfaceView : public test::DirectorWithView {};

TEST_F(SurfaceView, ConvertsFormatsAndPointsAndRedrawsWhenLaidOut) {
  EXPECT_EQ(kite::CCEAGLView::convertPixelFormat(kite::kEAGLColorFormatRGB565), 0x8D62u);
  EXPECT_EQ(kite::CCEAGLView::convertPixelFormat(kite::kEAGLColorFormatRGBA8), 0x8058u);
  // A format string it does not know gives the same value as RGBA8.
  EXPECT_EQ(kite::CCEAGLView::convertPixelFormat("anything"), 0x8058u);

  kite::CCEAGLView* surface = eaglView();
  EXPECT_EQ(surface->surfaceSize(), kite::Size(64, 96));
  EXPECT_EQ(surface->depthFormat(), kite::kDepth24Stencil8);
  // The view and surface are both 64 × 96 here, so both conversions give back their input.
  EXPECT_EQ(surface->convertPointFromViewToSurface(kite::Point(32, 24)), kite::Point(32, 24));
  EXPECT_EQ(surface->convertRectFromViewToSurface(kite::Rect(1, 2, 3, 4)), kite::Rect(1, 2, 3, 4));

  test::TestClock clock;
  director()->drawScene();
  const unsigned frames = director()->getTotalFrames();
  clock.advance(std::chrono::milliseconds(100));
  // layoutSubviews draws at once, without waiting for the caller's next tick, so the frame count
  // goes up by exactly one.
  surface->layoutSubviews();  // draws one frame at once
  EXPECT_EQ(director()->getTotalFrames(), frames + 1);
}

}  // namespace
