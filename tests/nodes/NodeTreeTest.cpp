// Child management, ordering, visiting and the life cycle of a tree.
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "kite/2d/Scene.h"
#include "kite/math/GLMatrix.h"

namespace {

using kite::Node;
using test::CallLog;
using test::RecordingNode;

class NodeTreeTest : public test::NodeTest {
 protected:
  // Every node logs into the fixture's log. The tag defaults to INVALID_TAG when none is given.
  RecordingNode* make(const std::string& name, int tag = Node::INVALID_TAG) {
    RecordingNode* node = RecordingNode::create(name, &log);
    node->setTag(tag);
    return node;
  }

  // Visits from an identity parent transform and returns what was drawn, in order.
  CallLog drawOrder(Node* root) {
    // The log is cleared before and after the visit, so the result holds only this visit's entries
    // and later assertions start from an empty log.
    log.clear();
    kmMat4 identity;
    kmMat4Identity(&identity);
    root->visit(nullptr, identity, true);
    CallLog drawn = log;
    log.clear();
    return drawn;
  }
};

TEST_F(NodeTreeTest, ChildrenAreDrawnByLocalZThenByArrival) {
  RecordingNode* root = make("root");
  RecordingNode* a = make("a");
  RecordingNode* b = make("b");
  RecordingNode* c = make("c");
  RecordingNode* d = make("d");
  root->addChild(a);
  root->addChild(b, 0);
  root->addChild(c, -1);
  root->addChild(d, 1);
  // Negative z (c at -1) draws before the parent's own draw. The z 0 children a and b follow in
  // the order they were added, and d at z 1 comes last.
  EXPECT_EQ(drawOrder(root), (CallLog{"c draw", "root draw", "a draw", "b draw", "d draw"}));

  // Reordering to the same z moves a child behind its equals.
  root->reorderChild(a, 0);
  EXPECT_EQ(drawOrder(root), (CallLog{"c draw", "root draw", "b draw", "a draw", "d draw"}));

  // setLocalZOrder goes through the parent; the children vector follows the sorted order.
  d->setLocalZOrder(-2);
  EXPECT_EQ(drawOrder(root), (CallLog{"d draw", "c draw", "root draw", "b draw", "a draw"}));
  EXPECT_EQ(root->getChildren().at(0), d);
  // getZOrder reports the same local z that setLocalZOrder set.
  EXPECT_EQ(d->getZOrder(), -2);
}

TEST_F(NodeTreeTest, SettingTheSameLocalZOrderDoesNotReorder) {
  RecordingNode* root = make("root");
  RecordingNode* a = make("a");
  root->addChild(a, 3);
  const int arrival = a->getOrderOfArrival();
  // An unchanged z leaves the arrival number untouched. A real change at 464 assigns a larger one.
  a->setLocalZOrder(3);
  EXPECT_EQ(a->getOrderOfArrival(), arrival);
  a->setLocalZOrder(4);
  EXPECT_GT(a->getOrderOfArrival(), arrival);
}

TEST_F(NodeTreeTest, AddChildTakesTheChildsOwnZAndTagUnlessGiven) {
  RecordingNode* root = make("root");
  RecordingNode* a = make("a", 5);
  a->setLocalZOrder(7);
  // Without a z argument, the child keeps its own z (7) and tag (5). Giving a z overrides only the
  // z, and giving a tag as well at 483 overrides the tag too.
  root->addChild(a);
  EXPECT_EQ(a->getLocalZOrder(), 7);
  EXPECT_EQ(a->getTag(), 5);
  EXPECT_EQ(a->getParent(), root);

  RecordingNode* b = make("b", 6);
  root->addChild(b, 2);
  EXPECT_EQ(b->getLocalZOrder(), 2);
  EXPECT_EQ(b->getTag(), 6);

  RecordingNode* c = make("c", 6);
  root->addChild(c, 1, 9);
  EXPECT_EQ(c->getTag(), 9);
  EXPECT_EQ(root->getChildrenCount(), 3);
}

TEST_F(NodeTreeTest, ChildLookupByTagFindsTheFirstInChildrenOrder) {
  RecordingNode* root = make("root");
  RecordingNode* first = make("first", 4);
  RecordingNode* second = make("second", 4);
  root->addChild(first, 1);
  root->addChild(second, 0);
  // The lookup scans the children vector in storage order. Before sorting, first (added first) is
  // found. After sorting, second at z 0 precedes first at z 1.
  EXPECT_EQ(root->getChildByTag(4), first);  // not sorted yet
  root->sortAllChildren();
  EXPECT_EQ(root->getChildByTag(4), second);
  EXPECT_EQ(root->getChildByTag(8), nullptr);
}

TEST_F(NodeTreeTest, AddChildRefusesANullChildAndAChildThatHasAParent) {
  RecordingNode* root = make("root");
  RecordingNode* other = make("other");
  RecordingNode* a = make("a");
  // Neither rejected add changes anything: the null is ignored, and a stays with its first parent.
  root->addChild(nullptr);
  other->addChild(a);
  root->addChild(a);
  EXPECT_EQ(root->getChildrenCount(), 0);
  EXPECT_EQ(a->getParent(), other);
  EXPECT_EQ(other->getChildrenCount(), 1);
}

TEST_F(NodeTreeTest, RemovingChildrenUnlinksAndReleasesThem) {
  RecordingNode* root = make("root");
  RecordingNode* a = make("a", 1);
  RecordingNode* b = make("b", 2);
  RecordingNode* c = make("c", 3);
  RecordingNode* stranger = make("stranger", 4);
  for (Node* child : {a, b, c}) root->addChild(child);
  // The reference count while parented, so the drop by one after removal shows the parent's
  // reference being released.
  const unsigned int held = a->getReferenceCount();

  root->removeChild(stranger);  // not a child: nothing
  root->removeChildByTag(42);   // no such tag: nothing
  EXPECT_EQ(root->getChildrenCount(), 3);

  root->removeChild(a);
  EXPECT_EQ(a->getParent(), nullptr);
  EXPECT_EQ(a->getReferenceCount(), held - 1);
  root->removeChildByTag(2);
  EXPECT_EQ(b->getParent(), nullptr);
  c->removeFromParent();
  EXPECT_EQ(c->getParent(), nullptr);
  EXPECT_EQ(root->getChildrenCount(), 0);
  c->removeFromParent();  // no parent: nothing

  // Re-adding works because each removal cleared the parent link.
  for (Node* child : {a, b, c}) root->addChild(child);
  root->removeAllChildren();
  EXPECT_EQ(root->getChildrenCount(), 0);
  for (Node* child : {a, b, c}) EXPECT_EQ(child->getParent(), nullptr);
}

TEST_F(NodeTreeTest, AChildCanDieAsItIsRemoved) {
  // The flag lives on the heap so the test can read it after Mortal's destructor has run.
  int* alive = new int(1);
  struct Mortal : Node {
    explicit Mortal(int* flag) : flag(flag) {}
    ~Mortal() override { *flag = 0; }
    int* flag;
  };
  RecordingNode* root = make("root");
  auto* child = new Mortal(alive);
  root->addChild(child);
  child->release();  // the parent holds the last reference
  root->removeChild(child);
  // The destructor ran inside removeChild, so child must not be used after that call.
  EXPECT_EQ(*alive, 0);
  delete alive;
}

TEST_F(NodeTreeTest, InvisibleNodesHideTheirSubtree) {
  RecordingNode* root = make("root");
  RecordingNode* hidden = make("hidden");
  RecordingNode* grandchild = make("grandchild");
  root->addChild(hidden);
  hidden->addChild(grandchild);
  // A hidden node skips its own draw and the whole subtree below it, while its parent still draws.
  hidden->setVisible(false);
  EXPECT_EQ(drawOrder(root), (CallLog{"root draw"}));
  hidden->setVisible(true);
  EXPECT_EQ(drawOrder(root), (CallLog{"root draw", "hidden draw", "grandchild draw"}));
}

TEST_F(NodeTreeTest, VisitLeavesTheMatrixStackAsItFoundIt) {
  RecordingNode* root = make("root");
  RecordingNode* child = make("child");
  root->addChild(child);
  child->setPosition(5, 6);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLPushMatrix();
  // The stack top now translates by (1, 2), to which the child's (5, 6) is added, giving the (6,
  // 8) checked below.
  kmGLTranslatef(1, 2, 0);
  kmMat4 before;
  kmGLGetMatrix(KM_GL_MODELVIEW, &before);
  root->visit();
  kmMat4 after;
  kmGLGetMatrix(KM_GL_MODELVIEW, &after);
  // The modelview stack is global, so the push is undone before other tests run.
  kmGLPopMatrix();
  // A tolerance of 0 demands an exact match.
  test::expectMatrixNear(after, before, 0);
  // The no-argument visit starts from the top of the stack.
  EXPECT_FLOAT_EQ(child->drawnTransform.mat[12], 6);
  EXPECT_FLOAT_EQ(child->drawnTransform.mat[13], 8);
}

TEST_F(NodeTreeTest, OnlyChangedSubtreesRecomputeTheirModelView) {
  RecordingNode* root = make("root");
  RecordingNode* child = make("child");
  RecordingNode* sibling = make("sibling");
  root->addChild(child);
  root->addChild(sibling);
  kmMat4 identity;
  kmMat4Identity(&identity);
  root->visit(nullptr, identity, false);
  // drawnTransformUpdated records the flag handed to draw. New nodes start dirty, so the first
  // visit passes true even though the caller passed false.
  EXPECT_TRUE(child->drawnTransformUpdated);  // first visit: everything is new

  root->visit(nullptr, identity, false);
  EXPECT_FALSE(root->drawnTransformUpdated);
  EXPECT_FALSE(child->drawnTransformUpdated);

  // Only the moved child sees a changed transform; its sibling and the root do not.
  child->setPosition(3, 0);
  root->visit(nullptr, identity, false);
  EXPECT_FALSE(root->drawnTransformUpdated);
  EXPECT_TRUE(child->drawnTransformUpdated);
  EXPECT_FALSE(sibling->drawnTransformUpdated);
  EXPECT_FLOAT_EQ(child->drawnTransform.mat[12], 3);

  // A change at the root propagates to every descendant. The child's x becomes 10 + 3 = 13.
  root->setPosition(10, 0);
  root->visit(nullptr, identity, false);
  EXPECT_TRUE(sibling->drawnTransformUpdated);
  EXPECT_FLOAT_EQ(child->drawnTransform.mat[12], 13);
}

TEST_F(NodeTreeTest, HooksReachChildrenBeforeTheNodesOwnScriptEvent) {
  installScriptEngine();
  RecordingNode* root = make("root", 0);
  RecordingNode* a = make("a", 1);
  RecordingNode* a1 = make("a1", 11);
  RecordingNode* b = make("b", 2);
  root->addChild(a);
  a->addChild(a1);
  root->addChild(b);

  root->onEnter();
  // Each node logs its hook before its children's, but sends its script event only after the whole
  // subtree has finished. So a1's event (11) precedes a's (1), and root's (0) comes last.
  EXPECT_EQ(log, (CallLog{"root onEnter", "a onEnter", "a1 onEnter", "script 11 enter",
                          "script 1 enter", "b onEnter", "script 2 enter", "script 0 enter"}));
  EXPECT_TRUE(a1->isRunning());
  log.clear();
  root->onEnterTransitionDidFinish();
  EXPECT_EQ(log, (CallLog{"root onEnterTransitionDidFinish", "a onEnterTransitionDidFinish",
                          "a1 onEnterTransitionDidFinish", "script 11 enterTransitionFinish",
                          "script 1 enterTransitionFinish", "b onEnterTransitionDidFinish",
                          "script 2 enterTransitionFinish", "script 0 enterTransitionFinish"}));
  log.clear();
  root->onExitTransitionDidStart();
  EXPECT_EQ(log, (CallLog{"root onExitTransitionDidStart", "a onExitTransitionDidStart",
                          "a1 onExitTransitionDidStart", "script 11 exitTransitionStart",
                          "script 1 exitTransitionStart", "b onExitTransitionDidStart",
                          "script 2 exitTransitionStart", "script 0 exitTransitionStart"}));
  log.clear();
  root->onExit();
  EXPECT_EQ(log, (CallLog{"root onExit", "a onExit", "a1 onExit", "script 11 exit", "script 1 exit",
                          "b onExit", "script 2 exit", "script 0 exit"}));
  EXPECT_FALSE(a1->isRunning());
  log.clear();
  root->cleanup();
  EXPECT_EQ(log,
            (CallLog{"root cleanup", "a cleanup", "a1 cleanup", "script 11 cleanup",
                     "script 1 cleanup", "b cleanup", "script 2 cleanup", "script 0 cleanup"}));
}

TEST_F(NodeTreeTest, AChildAddedToARunningNodeEnters) {
  installScriptEngine();
  RecordingNode* root = make("root", 0);
  root->onEnter();
  log.clear();

  // Transition not finished: onEnter only.
  RecordingNode* early = make("early", 1);
  // Adding to a running parent calls onEnter on the new child. The transition hook is added only
  // after the parent's onEnterTransitionDidFinish, as the next case shows.
  root->addChild(early);
  EXPECT_EQ(log, (CallLog{"early onEnter", "script 1 enter"}));
  EXPECT_TRUE(early->isRunning());

  root->onEnterTransitionDidFinish();
  log.clear();
  RecordingNode* late = make("late", 2);
  root->addChild(late);
  EXPECT_EQ(log, (CallLog{"late onEnter", "script 2 enter", "late onEnterTransitionDidFinish",
                          "script 2 enterTransitionFinish"}));

  // A fresh onEnter clears the finished flag again.
  root->onExit();
  root->onEnter();
  log.clear();
  root->addChild(make("again", 3));
  EXPECT_EQ(log, (CallLog{"again onEnter", "script 3 enter"}));
  root->onExit();
}

TEST_F(NodeTreeTest, RemovingWithoutCleanupExitsButKeepsSchedules) {
  installScriptEngine();
  RecordingNode* root = make("root", 0);
  RecordingNode* child = make("child", 1);
  root->addChild(child);
  root->onEnter();
  child->scheduleUpdate();
  // One scheduler frame is run. The scheduled update fires only because the child is running.
  tick();
  EXPECT_EQ(child->updates, 1);

  log.clear();
  // The extra reference keeps the child alive through removal until it is re-added.
  child->retain();
  // Passing false for cleanup sends only the two exit hooks, without cleanup, so the update is
  // paused rather than unscheduled.
  root->removeChild(child, false);
  EXPECT_EQ(log, (CallLog{"child onExitTransitionDidStart", "script 1 exitTransitionStart",
                          "child onExit", "script 1 exit"}));
  tick();
  EXPECT_EQ(child->updates, 1);  // paused, not removed

  // Re-adding to the running root enters the child again and resumes its update, giving the second
  // count.
  root->addChild(child);
  child->release();
  tick();
  EXPECT_EQ(child->updates, 2);

  log.clear();
  root->removeChild(child);  // with cleanup
  EXPECT_EQ(log, (CallLog{"child onExitTransitionDidStart", "script 1 exitTransitionStart",
                          "child onExit", "script 1 exit", "child cleanup", "script 1 cleanup"}));
  root->onExit();
}

TEST_F(NodeTreeTest, NodesBuiltBeforeTheScriptEngineSendNoScriptEvents) {
  // silent is made before any engine is installed, so its hooks are logged but it sends no script
  // events.
  RecordingNode* silent = make("silent", 1);
  installScriptEngine();
  RecordingNode* root = make("root", 0);
  root->addChild(silent);
  silent->scheduleUpdate();
  root->onEnter();
  root->onExit();
  root->cleanup();
  EXPECT_EQ(log, (CallLog{"root onEnter", "silent onEnter", "script 0 enter", "root onExit",
                          "silent onExit", "script 0 exit", "root cleanup", "silent cleanup",
                          "script 0 cleanup"}));
  // The cleanup still stopped the update.
  root->onEnter();
  // Even after re-entering, no update runs, which shows that cleanup unscheduled it.
  tick();
  EXPECT_EQ(silent->updates, 0);
  root->onExit();
}

TEST_F(NodeTreeTest, GetSceneFindsTheSceneAtTheRoot) {
  RecordingNode* root = make("root");
  RecordingNode* child = make("child");
  root->addChild(child);
  // Without a Scene at the root of the parent chain, getScene returns null. A Scene returns
  // itself.
  EXPECT_EQ(child->getScene(), nullptr);

  kite::Scene* scene = kite::Scene::create();
  ASSERT_NE(scene, nullptr);
  scene->addChild(root);
  EXPECT_EQ(child->getScene(), scene);
  EXPECT_EQ(scene->getScene(), scene);
}

TEST_F(NodeTreeTest, DescriptionsKeepTheirOwnFormat) {
  Node* node = Node::create();
  node->setTag(7);
  // Each expected string is matched exactly, character for character.
  EXPECT_EQ(node->getDescription(), "<Node | Tag = 7");
  kite::Scene* scene = kite::Scene::create();
  scene->setTag(3);
  EXPECT_EQ(scene->getDescription(), "<Scene | tag = 3>");
}

TEST_F(NodeTreeTest, UserObjectIsRetainedAndReleased) {
  Node* node = Node::create();
  Node* first = Node::create();
  Node* second = Node::create();
  const unsigned int count = first->getReferenceCount();
  // Setting a user object retains it. Replacing it or setting null releases the previous one,
  // bringing its count back to the starting value.
  node->setUserObject(first);
  EXPECT_EQ(first->getReferenceCount(), count + 1);
  node->setUserObject(second);
  EXPECT_EQ(first->getReferenceCount(), count);
  EXPECT_EQ(node->getUserObject(), second);
  node->setUserObject(nullptr);
  EXPECT_EQ(second->getReferenceCount(), count);
}

}  // namespace
