/*
 * Checks that a running ActionTween hands its delegate target each interpolated value under its
 * key, that its reverse runs the same range backwards and its clone repeats it, and that a node
 * that is no delegate, or no target at all, is left alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ActionFixture.h"
#include "kite/2d/actions/ActionTween.h"

using namespace kite;
using actiontest::ActionFixture;

namespace {

// A node with named float properties, recording what the tween hands it.
class TweenedNode : public Node, public ActionTweenDelegate {
 public:
  static TweenedNode* create() {
    auto* node = new TweenedNode();
    node->autorelease();
    return node;
  }
  void updateTweenAction(float value, const std::string& key) override {
    received.emplace_back(key, value);
  }
  std::vector<std::pair<std::string, float>> received;
};

using TweenTest = ActionFixture;

TEST_F(TweenTest, HandsTheDelegateEachValueWithTheKey) {
  TweenedNode* node = TweenedNode::create();
  ActionTween* tween = run(ActionTween::create(1, "zoom", 2, 5), node);
  while (running(node)) frame(0.5f);
  using Received = std::vector<std::pair<std::string, float>>;
  // Going from 2 to 5 over 1 second in half-second frames, the middle value is 2 + 0.5 × 3 = 3.5.
  EXPECT_EQ(node->received, (Received{{"zoom", 2}, {"zoom", 3.5f}, {"zoom", 5}}));

  node->received.clear();
  run(tween->reverse(), node);
  while (running(node)) frame(0.5f);
  EXPECT_EQ(node->received, (Received{{"zoom", 5}, {"zoom", 3.5f}, {"zoom", 2}}));

  node->received.clear();
  run(tween->clone(), node);
  while (running(node)) frame(0.25f);
  EXPECT_EQ(node->received.size(), 5u);
  // Quarter-second frames give five values, and the second of them is 2 + 0.25 × 3 = 2.75.
  EXPECT_EQ(node->received[1], (std::pair<std::string, float>{"zoom", 2.75f}));
}

TEST_F(TweenTest, NodeThatIsNotADelegateIsLeftAlone) {
  run(ActionTween::create(1, "x", 0, 10));
  while (running()) frame(0.5f);
  EXPECT_EQ(_node->getPosition(), Point::ZERO);
  ActionTween::create(1, "x", 0, 10)->update(0.5f);  // no target at all
}

}  // namespace
