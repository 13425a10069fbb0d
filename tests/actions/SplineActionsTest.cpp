/*
 * Tests the Catmull-Rom and cardinal spline move actions and PointArray, the container that holds
 * their control points. Helpers build a PointArray from a list and read it back. SplineTest::path
 * runs an action on the fixture's node and records the position after each frame until the action
 * leaves the manager. kCornerPath is the sampled curve through three corner points. Other
 * expectations reuse it shifted, reversed, or combined with a parallel MoveBy.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "ActionFixture.h"
#include "kite/2d/actions/ActionCatmullRom.h"
#include "kite/2d/actions/ActionTransform.h"

using namespace kite;
using actiontest::ActionFixture;

namespace {

PointArray* points(std::initializer_list<Point> list) {
  // The array starts with capacity 0, and the points are appended in order.
  PointArray* array = PointArray::create(0);
  for (const Point& p : list) array->addControlPoint(p);
  return array;
}

std::vector<Point> pointsOf(const PointArray* array) {
  std::vector<Point> result;
  // Reads every point by index, up to count().
  for (ssize_t i = 0; i < array->count(); ++i) result.push_back(array->getControlPointAtIndex(i));
  return result;
}

class SplineTest : public ActionFixture {
 protected:
  std::vector<Point> path(Action* action, float dt = 0.25f) {
    run(action);
    std::vector<Point> result;
    // Stops after 100 frames or once the action leaves the manager. The frame at t = 0 is
    // included, so a 1 s action at 0.25 s gives five points.
    for (int i = 0; i < 100 && running(); ++i) {
      frame(dt);
      result.push_back(_node->getPosition());
    }
    return result;
  }
};

void expectPath(const std::vector<Point>& actual, const std::vector<Point>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3) << "frame " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3) << "frame " << i;
  }
}

// Catmull-Rom through (0, 0), (100, 0), (100, 100): the points at t = 0, 0.5 and 1, and
// the segment midpoints of the cardinal formula in between.
const std::vector<Point> kCornerPath = {
    {0, 0}, {50, -3.125f}, {100, 0}, {103.125f, 50}, {100, 100}};

TEST_F(SplineTest, CatmullRomPassesThroughEveryPointAtItsShareOfTheTime) {
  // Two segments share the 1 s, so the middle point is reached at t = 0.5, the third sample.
  expectPath(path(CatmullRomTo::create(1, points({{0, 0}, {100, 0}, {100, 100}}))), kCornerPath);
  // The same spline as a cardinal one of tension 0.5, and relative to a start position.
  _node->setPosition(Point::ZERO);
  expectPath(path(CardinalSplineTo::create(1, points({{0, 0}, {100, 0}, {100, 100}}), 0.5f)),
             kCornerPath);
  // CatmullRomBy adds its points to the start position, so every expected point moves by (10, 10).
  _node->setPosition(Point(10, 10));
  std::vector<Point> shifted;
  for (const Point& p : kCornerPath) shifted.push_back(p + Point(10, 10));
  expectPath(path(CatmullRomBy::create(1, points({{0, 0}, {100, 0}, {100, 100}}))), shifted);
}

TEST_F(SplineTest, TensionShapesTheCurveBetweenThePoints) {
  // Two points: control points P0, P0, P1, P1, so the midpoint is halfway at any tension.
  for (float tension : {0.0f, 0.5f, 1.0f}) {
    _node->setPosition(Point::ZERO);
    // With 0.5 s frames only t = 0, 0.5 and 1 are sampled: the two end points and the symmetric
    // midpoint (50, 25).
    expectPath(path(CardinalSplineTo::create(1, points({{0, 0}, {100, 50}}), tension), 0.5f),
               {{0, 0}, {50, 25}, {100, 50}});
  }
  // Tension 1 is a straight line between the points; 0 bulges out further than 0.5.
  const Point mid = cardinalSplineAt({0, 0}, {0, 0}, {100, 0}, {100, 100}, 1, 0.5f);
  EXPECT_FLOAT_EQ(mid.x, 50);
  EXPECT_FLOAT_EQ(mid.y, 0);
  // At tension 0 the midpoint dips lower than the -3.125 that tension 0.5 gives in kCornerPath.
  EXPECT_LT(cardinalSplineAt({0, 0}, {0, 0}, {100, 0}, {100, 100}, 0, 0.5f).y, -3.125f);
}

TEST_F(SplineTest, OtherMovesAddOnlyInTheFramesTheyHappen) {
  run(CatmullRomTo::create(1, points({{0, 0}, {100, 0}, {100, 100}})));
  run(MoveBy::create(0.5f, Point(0, 40)));
  std::vector<Point> seen;
  while (running()) {
    frame();
    seen.push_back(_node->getPosition());
  }
  // At t = 0.25 the spline's -3.125 plus the move's 20 gives 16.875. At 0.75 it is 50 plus 40, or
  // 90. The last sample is the spline's end point (100, 100).
  expectPath(seen, {{0, 0}, {50, 16.875f}, {100, 40}, {103.125f, 90}, {100, 100}});
}

TEST_F(SplineTest, ReverseOfAbsoluteSplineWalksThePointsBackwards) {
  CatmullRomTo* spline = CatmullRomTo::create(1, points({{0, 0}, {100, 0}, {100, 100}}));
  // Reversing the absolute spline visits its points in reverse, so the samples are kCornerPath
  // backwards.
  expectPath(path(spline->reverse()),
             {kCornerPath[4], {103.125f, 50}, kCornerPath[2], {50, -3.125f}, kCornerPath[0]});
  EXPECT_EQ(pointsOf(spline->clone()->getPoints()), pointsOf(spline->getPoints()));
  // The clone holds an equal but separate PointArray.
  EXPECT_NE(spline->clone()->getPoints(), spline->getPoints());
}

TEST_F(SplineTest, RelativeReverseRetracesThePathFromItsEnd) {
  CatmullRomBy* spline = CatmullRomBy::create(1, points({{0, 0}, {10, 0}, {10, 10}}));
  CatmullRomBy* back = spline->reverse();
  EXPECT_EQ(pointsOf(back->getPoints()), (std::vector<Point>{{0, 0}, {0, -10}, {-10, -10}}));
  // reverse builds a new array and leaves the source's points as they were.
  EXPECT_EQ(pointsOf(spline->getPoints()), (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}}));

  _node->setPosition(Point(10, 10));
  const std::vector<Point> forward = path(spline, 0.5f);
  const std::vector<Point> backward = path(back, 0.5f);
  // Started where the forward run ended, the reverse passes through the forward samples in the
  // opposite order.
  expectPath(backward, {forward[2], forward[1], forward[0]});

  // The general form (A, B, C) -> (-A, B - C - A, -C), and a single point.
  CardinalSplineBy* general = CardinalSplineBy::create(1, points({{1, 2}, {5, 5}, {7, 3}}), 0.2f);
  // For (1, 2), (5, 5), (7, 3): -A = (-1, -2), B - C - A = (5 - 7 - 1, 5 - 3 - 2) = (-3, 0), and
  // -C = (-7, -3).
  EXPECT_EQ(pointsOf(general->reverse()->getPoints()),
            (std::vector<Point>{{-1, -2}, {-3, 0}, {-7, -3}}));
  EXPECT_EQ(pointsOf(CatmullRomBy::create(1, points({{4, -4}}))->reverse()->getPoints()),
            (std::vector<Point>{{-4, 4}}));
}

TEST_F(SplineTest, SinglePointStaysOnItAndEmptyArrayIsDoneAtOnce) {
  // With one control point the node sits on it at every frame.
  expectPath(path(CatmullRomTo::create(1, points({{30, 40}})), 0.5f),
             {{30, 40}, {30, 40}, {30, 40}});
  _node->setPosition(Point(10, 10));
  // One relative point (5, 5) from (10, 10) holds the node at (15, 15).
  expectPath(path(CardinalSplineBy::create(1, points({{5, 5}}), 0)->clone(), 0.5f),
             {{15, 15}, {15, 15}, {15, 15}});

  _node->setPosition(Point(7, 7));
  CatmullRomTo* empty = run(CatmullRomTo::create(1, PointArray::create(5)));
  // An array with capacity but no points reports done before any frame, and the node keeps its
  // position.
  EXPECT_TRUE(empty->isDone());
  frame();
  EXPECT_FALSE(running());
  EXPECT_EQ(_node->getPosition(), Point(7, 7));
  EXPECT_EQ(CatmullRomBy::create(1, PointArray::create(0))->reverse()->getPoints()->count(), 0);
  // A null array yields no action.
  EXPECT_EQ(CatmullRomTo::create(1, nullptr), nullptr);
}

TEST(PointArrayTest, EditingAndClampedAccess) {
  PointArray* array = PointArray::create(20);
  EXPECT_EQ(array->count(), 0);
  // Reading from an empty array gives Point::ZERO.
  EXPECT_EQ(array->getControlPointAtIndex(0), Point::ZERO);

  array->addControlPoint({1, 1});
  array->addControlPoint({3, 3});
  array->insertControlPoint({2, 2}, 1);
  array->insertControlPoint({0, 0}, 0);
  EXPECT_EQ(pointsOf(array), (std::vector<Point>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  // Indexes below 0 clamp to the first point, and indexes past the end clamp to the last.
  EXPECT_EQ(array->getControlPointAtIndex(-1), Point(0, 0));
  EXPECT_EQ(array->getControlPointAtIndex(4), Point(3, 3));
  EXPECT_EQ(array->getControlPointAtIndex(99), Point(3, 3));

  // After (9, 9) replaces index 2 and index 0 is removed, the array is (1, 1), (9, 9), (3, 3). The
  // out-of-range replace and the -1 removal change nothing.
  array->replaceControlPoint({9, 9}, 2);
  array->removeControlPointAtIndex(0);
  array->replaceControlPoint({5, 5}, 7);  // out of range: ignored
  array->removeControlPointAtIndex(-1);
  EXPECT_EQ(pointsOf(array), (std::vector<Point>{{1, 1}, {9, 9}, {3, 3}}));

  PointArray* copy = array->clone();
  PointArray* reversed = array->reverse();
  copy->replaceControlPoint({-1, -1}, 0);
  reversed->replaceControlPoint({-1, -1}, 2);
  EXPECT_EQ(pointsOf(array), (std::vector<Point>{{1, 1}, {9, 9}, {3, 3}}));
  // clone and reverse give separate arrays, so editing them leaves the source alone. reversed
  // holds (3, 3), (9, 9), (1, 1) until its last slot is replaced.
  EXPECT_EQ(pointsOf(reversed), (std::vector<Point>{{3, 3}, {9, 9}, {-1, -1}}));
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace
