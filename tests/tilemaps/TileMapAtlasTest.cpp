// The tile map atlas: a TGA map of red values drawn as tiles, its quad numbering and cell
// edits, and map images it must refuse.
#include <GLES2/gl2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "TileMapFixture.h"
#include "kite/2d/tilemaps/TileMapAtlas.h"
#include "kite/platform/image/TGA.h"
#include "kite/renderer/TextureAtlas.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Point;
using kite::TileMapAtlas;
using ::testing::HasSubstr;

class TileMapAtlasTest : public test::TileMapTest {
 protected:
  static const kite::V3F_C4B_T2F_Quad& quad(TileMapAtlas* atlas, int index) {
    return atlas->getTextureAtlas()->getQuads()[index];
  }
  static void expectTexCorner(const kite::V3F_C4B_T2F_Quad& q, float left, float top) {
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, left);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, top);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, left + 0.25f);  // 8 of 32 pixels
    EXPECT_FLOAT_EQ(q.br.texCoords.v, top + 0.5f);    // 8 of 16 pixels
  }
  static void expectCorner(const kite::V3F_C4B_T2F_Quad& q, float x, float y) {
    EXPECT_FLOAT_EQ(q.bl.vertices.x, x);
    EXPECT_FLOAT_EQ(q.bl.vertices.y, y);
    EXPECT_FLOAT_EQ(q.tr.vertices.x, x + 8);
    EXPECT_FLOAT_EQ(q.tr.vertices.y, y + 8);
  }
};

TEST_F(TileMapAtlasTest, QuadsAreNumberedColumnByColumn) {
  // Row 0 (drawn at the bottom): 0, 5; row 1: 7, 0.
  TileMapAtlas* atlas = TileMapAtlas::create("atlas_tiles.png", "atlas_2x2.tga", 8, 8);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->getContentSize(), kite::Size(16, 16));
  EXPECT_EQ(atlas->getItemsPerRow(), 4);
  ASSERT_EQ(atlas->getTextureAtlas()->getTotalQuads(), 2);
  EXPECT_EQ(atlas->getTileAt(Point(0, 1)), Color3B(7, 0, 0));
  EXPECT_EQ(atlas->getTileAt(Point(1, 0)), Color3B(5, 0, 0));

  // Column 0 first: cell (0, 1) is quad 0 (red 7: column 3, row 1), cell (1, 0) quad 1
  // (red 5: column 1, row 1).
  expectCorner(quad(atlas, 0), 0, 8);
  expectTexCorner(quad(atlas, 0), 0.75f, 0.5f);
  expectCorner(quad(atlas, 1), 8, 0);
  expectTexCorner(quad(atlas, 1), 0.25f, 0.5f);

  // An empty cell cannot be given a tile.
  atlas->setTile(Color3B(3, 0, 0), Point(0, 0));
  EXPECT_EQ(atlas->getTileAt(Point(0, 0)), Color3B(0, 0, 0));
  EXPECT_EQ(atlas->getTextureAtlas()->getTotalQuads(), 2);
  // Red 0 on a full cell keeps its quad but draws tile 0; other tiles move the quad's texture.
  atlas->setTile(Color3B(0, 9, 9), Point(1, 0));
  EXPECT_EQ(atlas->getTileAt(Point(1, 0)), Color3B(0, 9, 9));
  expectTexCorner(quad(atlas, 1), 0, 0);
  atlas->setTile(Color3B(2, 0, 0), Point(0, 1));
  expectTexCorner(quad(atlas, 0), 0.5f, 0);
  expectCorner(quad(atlas, 0), 0, 8);

  // Cells outside the map, and any cell after releaseMap, are refused.
  EXPECT_EQ(atlas->getTileAt(Point(2, 0)), Color3B(0, 0, 0));
  EXPECT_EQ(atlas->getTileAt(Point(0, -1)), Color3B(0, 0, 0));
  atlas->setTile(Color3B(1, 0, 0), Point(5, 5));
  atlas->releaseMap();
  EXPECT_EQ(atlas->getTGAInfo(), nullptr);
  EXPECT_EQ(atlas->getTileAt(Point(0, 1)), Color3B(0, 0, 0));
  atlas->setTile(Color3B(1, 0, 0), Point(0, 1));
}

TEST_F(TileMapAtlasTest, DrawsTheMap) {
  TileMapAtlas* atlas = TileMapAtlas::create("atlas_tiles.png", "atlas_map.tga", 8, 8);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->getContentSize(), kite::Size(48, 32));
  // Cells with (x + y) mod 3 = 0 are empty; the others hold tile 1 + (x + y) mod 7.
  int full = 0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) full += (x + y) % 3 ? 1 : 0;
  }
  EXPECT_EQ(atlas->getTextureAtlas()->getTotalQuads(), full);
  EXPECT_EQ(atlas->getTileAt(Point(2, 3)), Color3B(1 + 5 % 7, 20, 60));

  const test::RgbaImage image = render(atlas);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "tilemaps_atlas"));
  // Cell (1, 0) holds tile 2 (blue), cell (0, 0) is empty.
  EXPECT_TRUE(test::near(pixel(image, 12, 3), Color4B(50, 80, 230, 255)));
  EXPECT_TRUE(test::near(pixel(image, 4, 3), kBackground));
}

TEST_F(TileMapAtlasTest, UnusableMapsFailTheInitialisation) {
  for (const char* map : {"atlas_grey.tga", "atlas_cut.tga", "missing.tga", "tiles.png"}) {
    SCOPED_TRACE(map);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TileMapAtlas::create("atlas_tiles.png", map, 8, 8), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr(map));
  }
  // A tile texture narrower than one tile.
  EXPECT_EQ(TileMapAtlas::create("atlas_tiles.png", "atlas_2x2.tga", 64, 8), nullptr);
}

}  // namespace
