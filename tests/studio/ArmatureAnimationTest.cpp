// The movement player and the tweens of a real armature ("rig" of rig.json): the frame clock,
// movement and frame events, lists of movements, jumps, and poses between key frames.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "ArmatureFixture.h"
#include "kite/2d/Scene.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/Bone.h"
#include "kite/editor-data/DisplayManager.h"
#include "kite/editor-data/Tween.h"

namespace {

using studio::Armature;
using studio::ArmatureAnimation;
using studio::Bone;
using studio::MovementEventType;

class ArmatureAnimationTest : public test::ArmatureTest {
 protected:
  void SetUp() override {
    test::ArmatureTest::SetUp();
    if (IsSkipped()) return;
    _rig = Armature::create("rig");
    ASSERT_NE(_rig, nullptr);
    _rig->retain();
  }
  void TearDown() override {
    if (_rig != nullptr) _rig->release();
    test::ArmatureTest::TearDown();
  }

  ArmatureAnimation* animation() { return _rig->getAnimation(); }
  studio::FrameData* pose(const char* bone) { return _rig->getBone(bone)->getTweenData(); }
  // Records movement events as "type:movement" and frame events as "event@origin/current".
  void listen() {
    animation()->setMovementEventCallFunc(
        [this](Armature*, MovementEventType type, const std::string& id) {
          _events.push_back(std::to_string(static_cast<int>(type)) + ":" + id);
        });
    animation()->setFrameEventCallFunc(
        [this](Bone*, const std::string& name, int origin, int current) {
          _events.push_back(name + "@" + std::to_string(origin) + "/" + std::to_string(current));
        });
  }
  void update(int frames) {
    for (int i = 0; i < frames; ++i) _rig->update(1.0f / 60);
  }

  Armature* _rig = nullptr;
  std::vector<std::string> _events;
};

TEST_F(ArmatureAnimationTest, TheClockTurnsSecondsIntoScaledFramesAndDropsLongSteps) {
  animation()->setSpeedScale(2);  // before any play: the process scale alone
  EXPECT_FLOAT_EQ(animation()->getProcessScale(), 2.0f);
  animation()->setSpeedScale(0.5f);
  animation()->play("walk", 100);  // a lead-in of 100 frames
  EXPECT_FLOAT_EQ(animation()->getProcessScale(), 0.5f);
  EXPECT_FLOAT_EQ(_rig->getBone("body")->getTween()->getProcessScale(), 0.5f);

  _rig->update(1.5f);
  EXPECT_FLOAT_EQ(animation()->getCurrentFrame(), 0.0f);
  EXPECT_FLOAT_EQ(animation()->getCurrentPercent(), 0.0f);
  _rig->update(1.0f);
  EXPECT_NEAR(animation()->getCurrentFrame(), 30.0f, 1e-4);
  EXPECT_NEAR(animation()->getCurrentPercent(), 0.3f, 1e-6);
}

TEST_F(ArmatureAnimationTest, StartComesAfterTheLeadInAndBeforeReturningWithoutOne) {
  listen();
  animation()->play("once", 0);
  EXPECT_EQ(_events, std::vector<std::string>{"0:once"});

  _events.clear();
  animation()->play("once", 5);
  update(4);
  EXPECT_TRUE(_events.empty());
  update(1);
  EXPECT_EQ(_events, std::vector<std::string>{"0:once"});
}

TEST_F(ArmatureAnimationTest, LoopsReportEachPassAndSingleMovementsComplete) {
  listen();
  runScene(_rig);
  animation()->play("walk");  // lead-in 2, then passes of 10 frames
  _events.clear();
  step(2 + 35);
  std::vector<std::string> movementEvents;
  for (const std::string& event : _events) {
    if (event.find(':') != std::string::npos) movementEvents.push_back(event);
  }
  EXPECT_EQ(movementEvents, (std::vector<std::string>{"0:walk", "2:walk", "2:walk", "2:walk"}));
  EXPECT_EQ(animation()->getCurrentMovementID(), "walk");

  _events.clear();
  animation()->play("once", 0);
  step(4);
  EXPECT_EQ(_events, (std::vector<std::string>{"0:once", "end@3/3", "1:once"}));
  EXPECT_TRUE(animation()->isComplete());
  EXPECT_EQ(animation()->getCurrentMovementID(), "");
  step(3);
  EXPECT_EQ(_events.size(), 3u);
}

TEST_F(ArmatureAnimationTest, ListsPlayEachMovementOnceAndLoopWhenAsked) {
  listen();
  const std::vector<std::string> names{"idle", "once"};
  const std::vector<std::string> onePass{"0:idle", "1:idle", "0:once", "end@3/3", "1:once"};

  animation()->playWithNames(names, 0, false);
  update(12);
  EXPECT_EQ(_events, onePass);
  EXPECT_TRUE(animation()->isComplete());

  _events.clear();
  animation()->playWithIndexes({1, 3}, 0, true);  // the same list by index
  update(12);
  ASSERT_GE(_events.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(_events.begin(), _events.begin() + 5), onePass);
  EXPECT_EQ(_events[5], "0:idle");
  EXPECT_FALSE(animation()->isComplete());
}

TEST_F(ArmatureAnimationTest, BadNamesAndIndicesAreIgnored) {
  animation()->play("walk");
  animation()->play("no such movement");
  animation()->playWithIndex(99);
  animation()->playWithIndex(-1);
  animation()->playWithIndexes({0, 99});
  animation()->playWithNames({}, -1, true);
  animation()->gotoAndPlay(10);
  animation()->gotoAndPlay(-1);
  EXPECT_EQ(animation()->getCurrentMovementID(), "walk");
  EXPECT_EQ(animation()->getMovementCount(), 5);

  // A movement of one frame: the jump stays at its start instead of dividing by zero.
  animation()->play("idle");
  animation()->gotoAndPlay(0);
  EXPECT_EQ(animation()->getCurrentPercent(), 0.0f);
}

TEST_F(ArmatureAnimationTest, GotoAndPauseStopsAtTheFrameWithoutFrameEvents) {
  listen();
  animation()->play("walk", 0);
  _events.clear();
  animation()->gotoAndPause(3);  // passes the "hit" key frame at 2
  EXPECT_TRUE(animation()->isPause());
  EXPECT_NEAR(animation()->getCurrentPercent(), 3.0f / 9.0f, 1e-6);
  EXPECT_TRUE(_events.empty());
  update(5);
  EXPECT_NEAR(animation()->getCurrentPercent(), 3.0f / 9.0f, 1e-6);
  // arm moves from x 0 (frame 0) to x 10 (frame 2) and holds: at frame 3 it is at 10.
  EXPECT_NEAR(pose("arm")->x, 10.0f, 1e-4);
}

TEST_F(ArmatureAnimationTest, TweensInterpolateEaseInAndHoldAsTheirKeyFramesSay) {
  // "slide": body x 0 at frame 0 → 100 at frame 10, 11 frames, no lead-in.
  animation()->play("slide", 0);
  _rig->update(5.5f / 60);  // percent 0.5: frame 5 of 10
  EXPECT_NEAR(animation()->getCurrentPercent(), 0.5f, 1e-5);
  EXPECT_NEAR(pose("body")->x, 50.0f, 1e-3);
  _rig->update(5.5f / 60);
  EXPECT_NEAR(pose("body")->x, 100.0f, 1e-3);

  // A lead-in of 4 frames from there to walk's first key frame (x 10): after 2 frames the
  // blend is sin(0.5 × π/2) of the way.
  animation()->play("walk", 4);
  _rig->update(2.0f / 60);
  const float blend = std::sin(0.5f * 3.14159265f / 2);
  EXPECT_NEAR(_rig->getBone("body")->getTween()->getCurrentPercent(), blend, 1e-5);
  EXPECT_NEAR(pose("body")->x, 100.0f + (10.0f - 100.0f) * blend, 1e-3);

  // In walk, body's key frame at 5 (x 30) is not tweened: it holds until frame 10 (x 50);
  // arm's key frame at 5 is of easing 10000: the pose is left alone until frame 10 (x 20).
  animation()->play("walk", 0);
  update(6);
  const float armAtFive = pose("arm")->x;
  EXPECT_NEAR(pose("body")->x, 30.0f, 1e-4);
  update(3);
  EXPECT_NEAR(pose("body")->x, 30.0f, 1e-4);
  EXPECT_EQ(pose("arm")->x, armAtFive);
  update(3);  // frame 12 = frame 2 of the next pass
  EXPECT_NEAR(pose("body")->x, 10.0f + 20.0f * 1.8f / 5.0f, 1e-3);
}

TEST_F(ArmatureAnimationTest, ColoursAtTheEndsOfTheIntRangeBlendWithoutOverflow) {
  // Colour offsets in files are unchecked: key frames may hold any int.
  studio::MovementBoneData* track =
      animation()->getAnimationData()->getMovement("walk")->getMovementBoneData("body");
  track->frameDatas.at(0)->a = INT_MAX;
  track->frameDatas.at(0)->r = INT_MIN;
  track->frameDatas.at(1)->hasColor = true;
  track->frameDatas.at(1)->a = INT_MIN;
  track->frameDatas.at(1)->r = INT_MAX;
  animation()->play("walk", 0);
  update(12);
  EXPECT_GT(pose("body")->a, 0);
  EXPECT_LT(pose("body")->r, 0);
}

TEST_F(ArmatureAnimationTest, FrameEventsComeOncePerPassAfterEveryTweenMoved) {
  animation()->play("walk", 0);
  std::vector<std::string> seen;
  animation()->setFrameEventCallFunc(
      [&](Bone* bone, const std::string& name, int origin, int current) {
        // Every bone has already moved for this frame: body is past its first key frame.
        EXPECT_GT(pose("body")->x, 10.0f);
        EXPECT_EQ(bone, _rig->getBone("arm"));
        seen.push_back(name + "@" + std::to_string(origin) + "/" + std::to_string(current));
      });
  update(25);  // two and a half passes
  EXPECT_EQ(seen, (std::vector<std::string>{"hit@2/2", "hit@2/2", "hit@2/2"}));

  // Events are dropped, not kept, while the listener is empty.
  animation()->setFrameEventCallFunc(nullptr);
  update(10);
  animation()->setFrameEventCallFunc(
      [&](Bone*, const std::string& name, int, int) { seen.push_back(name); });
  update(1);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ArmatureAnimationTest, ListenersMayPlayStopOrRemoveTheArmature) {
  runScene(_rig);
  int frameCalls = 0;
  animation()->setFrameEventCallFunc([&](Bone*, const std::string&, int, int) {
    ++frameCalls;
    animation()->gotoAndPlay(0);  // raises no frame events of its own
  });
  animation()->play("walk", 0);
  step(4);
  EXPECT_EQ(frameCalls, 1);

  std::vector<std::string> calls;
  ArmatureAnimation* player = animation();
  player->setFrameEventCallFunc(nullptr);
  player->setMovementEventCallFunc(
      [&](Armature* armature, MovementEventType type, const std::string& id) {
        calls.push_back(std::to_string(static_cast<int>(type)) + ":" + id);
        if (type == studio::START && id == "slide") player->play("once", 0);
        if (type == studio::COMPLETE) {
          player->stop();
          armature->removeFromParent();
        }
      });
  player->play("slide", 0);
  // Only the scene holds the armature now: removing it mid-event destroys it after the frame.
  _rig->release();
  _rig = nullptr;
  step(12);
  EXPECT_EQ(calls, (std::vector<std::string>{"0:slide", "0:once", "1:once"}));
  EXPECT_EQ(_director->getRunningScene()->getChildrenCount(), 0);
}

}  // namespace
