// Components attached to nodes and the container that holds them.
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "kite/2d/Component.h"

namespace {

using kite::Component;
using kite::Node;
using test::CallLog;
using test::RecordingNode;

// Logs onEnter, onExit and update as "<name> <event>" in the fixture's CallLog. During update it
// also records the owner's reference count and can remove the owner from its parent.
class RecordingComponent : public Component {
 public:
  // The constructor is private, so components come only from here. The name is set before the
  // component is added, because the container looks components up by name.
  static RecordingComponent* create(const std::string& name, CallLog* log) {
    auto* component = new RecordingComponent(log);
    component->setName(name);
    component->autorelease();
    return component;
  }
  void onEnter() override { _log->push_back(getName() + " onEnter"); }
  void onExit() override { _log->push_back(getName() + " onExit"); }
  void update(float) override {
    _log->push_back(getName() + " update");
    // Capturing the count during update lets a test compare it with the count once the update has
    // finished.
    ownerReferences = getOwner()->getReferenceCount();
    // This lets a test make an owner leave the tree from inside its own update loop.
    if (detachOwner) getOwner()->removeFromParent();
  }
  unsigned int ownerReferences = 0;
  bool detachOwner = false;

 private:
  explicit RecordingComponent(CallLog* log) : _log(log) {}
  CallLog* _log;
};

class ComponentTest : public test::NodeTest {};

// Checks that the name is the key: a second component with a taken name is refused, and an empty
// name is a valid key of its own.
TEST_F(ComponentTest, NamesAreUniqueKeys) {
  Node* node = Node::create();
  EXPECT_EQ(node->getComponent("any"), nullptr);  // no container yet
  EXPECT_FALSE(node->removeComponent("any"));

  RecordingComponent* first = RecordingComponent::create("brain", &log);
  RecordingComponent* second = RecordingComponent::create("brain", &log);
  RecordingComponent* unnamed = RecordingComponent::create("", &log);
  EXPECT_TRUE(node->addComponent(first));
  // This is refused because "brain" is already taken, so second gets no owner and logs no onEnter.
  EXPECT_FALSE(node->addComponent(second));
  EXPECT_TRUE(node->addComponent(unnamed));
  EXPECT_EQ(node->getComponent("brain"), first);
  EXPECT_EQ(node->getComponent(""), unnamed);
  EXPECT_EQ(first->getOwner(), node);
  EXPECT_EQ(second->getOwner(), nullptr);
  // onEnter fires when a component is added, even though the node is not running. " onEnter" is
  // the line from the empty-named component.
  EXPECT_EQ(log, (CallLog{"brain onEnter", " onEnter"}));

  log.clear();
  // An unknown name returns false and logs nothing.
  EXPECT_FALSE(node->removeComponent("heart"));
  EXPECT_TRUE(node->removeComponent("brain"));
  EXPECT_EQ(log, CallLog{"brain onExit"});
  EXPECT_EQ(first->getOwner(), nullptr);
  EXPECT_EQ(node->getComponent("brain"), nullptr);
  // Once removed, the name is free; removing it again returns false and logs nothing more.
  EXPECT_FALSE(node->removeComponent("brain"));
  EXPECT_EQ(log, CallLog{"brain onExit"});
}

TEST_F(ComponentTest, ComponentsFollowTheOwnersScheduledUpdate) {
  RecordingNode* node = RecordingNode::create("node", &log);
  RecordingComponent* brain = RecordingComponent::create("brain", &log);
  node->addComponent(brain);
  node->onEnter();
  log.clear();
  tick();
  EXPECT_TRUE(log.empty());  // adding a component schedules nothing

  node->scheduleUpdate();
  tick();
  EXPECT_EQ(log, CallLog{"brain update"});
  // The owner is held one more time while its components update.
  EXPECT_EQ(brain->ownerReferences, node->getReferenceCount() + 1);

  // removeAll detaches everything and stops the owner's update.
  log.clear();
  // After this, the tick leaves node->updates unchanged.
  node->removeAllComponents();
  EXPECT_EQ(log, CallLog{"brain onExit"});
  EXPECT_EQ(brain->getOwner(), nullptr);
  const int updates = node->updates;
  tick();
  EXPECT_EQ(node->updates, updates);
  node->onExit();
}

// The brain is retained so it outlives the node. The inner pool releases the node when the block
// ends, leaving the parent as its only holder.
TEST_F(ComponentTest, AComponentMayRemoveItsOwnerFromTheTree) {
  RecordingNode* parent = RecordingNode::create("parent", &log);
  parent->onEnter();
  RecordingComponent* brain = RecordingComponent::create("brain", &log);
  brain->retain();
  {
    kite::AutoreleasePool inner("inner");
    RecordingNode* node = RecordingNode::create("node", &log);
    parent->addChild(node);
    node->addComponent(brain);
    node->scheduleUpdate();
    brain->detachOwner = true;
  }  // now only the parent holds the node
  log.clear();
  // The component's removeFromParent drops the parent's hold on the node, which frees it in the
  // middle of the update.
  tick();  // the update removes and frees the node
  EXPECT_EQ(parent->getChildrenCount(), 0);
  EXPECT_EQ(brain->getOwner(), nullptr);  // the dying node detached it
  // The node runs its exit hooks and cleanup; brain onExit comes last, when the dying node
  // detaches it.
  EXPECT_EQ(log, (CallLog{"brain update", "node onExitTransitionDidStart", "node onExit",
                          "node cleanup", "brain onExit"}));
  // This balances the retain above.
  brain->release();
  parent->onExit();
}

// The node is held only by the inner pool. When the block ends it is freed, and its component gets
// onExit and loses its owner.
TEST_F(ComponentTest, AComponentReleasedWithItsNodeIsToldOnExit) {
  RecordingComponent* brain = RecordingComponent::create("brain", &log);
  brain->retain();
  {
    kite::AutoreleasePool inner("inner");
    Node::create()->addComponent(brain);
  }
  EXPECT_EQ(log, (CallLog{"brain onEnter", "brain onExit"}));
  EXPECT_EQ(brain->getOwner(), nullptr);
  brain->release();
}

// A plain Component is enabled, has an empty name, and serialize(nullptr) returns true.
TEST_F(ComponentTest, BaseComponentDefaults) {
  Component* component = Component::create();
  ASSERT_NE(component, nullptr);
  EXPECT_TRUE(component->isEnabled());
  component->setEnabled(false);
  EXPECT_FALSE(component->isEnabled());
  EXPECT_TRUE(component->serialize(nullptr));
  EXPECT_EQ(component->getName(), "");
}

}  // namespace
