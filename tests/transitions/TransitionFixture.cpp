/*
 * Builds the two striped test scenes, runs a transition on the headless director step by step, and
 * lists every transition kind by name for the drawing tests. SetUp must succeed before any scene
 * is run, since the other members draw with the view it makes at _width × _height. startTransition
 * runs the outgoing scene, swaps in the transition and ticks twice, so a test begins at the
 * recipe's first step; tickUntilRunning then waits for the swap to the incoming scene.
 */
#include "transitions/TransitionFixture.h"

#include <gtest/gtest.h>

#include "kite/2d/DrawNode.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/transitions/TransitionMoves.h"
#include "kite/2d/transitions/TransitionPageTurn.h"
#include "kite/2d/transitions/TransitionSnapshots.h"
#include "kite/2d/transitions/TransitionTiles.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "support/FrameReadback.h"

namespace test {

namespace {

using kite::Color4B;
using kite::Color4F;
using kite::Point;

// Fills the axis-aligned rectangle whose bottom left is (x, y) as a four-corner polygon with a
// zero-width, fully transparent border.
void addRect(kite::DrawNode* node, float x, float y, float w, float h, const Color4F& colour) {
  const Point corners[4] = {Point(x, y), Point(x + w, y), Point(x + w, y + h), Point(x, y + h)};
  node->drawPolygon(corners, 4, colour, 0, Color4F(0, 0, 0, 0));
}

// Stacks a full-window coloured layer, stripes 10 wide every 40 units along the chosen axis, and a
// 24 × 24 marker square on top; for example, a width of 100 with columns gives stripes at 10, 50
// and 90.
kite::Scene* patternScene(float width, float height, Color4B background, bool columns,
                          const Color4F& stripe, const Point& marker, const Color4F& markerColour) {
  kite::Scene* scene = kite::Scene::create();
  scene->addChild(kite::LayerColor::create(background, width, height));
  auto* pattern = kite::DrawNode::create();
  const float extent = columns ? width : height;
  // Stripes stop once their start reaches the extent, so the last one may reach past the edge, as
  // at 90 with an extent of 95.
  for (float at = 10; at < extent; at += 40) {
    if (columns) {
      addRect(pattern, at, 0, 10, height, stripe);
    } else {
      addRect(pattern, 0, at, width, 10, stripe);
    }
  }
  addRect(pattern, marker.x, marker.y, 24, 24, markerColour);
  scene->addChild(pattern);
  return scene;
}

}  // namespace

void TransitionFixture::SetUp() {
  // Headless mode is set before the base SetUp and before any view is made.
  kite::CCEAGLView::setHeadless(true);
  DirectorFixture::SetUp();
  _view = kite::GLView::createWithRect("transitions", kite::Rect(0, 0, _width, _height));
  // On a skip the view stays null and the director is given none.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _director->setOpenGLView(_view);
}

kite::Scene* TransitionFixture::makeOutScene() const {
  // The outgoing scene is blue with white columns and a red marker at the top left.
  return patternScene(_width, _height, Color4B(40, 60, 160, 255), true, Color4F(1, 1, 1, 1),
                      Point(0, _height - 24), Color4F(1, 0, 0, 1));
}

kite::Scene* TransitionFixture::makeInScene() const {
  // The incoming scene is green with yellow rows and a magenta marker at the bottom right, so the
  // two scenes differ in colour, stripe direction and marker corner.
  return patternScene(_width, _height, Color4B(30, 150, 60, 255), false, Color4F(1, 1, 0, 1),
                      Point(_width - 24, 0), Color4F(1, 0, 1, 1));
}

// Reads back the whole window.
RgbaImage TransitionFixture::frame() const { return readFramebuffer(_width, _height); }

void TransitionFixture::startTransition(kite::Scene* out,
                                        const std::function<kite::TransitionScene*()>& make) {
  runScene(out);
  // make is called only after runScene, so the transition is created while the outgoing scene is
  // running.
  kite::TransitionScene* transition = make();
  // An ASSERT in a void function returns from it at once, leaving the director on the outgoing
  // scene.
  ASSERT_NE(transition, nullptr);
  _director->replaceScene(transition);
  tick();  // the director switches to the transition, which starts its recipe
  ASSERT_EQ(_director->getRunningScene(), transition);
  tick();  // the recipe's first step, at progress 0
}

bool TransitionFixture::tickUntilRunning(kite::Scene* scene, int frames) {
  // Stops as soon as the scene runs; with frames at 0 or below no tick is made and only the
  // current state is checked.
  for (int i = 0; i < frames && _director->getRunningScene() != scene; ++i) tick();
  return _director->getRunningScene() == scene;
}

const std::vector<TransitionKind>& allTransitionKinds() {
  using namespace kite;
  using Make = std::function<TransitionScene*(float, Scene*)>;
  // Makes the page turn factory for either direction, with the flag passed as the third argument
  // to TransitionPageTurn::create.
  auto pageTurn = [](bool back) -> Make {
    return [back](float t, Scene* s) { return TransitionPageTurn::create(t, s, back); };
  };
  // Built once, on the first call, and shared by every later call; each name also selects the
  // reference picture "transitions_" + name.
  static const std::vector<TransitionKind> kinds = {
      {"fade", [](float t, Scene* s) { return TransitionFade::create(t, s); }},
      {"cross_fade", [](float t, Scene* s) { return TransitionCrossFade::create(t, s); }},
      {"move_in_l", [](float t, Scene* s) { return TransitionMoveInL::create(t, s); }},
      {"move_in_r", [](float t, Scene* s) { return TransitionMoveInR::create(t, s); }},
      {"move_in_t", [](float t, Scene* s) { return TransitionMoveInT::create(t, s); }},
      {"move_in_b", [](float t, Scene* s) { return TransitionMoveInB::create(t, s); }},
      {"slide_in_l", [](float t, Scene* s) { return TransitionSlideInL::create(t, s); }},
      {"slide_in_r", [](float t, Scene* s) { return TransitionSlideInR::create(t, s); }},
      {"slide_in_t", [](float t, Scene* s) { return TransitionSlideInT::create(t, s); }},
      {"slide_in_b", [](float t, Scene* s) { return TransitionSlideInB::create(t, s); }},
      {"flip_x", [](float t, Scene* s) { return TransitionFlipX::create(t, s); }},
      {"flip_y", [](float t, Scene* s) { return TransitionFlipY::create(t, s); }},
      {"flip_angular", [](float t, Scene* s) { return TransitionFlipAngular::create(t, s); }},
      {"zoom_flip_x", [](float t, Scene* s) { return TransitionZoomFlipX::create(t, s); }},
      {"zoom_flip_y", [](float t, Scene* s) { return TransitionZoomFlipY::create(t, s); }},
      {"zoom_flip_angular",
       [](float t, Scene* s) { return TransitionZoomFlipAngular::create(t, s); }},
      {"roto_zoom", [](float t, Scene* s) { return TransitionRotoZoom::create(t, s); }},
      {"jump_zoom", [](float t, Scene* s) { return TransitionJumpZoom::create(t, s); }},
      {"shrink_grow", [](float t, Scene* s) { return TransitionShrinkGrow::create(t, s); }},
      {"turn_off_tiles", [](float t, Scene* s) { return TransitionTurnOffTiles::create(t, s); }},
      {"fade_tr", [](float t, Scene* s) { return TransitionFadeTR::create(t, s); }},
      {"fade_bl", [](float t, Scene* s) { return TransitionFadeBL::create(t, s); }},
      {"fade_up", [](float t, Scene* s) { return TransitionFadeUp::create(t, s); }},
      {"fade_down", [](float t, Scene* s) { return TransitionFadeDown::create(t, s); }},
      {"split_cols", [](float t, Scene* s) { return TransitionSplitCols::create(t, s); }},
      {"split_rows", [](float t, Scene* s) { return TransitionSplitRows::create(t, s); }},
      {"page_turn", pageTurn(false)},
      {"page_turn_back", pageTurn(true)},
      {"progress_radial_ccw",
       [](float t, Scene* s) { return TransitionProgressRadialCCW::create(t, s); }},
      {"progress_radial_cw",
       [](float t, Scene* s) { return TransitionProgressRadialCW::create(t, s); }},
      {"progress_horizontal",
       [](float t, Scene* s) { return TransitionProgressHorizontal::create(t, s); }},
      {"progress_vertical",
       [](float t, Scene* s) { return TransitionProgressVertical::create(t, s); }},
      {"progress_in_out", [](float t, Scene* s) { return TransitionProgressInOut::create(t, s); }},
      {"progress_out_in", [](float t, Scene* s) { return TransitionProgressOutIn::create(t, s); }},
  };
  return kinds;
}

}  // namespace test
