// A view made with multisampling draws into a multisample framebuffer and shows the frame
// resolved: the edges of a shape get the colours between inside and outside.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>

#include "kite/2d/DrawNode.h"
#include "kite/2d/Scene.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "support/FrameReadback.h"
#include "support/TestClock.h"

namespace {

constexpr int kSide = 64;

// Pixels neither black nor white: where a multisampled edge blends the two.
int blendedPixels(const test::RgbaImage& image) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int red = image.at(x, y)[0];
      if (red >= 32 && red <= 223) ++count;
    }
  }
  return count;
}

// A white triangle on black, drawn by the director into a headless view made with or
// without multisampling; each frame is read as the program's screenshots read it (while the
// frame is presented), during the frame (as a draw handler reads it) and after it (the frame
// shown).
class MultisampleView : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    _surface =
        kite::CCEAGLView::viewWithFrame(kite::Rect(0, 0, kSide, kSide), kite::kEAGLColorFormatRGBA8,
                                        kite::kDepth24Stencil8, false, GetParam(), 4);
    ASSERT_NE(_surface, nullptr) << "no headless OpenGL ES surface";
    _view = kite::GLView::createWithEAGLView(_surface);
    _view->retain();
    director()->setOpenGLView(_view);
    auto* triangle = kite::DrawNode::create();
    triangle->drawTriangle(kite::Point(5, 3), kite::Point(58, 17), kite::Point(21, 60),
                           kite::Color4F(1, 1, 1, 1));
    kite::Scene* scene = kite::Scene::create();
    scene->addChild(triangle);
    director()->runWithScene(scene);
    director()->drawScene();  // the director's first tick draws nothing
    _surface->setBeforePresent([this] { _presented = readSurface(); });
    _afterDraw = director()->getEventDispatcher()->addCustomEventListener(
        kite::Director::EVENT_AFTER_DRAW, [this](kite::EventCustom*) {
          if (!_readDuringFrame) return;
          _surface->prepareToReadPixels();
          _duringFrame = readSurface();
        });
  }

  void TearDown() override {
    if (!_view) return;
    _surface->setBeforePresent(nullptr);
    director()->getEventDispatcher()->removeEventListener(_afterDraw);
    director()->end();
    director()->mainLoop();
    kite::CCDirectorCaller::destroy();
    _view->release();
  }

  kite::Director* director() { return kite::Director::getInstance(); }

  test::RgbaImage readSurface() {
    const kite::Size size = _surface->surfaceSize();
    return test::readFramebuffer(int(size.width), int(size.height));
  }

  void drawFrame() {
    _clock.advance(std::chrono::milliseconds(16));
    director()->drawScene();
    _shown = readSurface();
  }

  // The three reads of the frame agree, and the triangle's middle is white.
  void expectOneFrame() {
    ASSERT_EQ(_presented.pixels.size(), _shown.pixels.size());
    EXPECT_TRUE(_presented.pixels == _shown.pixels)
        << "the screenshot differs from the frame shown";
    if (_readDuringFrame) {
      EXPECT_TRUE(_duringFrame.pixels == _shown.pixels)
          << "the read during the frame differs from the frame shown";
    }
    EXPECT_TRUE(
        test::colourNear(test::pixel(_shown, 28, 27), kite::Color4B(255, 255, 255, 255), 0));
    EXPECT_EQ(test::pixel(_shown, 60, 60).r, 0);
  }

  test::TestClock _clock;
  kite::CCEAGLView* _surface = nullptr;
  kite::GLView* _view = nullptr;
  kite::EventListenerCustom* _afterDraw = nullptr;
  test::RgbaImage _presented, _duringFrame, _shown;
  // Reading during a frame resolves it too: off, the frame shown is what the present made.
  bool _readDuringFrame = false;
};

TEST_P(MultisampleView, EdgesBlendOnlyWhenMultisampledAlsoAfterAResize) {
  const bool multisampled = GetParam();
  EXPECT_EQ(_surface->samplesToUse(), multisampled ? 4u : 0u);
  EXPECT_EQ(_surface->msaaFramebuffer() != 0, multisampled);

  drawFrame();
  expectOneFrame();
  const int blended = blendedPixels(_shown);
  if (multisampled) {
    // Three edges of some 50 to 60 pixels each.
    EXPECT_GT(blended, 60);
  } else {
    EXPECT_EQ(blended, 0);
  }

  // Resizing draws a frame at once, into buffers of the new size.
  _readDuringFrame = true;
  _clock.advance(std::chrono::milliseconds(16));
  _surface->onFramebufferResize(96, 80);
  EXPECT_EQ(_surface->surfaceSize(), kite::Size(96, 80));
  _shown = readSurface();
  expectOneFrame();
  drawFrame();
  expectOneFrame();
  EXPECT_EQ(test::pixel(_shown, 90, 75).r, 0);
  if (multisampled) {
    EXPECT_GT(blendedPixels(_shown), 60);
  } else {
    EXPECT_EQ(blendedPixels(_shown), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Views, MultisampleView, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Multisampled" : "SingleSampled";
                         });

}  // namespace
