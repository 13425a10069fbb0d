/*
 * Tests the composite timed actions (Sequence, Spawn, Repeat, RepeatForever, ReverseTime,
 * TargetedAction, DelayTime and Speed) by stepping frames through the fixture. Results are checked
 * against node positions, against Counter counts of how often an instant child ran, or against the
 * journal that Recorder children fill. Journal entries read like "a.start", "a.update 0.5" and
 * "a.stop", so they show when a child starts, which time fraction each update gets, and when it
 * stops. As the positions and journals show, the first frame of any run updates at time 0 whatever
 * its dt. CompositeTest adds helpers that step until the action leaves the manager and compare
 * positions within 1e-4.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "ActionFixture.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionTransform.h"

using namespace kite;
using actiontest::ActionFixture;
using actiontest::Counter;
using actiontest::Recorder;

namespace {

using Journal = std::vector<std::string>;

class CompositeTest : public ActionFixture {
 protected:
  // Steps frames of `dt` until the action leaves the manager (at most `limit` frames) and
  // returns the node's position after each frame.
  std::vector<Point> positionsUntilDone(float dt, int limit = 100) {
    std::vector<Point> positions;
    // running() is checked before each frame, so the frame that ends the action is still recorded.
    // The limit bounds the loop for actions that never leave the manager.
    for (int i = 0; i < limit && running(); ++i) {
      frame(dt);
      positions.push_back(_node->getPosition());
    }
    return positions;
  }

  void expectPositions(const std::vector<Point>& actual, const std::vector<Point>& expected) {
    // ASSERT_EQ returns only from this helper when the sizes differ, skipping the per-frame
    // comparison.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4) << "frame " << i;
      EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4) << "frame " << i;
    }
  }

  // Journal the Recorder children append to; each test starts with it empty.
  Journal _journal;
};

TEST_F(CompositeTest, SequenceSplitsExactlyAtItsBoundary) {
  run(Sequence::create(MoveBy::create(1, Point(100, 0)), MoveBy::create(1, Point(0, 100)),
                       nullptr));
  // 0.25 s frames over a 2 s sequence give nine samples, the first at t = 0.
  expectPositions(positionsUntilDone(0.25f), {{0, 0},
                                              {25, 0},
                                              {50, 0},
                                              {75, 0},
                                              {100, 0},  // t = split: first ends, second at 0
                                              {100, 25},
                                              {100, 50},
                                              {100, 75},
                                              {100, 100}});
}

TEST_F(CompositeTest, SequenceCompletesTheFirstChildBeforeStartingTheSecond) {
  // At elapsed 1, a gets 1 and stops, and b starts with update 0. At elapsed 1.5 and 2, b sees
  // 0.5/3 and 1/3.
  run(Sequence::createWithTwoActions(Recorder::create(1, &_journal, "a"),
                                     Recorder::create(3, &_journal, "b")));
  for (int i = 0; i < 5; ++i) frame(0.5f);
  EXPECT_EQ(_journal, (Journal{"a.start", "a.update 0", "a.update 0.5", "a.update 1", "a.stop",
                               "b.start", "b.update 0", "b.update 0.166667", "b.update 0.333333"}));
}

TEST_F(CompositeTest, SequenceFrameJumpingPastTheSplitEndsTheFirstChildFirst) {
  run(Sequence::createWithTwoActions(Recorder::create(1, &_journal, "a"),
                                     Recorder::create(1, &_journal, "b")));
  frame(0.1f);
  // The first frame counts as time 0, so this one lands at 1.5. a is driven to 1 and stopped
  // before b starts; b then receives 0.5 and never gets an update 0.
  frame(1.5f);
  EXPECT_EQ(_journal,
            (Journal{"a.start", "a.update 0", "a.update 1", "a.stop", "b.start", "b.update 0.5"}));
}

TEST_F(CompositeTest, SequenceWithAnInstantFirstChildRunsBothOnItsFirstStep) {
  int count = 0;
  Sequence* sequence = run(
      Sequence::createWithTwoActions(Counter::create(&count), Recorder::create(1, &_journal, "b")));
  // A Counter adds no time, so the sequence lasts only b's second.
  EXPECT_FLOAT_EQ(sequence->getDuration(), 1);
  frame();
  EXPECT_EQ(count, 1);
  // One frame runs the counter and also starts b at 0; later frames never run the counter again.
  EXPECT_EQ(_journal, (Journal{"b.start", "b.update 0"}));
  positionsUntilDone(0.25f);
  EXPECT_EQ(count, 1);
}

TEST_F(CompositeTest, SequenceOfTwoCallbacksRunsEachOnceOnItsFirstStep) {
  Journal calls;
  run(Sequence::create(CallFunc::create([&] { calls.push_back("A"); }),
                       CallFunc::create([&] { calls.push_back("B"); }), nullptr));
  // Both instant children run on the first frame, yet the sequence needs a second frame before it
  // leaves the manager.
  frame();
  EXPECT_EQ(calls, (Journal{"A", "B"}));
  EXPECT_TRUE(running());
  frame();
  EXPECT_FALSE(running());
  EXPECT_EQ(calls, (Journal{"A", "B"}));
}

TEST_F(CompositeTest, SequenceCreationForms) {
  // A null first action, an empty vector or a missing second action yields null instead of a
  // sequence.
  EXPECT_EQ(Sequence::create(nullptr), nullptr);
  EXPECT_EQ(Sequence::create(Vector<FiniteTimeAction*>()), nullptr);
  EXPECT_EQ(Sequence::createWithTwoActions(MoveBy::create(1, Point::ZERO), nullptr), nullptr);

  // One action is paired with an ExtraAction and keeps its duration.
  EXPECT_FLOAT_EQ(Sequence::create(MoveBy::create(2, Point::ZERO), nullptr)->getDuration(), 2);
  int count = 0;
  Sequence* single = run(Sequence::create(Counter::create(&count), nullptr));
  // A lone instant action gives FLT_EPSILON rather than zero, and it still runs exactly once.
  EXPECT_EQ(single->getDuration(), FLT_EPSILON);
  positionsUntilDone(0.25f);
  EXPECT_EQ(count, 1);

  // Longer lists run in order, whatever the form.
  Vector<FiniteTimeAction*> list;
  for (const char* name : {"a", "b", "c", "d"}) list.pushBack(Recorder::create(1, &_journal, name));
  Sequence* fromVector = Sequence::create(list);
  // Four 1 s recorders built from a Vector add up to 4 s.
  EXPECT_FLOAT_EQ(fromVector->getDuration(), 4);
  run(fromVector);
  positionsUntilDone(0.5f);
  Journal starts;
  // Only start and stop entries are kept, so the check covers order and ignores the update
  // fractions.
  for (const std::string& entry : _journal) {
    if (entry.ends_with(".start") || entry.ends_with(".stop")) starts.push_back(entry);
  }
  EXPECT_EQ(starts, (Journal{"a.start", "a.stop", "b.start", "b.stop", "c.start", "c.stop",
                             "d.start", "d.stop"}));
}

TEST_F(CompositeTest, SequenceReverseRunsTheReversedChildrenBackwards) {
  run(Sequence::create(MoveBy::create(1, Point(100, 0)), MoveBy::create(1, Point(0, 100)), nullptr)
          ->reverse());
  const std::vector<Point> positions = positionsUntilDone(0.5f);
  // Reversal runs the children in the opposite order, each negated: first down 100, then left 100,
  // in 0.5 s frames.
  expectPositions(positions, {{0, 0}, {0, -50}, {0, -100}, {-50, -100}, {-100, -100}});
  // RotateTo has no reverse, so a sequence that holds one reverses to null.
  EXPECT_EQ(
      Sequence::create(MoveBy::create(1, Point(1, 0)), RotateTo::create(1, 10), nullptr)->reverse(),
      nullptr);
}

TEST_F(CompositeTest, SpawnRunsBothAndDelaysTheShorter) {
  Spawn* spawn = run(
      Spawn::create(MoveBy::create(1, Point(100, 0)), MoveBy::create(2, Point(0, 100)), nullptr));
  // A Spawn lasts as long as its longer child.
  EXPECT_FLOAT_EQ(spawn->getDuration(), 2);
  // The 1 s move reaches x = 100 at t = 1 and stays there while the 2 s move goes on to y = 100.
  expectPositions(positionsUntilDone(0.5f), {{0, 0}, {50, 25}, {100, 50}, {100, 75}, {100, 100}});
}

TEST_F(CompositeTest, SpawnReverseEndsTheShorterReversedChildTogetherWithTheLonger) {
  run(Spawn::createWithTwoActions(Recorder::create(1, &_journal, "a"),
                                  Recorder::create(2, &_journal, "b"))
          ->reverse());
  frame(0.5f);
  frame(0.5f);
  // After the frames at elapsed 0 and 0.5, the shorter reversed child has still not started.
  EXPECT_EQ(std::count(_journal.begin(), _journal.end(), "a'.start"), 0);
  frame(0.5f);  // t = 0.5: the delay ends and the reversed shorter child starts
  EXPECT_EQ(std::count(_journal.begin(), _journal.end(), "a'.start"), 1);
  positionsUntilDone(0.5f);
  // Each reversed child gets its final update of 1 exactly once, so both finish at the end.
  EXPECT_EQ(std::count(_journal.begin(), _journal.end(), "a'.update 1"), 1);
  EXPECT_EQ(std::count(_journal.begin(), _journal.end(), "b'.update 1"), 1);
}

TEST_F(CompositeTest, InstantChildrenOfSpawnReverseTimeAndTargetedActionActOnce) {
  Node* other = Node::create();
  struct Case {
    const char* name;
    std::function<FiniteTimeAction*(int*)> make;
  };
  const std::vector<Case> cases = {
      {"spawn of two",
       [](int* n) { return Spawn::create(Counter::create(n), Counter::create(n), nullptr); }},
      {"spawn of one", [](int* n) { return Spawn::create(Counter::create(n), nullptr); }},
      {"reverse time", [](int* n) { return ReverseTime::create(Counter::create(n)); }},
      {"targeted", [other](int* n) { return TargetedAction::create(other, Counter::create(n)); }},
  };
  // The first case wraps two counters and the others one, so each run should count 2, 1, 1 and 1.
  const int expected[] = {2, 1, 1, 1};
  for (size_t i = 0; i < cases.size(); ++i) {
    int count = 0;
    run(cases[i].make(&count));
    positionsUntilDone(0.25f);
    EXPECT_EQ(count, expected[i]) << cases[i].name;
    // Run again: each run acts anew.
    count = 0;
    run(cases[i].make(&count)->clone());
    positionsUntilDone(0.25f);
    EXPECT_EQ(count, expected[i]) << cases[i].name << " clone";
  }
}

TEST_F(CompositeTest, TargetedCallbackBeforeAMoveRunsOnce) {
  int calls = 0;
  // The callback fires once over the whole run, and the move still takes the node to x = 10.
  run(Sequence::create(TargetedAction::create(_node, CallFunc::create([&] { ++calls; })),
                       MoveBy::create(1, Point(10, 0)), nullptr));
  positionsUntilDone(0.25f);
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(_node->getPositionX(), 10);
}

TEST_F(CompositeTest, RepeatCarriesTheTimeRunPastEachBoundary) {
  // 0.9 s moves of 9 points: 10 points a second across every boundary, 27 at the end.
  Repeat* repeat = run(Repeat::create(MoveBy::create(0.9f, Point(9, 0)), 3));
  EXPECT_FLOAT_EQ(repeat->getDuration(), 2.7f);
  std::vector<Point> expected;
  // x rises 2.5 per 0.25 s frame and is capped at 27: frame 11 falls at 2.75 s, past the 2.7 s
  // end.
  for (int i = 0; i <= 11; ++i) expected.push_back(Point(std::min(2.5f * i, 27.0f), 0));
  expectPositions(positionsUntilDone(0.25f), expected);
}

TEST_F(CompositeTest, RepeatRestartsItsInnerActionAtEachBoundary) {
  Repeat* repeat = run(Repeat::create(Recorder::create(1, &_journal, "a"), 3));
  EXPECT_FLOAT_EQ(repeat->getDuration(), 3);
  for (int i = 0; i < 4; ++i) frame(0.5f);  // elapsed 1.5: one boundary passed
  // At elapsed 1, the first run gets update 1 but is not yet stopped. At 1.5 it gets 1 again and
  // stops, and the next run starts straight at 0.5, with no update 0.
  EXPECT_EQ(_journal, (Journal{"a.start", "a.update 0", "a.update 0.5",
                               "a.update 1",  // elapsed 1: exactly at the boundary
                               "a.update 1", "a.stop", "a.start", "a.update 0.5"}));
  frame(0.5f);
  frame(0.5f);
  EXPECT_TRUE(running());
  frame(0.5f);  // elapsed 3
  EXPECT_FALSE(running());
  // Three starts over 3 s and a final update of 1 show that the last repetition completes.
  EXPECT_EQ(std::count(_journal.begin(), _journal.end(), "a.start"), 3);
  Journal updates;
  for (const std::string& entry : _journal) {
    if (entry.starts_with("a.update")) updates.push_back(entry);
  }
  EXPECT_EQ(updates.back(), "a.update 1");
}

TEST_F(CompositeTest, RepeatOfAnInstantActionRunsItExactlyTheGivenNumberOfTimes) {
  for (unsigned int times : {0u, 1u, 2u, 3u}) {
    int count = 0;
    Repeat* repeat = Repeat::create(Counter::create(&count), times);
    // The Repeat, its clone and its reverse are each run. With zero times nothing runs, and the
    // first frame ends the action.
    for (FiniteTimeAction* action :
         {static_cast<FiniteTimeAction*>(repeat), static_cast<FiniteTimeAction*>(repeat->clone()),
          static_cast<FiniteTimeAction*>(repeat->reverse())}) {
      count = 0;
      run(action);
      frame();
      // With a positive count the first frame runs no counter; all of them run on the second
      // frame.
      if (times > 0) {
        EXPECT_EQ(count, 0) << times;
        frame();
      }
      EXPECT_EQ(count, static_cast<int>(times)) << times;
      EXPECT_FALSE(running());
    }
  }
}

TEST_F(CompositeTest, RepeatForeverCarriesOverrunIntoTheNextRepetition) {
  auto* move = MoveBy::create(1, Point(10, 0));
  RepeatForever* forever = run(RepeatForever::create(move));
  // The never-ending action reports a duration of 0.
  EXPECT_EQ(forever->getDuration(), 0);
  frame(0.5f);
  frame(0.5f);
  frame(0.6f);  // 1.1 s past the first step
  // 1.1 s at 10 points a second is 11 points. The restarted inner move holds the 0.1 s overrun.
  EXPECT_NEAR(_node->getPositionX(), 11, 1e-4);
  EXPECT_NEAR(move->getElapsed(), 0.1f, 1e-6);
  for (int i = 0; i < 20; ++i) frame(0.5f);
  // Twenty more half-second frames add 10 s, or 100 points, for 111, and the action keeps running.
  EXPECT_NEAR(_node->getPositionX(), 111, 1e-3);
  EXPECT_TRUE(running());
  EXPECT_FALSE(forever->isDone());
}

TEST_F(CompositeTest, ReverseTimePlaysACloneBackwards) {
  auto* move = MoveBy::create(1, Point(100, 0));
  run(ReverseTime::create(move));
  // The first frame already shows x = 100: the clone runs from its end back to its start.
  expectPositions(positionsUntilDone(0.25f), {{100, 0}, {75, 0}, {50, 0}, {25, 0}, {0, 0}});
  EXPECT_EQ(move->getOriginalTarget(), nullptr);  // a clone ran, not the action itself

  // Its reverse plays the action forward again.
  run(ReverseTime::create(move)->reverse());
  expectPositions(positionsUntilDone(0.5f), {{0, 0}, {50, 0}, {100, 0}});
}

TEST_F(CompositeTest, TargetedActionMovesTheForcedTarget) {
  Node* other = Node::create();
  TargetedAction* targeted = run(TargetedAction::create(other, MoveBy::create(1, Point(0, 40))));
  positionsUntilDone(0.25f);
  EXPECT_FLOAT_EQ(other->getPositionY(), 40);
  // The fixture's node ran the action but does not move.
  EXPECT_FLOAT_EQ(_node->getPositionY(), 0);

  const unsigned int refs = other->getReferenceCount();
  // The clone retains the same forced target, adding one reference; replacing the target with
  // _node gives that reference back.
  TargetedAction* copy = targeted->clone();
  EXPECT_EQ(copy->getForcedTarget(), other);
  EXPECT_EQ(other->getReferenceCount(), refs + 1);
  copy->setForcedTarget(_node);
  EXPECT_EQ(other->getReferenceCount(), refs);
}

TEST_F(CompositeTest, DelayAndSpeed) {
  DelayTime* delay = run(DelayTime::create(0.5f));
  frame();
  frame();
  EXPECT_TRUE(running());
  frame();
  EXPECT_FALSE(running());
  // A delay's reverse keeps its duration.
  EXPECT_FLOAT_EQ(delay->reverse()->getDuration(), 0.5f);

  // Speed 2 plays the 1 s move at double rate: halfway after the second frame and finished by the
  // third.
  run(Speed::create(MoveBy::create(1, Point(100, 0)), 2));
  frame();
  frame();
  EXPECT_FLOAT_EQ(_node->getPositionX(), 50);
  frame();
  EXPECT_FALSE(running());
  EXPECT_FLOAT_EQ(_node->getPositionX(), 100);
}

}  // namespace
