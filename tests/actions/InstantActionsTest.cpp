/*
 * Tests the one-step actions: showing, hiding and toggling visibility, removing a node from its
 * parent, placing a node, and the two callback kinds. Each test queues an action with run() and
 * steps it with frame(), then checks the node's state and, through running(), whether the manager
 * still holds anything. Clones and reverses are run alongside the originals. The last test calls
 * update() directly on actions that have no target.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ActionFixture.h"
#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionTransform.h"

using namespace kite;
using actiontest::ActionFixture;

namespace {

using InstantTest = ActionFixture;

// The blocks build on each other: each run starts from the visibility the previous block left, so
// reordering them changes which expectations hold.
TEST_F(InstantTest, VisibilityActions) {
  run(Hide::create());
  EXPECT_TRUE(_node->isVisible());  // nothing happens before the first step
  frame();
  EXPECT_FALSE(_node->isVisible());
  EXPECT_FALSE(running());

  // Hide's reverse shows the node, which undoes the first block.
  run(Hide::create()->reverse());
  frame();
  EXPECT_TRUE(_node->isVisible());

  run(ToggleVisibility::create());
  frame();
  EXPECT_FALSE(_node->isVisible());
  run(ToggleVisibility::create()->clone());
  frame();
  EXPECT_TRUE(_node->isVisible());

  // Show's reverse hides the node, so the sequence below starts from hidden.
  run(Show::create()->reverse());
  frame();
  EXPECT_FALSE(_node->isVisible());

  // Hide then Show: visible after the sequence's first step.
  run(Sequence::create(Hide::create(), Show::create(), nullptr));
  frame();
  EXPECT_TRUE(_node->isVisible());
}

// Both cleanup settings are tried with a fresh child under the same parent. The child is given the
// fixture's manager so that frame() steps its actions.
TEST_F(InstantTest, RemoveSelfWithCleanupAlsoRemovesTheNodesOtherActions) {
  Node* parent = Node::create();
  for (bool cleanup : {true, false}) {
    Node* child = Node::create();
    parent->addChild(child);
    child->setActionManager(_manager);
    run(MoveBy::create(10, Point(1, 0)), child);
    run(RemoveSelf::create(cleanup)->clone(), child);
    frame();
    EXPECT_EQ(child->getParent(), nullptr) << cleanup;
    EXPECT_EQ(parent->getChildrenCount(), 0) << cleanup;
    // With cleanup, the pending MoveBy is dropped together with the node. Without it, the MoveBy
    // keeps running, so it is stopped before the next pass.
    EXPECT_EQ(child->getNumberOfRunningActions(), cleanup ? 0 : 1) << cleanup;
    child->stopAllActions();
  }
  EXPECT_EQ(RemoveSelf::create()->reverse()->clone()->getDuration(), 0);
}

TEST_F(InstantTest, PlaceAndItsReverse) {
  Place* place = run(Place::create(Point(12, -3)));
  frame();
  EXPECT_EQ(_node->getPosition(), Point(12, -3));
  _node->setPosition(Point::ZERO);
  // The reverse of Place is a Place to the same point, not back to the old one: from zero the node
  // returns to (12, -3).
  run(place->reverse());
  frame();
  EXPECT_EQ(_node->getPosition(), Point(12, -3));
}

TEST_F(InstantTest, CallFuncNPassesTheNodeItRunsOn) {
  std::vector<Node*> seen;
  // The lambda records every node it is handed. The clone and the reverse both run on other,
  // giving _node, other, other.
  CallFuncN* call = run(CallFuncN::create([&](Node* node) { seen.push_back(node); }));
  frame();
  Node* other = Node::create();
  run(call->clone(), other);
  frame();
  run(call->reverse(), other);
  frame();
  EXPECT_EQ(seen, (std::vector<Node*>{_node, other, other}));
}

TEST_F(InstantTest, CallFuncRunsItsCallbackOncePerStep) {
  int calls = 0;
  CallFunc* call = CallFunc::create([&] { ++calls; });
  // execute() calls the callback directly, with no manager involved.
  call->execute();
  EXPECT_EQ(calls, 1);
  run(call->clone());
  // Two frames add only one call, because the cloned instant action finishes on its first step.
  frame();
  frame();
  EXPECT_EQ(calls, 2);

  run(CallFunc::create(nullptr));  // an empty callback does nothing
  frame();
  EXPECT_FALSE(running());
}

TEST_F(InstantTest, TargetCallbackObjectIsKeptAliveAndCarriedByClones) {
  Node* keep = Node::create();
  const unsigned int refs = keep->getReferenceCount();
  int calls = 0;
  CallFunc* call = CallFunc::create([&] { ++calls; });
  // Setting the same target twice retains it only once.
  call->setTargetCallback(keep);
  call->setTargetCallback(keep);
  EXPECT_EQ(keep->getReferenceCount(), refs + 1);
  // The clone retains the same target again, adding a second reference.
  CallFunc* copy = call->clone();
  EXPECT_EQ(copy->getTargetCallback(), keep);
  EXPECT_EQ(keep->getReferenceCount(), refs + 2);
  copy->execute();
  EXPECT_EQ(calls, 1);
  // Clearing the copy's target gives back only the reference the copy held.
  copy->setTargetCallback(nullptr);
  EXPECT_EQ(keep->getReferenceCount(), refs + 1);
}

TEST_F(InstantTest, InstantActionsWithoutTargetDoNothing) {
  for (ActionInstant* action : std::vector<ActionInstant*>{
           Show::create(), Hide::create(), ToggleVisibility::create(), RemoveSelf::create(),
           Place::create(Point(1, 1)),
           CallFuncN::create([](Node* node) { EXPECT_EQ(node, nullptr); })}) {
    // No target was ever set. Every action must still report done, and the CallFuncN lambda checks
    // that it is handed null.
    action->update(1);
    EXPECT_TRUE(action->isDone());
  }
}

}  // namespace
