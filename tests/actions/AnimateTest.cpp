// Sprite flips and sprite-frame animations, run by an action manager of the test's own on
// sprites of a texture made in the test (four 8 × 8 bands: white, red, green, blue).
#include <gtest/gtest.h>

#include <vector>

#include "ActionFixture.h"
#include "kite/2d/Animation.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/actions/ActionAppearance.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "support/FrameReadback.h"

namespace {

using kite::Animate;
using kite::Animation;
using kite::AnimationFrame;
using kite::Rect;
using kite::Sprite;
using kite::SpriteFrame;
using kite::ValueMap;
using kite::Vector;

constexpr int kBands = 4;
constexpr int kBand = 8;
const uint8_t kColours[kBands][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A director with a headless GL view (for textures and shaders) beside the action fixture.
class AnimateTest : public actiontest::ActionFixture {
 protected:
  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    _director = kite::Director::getInstance();
    _view = kite::GLView::createWithRect("animate", Rect(0, 0, 32, 32));
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
    _director->setProjection(kite::Director::Projection::_2D);
    ActionFixture::SetUp();

    std::vector<uint8_t> pixels(size_t(kBands) * kBand * kBand * 4);
    for (int y = 0; y < kBand; ++y) {
      for (int x = 0; x < kBands * kBand; ++x) {
        uint8_t* p = &pixels[(size_t(y) * kBands * kBand + x) * 4];
        const uint8_t* colour = kColours[x / kBand];
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
        p[3] = 255;
      }
    }
    _texture = new kite::Texture2D();
    ASSERT_TRUE(_texture->initWithData(pixels.data(), ssize_t(pixels.size()),
                                       kite::Texture2D::PixelFormat::RGBA8888, kBands * kBand,
                                       kBand, kite::Size(kBands * kBand, kBand)));
    _sprite = Sprite::createWithSpriteFrame(band(0));
    ASSERT_NE(_sprite, nullptr);
    _sprite->retain();
    _sprite->setPosition(kite::Point(16, 16));
  }

  void TearDown() override {
    if (!_view) return;
    if (_sprite) _sprite->release();
    ActionFixture::TearDown();
    if (_texture) _texture->release();
    _director->end();
    _director->mainLoop();
  }

  SpriteFrame* band(int index) {
    return SpriteFrame::createWithTexture(_texture, Rect(index * kBand, 0, kBand, kBand));
  }

  // Bands 1, 2, 3 lasting the given delay units, 0.25 s per unit.
  Animation* animation(std::vector<float> units, unsigned int loops = 1) {
    Vector<AnimationFrame*> frames;
    for (size_t i = 0; i < units.size(); ++i) {
      frames.pushBack(AnimationFrame::create(band(int(i) + 1), units[i], ValueMap()));
    }
    return Animation::create(frames, 0.25f, loops);
  }

  // The band the sprite shows, by its texture rectangle; -1 for another rectangle.
  int shownBand() const {
    const Rect& rect = _sprite->getTextureRect();
    for (int i = 0; i < kBands; ++i) {
      if (rect.equals(Rect(i * kBand, 0, kBand, kBand))) return i;
    }
    return -1;
  }

  // Draws the sprite and reads the pixel at its centre.
  kite::Color4B drawnCentre() {
    test::drawFrame(_sprite, _director->getRenderer(), kite::Color4B(0, 0, 0, 255));
    return test::readPixel(16, 16);
  }

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
  kite::Texture2D* _texture = nullptr;
  Sprite* _sprite = nullptr;
};

TEST_F(AnimateTest, FlipsSetTheSpriteAndReverseToTheOtherWay) {
  run(kite::FlipX::create(true), _sprite);
  run(kite::FlipY::create(true), _sprite);
  frame();
  EXPECT_TRUE(_sprite->isFlippedX());
  EXPECT_TRUE(_sprite->isFlippedY());

  run(kite::FlipX::create(true)->reverse(), _sprite);
  frame();
  EXPECT_FALSE(_sprite->isFlippedX());
  EXPECT_TRUE(_sprite->isFlippedY());

  run(kite::FlipY::create(true)->reverse()->clone(), _sprite);
  run(kite::FlipX::create(false)->reverse()->clone(), _sprite);
  frame();
  EXPECT_TRUE(_sprite->isFlippedX());
  EXPECT_FALSE(_sprite->isFlippedY());

  // On a plain node, and with no target, they do nothing.
  run(kite::FlipX::create(true));
  run(kite::FlipY::create(true));
  frame();
  EXPECT_FALSE(running());
  kite::FlipX::create(true)->update(1);
  kite::FlipY::create(true)->update(1);
}

TEST_F(AnimateTest, FramesFallDueByTheirDelayUnits) {
  Animate* animate = Animate::create(animation({1, 2, 1}));
  EXPECT_FLOAT_EQ(animate->getDuration(), 1.0f);
  run(animate, _sprite);

  // Elapsed 0, 0.25, 0.5, 0.75, 1 show bands 1, 2, 2, 3, 3.
  const int expected[] = {1, 2, 2, 3, 3};
  for (int i = 0; i < 5; ++i) {
    frame(i == 0 ? 0 : actiontest::kStep);
    EXPECT_EQ(shownBand(), expected[i]) << "step " << i;
  }
  EXPECT_FALSE(running(_sprite));
  // Without the restore flag the last frame stays, as drawn.
  EXPECT_EQ(drawnCentre(), kite::Color4B(0, 0, 255, 255));
}

TEST_F(AnimateTest, SeveralFramesDueInOneUpdateEndOnTheLast) {
  run(Animate::create(animation({1, 1, 1})), _sprite);
  frame(0);
  EXPECT_EQ(shownBand(), 1);
  frame(0.7f);  // past the second and third frames' times
  EXPECT_EQ(shownBand(), 3);
}

TEST_F(AnimateTest, RestoresTheOriginalFrameWhenAsked) {
  Animation* played = animation({1, 1, 1});
  played->setRestoreOriginalFrame(true);
  run(Animate::create(played), _sprite);  // 0.75 s
  frame(0);
  frame(0.25f);
  EXPECT_EQ(shownBand(), 2);
  EXPECT_EQ(drawnCentre(), kite::Color4B(0, 255, 0, 255));
  frame(0.5f);
  EXPECT_FALSE(running(_sprite));
  EXPECT_EQ(shownBand(), 0);
  EXPECT_EQ(drawnCentre(), kite::Color4B(255, 255, 255, 255));
}

TEST_F(AnimateTest, LoopsStartOverAtTheFirstFrame) {
  // Two loops of 1 s each over 2 s: one frame per 0.25 s step, counting loops.
  Animate* animate = Animate::create(animation({1, 2, 1}, 2));
  EXPECT_FLOAT_EQ(animate->getDuration(), 2.0f);
  run(animate, _sprite);
  const int expected[] = {1, 2, 2, 3, 1, 2, 2, 3, 3};
  for (int i = 0; i < 9; ++i) {
    frame(i == 0 ? 0 : actiontest::kStep);
    EXPECT_EQ(shownBand(), expected[i]) << "step " << i;
  }
  EXPECT_FALSE(running(_sprite));
}

TEST_F(AnimateTest, ReverseAndClonePlayTheirOwnCopies) {
  Animation* played = animation({1, 2, 1}, 3);
  played->setRestoreOriginalFrame(true);
  Animate* animate = Animate::create(played);

  Animate* backwards = animate->reverse();
  const Vector<AnimationFrame*>& frames = backwards->getAnimation()->getFrames();
  ASSERT_EQ(frames.size(), 3);
  EXPECT_NE(frames.at(0), played->getFrames().at(2));  // cloned
  EXPECT_FLOAT_EQ(frames.at(1)->getDelayUnits(), 2);
  EXPECT_EQ(backwards->getAnimation()->getLoops(), 3u);
  EXPECT_TRUE(backwards->getAnimation()->getRestoreOriginalFrame());
  EXPECT_FLOAT_EQ(backwards->getDuration(), animate->getDuration());

  run(backwards, _sprite);
  frame(0);
  EXPECT_EQ(shownBand(), 3);
  frame(0.3f);  // a quarter of the first of three loops has passed
  EXPECT_EQ(shownBand(), 2);

  Animate* copy = animate->clone();
  EXPECT_NE(copy->getAnimation(), played);
  EXPECT_EQ(copy->getAnimation()->getFrames().at(0), played->getFrames().at(0));
  EXPECT_FLOAT_EQ(copy->getDuration(), 3.0f);

  // setAnimation swaps the animation without new split times.
  Animation* other = animation({1});
  copy->setAnimation(other);
  EXPECT_EQ(copy->getAnimation(), other);
  copy->setAnimation(other);
  EXPECT_EQ(copy->getAnimation(), other);
}

TEST_F(AnimateTest, DoesNothingWithoutASpriteTarget) {
  Animation* played = animation({1, 1, 1});
  played->setRestoreOriginalFrame(true);
  Animate* animate = Animate::create(played);
  animate->update(0.5f);  // never started
  animate->update(1);
  animate->stop();
  EXPECT_EQ(shownBand(), 0);

  run(Animate::create(played), _node);
  frame(0);
  frame(2);
  EXPECT_FALSE(running());

  EXPECT_EQ(Animate::create(nullptr), nullptr);

  // An animation without frames or delay has the shortest duration and plays nothing.
  Animate* empty = Animate::create(Animation::create());
  EXPECT_GT(empty->getDuration(), 0);
  run(empty, _sprite);
  frame(0);
  frame();
  EXPECT_FALSE(running(_sprite));
  EXPECT_EQ(shownBand(), 0);
}

TEST_F(AnimateTest, ZeroDelayStillPlaysEveryFrame) {
  Vector<AnimationFrame*> frames{AnimationFrame::create(band(1), 1, ValueMap()),
                                 AnimationFrame::create(band(2), 1, ValueMap())};
  run(Animate::create(Animation::create(frames, 0)), _sprite);
  frame(0);
  EXPECT_EQ(shownBand(), 1);
  frame();
  EXPECT_EQ(shownBand(), 2);
  EXPECT_FALSE(running(_sprite));
}

}  // namespace
