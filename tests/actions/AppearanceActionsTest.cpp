/*
 * Checks blink, fade and tint actions by running them on the fixture's node and comparing its
 * visibility, opacity or colour against worked values. The two helpers run an action through the
 * fixture and record one value per frame until it stops. Each expected list therefore starts with
 * the value at elapsed 0 and ends with the value at the end. Some cases instead call
 * startWithTarget, update and stop by hand, with update taking normalized time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ActionFixture.h"
#include "kite/2d/actions/ActionAppearance.h"
#include "kite/2d/actions/ActionEase.h"
#include "kite/2d/actions/ActionInterval.h"

using namespace kite;
using actiontest::ActionFixture;

namespace {

class AppearanceTest : public ActionFixture {
 protected:
  // Records the node's opacity after each frame of dt seconds until the action stops; a 1 s action
  // at the default 0.5 s step gives three values, at 0, 0.5 and 1 s.
  std::vector<int> opacities(Action* action, float dt = 0.5f) {
    run(action);
    std::vector<int> values;
    while (running()) {
      frame(dt);
      values.push_back(_node->getOpacity());
    }
    return values;
  }

  std::vector<Color3B> colors(Action* action, float dt = 0.5f) {
    run(action);
    std::vector<Color3B> values;
    while (running()) {
      frame(dt);
      values.push_back(_node->getColor());
    }
    return values;
  }
};

TEST_F(AppearanceTest, BlinkHidesThenShowsInEachSliceAndRestoresAtTheEnd) {
  Blink* blink = Blink::create(1, 2);
  blink->startWithTarget(_node);
  // Two blinks over 1 s make 0.5 s slices, hidden in the first half of each slice and shown in the
  // second: 0.2 hides, 0.3 shows, 0.6 is 0.1 into the second slice and hides, 0.8 shows.
  const struct {
    float t;
    bool visible;
  } points[] = {{0, false}, {0.2f, false}, {0.3f, true}, {0.6f, false}, {0.8f, true}};
  for (const auto& p : points) {
    blink->update(p.t);
    EXPECT_EQ(_node->isVisible(), p.visible) << p.t;
  }
  blink->stop();
  // Stopping puts back the visibility the node had when the action started.
  EXPECT_TRUE(_node->isVisible());

  // Run by the manager, frame by frame at eighths of its duration.
  run(blink->clone());
  std::vector<bool> seen;
  while (running()) {
    frame(0.125f);
    seen.push_back(_node->isVisible());
  }
  // At eighths, 0.25 and 0.75 sit exactly on a half-slice boundary and still hide; the ninth value
  // is the visibility restored at the end.
  EXPECT_EQ(seen, (std::vector<bool>{false, false, false, true, false, false, false, true, true}));
}

TEST_F(AppearanceTest, BlinkWithoutBlinksStaysHiddenAndRestoresTheStartVisibility) {
  for (bool startVisible : {true, false}) {
    _node->setVisible(startVisible);
    run(Blink::create(1, 0)->reverse());
    std::vector<bool> seen;
    while (running()) {
      frame();
      seen.push_back(_node->isVisible());
    }
    // Four hidden frames, then the end restores the starting visibility, checked for both starting
    // states.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false, false, startVisible}));
  }
}

TEST_F(AppearanceTest, FadeInAndItsReverseReturnToTheStartOpacity) {
  _node->setOpacity(100);
  FadeIn* fadeIn = FadeIn::create(1);
  // From 100, at 0.5 s the fade-in gives 100 + 155 × 0.5 = 177.5, kept as 177; the linked reverse
  // comes back down to 100, not 0.
  EXPECT_EQ(opacities(Sequence::create(fadeIn, fadeIn->reverse(), nullptr)),
            (std::vector<int>{100, 177, 255, 177, 100}));

  // Unlinked fades go all the way; clones drop the link.
  EXPECT_EQ(opacities(FadeOut::create(1)), (std::vector<int>{100, 50, 0}));
  // The node starts at 100, left by the first call; the clone of the reversed fade-out runs 0 to
  // 255, with 0.5 s giving 127.5, kept as 127.
  EXPECT_EQ(opacities(FadeOut::create(1)->reverse()->clone()), (std::vector<int>{0, 127, 255}));
}

TEST_F(AppearanceTest, FadeToTruncatesAndHasNoReverse) {
  // From full opacity, half way is 127.5, which becomes 127.
  EXPECT_EQ(opacities(FadeTo::create(1, 0)), (std::vector<int>{255, 127, 0}));
  EXPECT_EQ(FadeTo::create(1, 0)->reverse(), nullptr);
}

TEST_F(AppearanceTest, OvershootingEaseDoesNotWrapOpacity) {
  _node->setOpacity(255);
  // backIn is below 0 up to t = 0.63: the opacity would pass 255 there.
  const std::vector<int> values = opacities(EaseBackIn::create(FadeTo::create(1, 0)), 0.25f);
  // At 0.75 backIn is about 0.1826, so 255 − 255 × 0.1826 ≈ 208.4, kept as 208; at 0.25 and 0.5
  // the value holds at 255 instead of wrapping.
  EXPECT_EQ(values, (std::vector<int>{255, 255, 255, 208, 0}));
}

TEST_F(AppearanceTest, TintToGoesChannelByChannel) {
  _node->setColor(Color3B(0, 100, 200));
  // Each channel moves on its own: red 0 + 255 × 0.5 = 127.5 → 127, green 100 → 50, blue 200 →
  // 150.
  EXPECT_EQ(colors(TintTo::create(1, 255, 0, 100)),
            (std::vector<Color3B>{{0, 100, 200}, {127, 50, 150}, {255, 0, 100}}));
  EXPECT_EQ(TintTo::create(1, 1, 2, 3)->reverse(), nullptr);
}

TEST_F(AppearanceTest, TintByClampsEachChannel) {
  _node->setColor(Color3B(200, 100, 50));
  // Blue 50 − 300 × 0.5 = −100 holds at 0, and red reaches 300 at the end, held at 255.
  EXPECT_EQ(colors(TintBy::create(1, 100, 0, -300)),
            (std::vector<Color3B>{{200, 100, 50}, {250, 100, 0}, {255, 100, 0}}));

  _node->setColor(Color3B(100, 100, 100));
  EXPECT_EQ(colors(TintBy::create(1, -50, 0, 0)->clone()).back(), Color3B(50, 100, 100));
  // Starts from 50, 100, 100, left by the clone; the reverse applies +50, −10, 0 and ends at 100,
  // 90, 100.
  EXPECT_EQ(colors(TintBy::create(1, -50, 10, 0)->reverse()).back(), Color3B(100, 90, 100));
}

TEST_F(AppearanceTest, AppearanceActionsWithoutTargetDoNothing) {
  for (ActionInterval* action :
       std::vector<ActionInterval*>{Blink::create(1, 3), FadeTo::create(1, 9), FadeIn::create(1),
                                    TintTo::create(1, 1, 2, 3), TintBy::create(1, 1, 2, 3)}) {
    // Passes as long as start, update and stop all return with a null target.
    action->startWithTarget(nullptr);
    action->update(0.4f);
    action->stop();
  }
}

}  // namespace
