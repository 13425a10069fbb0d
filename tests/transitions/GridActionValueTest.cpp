// Grid actions and their effects as values: the vertices and tiles they write at fixed
// times, the grids they install, keep or refuse, and the shuffled orders they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "kite/2d/Grid.h"
#include "kite/2d/NodeGrid.h"
#include "kite/2d/actions/ActionGrid.h"
#include "kite/2d/actions/ActionGrid3D.h"
#include "kite/2d/actions/ActionTiledGrid.h"
#include "kite/2d/transitions/TransitionPageTurn.h"
#include "kite/2d/transitions/TransitionTiles.h"
#include "kite/math/Angles.h"
#include "transitions/TransitionFixture.h"

namespace {

using kite::Grid3D;
using kite::NodeGrid;
using kite::Point;
using kite::Quad3;
using kite::Size;
using kite::TiledGrid3D;
using kite::Vertex3F;

// Written as x into each vertex before an update; any x still equal to it afterwards marks a
// vertex the action left alone.
constexpr float kUnwritten = -12345.0f;

// The tests start grid actions directly on fresh NodeGrid nodes and read vertices or tiles back
// without drawing any frame.
class GridActionValueTest : public test::TransitionFixture {
 protected:
  // The action started on a new grid node; the node's grid afterwards.
  NodeGrid* start(kite::Action* action) {
    NodeGrid* node = NodeGrid::create();
    // The grid is read from the node only after this call, since starting the action is what gives
    // the node its grid.
    action->startWithTarget(node);
    return node;
  }

  // dynamic_cast yields nullptr when the node's grid is absent or of the other kind, which the
  // callers catch with ASSERT_NE.
  static Grid3D* vertexGridOf(NodeGrid* node) { return dynamic_cast<Grid3D*>(node->getGrid()); }
  static TiledGrid3D* tileGridOf(NodeGrid* node) {
    return dynamic_cast<TiledGrid3D*>(node->getGrid());
  }

  // Marks every working vertex, so that a count afterwards tells which ones were written.
  static void markVertices(Grid3D* grid, int width, int height) {
    // A grid of width × height cells has (width + 1) × (height + 1) vertices, hence the <= bounds;
    // a 10 × 10 grid gives 121.
    for (int i = 0; i <= width; ++i)
      for (int j = 0; j <= height; ++j) grid->setVertex(Point(i, j), {kUnwritten, 0, 0});
  }
  static int writtenVertices(Grid3D* grid, int width, int height) {
    int written = 0;
    for (int i = 0; i <= width; ++i)
      for (int j = 0; j <= height; ++j) written += grid->getVertex(Point(i, j)).x != kUnwritten;
    return written;
  }

  static bool isHidden(const Quad3& q) {
    // Reads the four corners as 12 consecutive floats starting at bl.x, relying on Quad3 holding
    // four Vertex3F of three floats each with nothing between them.
    const float* f = &q.bl.x;
    // A tile counts as hidden only when all 12 of its coordinates are zero.
    for (int k = 0; k < 12; ++k)
      if (f[k] != 0) return false;
    return true;
  }
  static bool sameQuad(const Quad3& a, const Quad3& b) {
    const float* fa = &a.bl.x;
    const float* fb = &b.bl.x;
    for (int k = 0; k < 12; ++k)
      if (fa[k] != fb[k]) return false;
    return true;
  }
  // The tiles hidden at a time, by index i·height + j.
  static std::set<int> hiddenTiles(TiledGrid3D* grid, int width, int height) {
    std::set<int> hidden;
    for (int i = 0; i < width; ++i)
      for (int j = 0; j < height; ++j)
        if (isHidden(grid->getTile(Point(i, j)))) hidden.insert(i * height + j);
    return hidden;
  }
};

TEST_F(GridActionValueTest, WavesWriteEveryVertexAndLiquidOnlyTheInnerOnes) {
  struct Case {
    kite::Grid3DAction* action;
    int written;
  };
  // A 10 × 10 grid has 11 × 11 = 121 vertices; Liquid is expected to write 81 = 9 × 9, leaving the
  // border ring untouched.
  for (Case c : {Case{kite::Waves3D::create(1, Size(10, 10), 2, 5), 121},
                 Case{kite::Liquid::create(1, Size(10, 10), 2, 5), 81},
                 Case{kite::Waves::create(1, Size(10, 10), 2, 5, true, true), 121},
                 Case{kite::Twirl::create(1, Size(10, 10), Point(50, 50), 1, 2), 121}}) {
    // Each case gets its own node, so one action's grid does not carry over into the next count.
    NodeGrid* node = start(c.action);
    Grid3D* grid = vertexGridOf(node);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isActive());
    // Marking after start and before update makes the count reflect only this one update.
    markVertices(grid, 10, 10);
    c.action->update(0.3f);
    EXPECT_EQ(writtenVertices(grid, 10, 10), c.written);
  }

  // Waves3D as a value: z of a vertex follows the sine of its position and the time.
  auto* waves = kite::Waves3D::create(1, Size(10, 10), 2, 5);
  Grid3D* grid = vertexGridOf(start(waves));
  waves->update(0.3f);
  const Vertex3F rest = grid->getOriginalVertex(Point(3, 4));
  const Vertex3F moved = grid->getVertex(Point(3, 4));
  // The expected z is rebuilt from the rest vertex as sin((x + y)·0.01 + t·π·2·waves)·amplitude;
  // with t 0.3, waves 2 and amplitude 5 the phase is 0.3·π·4.
  EXPECT_FLOAT_EQ(moved.z, rest.z + sinf((rest.y + rest.x) * 0.01f + 0.3f * kite::kPi * 4) * 5);
  // Waves3D moves only z here, so x stays exactly at rest.
  EXPECT_EQ(moved.x, rest.x);
}

TEST_F(GridActionValueTest, WavesShiftTheirHorizontalTermByTheVerticalOne) {
  auto* waves = kite::Waves::create(1, Size(4, 4), 1, 10, true, true);
  Grid3D* grid = vertexGridOf(start(waves));
  waves->update(0.2f);
  const Vertex3F rest = grid->getOriginalVertex(Point(2, 3));
  // The phase for one wave at t 0.2 is 0.2·π·2; the amplitude is 10.
  const float w = 0.2f * kite::kPi * 2;
  // The horizontal shift comes first and uses the rest y.
  const float x = rest.x + sinf(rest.y * 0.01f + w) * 10;
  const Vertex3F v = grid->getVertex(Point(2, 3));
  EXPECT_FLOAT_EQ(v.x, x);
  // The vertical shift then takes the already shifted x rather than rest.x.
  EXPECT_FLOAT_EQ(v.y, rest.y + sinf(x * 0.01f + w) * 10);
}

TEST_F(GridActionValueTest, LensChangesNothingUntilItsCentreMoves) {
  // The lens is created centred on the origin and is moved onto vertex (5, 5) before its first
  // update.
  auto* lens = kite::Lens3D::create(1, Size(10, 10), Point(0, 0), 60);
  Grid3D* grid = vertexGridOf(start(lens));
  ASSERT_NE(grid, nullptr);
  // The centre on vertex (5, 5): its neighbours lie one step (under 60) away.
  const Vertex3F centre = grid->getOriginalVertex(Point(5, 5));
  lens->setPosition(Point(centre.x, centre.y));
  lens->update(0.1f);
  EXPECT_EQ(grid->getVertex(Point(5, 5)).z, 0);  // at the centre: d = 0
  EXPECT_EQ(grid->getVertex(Point(0, 0)).z, 0);  // beyond the radius
  EXPECT_GT(grid->getVertex(Point(6, 5)).z, 0);  // inside, convex: lifted

  // Marked after the first update: with the centre unchanged, neither the next update nor a new
  // lens effect with the same position writes any vertex.
  markVertices(grid, 10, 10);
  lens->update(0.5f);
  lens->setLensEffect(2);
  lens->setPosition(Point(centre.x, centre.y));
  lens->update(0.6f);
  EXPECT_EQ(writtenVertices(grid, 10, 10), 0);

  // Moving the centre by one unit and turning concave makes the next update rewrite all 121
  // vertices, and the neighbour now sinks below 0.
  lens->setPosition(Point(centre.x + 1, centre.y));
  lens->setConcave(true);
  lens->update(0.7f);
  EXPECT_EQ(writtenVertices(grid, 10, 10), 121);
  EXPECT_LT(grid->getVertex(Point(6, 5)).z, 0);
}

TEST_F(GridActionValueTest, FlipXAtItsEnds) {
  auto* flip = kite::FlipX3D::create(1);
  ASSERT_NE(flip, nullptr);
  Grid3D* grid = vertexGridOf(start(flip));
  ASSERT_NE(grid, nullptr);
  // X is the right edge of the 1 × 1 grid, taken from vertex (1, 1) at rest.
  const float X = grid->getOriginalVertex(Point(1, 1)).x;
  // At t = 0 every corner keeps its rest x and a z of 0.
  flip->update(0);
  for (Point p : {Point(0, 0), Point(0, 1), Point(1, 0), Point(1, 1)}) {
    EXPECT_FLOAT_EQ(grid->getVertex(p).x, grid->getOriginalVertex(p).x);
    EXPECT_EQ(grid->getVertex(p).z, 0);
  }
  // At t = 1 the columns have swapped x: the left corners sit at X, the right ones at 0, within
  // 1e-3.
  flip->update(1);
  EXPECT_NEAR(grid->getVertex(Point(0, 0)).x, X, 1e-3f);
  EXPECT_NEAR(grid->getVertex(Point(0, 1)).x, X, 1e-3f);
  EXPECT_NEAR(grid->getVertex(Point(1, 0)).x, 0, 1e-3f);
  EXPECT_NEAR(grid->getVertex(Point(1, 1)).x, 0, 1e-3f);

  // Only a 1 × 1 grid is a flip's.
  EXPECT_FALSE(kite::FlipX3D::create(1)->initWithSize(Size(2, 1), 1));
}

TEST_F(GridActionValueTest, TurnOffTilesHideHalfAtTheMiddleInTheSameOrderTwice) {
  std::set<int> first;
  // The two runs use different srand seeds, yet the hidden set must come out the same.
  for (int run = 0; run < 2; ++run) {
    srand(99 + run);  // the two-argument create reseeds with 0 whatever came before
    auto* turnOff = kite::TurnOffTiles::create(1, Size(4, 4));
    TiledGrid3D* grid = tileGridOf(start(turnOff));
    ASSERT_NE(grid, nullptr);
    turnOff->update(0);
    EXPECT_TRUE(hiddenTiles(grid, 4, 4).empty());
    // At the middle, half of the 16 tiles, 8, are off.
    turnOff->update(0.5f);
    const std::set<int> hidden = hiddenTiles(grid, 4, 4);
    EXPECT_EQ(hidden.size(), 8u);
    if (run == 0) first = hidden;
    EXPECT_EQ(hidden, first);
    turnOff->update(1);
    // At t = 1 all 16 tiles are off.
    EXPECT_EQ(hiddenTiles(grid, 4, 4).size(), 16u);
  }
}

TEST_F(GridActionValueTest, ShuffleOrderFollowsTheSeed) {
  // Gathers the width and height delta of each of the 5 × 4 tiles, column by column, after
  // starting a shuffle with the given seed.
  auto deltas = [this](unsigned int seed) {
    auto* shuffle = kite::ShuffleTiles::create(1, Size(5, 4), seed);
    start(shuffle);
    std::vector<float> out;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 4; ++j) {
        const Size d = shuffle->getDelta(Size(i, j));
        out.push_back(d.width);
        out.push_back(d.height);
      }
    return out;
  };
  // With seed 5 the deltas are the same whatever srand set beforehand.
  srand(1);
  const std::vector<float> seeded = deltas(5);
  srand(2);
  EXPECT_EQ(deltas(5), seeded);

  // With this seed the deltas follow the srand value in force beforehand: the same value repeats
  // them, and a different one changes them.
  srand(1);
  const std::vector<float> afterOne = deltas(0xFFFFFFFFu);
  srand(2);
  const std::vector<float> afterTwo = deltas(0xFFFFFFFFu);
  srand(1);
  EXPECT_EQ(deltas(0xFFFFFFFFu), afterOne);
  EXPECT_NE(afterTwo, afterOne);

  // At t = 1 every tile sits on its new place, displaced by whole steps (truncated).
  auto* shuffle = kite::ShuffleTiles::create(1, Size(5, 4), 3);
  TiledGrid3D* grid = tileGridOf(start(shuffle));
  shuffle->update(1);
  // The displacement is the delta times the grid step, truncated to int before it is added; for
  // example, a delta of 1 with a step of 12.8 moves the corner by 12.
  const Point step = grid->getStep();
  const Size d = shuffle->getDelta(Size(2, 1));
  const Quad3 rest = grid->getOriginalTile(Point(2, 1));
  EXPECT_EQ(grid->getTile(Point(2, 1)).bl.x, rest.bl.x + int(d.width * step.x));
  EXPECT_EQ(grid->getTile(Point(2, 1)).tr.y, rest.tr.y + int(d.height * step.y));
}

TEST_F(GridActionValueTest, TileFadeThresholds) {
  auto* tr = kite::FadeOutTRTiles::create(1, Size(4, 4));
  TiledGrid3D* grid = tileGridOf(start(tr));
  // At t 0 FadeOutTR leaves every tile as it was.
  tr->update(0);
  EXPECT_TRUE(hiddenTiles(grid, 4, 4).empty());
  EXPECT_TRUE(sameQuad(grid->getTile(Point(3, 3)), grid->getOriginalTile(Point(3, 3))));
  // With n = (2, 2) at t 0.5, tile (1, 2) expects ((1 + 2) / (2 + 2))^6 = (3/4)^6.
  EXPECT_FLOAT_EQ(tr->testFunc(Size(1, 2), 0.5f), powf(3.0f / 4.0f, 6));
  tr->update(0.25f);  // n = (1, 1): only i + j < 2 shrinks
  // Only tile (0, 0), index 0, vanishes; (1, 0) is shrunk but still drawn, and (1, 1) stays as it
  // was.
  EXPECT_EQ(hiddenTiles(grid, 4, 4), std::set<int>{0});
  EXPECT_FALSE(sameQuad(grid->getTile(Point(1, 0)), grid->getOriginalTile(Point(1, 0))));
  EXPECT_TRUE(sameQuad(grid->getTile(Point(1, 1)), grid->getOriginalTile(Point(1, 1))));
  tr->update(1);  // every other tile shrunk toward its centre, none hidden
  EXPECT_EQ(hiddenTiles(grid, 4, 4), std::set<int>{0});
  const Quad3 shrunk = grid->getTile(Point(3, 3));
  const Quad3 rest = grid->getOriginalTile(Point(3, 3));
  // Shrinking toward the centre moves bl to the right and tr down.
  EXPECT_GT(shrunk.bl.x, rest.bl.x);
  EXPECT_LT(shrunk.tr.y, rest.tr.y);

  auto* bl = kite::FadeOutBLTiles::create(1, Size(4, 4));
  // FadeOutBL returns exactly 1 for the origin tile at t 0.5.
  EXPECT_EQ(bl->testFunc(Size(0, 0), 0.5f), 1);
  EXPECT_FLOAT_EQ(bl->testFunc(Size(2, 2), 0.5f), 1);  // (4 / 4)^6

  auto* up = kite::FadeOutUpTiles::create(1, Size(4, 4));
  grid = tileGridOf(start(up));
  up->update(1);
  EXPECT_EQ(hiddenTiles(grid, 4, 4), (std::set<int>{0, 4, 8, 12}));  // the bottom row
  // Row 3 of 4 at t 1 gives (3/4)^6.
  EXPECT_FLOAT_EQ(up->testFunc(Size(0, 3), 1), powf(3.0f / 4.0f, 6));
  const Quad3 flat = grid->getTile(Point(1, 3));
  EXPECT_EQ(flat.bl.x, grid->getOriginalTile(Point(1, 3)).bl.x);  // only y changes
  EXPECT_GT(flat.bl.y, grid->getOriginalTile(Point(1, 3)).bl.y);

  auto* down = kite::FadeOutDownTiles::create(1, Size(4, 4));
  EXPECT_EQ(down->testFunc(Size(2, 0), 0.5f), 1);
  EXPECT_FLOAT_EQ(down->testFunc(Size(2, 2), 0.5f), 1);  // (2 / 2)^6
}

TEST_F(GridActionValueTest, SplitRowsAndColumnsLeaveInAlternateDirections) {
  auto* rows = kite::SplitRows::create(1, 3);
  TiledGrid3D* grid = tileGridOf(start(rows));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->getGridSize(), Size(1, 3));
  rows->update(1);
  // At t = 1 rows leave by the full window width in pixels, even rows to the left (negative x) and
  // odd rows to the right.
  const float width = _director->getWinSizeInPixels().width;
  for (int j = 0; j < 3; ++j) {
    const float moved = grid->getTile(Point(0, j)).bl.x - grid->getOriginalTile(Point(0, j)).bl.x;
    EXPECT_EQ(moved, j % 2 == 0 ? -width : width) << "row " << j;
  }
  auto* cols = kite::SplitCols::create(1, 3);
  grid = tileGridOf(start(cols));
  cols->update(0.5f);
  const float height = _director->getWinSizeInPixels().height;
  // At t 0.5 columns move by half the window height, column 0 down and column 1 up.
  EXPECT_EQ(grid->getTile(Point(0, 0)).tl.y - grid->getOriginalTile(Point(0, 0)).tl.y, -height / 2);
  EXPECT_EQ(grid->getTile(Point(1, 0)).tl.y - grid->getOriginalTile(Point(1, 0)).tl.y, height / 2);
}

TEST_F(GridActionValueTest, PageTurnAtItsEndsIsFinite) {
  auto* turn = kite::PageTurn3D::create(1, Size(16, 12));
  Grid3D* grid = vertexGridOf(start(turn));
  ASSERT_NE(grid, nullptr);
  // At t = 0 each vertex keeps x and y within 1e-2 of rest and gets a z of exactly 0.5.
  turn->update(0);
  for (int i = 0; i <= 16; ++i) {
    for (int j = 0; j <= 12; ++j) {
      const Vertex3F rest = grid->getOriginalVertex(Point(i, j));
      const Vertex3F v = grid->getVertex(Point(i, j));
      EXPECT_NEAR(v.x, rest.x, 1e-2f);
      EXPECT_NEAR(v.y, rest.y, 1e-2f);
      EXPECT_EQ(v.z, 0.5f);
    }
  }
  // The times near and at the end are checked for non-finite coordinates, and ASSERT stops at the
  // first bad vertex.
  for (float t : {0.5f, 0.999f, 1.0f}) {
    turn->update(t);
    for (int i = 0; i <= 16; ++i)
      for (int j = 0; j <= 12; ++j) {
        const Vertex3F v = grid->getVertex(Point(i, j));
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
            << "t " << t << " vertex " << i << ", " << j;
      }
  }
  // Turned all the way, the page lies folded onto x = 0.
  EXPECT_EQ(grid->getVertex(Point(16, 12)).x, 0);
}

TEST_F(GridActionValueTest, ReuseGridKeepsTheGridForTwoActions) {
  NodeGrid* node = NodeGrid::create();
  auto* first = kite::Waves3D::create(1, Size(6, 6), 1, 4);
  first->startWithTarget(node);
  // The deformation at t 1 is kept to compare with the rest state of the next action on the same
  // grid.
  first->update(1);
  kite::GridBase* installed = node->getGrid();
  const Vertex3F deformed = vertexGridOf(node)->getVertex(Point(2, 2));

  // ReuseGrid(2) sets the count on the installed grid. Each grid action started afterwards takes
  // the same grid and lowers the count, so the third, started at count 0, gets a new grid and
  // leaves the old one inactive.
  kite::ReuseGrid::create(2)->startWithTarget(node);
  EXPECT_EQ(installed->getReuseGrid(), 2);
  kite::Waves3D::create(1, Size(6, 6), 1, 4)->startWithTarget(node);
  EXPECT_EQ(node->getGrid(), installed);
  // The last deformation is the new rest state.
  EXPECT_EQ(vertexGridOf(node)->getOriginalVertex(Point(2, 2)).z, deformed.z);
  kite::Liquid::create(1, Size(6, 6), 1, 4)->startWithTarget(node);
  EXPECT_EQ(node->getGrid(), installed);
  EXPECT_EQ(installed->getReuseGrid(), 0);
  kite::Waves3D::create(1, Size(6, 6), 1, 4)->startWithTarget(node);
  EXPECT_NE(node->getGrid(), installed);
  EXPECT_FALSE(installed->isActive());
}

TEST_F(GridActionValueTest, StopGridOnAMissingOrInactiveGrid) {
  NodeGrid* bare = NodeGrid::create();
  // StopGrid and ReuseGrid on a node with no grid leave it without one.
  kite::StopGrid::create()->startWithTarget(bare);
  kite::ReuseGrid::create(3)->startWithTarget(bare);
  EXPECT_EQ(bare->getGrid(), nullptr);

  NodeGrid* node = start(kite::Waves3D::create(1, Size(4, 4), 1, 4));
  kite::GridBase* grid = node->getGrid();
  kite::StopGrid::create()->startWithTarget(node);
  EXPECT_FALSE(grid->isActive());
  // A second StopGrid on an already stopped grid changes nothing.
  kite::StopGrid::create()->startWithTarget(node);
  kite::ReuseGrid::create(3)->startWithTarget(node);  // inactive: no reuse
  EXPECT_FALSE(grid->isActive());
  EXPECT_EQ(grid->getReuseGrid(), 0);

  // On a node that is not a grid node, every grid action does nothing.
  kite::Node* plain = kite::Node::create();
  kite::StopGrid::create()->startWithTarget(plain);
  kite::ReuseGrid::create(1)->startWithTarget(plain);
  auto* waves = kite::Waves3D::create(1, Size(4, 4), 1, 4);
  waves->startWithTarget(plain);
  waves->update(0.5f);
  // Without a grid of its own, the action reports a zero original vertex.
  EXPECT_EQ(waves->getOriginalVertex(Point(1, 1)).x, 0);
}

TEST_F(GridActionValueTest, GridsThatCannotBeMadeInstallNothing) {
  NodeGrid* node = start(kite::Waves3D::create(1, Size(4, 4), 1, 4));
  kite::GridBase* installed = node->getGrid();
  // Sizes that are zero, negative, fractional or very large: each action is started and updated,
  // and the node keeps its earlier grid, still active.
  for (Size bad : {Size(0, 4), Size(-3, 4), Size(2.5f, 4), Size(300, 300), Size(1e30f, 1)}) {
    SCOPED_TRACE(testing::Message() << bad.width << " x " << bad.height);
    std::vector<kite::GridAction*> actions = {
        kite::Waves3D::create(1, bad, 1, 4),         kite::PageTurn3D::create(1, bad),
        kite::ShakyTiles3D::create(1, bad, 3, true), kite::ShuffleTiles::create(1, bad, 4),
        kite::TurnOffTiles::create(1, bad),          kite::FadeOutTRTiles::create(1, bad),
    };
    for (kite::GridAction* action : actions) {
      action->startWithTarget(node);
      action->update(0.5f);
      EXPECT_EQ(node->getGrid(), installed);
      EXPECT_TRUE(installed->isActive());
    }
  }
  // Split counts of 0 make empty grids, refused the same way.
  kite::SplitRows* none = kite::SplitRows::create(1, 0);
  none->startWithTarget(node);
  none->update(1);
  EXPECT_EQ(node->getGrid(), installed);
}

TEST_F(GridActionValueTest, ShakingWithoutARangeLeavesEverythingAtRest) {
  // A range of 0 or below leaves both vertices and tiles at rest.
  for (int range : {0, -4}) {
    auto* shaky = kite::Shaky3D::create(1, Size(4, 4), range, true);
    Grid3D* grid = vertexGridOf(start(shaky));
    shaky->update(0.5f);
    const Vertex3F v = grid->getVertex(Point(2, 2));
    const Vertex3F rest = grid->getOriginalVertex(Point(2, 2));
    EXPECT_EQ(v.x, rest.x);
    EXPECT_EQ(v.z, rest.z);

    auto* tiles = kite::ShatteredTiles3D::create(1, Size(4, 4), range, true);
    TiledGrid3D* tileGrid = tileGridOf(start(tiles));
    tiles->update(0.5f);
    EXPECT_TRUE(sameQuad(tileGrid->getTile(Point(1, 1)), tileGrid->getOriginalTile(Point(1, 1))));
  }
  // A positive range shakes within -range .. range - 1; shattered tiles move only once.
  srand(5);
  auto* shattered = kite::ShatteredTiles3D::create(1, Size(4, 4), 3, false);
  TiledGrid3D* grid = tileGridOf(start(shattered));
  shattered->update(0.1f);
  const Quad3 once = grid->getTile(Point(2, 1));
  const float dx = once.bl.x - grid->getOriginalTile(Point(2, 1)).bl.x;
  EXPECT_GE(dx, -3);
  EXPECT_LE(dx, 2);
  // The later update leaves the tile where the first one put it.
  shattered->update(0.9f);
  EXPECT_TRUE(sameQuad(grid->getTile(Point(2, 1)), once));
}

TEST_F(GridActionValueTest, TransitionGridSizesFollowTheWindowShape) {
  // In both orientations the tile grid keeps 12 rows, while the page turn grid swaps its sides
  // with the window's shape.
  EXPECT_EQ(kite::transitionTileGridSize(Size(960, 640)), Size(18, 12));
  EXPECT_EQ(kite::transitionTileGridSize(Size(640, 960)), Size(8, 12));
  EXPECT_EQ(kite::pageTurnGridSize(Size(960, 640)), Size(16, 12));
  EXPECT_EQ(kite::pageTurnGridSize(Size(640, 960)), Size(12, 16));
  // A zero window height still yields a width, and that width is 0.
  EXPECT_EQ(kite::transitionTileGridSize(Size(960, 0)).width, 0);
}

TEST_F(GridActionValueTest, ReverseIsTheClonePlayedBackwards) {
  auto* waves = kite::Waves3D::create(2, Size(4, 4), 1, 8);
  kite::ActionInterval* reverse = waves->reverse();
  ASSERT_NE(reverse, nullptr);
  // The reverse keeps the duration of 2.
  EXPECT_EQ(reverse->getDuration(), 2);
  NodeGrid* node = start(reverse);
  reverse->update(0.25f);
  auto* forward = kite::Waves3D::create(2, Size(4, 4), 1, 8);
  NodeGrid* other = start(forward);
  forward->update(0.75f);
  // The reverse at 0.25 must match a fresh forward action at 0.75 on the same vertex.
  EXPECT_FLOAT_EQ(vertexGridOf(node)->getVertex(Point(1, 2)).z,
                  vertexGridOf(other)->getVertex(Point(1, 2)).z);
}

}  // namespace
