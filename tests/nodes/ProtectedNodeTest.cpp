// The protected child list: drawing order, separation from ordinary children, life cycle.
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "kite/2d/ProtectedNode.h"

namespace {

using kite::Node;
using test::CallLog;
using test::RecordingNode;

// A protected node that logs its own draw and life cycle.
class RecordingWidget : public kite::ProtectedNode {
 public:
  // Autoreleased, so the fixture's pool frees it at the end of the test.
  static RecordingWidget* create(CallLog* log) {
    auto* widget = new RecordingWidget(log);
    widget->autorelease();
    return widget;
  }
  using kite::ProtectedNode::draw;
  // Logs only its own draw. The widget's life-cycle hooks are not logged, which is why only its
  // script events appear below.
  void draw(kite::Renderer*, const kmMat4&, bool) override { _log->push_back("widget draw"); }

 private:
  explicit RecordingWidget(CallLog* log) : _log(log) {}
  CallLog* _log;
};

class ProtectedNodeTest : public test::NodeTest {
 protected:
  RecordingNode* make(const std::string& name, int tag = Node::INVALID_TAG) {
    RecordingNode* node = RecordingNode::create(name, &log);
    node->setTag(tag);
    return node;
  }
  CallLog drawOrder(Node* root) {
    log.clear();
    kmMat4 identity;
    kmMat4Identity(&identity);
    root->visit(nullptr, identity, true);
    CallLog drawn = log;
    log.clear();
    return drawn;
  }
};

TEST_F(ProtectedNodeTest, ProtectedChildrenInterleaveWithTheOrdinaryOnes) {
  RecordingWidget* widget = RecordingWidget::create(&log);
  widget->addChild(make("child 0"), 0);
  widget->addChild(make("child -5"), -5);
  widget->addChild(make("child -1"), -1);
  widget->addProtectedChild(make("protected 0"), 0);
  widget->addProtectedChild(make("protected -1"), -1);
  // Ordinary and protected children are merged by z around the widget's own draw. At z -1 the
  // ordinary child comes first, while at z 0 the protected one does.
  EXPECT_EQ(drawOrder(widget), (CallLog{"child -5 draw", "child -1 draw", "protected -1 draw",
                                        "widget draw", "protected 0 draw", "child 0 draw"}));
}

TEST_F(ProtectedNodeTest, OrdinaryOperationsDoNotSeeProtectedChildren) {
  RecordingWidget* widget = RecordingWidget::create(&log);
  RecordingNode* part = make("part", 5);
  widget->addProtectedChild(part);
  widget->addChild(make("child", 6));
  // Tag lookup and removeAllChildren see only the ordinary list, so part keeps its parent and
  // still draws.
  EXPECT_EQ(widget->getChildByTag(5), nullptr);
  EXPECT_EQ(widget->getProtectedChildByTag(5), part);
  widget->removeAllChildren();
  EXPECT_EQ(widget->getChildrenCount(), 0);
  EXPECT_EQ(part->getParent(), widget);
  EXPECT_EQ(drawOrder(widget), (CallLog{"widget draw", "part draw"}));

  // Removal by tag unlinks part, after which the lookup finds nothing.
  widget->removeProtectedChildByTag(5);
  EXPECT_EQ(part->getParent(), nullptr);
  EXPECT_EQ(widget->getProtectedChildByTag(5), nullptr);
  widget->removeProtectedChild(part);  // not there any more: nothing
}

TEST_F(ProtectedNodeTest, OnlyTheProtectedListsOwnReorderResortsIt) {
  RecordingWidget* widget = RecordingWidget::create(&log);
  RecordingNode* first = make("first");
  RecordingNode* second = make("second");
  widget->addProtectedChild(first);
  widget->addProtectedChild(second);
  EXPECT_EQ(drawOrder(widget), (CallLog{"widget draw", "first draw", "second draw"}));
  // setLocalZOrder goes through reorderChild, which flags the ordinary list only.
  first->setLocalZOrder(5);
  EXPECT_EQ(drawOrder(widget), (CallLog{"widget draw", "first draw", "second draw"}));
  // Only this call resorts the protected list, so second at z 1 now precedes first at z 5.
  widget->reorderProtectedChild(second, 1);
  EXPECT_EQ(drawOrder(widget), (CallLog{"widget draw", "second draw", "first draw"}));
}

TEST_F(ProtectedNodeTest, LifeCycleReachesBothListsBeforeTheWidgetsScriptEvent) {
  installScriptEngine();
  RecordingWidget* widget = RecordingWidget::create(&log);
  widget->setTag(0);
  widget->addChild(make("child", 1));
  widget->addProtectedChild(make("part", 2));
  widget->onEnter();
  // The ordinary child is entered before the protected part, and the widget's own script event (0)
  // comes after both.
  EXPECT_EQ(log, (CallLog{"child onEnter", "script 1 enter", "part onEnter", "script 2 enter",
                          "script 0 enter"}));
  log.clear();
  RecordingNode* late = make("late", 3);
  // Adding to a running widget enters the new protected child, just as addChild does for ordinary
  // children.
  widget->addProtectedChild(late);
  EXPECT_EQ(log, (CallLog{"late onEnter", "script 3 enter"}));
  EXPECT_TRUE(late->isRunning());

  log.clear();
  // Without cleanup, only the two exit hooks run.
  widget->removeProtectedChild(late, false);
  EXPECT_EQ(log, (CallLog{"late onExitTransitionDidStart", "script 3 exitTransitionStart",
                          "late onExit", "script 3 exit"}));
  log.clear();
  widget->onExit();
  widget->cleanup();
  EXPECT_EQ(log, (CallLog{"child onExit", "script 1 exit", "part onExit", "script 2 exit",
                          "script 0 exit", "child cleanup", "script 1 cleanup", "part cleanup",
                          "script 2 cleanup", "script 0 cleanup"}));
}

TEST_F(ProtectedNodeTest, RemovingAllProtectedChildrenCleansThemUp) {
  RecordingWidget* widget = RecordingWidget::create(&log);
  RecordingNode* a = make("a");
  RecordingNode* b = make("b");
  widget->addProtectedChild(a);
  widget->addProtectedChild(b);
  widget->onEnter();
  log.clear();
  // Each protected child exits and is cleaned up in turn. No script events appear because this
  // test installs no engine.
  widget->removeAllProtectedChildren();
  EXPECT_EQ(log, (CallLog{"a onExitTransitionDidStart", "a onExit", "a cleanup",
                          "b onExitTransitionDidStart", "b onExit", "b cleanup"}));
  EXPECT_EQ(a->getParent(), nullptr);
  EXPECT_EQ(drawOrder(widget), CallLog{"widget draw"});
  widget->onExit();
}

}  // namespace
