// Grids drawn headless: a grid node's subtree grabbed into the grid's texture and drawn back
// as a deformed mesh or as separated tiles (compared with reference pictures), the grid's
// arrays, its limits, and a grid node that draws like a plain node while its grid is off.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kite/2d/DrawNode.h"
#include "kite/2d/Grid.h"
#include "kite/2d/Node.h"
#include "kite/2d/NodeGrid.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color4F;
using kite::Grid3D;
using kite::GridBase;
using kite::NodeGrid;
using kite::Point;
using kite::Size;
using kite::TiledGrid3D;
using kite::Vertex3F;

// A fresh director with an 80 × 48 headless view (its grid textures are 128 × 64) and a 2D
// projection: one unit is one pixel, origin bottom left.
class GridTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 48;

  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    _director = kite::Director::getInstance();
    _view = kite::GLView::createWithRect("grid", kite::Rect(0, 0, kWidth, kHeight));
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
    _director->setProjection(kite::Director::Projection::_2D);
  }

  void TearDown() override {
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
    _director->end();
    _director->mainLoop();
  }

  // A 4-colour checker of 10-unit squares over the whole window.
  static kite::DrawNode* checker() {
    const Color4F colours[4] = {Color4F(1, 0, 0, 1), Color4F(0, 1, 0, 1), Color4F(0, 0, 1, 1),
                                Color4F(1, 1, 0, 1)};
    auto* node = kite::DrawNode::create();
    for (int x = 0; x < kWidth; x += 10) {
      for (int y = 0; y < kHeight; y += 10) {
        const Point corners[4] = {Point(x, y), Point(x + 10, y), Point(x + 10, y + 10),
                                  Point(x, y + 10)};
        node->drawPolygon(corners, 4, colours[(x / 10 + 2 * (y / 10)) % 4], 0, Color4F(0, 0, 0, 0));
      }
    }
    return node;
  }

  test::RgbaImage render(kite::Node* root) {
    test::drawFrame(root, _director->getRenderer(), kite::Color4B(0, 0, 0, 255));
    return test::readFramebuffer(kWidth, kHeight);
  }

  static int maxDifference(const test::RgbaImage& a, const test::RgbaImage& b) {
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
      worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
    return worst;
  }

  kite::Director* _director = nullptr;
  kite::GLView* _view = nullptr;
};

TEST_F(GridTest, DefaultTextureCoversTheWindow) {
  Grid3D* grid = Grid3D::create(Size(8, 4));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->getTexture()->getPixelsWide(), 128);
  EXPECT_EQ(grid->getTexture()->getPixelsHigh(), 64);
  // The window fills the lower left of the power-of-two texture; the cells divide the window.
  EXPECT_EQ(grid->getStep(), Point(10, 12));
  EXPECT_FALSE(grid->isActive());
  EXPECT_FALSE(grid->isTextureFlipped());
}

TEST_F(GridTest, Grid3DArrays) {
  Grid3D* grid = Grid3D::create(Size(2, 1));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->getVertices().size(), 6u * 3);
  EXPECT_EQ(grid->getIndices(), (std::vector<GLushort>{0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3}));
  // Texture coordinates run to the window's share of the texture: 80 / 128 and 48 / 64.
  const std::vector<GLfloat>& uv = grid->getTexCoordinates();
  ASSERT_EQ(uv.size(), 6u * 2);
  EXPECT_FLOAT_EQ(uv[5 * 2], 0.625f);  // point (2, 1)
  EXPECT_FLOAT_EQ(uv[5 * 2 + 1], 0.75f);
  EXPECT_FLOAT_EQ(uv[2 * 2], 0.3125f);  // point (1, 0)
  EXPECT_FLOAT_EQ(uv[2 * 2 + 1], 0.0f);
  Vertex3F corner = grid->getOriginalVertex(Point(2, 1));
  EXPECT_EQ(corner.x, kWidth);
  EXPECT_EQ(corner.y, kHeight);

  // Flipped, row 0 samples at image height / texture height.
  grid->setTextureFlipped(true);
  EXPECT_FLOAT_EQ(grid->getTexCoordinates()[1], 0.75f);
  EXPECT_FLOAT_EQ(grid->getTexCoordinates()[3], 0.0f);  // point (0, 1)

  // Positions outside the grid are neither read nor written.
  grid->setVertex(Point(3, 0), Vertex3F{9, 9, 9});
  grid->setVertex(Point(-1, 0), Vertex3F{9, 9, 9});
  EXPECT_EQ(grid->getVertex(Point(0, 2)).x, 0);
  grid->setVertex(Point(1, 1), Vertex3F{70, 50, 0});
  EXPECT_EQ(grid->getVertex(Point(1, 1)).x, 70);
  EXPECT_EQ(grid->getOriginalVertex(Point(1, 1)).x, 40);

  // Reuse copies the current vertices while its count lasts.
  grid->setReuseGrid(2);
  grid->reuse();
  EXPECT_EQ(grid->getOriginalVertex(Point(1, 1)).x, 70);
  grid->setVertex(Point(1, 1), Vertex3F{60, 50, 0});
  grid->reuse();
  EXPECT_EQ(grid->getOriginalVertex(Point(1, 1)).x, 60);
  grid->setVertex(Point(1, 1), Vertex3F{50, 50, 0});
  grid->reuse();
  EXPECT_EQ(grid->getOriginalVertex(Point(1, 1)).x, 60);
  EXPECT_EQ(grid->getReuseGrid(), 0);
}

TEST_F(GridTest, TiledGridArrays) {
  TiledGrid3D* grid = TiledGrid3D::create(Size(2, 3));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->getVertices().size(), 6u * 12);
  const std::vector<GLushort>& indices = grid->getIndices();
  ASSERT_EQ(indices.size(), 6u * 6);
  EXPECT_EQ(std::vector<GLushort>(indices.begin() + 6, indices.begin() + 12),
            (std::vector<GLushort>{4, 5, 6, 5, 6, 7}));
  // Tile (1, 2) is tile number 3 × 1 + 2, with corners bl, br, tl, tr.
  const kite::Quad3 tile = grid->getOriginalTile(Point(1, 2));
  const float* stored = &grid->getVertices()[5 * 12];
  EXPECT_EQ(tile.bl.x, stored[0]);
  EXPECT_EQ(tile.tr.y, stored[10]);
  const Point step = grid->getStep();
  EXPECT_EQ(tile.bl.x, step.x);
  EXPECT_EQ(tile.bl.y, 2 * step.y);
  EXPECT_EQ(tile.tr.x, 2 * step.x);
  EXPECT_EQ(tile.tr.y, 3 * step.y);
  kite::Quad3 moved = tile;
  moved.bl.x -= 5;
  grid->setTile(Point(1, 2), moved);
  grid->setTile(Point(2, 0), moved);
  EXPECT_EQ(grid->getTile(Point(1, 2)).bl.x, step.x - 5);
  EXPECT_EQ(grid->getOriginalTile(Point(1, 2)).bl.x, step.x);
}

TEST_F(GridTest, SizesThatCannotBeIndexedAreRefused) {
  // 255 × 255 cells: 256 × 256 = 65,536 points, the most 16-bit indices reach.
  Grid3D* largest = Grid3D::create(Size(255, 255));
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(*std::max_element(largest->getIndices().begin(), largest->getIndices().end()), 65535);
  EXPECT_EQ(Grid3D::create(Size(256, 255)), nullptr);
  EXPECT_NE(TiledGrid3D::create(Size(128, 128)), nullptr);
  EXPECT_EQ(TiledGrid3D::create(Size(128, 129)), nullptr);
  for (const Size& bad : {Size(0, 4), Size(2.5f, 4), Size(-1, 2), Size(1e30f, 1)}) {
    EXPECT_EQ(Grid3D::create(bad), nullptr);
  }
  // A refused new size leaves the grid as it was.
  Grid3D* grid = Grid3D::create(Size(4, 4));
  ASSERT_NE(grid, nullptr);
  grid->setGridSize(Size(300, 300));
  EXPECT_EQ(grid->getGridSize(), Size(4, 4));
  grid->setGridSize(Size(8, 2));
  EXPECT_EQ(grid->getIndices().size(), 8u * 2 * 6);
  EXPECT_EQ(grid->getStep(), Point(10, 24));
}

TEST_F(GridTest, InactiveOrUndeformedGridDrawsLikeAPlainNode) {
  kite::Node* plain = kite::Node::create();
  plain->addChild(checker());
  const test::RgbaImage expected = render(plain);
  const size_t plainBatches = _director->getRenderer()->getDrawnBatches();

  NodeGrid* node = NodeGrid::create();
  node->addChild(checker());
  Grid3D* grid = Grid3D::create(Size(8, 4));
  node->setGrid(grid);
  const test::RgbaImage inactive = render(node);
  EXPECT_LE(maxDifference(inactive, expected), 2);
  EXPECT_EQ(_director->getProjection(), kite::Director::Projection::_2D);

  // Grabbed and drawn back through an untouched mesh: the same picture, one draw call more.
  grid->setActive(true);
  const test::RgbaImage grabbed = render(node);
  EXPECT_LE(maxDifference(grabbed, expected), 2);
  EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), plainBatches + 1);
  EXPECT_EQ(_director->getRenderer()->getDrawnVertices() % 6, 0u);
  EXPECT_EQ(_director->getProjection(), kite::Director::Projection::_2D);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GridTest, DeformedMesh) {
  NodeGrid* node = NodeGrid::create();
  node->addChild(checker());
  Grid3D* grid = Grid3D::create(Size(8, 4));
  ASSERT_NE(grid, nullptr);
  // Inner points swing sideways by row and rise by column.
  for (int x = 1; x < 8; ++x) {
    for (int y = 1; y < 4; ++y) {
      Vertex3F v = grid->getOriginalVertex(Point(x, y));
      v.x += (y % 2 ? 5.0f : -5.0f);
      v.y += (x % 2 ? 3.0f : 0.0f);
      grid->setVertex(Point(x, y), v);
    }
  }
  grid->setActive(true);
  node->setGrid(grid);
  const test::RgbaImage image = render(node);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "grid_mesh"));
}

TEST_F(GridTest, SeparatedTilesWithATarget) {
  NodeGrid* node = NodeGrid::create();
  // The target is drawn first, the children over it.
  node->setTarget(checker());
  auto* dot = kite::DrawNode::create();
  dot->drawDot(Point(40, 24), 9, Color4F(1, 1, 1, 1));
  node->addChild(dot);
  TiledGrid3D* grid = TiledGrid3D::create(Size(8, 4));
  ASSERT_NE(grid, nullptr);
  // Every tile shrinks by 2 units towards its centre; odd columns drop by 3.
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 4; ++y) {
      kite::Quad3 tile = grid->getOriginalTile(Point(x, y));
      const float drop = x % 2 ? -3.0f : 0.0f;
      tile.bl = Vertex3F{tile.bl.x + 2, tile.bl.y + 2 + drop, 0};
      tile.br = Vertex3F{tile.br.x - 2, tile.br.y + 2 + drop, 0};
      tile.tl = Vertex3F{tile.tl.x + 2, tile.tl.y - 2 + drop, 0};
      tile.tr = Vertex3F{tile.tr.x - 2, tile.tr.y - 2 + drop, 0};
      grid->setTile(Point(x, y), tile);
    }
  }
  grid->setActive(true);
  node->setGrid(grid);
  const test::RgbaImage image = render(node);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "grid_tiles"));
}

}  // namespace
