// Progress timers: the radial and bar shapes as vertices and as pixels, and the progress
// actions stepped frame by frame on a real timer.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <vector>

#include "RenderTexFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/ProgressTimer.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/2d/actions/ActionProgressTimer.h"
#include "kite/renderer/Renderer.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color4B;
using kite::Node;
using kite::Point;
using kite::ProgressFromTo;
using kite::ProgressTimer;
using kite::ProgressTo;
using kite::Sprite;
using Type = kite::ProgressTimer::Type;

class ProgressTimerTest : public test::RenderTexTest {
 protected:
  // A timer showing a 28 × 28 quadrant picture.
  ProgressTimer* timer(Type type = Type::RADIAL) {
    ProgressTimer* t = ProgressTimer::create(Sprite::createWithTexture(quadrantTexture(28, 28)));
    t->setType(type);
    return t;
  }

  // The vertex positions, in the timer's space.
  static std::vector<Point> positions(const ProgressTimer* t) {
    std::vector<Point> out;
    for (const kite::V2F_C4B_T2F& v : t->getVertexData())
      out.emplace_back(v.vertices.x, v.vertices.y);
    return out;
  }

  static void expectPositions(const ProgressTimer* t, const std::vector<Point>& expected) {
    const std::vector<Point> actual = positions(t);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3) << "vertex " << i;
      EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3) << "vertex " << i;
    }
  }
};

TEST_F(ProgressTimerTest, InitialisationAndSetters) {
  ProgressTimer* t = timer();
  EXPECT_EQ(t->getType(), Type::RADIAL);
  EXPECT_EQ(t->getPercentage(), 0);
  EXPECT_EQ(t->getMidpoint(), Point(0.5f, 0.5f));
  EXPECT_EQ(t->getBarChangeRate(), Point(1, 1));
  EXPECT_EQ(t->getAnchorPoint(), Point(0.5f, 0.5f));
  EXPECT_EQ(t->getContentSize(), kite::Size(28, 28));
  EXPECT_FALSE(t->isReverseDirection());
  EXPECT_TRUE(t->getVertexData().empty());

  t->setMidpoint(Point(-1, 2));
  EXPECT_EQ(t->getMidpoint(), Point(0, 1));
  t->setPercentage(150);
  EXPECT_EQ(t->getPercentage(), 100);
  t->setPercentage(-5);
  EXPECT_EQ(t->getPercentage(), 0);

  // Colour and opacity go to the sprite and into every vertex.
  t->setPercentage(50);
  t->setColor(kite::Color3B(10, 20, 30));
  t->setOpacity(128);
  EXPECT_EQ(t->getSprite()->getColor(), kite::Color3B(10, 20, 30));
  EXPECT_EQ(t->getOpacity(), 128);
  const Color4B corner = t->getSprite()->getQuad().tl.colors;
  for (const kite::V2F_C4B_T2F& v : t->getVertexData()) {
    EXPECT_EQ(v.colors.r, corner.r);
    EXPECT_EQ(v.colors.a, corner.a);
  }
}

TEST_F(ProgressTimerTest, RadialVertices) {
  ProgressTimer* t = timer();
  // 25 %: midpoint, top middle, top-right corner, right middle.
  t->setPercentage(25);
  expectPositions(t, {{14, 14}, {14, 28}, {28, 28}, {28, 14}});
  // 100 %: seven vertices closing at the top middle; 0 %: three covering nothing.
  t->setPercentage(100);
  expectPositions(t, {{14, 14}, {14, 28}, {28, 28}, {28, 0}, {0, 0}, {0, 28}, {14, 28}});
  t->setPercentage(0);
  expectPositions(t, {{14, 14}, {14, 28}, {14, 28}});
  // Reversed 25 %: the top-left quarter.
  t->setReverseDirection(true);
  EXPECT_TRUE(t->getVertexData().empty());
  t->setPercentage(25);
  expectPositions(t, {{14, 14}, {14, 28}, {0, 28}, {0, 14}});

  // A new midpoint moves only the hit vertex until the vertex count changes.
  t->setReverseDirection(false);
  t->setPercentage(20);
  const std::vector<Point> before = positions(t);
  t->setMidpoint(Point(0.25f, 0.5f));
  t->setPercentage(22);
  const std::vector<Point> after = positions(t);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i + 1 < after.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_NE(after.back(), before.back());
  // The same percentage again rebuilds nothing.
  t->setMidpoint(Point(0.5f, 0.5f));
  t->setPercentage(22);
  EXPECT_EQ(positions(t), after);
}

TEST_F(ProgressTimerTest, BarVertices) {
  ProgressTimer* t = timer(Type::BAR);
  t->setBarChangeRate(Point(1, 0));
  t->setMidpoint(Point(0, 0.5f));
  t->setPercentage(50);  // the left half at full height
  expectPositions(t, {{0, 28}, {0, 0}, {14, 28}, {14, 0}});
  t->setMidpoint(Point(1, 0.5f));
  t->setPercentage(50.5f);  // the right half
  expectPositions(t, {{13.86f, 28}, {13.86f, 0}, {28, 28}, {28, 0}});
  // Midpoint 0.9 at 40 %: 0.7 .. 1.1 is shifted inside, to 0.6 .. 1.0.
  t->setMidpoint(Point(0.9f, 0.5f));
  t->setPercentage(40);
  expectPositions(t, {{16.8f, 28}, {16.8f, 0}, {28, 28}, {28, 0}});
  // Reversed: two strips outside the bar.
  t->setReverseDirection(true);
  t->setMidpoint(Point(0.5f, 0.5f));
  t->setPercentage(50);
  expectPositions(t, {{0, 28}, {0, 0}, {7, 28}, {7, 0}, {21, 28}, {21, 0}, {28, 28}, {28, 0}});
}

TEST_F(ProgressTimerTest, RotatedFrameSwapsTextureAxes) {
  kite::Texture2D* texture = quadrantTexture(28, 28);
  ProgressTimer* upright =
      ProgressTimer::create(Sprite::createWithTexture(texture, kite::Rect(0, 0, 28, 28), false));
  ProgressTimer* rotated =
      ProgressTimer::create(Sprite::createWithTexture(texture, kite::Rect(0, 0, 28, 28), true));
  upright->setPercentage(25);
  rotated->setPercentage(25);
  // The hit vertex sits at alpha (1, 0.5).
  for (ProgressTimer* t : {upright, rotated}) {
    const kite::V3F_C4B_T2F_Quad& quad = t->getSprite()->getQuad();
    const kite::Tex2F min = quad.bl.texCoords;
    const kite::Tex2F max = quad.tr.texCoords;
    const kite::Tex2F hit = t->getVertexData().back().texCoords;
    if (t == upright) {
      EXPECT_FLOAT_EQ(hit.u, max.u);
      EXPECT_FLOAT_EQ(hit.v, (min.v + max.v) / 2);
    } else {
      EXPECT_FLOAT_EQ(hit.u, (min.u + max.u) / 2);
      EXPECT_FLOAT_EQ(hit.v, max.v);
    }
  }
}

TEST_F(ProgressTimerTest, RadialAndBarPictures) {
  struct Case {
    Type type;
    float percentage;
    Point midpoint;
    Point rate;
    bool reversed;
  };
  const Case cases[16] = {
      // Top row: radial 0, 25, 62.5, 100.
      {Type::RADIAL, 0, {0.5f, 0.5f}, {1, 1}, false},
      {Type::RADIAL, 25, {0.5f, 0.5f}, {1, 1}, false},
      {Type::RADIAL, 62.5f, {0.5f, 0.5f}, {1, 1}, false},
      {Type::RADIAL, 100, {0.5f, 0.5f}, {1, 1}, false},
      // Radial reversed, and around other midpoints.
      {Type::RADIAL, 25, {0.5f, 0.5f}, {1, 1}, true},
      {Type::RADIAL, 62.5f, {0.5f, 0.5f}, {1, 1}, true},
      {Type::RADIAL, 62.5f, {0.25f, 0.75f}, {1, 1}, false},
      {Type::RADIAL, 30, {0.75f, 0.25f}, {1, 1}, false},
      // Bars along x from the left and the right edge, along y, and both ways.
      {Type::BAR, 50, {0, 0.5f}, {1, 0}, false},
      {Type::BAR, 50, {1, 0.5f}, {1, 0}, false},
      {Type::BAR, 25, {0.5f, 0}, {0, 1}, false},
      {Type::BAR, 50, {0.5f, 0.5f}, {1, 1}, false},
      // Reversed bar, a shifted bar, a corner bar and a full one.
      {Type::BAR, 50, {0.5f, 0.5f}, {1, 0}, true},
      {Type::BAR, 40, {0.9f, 0.5f}, {1, 0}, false},
      {Type::BAR, 75, {0, 0}, {1, 1}, false},
      {Type::BAR, 100, {0.5f, 0.5f}, {1, 1}, false},
  };
  Node* root = Node::create();
  for (int i = 0; i < 16; ++i) {
    const Case& c = cases[i];
    ProgressTimer* t = timer(c.type);
    t->setReverseDirection(c.reversed);
    t->setMidpoint(c.midpoint);
    t->setBarChangeRate(c.rate);
    t->setPercentage(c.percentage);
    t->setPosition(16 + 32 * (i % 4), 112 - 32 * (i / 4));
    root->addChild(t);
  }
  const test::RgbaImage image = render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "rendertex_progress_timers"));

  const Color4B black(0, 0, 0, 255), red(255, 0, 0, 255), green(0, 255, 0, 255),
      blue(0, 0, 255, 255), yellow(255, 255, 0, 255);
  // Radial 0 %: nothing; 25 %: only the top-right quarter; 100 %: all four.
  EXPECT_TRUE(test::colourNear(pixel(image, 16 + 7, 112 + 7), black));
  EXPECT_TRUE(test::colourNear(pixel(image, 48 + 7, 112 + 7), green));
  EXPECT_TRUE(test::colourNear(pixel(image, 48 + 7, 112 - 7), black));
  EXPECT_TRUE(test::colourNear(pixel(image, 48 - 7, 112 + 7), black));
  EXPECT_TRUE(test::colourNear(pixel(image, 112 - 7, 112 + 7), red));
  EXPECT_TRUE(test::colourNear(pixel(image, 112 - 7, 112 - 7), blue));
  // 62.5 %: right half and the lower half of the bottom-left quarter.
  EXPECT_TRUE(test::colourNear(pixel(image, 80 + 7, 112 - 7), yellow));
  EXPECT_TRUE(test::colourNear(pixel(image, 80 - 10, 112 - 4), black));
  EXPECT_TRUE(test::colourNear(pixel(image, 80 - 4, 112 - 10), blue));
  // Reversed 25 %: the top-left quarter.
  EXPECT_TRUE(test::colourNear(pixel(image, 16 - 7, 80 + 7), red));
  EXPECT_TRUE(test::colourNear(pixel(image, 16 + 7, 80 + 7), black));
  // Bars: left half, right half.
  EXPECT_TRUE(test::colourNear(pixel(image, 16 - 7, 48 - 7), blue));
  EXPECT_TRUE(test::colourNear(pixel(image, 16 + 7, 48 - 7), black));
  EXPECT_TRUE(test::colourNear(pixel(image, 48 - 7, 48 - 7), black));
  EXPECT_TRUE(test::colourNear(pixel(image, 48 + 7, 48 + 7), green));
  // Reversed bar: the outer quarters only.
  EXPECT_TRUE(test::colourNear(pixel(image, 16 - 11, 16 + 7), red));
  EXPECT_TRUE(test::colourNear(pixel(image, 16 - 3, 16 + 7), black));
  EXPECT_TRUE(test::colourNear(pixel(image, 16 + 11, 16 - 7), yellow));
}

TEST_F(ProgressTimerTest, DrawCallsAndVerticesAreCounted) {
  ProgressTimer* t = timer(Type::BAR);
  t->setReverseDirection(true);
  t->setPercentage(50);
  render(t);
  EXPECT_EQ(renderer()->getDrawnBatches(), 2u);
  EXPECT_EQ(renderer()->getDrawnVertices(), 8u);
  t->setType(Type::RADIAL);
  t->setPercentage(25);
  render(t);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  EXPECT_EQ(renderer()->getDrawnVertices(), 4u);
}

// --- Progress actions, a fixed step of a quarter second on a one-second action ---

class ProgressActionTest : public ProgressTimerTest {
 protected:
  void SetUp() override {
    ProgressTimerTest::SetUp();
    if (IsSkipped()) return;
    _manager = new kite::ActionManager();
  }
  void TearDown() override {
    if (_manager) _manager->release();
    ProgressTimerTest::TearDown();
  }

  // The percentage after each frame until the action is done.
  std::vector<float> frames(kite::Action* action, ProgressTimer* target) {
    std::vector<float> seen;
    _manager->addAction(action, target, false);
    while (_manager->getNumberOfRunningActionsInTarget(target) > 0 && seen.size() < 20) {
      _manager->update(0.25f);
      seen.push_back(target->getPercentage());
    }
    return seen;
  }

  kite::ActionManager* _manager = nullptr;
};

using Values = std::vector<float>;

TEST_F(ProgressActionTest, ProgressToStartsFromTheTimer) {
  ProgressTimer* t = timer();
  t->setPercentage(40);
  EXPECT_EQ(frames(ProgressTo::create(1, 80), t), (Values{40, 50, 60, 70, 80}));
  // A full timer starts over from 0.
  t->setPercentage(100);
  EXPECT_EQ(frames(ProgressTo::create(1, 100), t), (Values{0, 25, 50, 75, 100}));
  // Values beyond 100 are passed on and clamped by the timer.
  t->setPercentage(0);
  EXPECT_EQ(frames(ProgressTo::create(1, 160), t), (Values{0, 40, 80, 100, 100}));
  // The radial shape follows: a full circle at the end.
  EXPECT_EQ(t->getVertexData().size(), 7u);

  ProgressTo* action = ProgressTo::create(1, 60);
  EXPECT_EQ(action->reverse(), nullptr);
  t->setPercentage(20);
  EXPECT_EQ(frames(action->clone(), t), (Values{20, 30, 40, 50, 60}));
}

TEST_F(ProgressActionTest, ProgressFromToIgnoresTheTimer) {
  ProgressTimer* t = timer();
  t->setPercentage(90);
  ProgressFromTo* action = ProgressFromTo::create(1, 30, 70);
  EXPECT_EQ(frames(action, t), (Values{30, 40, 50, 60, 70}));
  EXPECT_EQ(frames(action->reverse(), t), (Values{70, 60, 50, 40, 30}));
  EXPECT_EQ(frames(action->clone(), t), (Values{30, 40, 50, 60, 70}));
}

TEST_F(ProgressActionTest, OtherTargetsAreLeftAlone) {
  Node* node = Node::create();
  _manager->addAction(ProgressTo::create(1, 50), node, false);
  _manager->addAction(ProgressFromTo::create(1, 0, 50), node, false);
  for (int i = 0; i < 5; ++i) _manager->update(0.25f);
  EXPECT_EQ(_manager->getNumberOfRunningActionsInTarget(node), 0);
}

}  // namespace
