// Every transition kind drawn headless at fixed times of the director's clock: one frame in
// the middle (compared with its reference picture), and the frame after the swap, which
// must be the incoming scene drawn alone. Also node grids under the grid effects.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kite/2d/NodeGrid.h"
#include "kite/2d/actions/ActionGrid3D.h"
#include "kite/2d/actions/ActionTiledGrid.h"
#include "kite/2d/transitions/TransitionMoves.h"
#include "kite/2d/transitions/TransitionScene.h"
#include "support/GoldenImage.h"
#include "transitions/TransitionFixture.h"

namespace {

using kite::Point;
using kite::Size;

// All drawing, scene making and clock stepping come from TransitionFixture.
class TransitionDrawingTest : public test::TransitionFixture {};

TEST_F(TransitionDrawingTest, IncomingSceneAlone) {
  // This picture is the reference every transition kind must match after its swap.
  runScene(makeInScene());
  tick();
  EXPECT_TRUE(test::matchesGolden(frame(), "transitions_in_scene"));
}

TEST_F(TransitionDrawingTest, EveryKindMidwayAndAfterTheSwap) {
  for (const test::TransitionKind& kind : test::allTransitionKinds()) {
    SCOPED_TRACE(kind.name);
    // Reseeded for each kind, so any random parts of a transition draw the same way as in its
    // reference picture.
    srand(7);
    kite::Scene* in = nullptr;
    // The lambda stores the incoming scene in `in` while it builds the transition, so the swap can
    // be detected later.
    startTransition(makeOutScene(), [&] { return kind.create(1.0f, in = makeInScene()); });
    tick(0.4);
    EXPECT_TRUE(test::matchesGolden(frame(), "transitions_" + kind.name));

    tick(0.7);
    // Extra frames are allowed until the director runs `in`; the frame after that must show the
    // incoming scene alone.
    ASSERT_TRUE(tickUntilRunning(in));
    tick();
    EXPECT_TRUE(test::matchesGolden(frame(), "transitions_in_scene"));
  }
}

TEST_F(TransitionDrawingTest, FadeThroughAColour) {
  startTransition(makeOutScene(), [this] {
    // The outgoing and incoming scenes fade through white instead of the default colour.
    return kite::TransitionFade::create(1.0f, makeInScene(), kite::Color3B::WHITE);
  });
  tick(0.25);
  EXPECT_TRUE(test::matchesGolden(frame(), "transitions_fade_white"));
}

TEST_F(TransitionDrawingTest, NodeGridsUnderEffects) {
  struct Effect {
    const char* name;
    std::function<kite::ActionInterval*()> make;
  };
  const Effect effects[] = {
      {"waves3d", [] { return kite::Waves3D::create(1, Size(12, 8), 2, 12); }},
      {"ripple3d",
       [] { return kite::Ripple3D::create(1, Size(12, 8), Point(120, 80), 100, 2, 40); }},
      {"twirl", [] { return kite::Twirl::create(1, Size(12, 8), Point(120, 80), 1, 2); }},
      {"shaky_tiles3d", [] { return kite::ShakyTiles3D::create(1, Size(12, 8), 4, false); }},
      {"jump_tiles3d", [] { return kite::JumpTiles3D::create(1, Size(12, 8), 2, 30); }},
  };
  for (const Effect& effect : effects) {
    SCOPED_TRACE(effect.name);
    srand(11);
    kite::Scene* scene = kite::Scene::create();
    kite::NodeGrid* grid = kite::NodeGrid::create();
    grid->addChild(makeOutScene());
    scene->addChild(grid);
    runScene(scene);
    // The effect runs on the grid node that wraps the scene's content, not on the scene itself.
    grid->runAction(effect.make());
    tick();  // the first step, at 0
    tick(0.3);
    // Each effect's picture is stored under its own name, so a mismatch points to one effect.
    EXPECT_TRUE(test::matchesGolden(frame(), std::string("transitions_grid_") + effect.name));
  }
}

}  // namespace
