/*
 * Tests the transform actions (moves, rotations, skews, jumps, Bezier curves and scales) and
 * Follow, by running each on the fixture's node and sampling a value or the position after every
 * frame. TransformTest's trace and tracePosition step an action until it leaves the manager,
 * recording one sample per frame, with the first at t = 0. expectValues and expectPoints compare
 * within 1e-4. FollowTest gives the Director a headless 200 by 100 GL view, because Follow reads
 * the screen size, and skips its tests when no such view can be made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ActionFixture.h"
#include "kite/2d/actions/ActionFollow.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

using namespace kite;
using actiontest::ActionFixture;

namespace {

class TransformTest : public ActionFixture {
 protected:
  // Runs the action to its end with frames of dt and records read() after every frame.
  std::vector<float> trace(Action* action, const std::function<float()>& read, float dt = 0.5f) {
    run(action);
    std::vector<float> values;
    for (int i = 0; i < 100 && running(); ++i) {
      frame(dt);
      values.push_back(read());
    }
    return values;
  }

  // Same loop as trace, but records the node's position, with 0.25 s frames by default.
  std::vector<Point> tracePosition(Action* action, float dt = 0.25f) {
    run(action);
    std::vector<Point> values;
    for (int i = 0; i < 100 && running(); ++i) {
      frame(dt);
      values.push_back(_node->getPosition());
    }
    return values;
  }
};

void expectValues(const std::vector<float>& actual, const std::vector<float>& expected,
                  const char* name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-4) << name << " frame " << i;
  }
}

void expectPoints(const std::vector<Point>& actual, const std::vector<Point>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4) << "frame " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4) << "frame " << i;
  }
}

// The two MoveBys add their deltas each frame. The 1000 point jump made by code midway is kept, so
// the end is (100, 50) plus (0, 1000).
TEST_F(TransformTest, MovesStackWithEachOtherAndWithCode) {
  run(MoveBy::create(1, Point(100, 0)));
  run(MoveBy::create(1, Point(0, 50)));
  frame();
  frame();
  _node->setPosition(_node->getPosition() + Point(0, 1000));  // moved by game code midway
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_FALSE(running());
  EXPECT_EQ(_node->getPosition(), Point(100, 1050));
}

TEST_F(TransformTest, MoveToComputesItsChangeAtStart) {
  _node->setPosition(Point(10, 10));
  MoveTo* move = MoveTo::create(1, Point(50, 90));
  // The reverse and its clone keep the 1 s duration.
  EXPECT_EQ(move->reverse()->clone()->getDuration(), 1);
  run(move->reverse());  // reversed before it ever ran: a move by (0, 0)
  frame();
  frame();
  EXPECT_EQ(_node->getPosition(), Point(10, 10));

  // From (10, 10) the delta is (40, 80): 10 and 20 per quarter second.
  expectPoints(tracePosition(move), {{10, 10}, {20, 30}, {30, 50}, {40, 70}, {50, 90}});
  // Reversed after that run, it uses the stored delta and goes back from (50, 90) to (10, 10).
  expectPoints(tracePosition(move->reverse(), 0.5f), {{50, 90}, {30, 50}, {10, 10}});
}

TEST_F(TransformTest, RotateToTakesTheShorterWayFromTheReducedStart) {
  struct Case {
    float from, to;
    std::vector<float> frames;  // at t = 0, 0.5, 1
  };
  // 350 to 10 goes +20 and leaves the value unwrapped at 370. 5 to 350 goes -15. 725 is first
  // reduced to 5. 10 to 190 is exactly 180 and goes the positive way. 0 to -190 turns +170
  // instead.
  const Case cases[] = {
      {350, 10, {350, 360, 370}}, {5, 350, {5, -2.5f, -10}}, {725, 10, {5, 7.5f, 10}},
      {-725, 0, {-5, -2.5f, 0}},  {10, 190, {10, 100, 190}}, {0, -190, {0, 85, 170}},
  };
  for (const Case& c : cases) {
    _node->setRotation(c.from);
    // Both skew angles start at from, so x and y follow the same series.
    _node->setRotationSkewY(c.from);
    run(RotateTo::create(1, c.to));
    std::vector<float> x, y;
    while (running()) {
      frame(0.5f);
      x.push_back(_node->getRotationSkewX());
      y.push_back(_node->getRotationSkewY());
    }
    expectValues(x, c.frames, "x");
    expectValues(y, c.frames, "y");
  }
  _node->setRotation(0);
  _node->setRotationSkewY(0);
  // RotateTo with two angles sets x and y separately. The two frames step to t = 0 and then
  // through the whole second.
  run(RotateTo::create(1, 10, 20));
  frame(), frame(1);
  EXPECT_FLOAT_EQ(_node->getRotationSkewX(), 10);
  EXPECT_FLOAT_EQ(_node->getRotationSkewY(), 20);
}

TEST_F(TransformTest, RotateByTurnsFromTheUnreducedStartIn2DAnd3D) {
  _node->setRotation(725);
  // RotateBy adds to the unreduced 725, halfway at 770 and ending at 815.
  expectValues(trace(RotateBy::create(1, 90), [&] { return _node->getRotationSkewX(); }),
               {725, 770, 815}, "2D");
  EXPECT_FLOAT_EQ(_node->getRotationSkewY(), 815);
  trace(RotateBy::create(1, 90)->reverse(), [] { return 0.0f; });
  // The reverse takes the node back to 725.
  EXPECT_FLOAT_EQ(_node->getRotation(), 725);

  _node->setRotation3D({10, 20, 30});
  // The 3D form adds (1, 2, 3) to the three axes, and its reverse, even cloned, subtracts them
  // again.
  trace(RotateBy::create(1, Vertex3F{1, 2, 3}), [] { return 0.0f; });
  kmVec3 r = _node->getRotation3D();
  EXPECT_FLOAT_EQ(r.x, 11);
  EXPECT_FLOAT_EQ(r.y, 22);
  EXPECT_FLOAT_EQ(r.z, 33);
  trace(RotateBy::create(1, Vertex3F{1, 2, 3})->reverse()->clone(), [] { return 0.0f; });
  r = _node->getRotation3D();
  EXPECT_FLOAT_EQ(r.x, 10);
  EXPECT_FLOAT_EQ(r.y, 20);
  EXPECT_FLOAT_EQ(r.z, 30);
}

TEST_F(TransformTest, SkewToReducesXBy180AndYBy360) {
  _node->setSkewX(200);
  _node->setSkewY(200);
  run(SkewTo::create(1, 0, 0));
  std::vector<float> x, y;
  while (running()) {
    frame(0.5f);
    x.push_back(_node->getSkewX());
    y.push_back(_node->getSkewY());
  }
  // x starts reduced modulo 180 (200 becomes 20) and goes down to 0. y keeps 200, and since -200
  // is past half a turn it turns +160 to 360.
  expectValues(x, {20, 10, 0}, "skew x");
  expectValues(y, {200, 280, 360}, "skew y");

  // Without a target an update does nothing.
  SkewTo::create(1, 5, 5)->update(0.5f);
  SkewBy::create(1, 5, 5)->update(0.5f);
}

TEST_F(TransformTest, SkewByAndItsReverse) {
  _node->setSkewX(5);
  _node->setSkewY(5);
  SkewBy* skew = SkewBy::create(1, 10, -20);
  trace(skew, [] { return 0.0f; });
  // SkewBy adds (10, -20) to (5, 5), and its reverse takes it back off.
  EXPECT_FLOAT_EQ(_node->getSkewX(), 15);
  EXPECT_FLOAT_EQ(_node->getSkewY(), -15);
  trace(skew->reverse(), [] { return 0.0f; });
  EXPECT_FLOAT_EQ(_node->getSkewX(), 5);
  EXPECT_FLOAT_EQ(_node->getSkewY(), 5);
}

TEST_F(TransformTest, JumpsLandAtEveryMultipleOfOneOverJumps) {
  // Two jumps of height 50 over 100 points: landings at t = 0.5 and 1, peaks at 0.25 and 0.75.
  expectPoints(tracePosition(JumpBy::create(1, Point(100, 0), 50, 2)),
               {{0, 0}, {25, 50}, {50, 0}, {75, 50}, {100, 0}});
  expectPoints(tracePosition(JumpBy::create(1, Point(100, 0), 50, 2)->reverse()),
               {{100, 0}, {75, 50}, {50, 0}, {25, 50}, {0, 0}});
  // The delta's share adds to the height.
  expectPoints(tracePosition(JumpBy::create(1, Point(0, 40), 10, 1)),
               {{0, 0}, {0, 17.5f}, {0, 30}, {0, 37.5f}, {0, 40}});
  // A negative count leaves the node alone.
  expectPoints(tracePosition(JumpBy::create(0.5f, Point(10, 10), 10, -1)),
               {{0, 40}, {0, 40}, {0, 40}});
  expectPoints(tracePosition(JumpTo::create(0.5f, Point(10, 10), 10, -1)),
               {{0, 40}, {0, 40}, {0, 40}});
}

TEST_F(TransformTest, JumpToInsideRepeatForeverJumpsToItsDestinationEveryTime) {
  _node->setPosition(Point(-50, 0));
  // JumpTo takes its delta at each start: the first run goes from (-50, 0) to (100, 0), and each
  // later run jumps in place there.
  run(RepeatForever::create(JumpTo::create(1, Point(100, 0), 20, 1)));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(_node->getPosition(), Point(100, 0));
  frame();
  frame();  // halfway through the second jump: in place at full height
  EXPECT_NEAR(_node->getPositionX(), 100, 1e-4);
  EXPECT_NEAR(_node->getPositionY(), 20, 1e-4);
}

TEST_F(TransformTest, BezierMovesAlongTheCurveAndItsReverseRetracesIt) {
  _node->setPosition(Point(30, 30));
  BezierConfig config{Point(100, 50), Point(0, 100), Point(100, 100)};
  BezierBy* bezier = BezierBy::create(1, config);
  // Taking (100, 50) as the end and the other two as controls, the cubic weights 1/8, 3/8, 3/8,
  // 1/8 at t = 0.5 give y = 37.5 + 37.5 + 6.25 = 81.25, which plus 30 is 111.25.
  expectPoints(tracePosition(bezier, 0.5f), {{30, 30}, {80, 111.25f}, {130, 80}});
  expectPoints(tracePosition(bezier->reverse(), 0.5f), {{130, 80}, {80, 111.25f}, {30, 30}});

  BezierConfig absolute{Point(0, 0), Point(30, 130), Point(130, 130)};
  _node->setPosition(Point(30, 30));
  // BezierTo's points are absolute: from (30, 30) it ends on (0, 0), and the clone keeps the
  // points.
  expectPoints(tracePosition(BezierTo::create(1, absolute)->clone(), 0.5f),
               {{30, 30}, {63.75f, 101.25f}, {0, 0}});
}

TEST_F(TransformTest, ScaleToAndScaleBy) {
  trace(ScaleTo::create(1, 2, 3), [] { return 0.0f; });
  EXPECT_FLOAT_EQ(_node->getScaleX(), 2);
  EXPECT_FLOAT_EQ(_node->getScaleY(), 3);
  EXPECT_FLOAT_EQ(_node->getScaleZ(), 1);

  _node->setScale(1.5f);
  // ScaleBy 2 from 1.5 goes 1.5, 2.25, 3 in half-second steps.
  expectValues(trace(ScaleBy::create(1, 2, 2), [&] { return _node->getScaleX(); }),
               {1.5f, 2.25f, 3}, "scale by");
  EXPECT_FLOAT_EQ(_node->getScaleY(), 3);
  EXPECT_FLOAT_EQ(_node->getScaleZ(), 1.5f);
  // The reverse divides by 2, back to 1.5.
  trace(ScaleBy::create(1, 2, 2)->reverse(), [] { return 0.0f; });
  EXPECT_FLOAT_EQ(_node->getScaleX(), 1.5f);
  EXPECT_FLOAT_EQ(_node->getScaleZ(), 1.5f);

  // A zero factor cannot be undone: its reverse leaves that axis alone.
  trace(ScaleBy::create(1, 0, 2)->reverse(), [] { return 0.0f; });
  EXPECT_FLOAT_EQ(_node->getScaleX(), 1.5f);
  // The y factor 2 reverses to a half, so 1.5 becomes 0.75.
  EXPECT_FLOAT_EQ(_node->getScaleY(), 0.75f);
}

TEST_F(TransformTest, DestinationActionsHaveNoReverse) {
  // Each To action here has a null reverse; MoveTo, tested above, does not.
  EXPECT_EQ(RotateTo::create(1, 10)->reverse(), nullptr);
  EXPECT_EQ(SkewTo::create(1, 10, 10)->reverse(), nullptr);
  EXPECT_EQ(JumpTo::create(1, Point(1, 1), 10, 1)->reverse(), nullptr);
  EXPECT_EQ(BezierTo::create(1, BezierConfig{})->reverse(), nullptr);
  EXPECT_EQ(ScaleTo::create(1, 2)->reverse(), nullptr);
}

TEST_F(TransformTest, TimedActionsWithoutTargetDoNothing) {
  std::vector<ActionInterval*> actions = {
      MoveBy::create(1, Point(1, 1)), MoveTo::create(1, Point(1, 1)),       RotateTo::create(1, 10),
      RotateBy::create(1, 10),        JumpBy::create(1, Point(1, 1), 1, 1), BezierBy::create(1, {}),
      ScaleTo::create(1, 2),
  };
  for (ActionInterval* action : actions) {
    // Each action is started on null and updated halfway; the only check is that the target stays
    // null.
    action->startWithTarget(nullptr);
    action->update(0.5f);
    EXPECT_EQ(action->getTarget(), nullptr);
  }
}

// The follow action needs the screen size, which comes from a (headless) GL view.
class FollowTest : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    CCEAGLView::setHeadless(true);
    // A 200 by 100 view gives the Director the window size that the first Follow test asserts.
    _view = GLView::createWithRect("follow", Rect(0, 0, 200, 100));
    // Skipping from SetUp still runs TearDown, which is why TearDown checks _followed for null.
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    Director::getInstance()->setOpenGLView(_view);
    _followed = Node::create();
    _followed->retain();
    // The followed node is retained and entered so that Follow treats it as running until its
    // onExit.
    _followed->onEnter();
  }

  void TearDown() override {
    // Releases the retain taken in SetUp.
    if (_followed) _followed->release();
    ActionFixture::TearDown();
    Director::getInstance()->end();
    Director::getInstance()->mainLoop();
  }

  GLView* _view = nullptr;
  Node* _followed = nullptr;
};

TEST_F(FollowTest, KeepsTheFollowedNodeAtTheScreenCentre) {
  ASSERT_EQ(Director::getInstance()->getWinSize(), Size(200, 100));
  Follow* follow = run(Follow::create(_followed));
  EXPECT_FALSE(follow->isBoundarySet());
  _followed->setPosition(Point(30, 20));
  frame();
  // With no world rectangle, the layer sits at the screen centre (100, 50) minus the followed
  // position: (30, 20) gives (70, 30), and (-1000, 500) gives (1100, -450).
  EXPECT_EQ(_node->getPosition(), Point(70, 30));
  _followed->setPosition(Point(-1000, 500));
  frame();
  EXPECT_EQ(_node->getPosition(), Point(1100, -450));
  EXPECT_EQ(follow->reverse()->isBoundarySet(), false);

  _followed->onExit();  // the followed node leaves the scene: done
  frame();
  EXPECT_FALSE(running());
}

TEST_F(FollowTest, StaysInsideTheWorldRectangle) {
  // A 400 x 300 world: the layer moves between -200..0 across and -200..0 up.
  Follow* follow = run(Follow::create(_followed, Rect(0, 0, 400, 300)));
  EXPECT_TRUE(follow->isBoundarySet());
  struct Case {
    Point followed, layer;
  };
  // (150, 100) gives (100 - 150, 50 - 100) = (-50, -50). Far-off points clamp to -200 or 0 on each
  // axis.
  const Case cases[] = {{{0, 0}, {0, 0}},
                        {{150, 100}, {-50, -50}},
                        {{1000, 1000}, {-200, -200}},
                        {{-1000, -1000}, {0, 0}}};
  for (const Case& c : cases) {
    _followed->setPosition(c.followed);
    frame();
    EXPECT_EQ(_node->getPosition(), c.layer) << c.followed.x;
  }
}

TEST_F(FollowTest, WorldNarrowerThanTheScreenIsCentredOnThatAxis) {
  // 100 wide on a 200-wide screen: left = right = 50; 400 high: free vertically.
  run(Follow::create(_followed, Rect(0, 0, 100, 400)));
  _followed->setPosition(Point(500, 120));
  frame();
  // x is pinned at 50, while y follows freely: 50 - 120 = -70.
  EXPECT_EQ(_node->getPosition(), Point(50, -70));

  // A world that fits both ways is fully covered: the layer is left where it is.
  _manager->removeAllActions();
  _node->setPosition(Point(7, 7));
  // A 100 by 50 world fits inside the 200 by 100 screen on both axes.
  run(Follow::create(_followed, Rect(0, 0, 100, 50)));
  frame();
  EXPECT_EQ(_node->getPosition(), Point(7, 7));
}

}  // namespace
