#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "DirectorFixture.h"
#include "kite/2d/DrawPrimitives.h"
#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/2d/Sprite.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "support/AllocationProbe.h"
#include "support/FrameReadback.h"

namespace {

constexpr int kSize = 32;

// Runs `paint` each frame, when the renderer reaches the node's command.
class PaintNode : public kite::Node {
 public:
  static PaintNode* create(std::function<void()> paint) {
    auto* node = new PaintNode(std::move(paint));
    node->init();
    node->autorelease();
    return node;
  }
  void draw(kite::Renderer* renderer, const kmMat4&, bool) override {
    _command.init(getGlobalZOrder());
    _command.func = [this] { _paint(); };
    renderer->addCommand(&_command);
  }

 private:
  explicit PaintNode(std::function<void()> paint) : _paint(std::move(paint)) {}
  std::function<void()> _paint;
  kite::CustomCommand _command;
};

// Fills a box of the surface with red.
void paintRedBox() {
  glEnable(GL_SCISSOR_TEST);
  glScissor(4, 4, 8, 8);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
}

// Leaves stencil 1 and depth 0 in the same box.
void dirtyTheBox() {
  glEnable(GL_SCISSOR_TEST);
  glScissor(4, 4, 8, 8);
  glClearStencil(1);
  glClearDepthf(0);
  glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearStencil(0);
  glClearDepthf(1);
  glDisable(GL_SCISSOR_TEST);
}

// Paints the whole surface red where the stencil is 0 and the depth test against 1 passes.
void paintWhereClear() {
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 0, 0xFF);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPushMatrix();
  kmGLLoadIdentity();
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLPushMatrix();
  kmGLLoadIdentity();
  kite::DrawPrimitives::drawSolidRect(kite::Point(-1, -1), kite::Point(1, 1),
                                      kite::Color4F(1, 0, 0, 1));
  kmGLPopMatrix();
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPopMatrix();
  kmGLMatrixMode(KM_GL_MODELVIEW);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
}

class DirectorDrawingTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    DirectorFixture::SetUp();
    _view = kite::GLView::createWithRect("director", kite::Rect(0, 0, kSize, kSize));
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
  }

  kite::GLView* _view = nullptr;
};

TEST_F(DirectorDrawingTest, FrameClearsToBlackRendersTheSceneAndThenSignalsAfterDraw) {
  EXPECT_EQ(_director->getWinSize(), kite::Size(kSize, kSize));
  EXPECT_TRUE(_director->getEventDispatcher()->isEnabled());

  // The frame is complete when the after-draw event goes out: read it back there.
  std::vector<kite::Color4B> inside;
  std::vector<kite::Color4B> outside;
  _director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW, [&](kite::EventCustom*) {
        inside.push_back(test::readPixel(6, 6));
        outside.push_back(test::readPixel(20, 20));
      });

  kite::Scene* scene = kite::Scene::create();
  scene->addChild(PaintNode::create(paintRedBox));
  runScene(scene);

  ASSERT_EQ(inside.size(), 1u);  // the start tick drew nothing
  EXPECT_EQ(inside[0], (kite::Color4B{255, 0, 0, 255}));
  EXPECT_EQ(outside[0], (kite::Color4B{0, 0, 0, 255}));

  // Nothing left over from the last frame: the box goes once its node goes.
  scene->removeAllChildren();
  tick();
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[1], (kite::Color4B{0, 0, 0, 255}));
}

// Stencil and depth are undefined after a present; the director clears both at once (one
// clear of the packed depth-stencil buffer), so nothing a frame leaves in them reaches the next.
TEST_F(DirectorDrawingTest, EachFrameStartsWithClearStencilAndDepth) {
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  ASSERT_GT(stencilBits, 0);

  std::vector<kite::Color4B> inBox;
  _director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW,
      [&](kite::EventCustom*) { inBox.push_back(test::readPixel(6, 6)); });

  kite::Scene* scene = kite::Scene::create();
  // The first frame dirties the box; the next paints where stencil and depth are clear.
  scene->addChild(PaintNode::create([frame = 0]() mutable {
    if (frame++ == 0) {
      dirtyTheBox();
    } else {
      paintWhereClear();
    }
  }));
  runScene(scene);
  tick();

  ASSERT_EQ(inBox.size(), 2u);
  EXPECT_EQ(inBox[1], (kite::Color4B{255, 0, 0, 255}));
}

// A headless surface has no present to wait on: the frames must still be drawn as they come,
// or the GL queues every frame's drawing and the heap grows with each one.
TEST_F(DirectorDrawingTest, HeadlessFramesAreDrawnNotQueued) {
  if (!test::AllocationProbe::available())
    GTEST_SKIP() << "needs the sanitizer build's heap counts";
  auto* texture = new kite::Texture2D();
  const std::vector<uint8_t> white(4 * 4 * 4, 255);
  ASSERT_TRUE(texture->initWithData(white.data(), ssize_t(white.size()),
                                    kite::Texture2D::PixelFormat::RGBA8888, 4, 4,
                                    kite::Size(4, 4)));
  kite::Scene* scene = kite::Scene::create();
  for (int i = 0; i < 4000; ++i) {
    kite::Sprite* sprite = kite::Sprite::createWithTexture(texture);
    sprite->setPosition(kite::Point(kSize / 2, kSize / 2));
    sprite->setScale(kSize / 4);
    scene->addChild(sprite);
  }
  texture->release();
  runScene(scene);
  for (int frame = 0; frame < 10; ++frame) tick();

  const size_t before = test::heapBytesInUse();
  for (int frame = 0; frame < 40; ++frame) tick();
  const size_t after = test::heapBytesInUse();
  // Queued, 40 frames of 4,000 quads hold several megabytes of binned drawing.
  EXPECT_LT(after, before + 1024 * 1024) << "the heap grew by " << (after - before) << " bytes";
}

}  // namespace
