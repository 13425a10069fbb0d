// Motion streaks: how points are kept, aged and coloured, and the ribbon drawn after a
// fixed sequence of moves compared with a reference picture.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "MenuFixture.h"
#include "kite/2d/MotionStreak.h"
#include "kite/2d/Scene.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::MotionStreak;
using kite::Point;
using kite::Texture2D;

constexpr float kFrame = 1.0f / 60;

// Opens the streak's point buffers to the tests.
class StreakProbe : public MotionStreak {
 public:
  static StreakProbe* create(float fade, float minSeg, float stroke, const Color3B& color,
                             Texture2D* texture) {
    auto* streak = new StreakProbe();
    if (!streak->initWithFade(fade, minSeg, stroke, color, texture)) {
      delete streak;
      return nullptr;
    }
    streak->autorelease();
    return streak;
  }

  unsigned int points() const { return _nuPoints; }
  unsigned int maxPoints() const { return _maxPoints; }
  float minSegSquared() const { return _minSeg; }
  float state(unsigned int i) const { return _pointState[i]; }
  // The colour of point i's vertex 0 or 1.
  kite::Color4B colour(unsigned int i, int vertex = 0) const {
    const uint8_t* c = &_colorPointer[i * 8 + vertex * 4];
    return kite::Color4B(c[0], c[1], c[2], c[3]);
  }

  // Side 0 or 1 of the ribbon at point i.
  Point side(unsigned int i, int which) const {
    const kite::Vertex2F& v = _vertices[i * 2 + which];
    return Point(v.x, v.y);
  }

  // Sets the head, then runs one frame's update.
  void step(float x, float y, float dt = kFrame) {
    setPosition(x, y);
    update(dt);
  }
};

class MotionStreakTest : public test::MenuSceneTest {
 protected:
  void SetUp() override {
    MenuSceneTest::SetUp();
    if (IsSkipped()) return;
    // 8 × 2 texels, bright in the middle columns and darker toward both sides of the
    // ribbon, so the picture shows the texture running across the stroke.
    const uint8_t ramp[8] = {96, 160, 224, 255, 255, 224, 160, 96};
    std::vector<uint8_t> texels;
    for (int row = 0; row < 2; ++row) {
      for (uint8_t v : ramp) texels.insert(texels.end(), {v, v, v, 255});
    }
    _texture = new Texture2D();
    ASSERT_TRUE(_texture->initWithData(texels.data(), ssize_t(texels.size()),
                                       Texture2D::PixelFormat::RGBA8888, 8, 2, kite::Size(8, 2)));
    _texture->autorelease();
  }

  Texture2D* _texture = nullptr;
};

TEST_F(MotionStreakTest, TheRibbonAfterAFixedPathMatchesItsPicture) {
  StreakProbe* streak = StreakProbe::create(0.5f, -1, 10, Color3B(255, 160, 40), _texture);
  ASSERT_NE(streak, nullptr);
  // A wave from left to right, one point per frame; the oldest points have faded most.
  for (int i = 0; i < 40; ++i) {
    streak->step(8.0f + 2.6f * i, 40.0f + 22.0f * std::sin(i * 0.16f));
  }
  EXPECT_NEAR(streak->points(), 30, 1) << "a 0.5 s fade keeps about the last 30 frames";

  const test::RgbaImage image = render(streak);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  EXPECT_EQ(renderer()->getDrawnVertices(), streak->points() * 2);
  EXPECT_TRUE(test::matchesGolden(image, "menus_motion_streak"));
}

TEST_F(MotionStreakTest, AOneSecondFadeHoldsAtMost62Points) {
  StreakProbe* streak = StreakProbe::create(1, -1, 4, Color3B::WHITE, _texture);
  EXPECT_EQ(streak->maxPoints(), 62u);
  unsigned int most = 0;
  for (int i = 0; i < 200; ++i) {
    streak->step(float(i % 100), float(i / 100) * 10);
    most = std::max(most, streak->points());
  }
  EXPECT_LE(most, 62u);
  EXPECT_GE(most, 59u);

  // Drawing shows every point as two vertices of one strip.
  render(streak);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  EXPECT_EQ(renderer()->getDrawnVertices(), streak->points() * 2);

  streak->reset();
  EXPECT_EQ(streak->points(), 0u);
  render(streak);
  EXPECT_EQ(renderer()->getDrawnBatches(), 0u);
}

TEST_F(MotionStreakTest, TheRibbonIsAsWideAsItsStrokeInBothModes) {
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast mode" : "full rebuild");
    StreakProbe* streak = StreakProbe::create(1, -1, 10, Color3B::WHITE, _texture);
    streak->setFastMode(fast);
    for (int i = 0; i < 5; ++i) streak->step(10.0f + 10 * i, 40);
    ASSERT_EQ(streak->points(), 5u);
    for (unsigned int i = 0; i < 5; ++i) {
      const float x = 10.0f + 10 * i;
      const Point a = streak->side(i, 0), b = streak->side(i, 1);
      EXPECT_NEAR(a.x, x, 1e-4f);
      EXPECT_NEAR(b.x, x, 1e-4f);
      EXPECT_NEAR(std::min(a.y, b.y), 35, 1e-4f) << i;
      EXPECT_NEAR(std::max(a.y, b.y), 45, 1e-4f) << i;
      EXPECT_EQ(a.y, streak->side(0, 0).y) << "the strip does not twist at point " << i;
    }
  }
}

TEST_F(MotionStreakTest, SegmentsShorterThanTheMinimumAreNotAppended) {
  // Minimum segment -1 with stroke 10: stroke / 5 = 2, squared 4.
  StreakProbe* streak = StreakProbe::create(10, -1, 10, Color3B::WHITE, _texture);
  EXPECT_EQ(streak->minSegSquared(), 4.0f);
  streak->step(0, 0);
  streak->step(1.9f, 0);
  EXPECT_EQ(streak->points(), 1u);
  streak->step(2, 0);
  EXPECT_EQ(streak->points(), 2u);
  // Far enough from the last point (5 squared) but too near the one before it (below 8).
  streak->step(1, 2);
  EXPECT_EQ(streak->points(), 2u);
  streak->step(2.0f, 2.3f);
  EXPECT_EQ(streak->points(), 3u);

  // A head that stays still leaves one point and draws nothing.
  StreakProbe* still = StreakProbe::create(1, 3, 10, Color3B::WHITE, _texture);
  for (int i = 0; i < 10; ++i) still->step(50, 50);
  EXPECT_EQ(still->points(), 1u);
  render(still);
  EXPECT_EQ(renderer()->getDrawnBatches(), 0u);
}

TEST_F(MotionStreakTest, PointsFadeWithTheirLife) {
  StreakProbe* streak = StreakProbe::create(1, 3, 10, Color3B::WHITE, _texture);
  streak->step(10, 10);
  EXPECT_EQ(streak->colour(0).a, 255);
  for (int i = 0; i < 30; ++i) streak->update(kFrame);
  EXPECT_NEAR(streak->state(0), 0.5f, 1e-5f);
  EXPECT_EQ(streak->colour(0, 0).a, 127);
  EXPECT_EQ(streak->colour(0, 1).a, 127);
  for (int i = 0; i < 31; ++i) streak->update(kFrame);
  // The point whose life ran out is gone; with no point left the resting head starts anew.
  ASSERT_EQ(streak->points(), 1u);
  EXPECT_EQ(streak->state(0), 1.0f);
}

TEST_F(MotionStreakTest, TintRecoloursTheRibbonSetColorOnlyNewPoints) {
  StreakProbe* streak = StreakProbe::create(1, -1, 10, Color3B(255, 0, 0), _texture);
  streak->step(0, 0);
  streak->step(10, 0);
  streak->setColor(Color3B(0, 0, 255));
  streak->step(20, 0);
  EXPECT_EQ(streak->colour(0), kite::Color4B(255, 0, 0, streak->colour(0).a));
  EXPECT_EQ(streak->colour(2, 1), kite::Color4B(0, 0, 255, 255));

  streak->tintWithColor(Color3B(0, 200, 0));
  for (unsigned int i = 0; i < 3; ++i) {
    for (int v = 0; v < 2; ++v) {
      const kite::Color4B c = streak->colour(i, v);
      EXPECT_EQ(kite::Color3B(c.r, c.g, c.b), Color3B(0, 200, 0));
    }
  }
  EXPECT_EQ(streak->colour(2).a, 255) << "alpha is left alone";
  EXPECT_LT(streak->colour(0).a, 255);
}

TEST_F(MotionStreakTest, PositionMovesTheHeadNotTheNode) {
  MotionStreak* streak = MotionStreak::create(1, -1, 10, Color3B::WHITE, "rgb.png");
  ASSERT_NE(streak, nullptr);
  ASSERT_NE(streak->getTexture(), nullptr);
  EXPECT_GE(streak->getTexture()->getReferenceCount(), 2u) << "the streak holds its texture";
  EXPECT_TRUE(streak->isFastMode());
  EXPECT_FALSE(streak->isStartingPositionInitialized());
  EXPECT_EQ(streak->getBlendFunc(), kite::BlendFunc::ALPHA_NON_PREMULTIPLIED);

  streak->setPosition(30, 40);
  EXPECT_TRUE(streak->isStartingPositionInitialized());
  EXPECT_EQ(streak->getPosition(), Point(30, 40));
  streak->setPositionX(31);
  streak->setPositionY(41);
  float x = 0, y = 0;
  streak->getPosition(&x, &y);
  EXPECT_EQ(Point(x, y), Point(31, 41));
  EXPECT_EQ(streak->getPositionX(), 31);
  const kmMat4& m = streak->getNodeToParentTransform();
  EXPECT_EQ(Point(m.mat[12], m.mat[13]), Point(0, 0)) << "the node itself stays at the origin";

  EXPECT_EQ(streak->getOpacity(), 0);
  streak->setOpacity(200);
  EXPECT_EQ(streak->getOpacity(), 0);
}

TEST_F(MotionStreakTest, NothingIsCollectedBeforeTheFirstPositionChange) {
  StreakProbe* streak = StreakProbe::create(1, -1, 10, Color3B::WHITE, _texture);
  for (int i = 0; i < 5; ++i) streak->update(kFrame);
  EXPECT_EQ(streak->points(), 0u);

  // In a running scene the scheduler drives the updates.
  kite::Scene* scene = kite::Scene::create();
  scene->addChild(streak);
  runScene(scene);
  for (int i = 0; i < 5; ++i) {
    streak->setPosition(float(10 * i), 0);
    tick();
  }
  EXPECT_EQ(streak->points(), 5u);
}

TEST_F(MotionStreakTest, FadesThatCannotSizeTheBuffersAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float fade : {0.0f, -1.0f, nan, inf, MotionStreak::kMaxFade * 2}) {
    EXPECT_EQ(MotionStreak::create(fade, -1, 10, Color3B::WHITE, _texture), nullptr) << fade;
  }
  EXPECT_NE(MotionStreak::create(MotionStreak::kMaxFade, -1, 10, Color3B::WHITE, _texture),
            nullptr);
}

}  // namespace
