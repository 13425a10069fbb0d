// TMX maps built into layer nodes and drawn headless: every orientation against reference
// pictures, tile flips pixel by pixel, the cell operations, and maps whose data cannot all
// be drawn.
#include <GLES2/gl2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TileMapFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/tilemaps/TMXLayer.h"
#include "kite/2d/tilemaps/TMXTiledMap.h"
#include "kite/base/StringUtils.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/TextureAtlas.h"
#include "support/AllocationProbe.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color4B;
using kite::Point;
using kite::Sprite;
using kite::TMXLayer;
using kite::TMXTiledMap;
using ::testing::HasSubstr;
using ::testing::Not;

using test::D;
using test::H;

// The tile colours of tiles.png, by tile id.
const Color4B kPalette[8] = {{230, 40, 40, 255},  {40, 200, 60, 255},  {50, 80, 230, 255},
                             {240, 220, 40, 255}, {40, 210, 220, 255}, {220, 60, 210, 255},
                             {250, 140, 30, 255}, {130, 70, 200, 255}};
const Color4B kWhite(255, 255, 255, 255), kBlack(0, 0, 0, 255);

class TMXTiledMapTest : public test::TileMapTest {
 protected:
  static ssize_t quads(TMXLayer* layer) { return layer->getTextureAtlas()->getTotalQuads(); }

  static TMXTiledMap* createLogged(const std::string& file, std::string* logged) {
    ::testing::internal::CaptureStdout();
    TMXTiledMap* map = TMXTiledMap::create(file);
    *logged = ::testing::internal::GetCapturedStdout();
    return map;
  }

  // The 8 × 8 cell of an orthogonal 4-row map, bottom-left corner in the picture.
  static Point cellCorner(int x, int y) { return Point(float(x * 8), float((3 - y) * 8)); }

  // Where the white mark and the black bar of a tile drawn in cell (x, y) sit, as offsets
  // from the cell's bottom-left corner.
  void expectMarks(const test::RgbaImage& image, int x, int y, Point white, Point black,
                   const Color4B& colour) {
    SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
    const Point corner = cellCorner(x, y);
    EXPECT_TRUE(test::near(pixel(image, int(corner.x + white.x), int(corner.y + white.y)), kWhite));
    EXPECT_TRUE(test::near(pixel(image, int(corner.x + black.x), int(corner.y + black.y)), kBlack));
    EXPECT_TRUE(test::near(pixel(image, int(corner.x) + 4, int(corner.y) + 4), colour));
  }

  static bool ascending(const std::vector<int>& cells) {
    for (size_t i = 1; i < cells.size(); ++i) {
      if (cells[i - 1] >= cells[i]) return false;
    }
    return true;
  }
};

TEST_F(TMXTiledMapTest, OrthogonalMapDrawsItsVisibleLayers) {
  TMXTiledMap* map = TMXTiledMap::create("ortho.tmx");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->getContentSize(), kite::Size(64, 32));
  EXPECT_EQ(map->getMapOrientation(), kite::TMXOrientationOrtho);
  // Three layers, the second invisible: two children, tags and z orders 0 and 1.
  ASSERT_EQ(map->getChildrenCount(), 2);
  TMXLayer* ground = map->getLayer("ground");
  TMXLayer* overlay = map->getLayer("overlay");
  ASSERT_TRUE(ground && overlay);
  EXPECT_EQ(map->getLayer("hidden"), nullptr);
  EXPECT_EQ(ground->getTag(), 0);
  EXPECT_EQ(ground->getLocalZOrder(), 0);
  EXPECT_EQ(overlay->getTag(), 1);
  EXPECT_EQ(overlay->getLocalZOrder(), 1);
  EXPECT_EQ(map->getDescription(), "<TMXTiledMap | Tag = -1, Layers = 2");
  EXPECT_EQ(overlay->getDescription(), "<TMXLayer | tag = 1, size = 8,8>");

  EXPECT_EQ(quads(ground), 24);
  EXPECT_EQ(quads(overlay), 8);
  ground->setupTiles();  // a second set-up adds nothing
  EXPECT_EQ(quads(ground), 24);
  EXPECT_TRUE(ascending(ground->getAtlasIndexArray()));
  EXPECT_EQ(ground->getTileSet()->_imageSize, kite::Size(37, 19));
  EXPECT_EQ(ground->getProperty("speed").asString(), "2");
  EXPECT_EQ(map->getProperty("title").asString(), "test map");
  EXPECT_TRUE(map->getProperty("none").isNull());
  EXPECT_EQ(map->getObjectGroup("objects")->getObjects().size(), 3u);
  EXPECT_EQ(map->getObjectGroup("nothing"), nullptr);
  // Tile properties are keyed by plain tile numbers.
  EXPECT_EQ(map->getPropertiesForGID(3).asValueMap().at("solid").asString(), "true");
  EXPECT_TRUE(map->getPropertiesForGID(static_cast<int>(3 | H)).isNull());

  const test::RgbaImage image = render(map);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "tilemaps_orthogonal"));

  // Ground cells show their tile: gid 1 + (x + y) mod 8, from the tileset's margin and
  // spacing.
  for (int y = 1; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      expectMarks(image, x, y, Point(0, 7), Point(4, 7), kPalette[(x + y) % 8]);
    }
  }
  // Overlay row: tile 6 with every flag combination.
  const Color4B& magenta = kPalette[5];
  expectMarks(image, 0, 0, Point(0, 7), Point(4, 7), magenta);  // as drawn
  expectMarks(image, 1, 0, Point(7, 7), Point(3, 7), magenta);  // horizontal
  expectMarks(image, 2, 0, Point(0, 0), Point(4, 0), magenta);  // vertical
  expectMarks(image, 3, 0, Point(7, 0), Point(3, 0), magenta);  // both
  expectMarks(image, 4, 0, Point(0, 7), Point(0, 3), magenta);  // diagonal: transposed
  expectMarks(image, 5, 0, Point(7, 7), Point(7, 3), magenta);  // + horizontal: turned right
  expectMarks(image, 6, 0, Point(0, 0), Point(0, 4), magenta);  // + vertical: turned left
  expectMarks(image, 7, 0, Point(7, 0), Point(7, 4), magenta);  // all three
}

TEST_F(TMXTiledMapTest, CellOperations) {
  TMXTiledMap* map = TMXTiledMap::create("ortho.tmx");
  ASSERT_NE(map, nullptr);
  TMXLayer* ground = map->getLayer("ground");
  TMXLayer* overlay = map->getLayer("overlay");

  kite::TMXTileFlags flags;
  EXPECT_EQ(overlay->getTileGIDAt(Point(1, 0), &flags), 6u);
  EXPECT_EQ(uint32_t(flags), H);
  EXPECT_EQ(ground->getPositionAt(Point(0, 0)), Point(0, 24));
  EXPECT_EQ(ground->getPositionAt(Point(0, 3)), Point(0, 0));

  // A sprite for a flipped cell is not flipped; asking again gives the same sprite.
  Sprite* sprite = overlay->getTileAt(Point(1, 0));
  ASSERT_NE(sprite, nullptr);
  EXPECT_FALSE(sprite->isFlippedX());
  EXPECT_EQ(sprite->getTag(), 1);
  EXPECT_EQ(sprite->getPosition(), Point(8, 24));
  EXPECT_EQ(overlay->getTileAt(Point(1, 0)), sprite);
  EXPECT_EQ(overlay->getTileAt(Point(0, 1)), nullptr);  // empty cell
  // Removing the cell removes its sprite and its quad.
  overlay->removeTileAt(Point(1, 0));
  EXPECT_EQ(overlay->getChildrenCount(), 0);
  EXPECT_EQ(quads(overlay), 7);
  EXPECT_EQ(overlay->getTileGIDAt(Point(1, 0)), 0u);

  // Same gid and flags: nothing changes; gid 0 removes.
  const std::vector<int> before = ground->getAtlasIndexArray();
  ground->setTileGID(2, Point(0, 1));
  EXPECT_EQ(ground->getAtlasIndexArray(), before);
  ground->setTileGID(0, Point(1, 1));
  EXPECT_EQ(quads(ground), 23);
  EXPECT_EQ(ground->getTileGIDAt(Point(1, 1)), 0u);
  // Replacing keeps the quad count; filling an empty cell inserts in cell order.
  ground->setTileGID(8, Point(2, 2));
  EXPECT_EQ(quads(ground), 23);
  ground->setTileGID(4, Point(0, 0));
  EXPECT_EQ(quads(ground), 24);
  EXPECT_EQ(ground->getAtlasIndexArray().front(), 0);
  EXPECT_TRUE(ascending(ground->getAtlasIndexArray()));
  // A tile the tileset does not hold is refused.
  ground->setTileGID(9, Point(3, 3));
  EXPECT_EQ(ground->getTileGIDAt(Point(3, 3)), 1u + (3 + 3) % 8);

  // A cell's sprite takes new flags: diagonal + horizontal turns it about its centre.
  Sprite* turned = ground->getTileAt(Point(3, 1));
  ASSERT_NE(turned, nullptr);
  ground->setTileGID(6, Point(3, 1), kite::TMXTileFlags(D | H));
  EXPECT_FLOAT_EQ(turned->getRotation(), 90);
  EXPECT_EQ(turned->getAnchorPoint(), Point(0.5f, 0.5f));
  EXPECT_EQ(turned->getPosition(), ground->getPositionAt(Point(3, 1)) + Point(4, 4));
  EXPECT_EQ(ground->getTileGIDAt(Point(3, 1), &flags), 6u);
  EXPECT_EQ(uint32_t(flags), D | H);

  // Removing a sprite through the scene graph empties its cell.
  Sprite* leaving = ground->getTileAt(Point(5, 3));
  ASSERT_NE(leaving, nullptr);
  leaving->removeFromParent();
  EXPECT_EQ(ground->getTileGIDAt(Point(5, 3)), 0u);
  EXPECT_EQ(quads(ground), 23);
  // Children cannot be added by hand.
  ground->addChild(Sprite::create());
  EXPECT_EQ(ground->getChildrenCount(), 1);

  const test::RgbaImage image = render(map);
  expectMarks(image, 2, 2, Point(0, 7), Point(4, 7), kPalette[7]);
  expectMarks(image, 3, 1, Point(7, 7), Point(7, 3), kPalette[5]);
  EXPECT_TRUE(test::near(pixel(image, 12, 19), kBackground));  // (1, 1) emptied
  EXPECT_TRUE(test::near(pixel(image, 44, 3), kBackground));   // (5, 3) emptied
  expectMarks(image, 6, 3, Point(0, 7), Point(4, 7), kPalette[(6 + 3) % 8]);

  // Cells outside the layer, and any cell after releaseMap, are refused.
  EXPECT_EQ(ground->getTileGIDAt(Point(8, 0)), 0u);
  EXPECT_EQ(ground->getTileAt(Point(-1, 0)), nullptr);
  ground->setTileGID(1, Point(0, 4));
  ground->removeTileAt(Point(100, 100));
  ground->releaseMap();
  EXPECT_EQ(ground->getTileGIDAt(Point(0, 1)), 0u);
  ground->setTileGID(1, Point(0, 1));
  ground->removeTileAt(Point(0, 1));
  EXPECT_EQ(ground->getTileAt(Point(0, 1)), nullptr);
}

TEST_F(TMXTiledMapTest, PixelsBecomePointsAtTheContentScaleFactor) {
  _director->setContentScaleFactor(2);
  TMXTiledMap* map = TMXTiledMap::create("ortho.tmx");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->getContentSize(), kite::Size(32, 16));
  TMXLayer* ground = map->getLayer("ground");
  EXPECT_EQ(ground->getPositionAt(Point(1, 0)), Point(4, 12));
  Sprite* tile = ground->getTileAt(Point(1, 1));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->getTextureRect(), kite::Rect(19.0f / 2, 1.0f / 2, 4, 4));  // tile id 2
  const kite::ValueMap spawn = map->getObjectGroup("objects")->getObject("spawn");
  EXPECT_FLOAT_EQ(spawn.at("x").asFloat(), 12);
  EXPECT_FLOAT_EQ(spawn.at("y").asFloat(), 8);
  EXPECT_FLOAT_EQ(spawn.at("width").asFloat(), 4);
  _director->setContentScaleFactor(1);
}

TEST_F(TMXTiledMapTest, CellPositionsPerOrientation) {
  struct Case {
    const char* orientation;
    int tileWidth, tileHeight;
    Point cell, position;
  };
  const Case cases[] = {
      {"orthogonal", 32, 32, Point(0, 0), Point(0, 288)},
      {"orthogonal", 32, 32, Point(0, 9), Point(0, 0)},
      {"orthogonal", 32, 32, Point(3, 2), Point(96, 224)},
      {"isometric", 64, 32, Point(0, 0), Point(288, 288)},
      {"isometric", 64, 32, Point(9, 9), Point(288, 0)},
      {"isometric", 64, 32, Point(9, 0), Point(576, 144)},
      // Odd columns sit half a tile lower.
      {"hexagonal", 32, 32, Point(0, 0), Point(0, 288)},
      {"hexagonal", 32, 32, Point(1, 0), Point(24, 272)},
      {"hexagonal", 32, 32, Point(2, 0), Point(48, 288)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.cell.x << "," << c.cell.y);
    const std::string text = kite::StringUtils::format(
        "<map orientation=\"%s\" width=\"10\" height=\"10\" tilewidth=\"%d\" "
        "tileheight=\"%d\"><layer name=\"l\" width=\"10\" height=\"10\"><data/></layer></map>",
        c.orientation, c.tileWidth, c.tileHeight);
    TMXTiledMap* map = TMXTiledMap::createWithXML(text, "");
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = map->getLayer("l");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getTileSet(), nullptr);  // no tiles, no tileset
    EXPECT_EQ(layer->getPositionAt(c.cell), c.position);
  }

  // Layer offsets are in cells.
  TMXTiledMap* shifted = TMXTiledMap::createWithXML(
      "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"32\" "
      "tileheight=\"16\"><layer name=\"l\" width=\"2\" height=\"2\" x=\"1\" y=\"2\"><data/>"
      "</layer></map>",
      "");
  ASSERT_NE(shifted, nullptr);
  EXPECT_EQ(shifted->getLayer("l")->getPosition(), Point(32, -32));
}

TEST_F(TMXTiledMapTest, AutomaticVertexZ) {
  std::string cells;
  for (int i = 0; i < 10; ++i) cells += i ? ",1" : "1";
  const auto mapWith = [&cells](const char* vertexZ) {
    return kite::StringUtils::format(
        "<map orientation=\"orthogonal\" width=\"1\" height=\"10\" tilewidth=\"8\" "
        "tileheight=\"8\"><tileset firstgid=\"1\" tilewidth=\"8\" tileheight=\"8\" margin=\"1\" "
        "spacing=\"1\"><image source=\"tiles.png\"/></tileset><layer name=\"l\" width=\"1\" "
        "height=\"10\"><properties><property name=\"cc_vertexz\" value=\"%s\"/>"
        "<property name=\"cc_alpha_func\" value=\"0.5\"/></properties>"
        "<data encoding=\"csv\">%s</data></layer></map>",
        vertexZ, cells.c_str());
  };
  TMXTiledMap* automatic = TMXTiledMap::createWithXML(mapWith("automatic"), test::tmxFixtureDir());
  ASSERT_NE(automatic, nullptr);
  TMXLayer* layer = automatic->getLayer("l");
  EXPECT_EQ(quads(layer), 10);
  EXPECT_FLOAT_EQ(layer->getTileAt(Point(0, 9))->getPositionZ(), -1);
  EXPECT_FLOAT_EQ(layer->getTileAt(Point(0, 0))->getPositionZ(), -10);
  EXPECT_EQ(layer->getShaderProgram(),
            kite::ShaderCache::getInstance()->getProgram(
                kite::GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST));

  TMXTiledMap* fixed = TMXTiledMap::createWithXML(mapWith("5"), test::tmxFixtureDir());
  ASSERT_NE(fixed, nullptr);
  EXPECT_FLOAT_EQ(fixed->getLayer("l")->getTileAt(Point(0, 3))->getPositionZ(), 5);
}

TEST_F(TMXTiledMapTest, IsometricMap) {
  TMXTiledMap* map = TMXTiledMap::create("iso.tmx");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->getMapOrientation(), kite::TMXOrientationIso);
  EXPECT_EQ(map->getContentSize(), kite::Size(64, 32));
  TMXLayer* floor = map->getLayer("floor");
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(quads(floor), 15);  // one empty cell
  EXPECT_EQ(floor->getPositionAt(Point(0, 0)), Point(24, 24));
  EXPECT_EQ(floor->getPositionAt(Point(3, 3)), Point(24, 0));

  const test::RgbaImage image = render(map);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "tilemaps_isometric"));
  // The top diamond is cell (0, 0): tile 1 + 0 = red; the bottom one (3, 3): 1 + 9 mod 4.
  EXPECT_TRUE(test::near(pixel(image, 32, 28), kPalette[0]));
  EXPECT_TRUE(test::near(pixel(image, 32, 4), kPalette[1]));
  // Cell (1, 1) is empty: its diamond's centre shows the background.
  EXPECT_TRUE(test::near(pixel(image, 32, 20), kBackground));
}

TEST_F(TMXTiledMapTest, HexagonalMap) {
  TMXTiledMap* map = TMXTiledMap::create("hex.tmx");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->getMapOrientation(), kite::TMXOrientationHex);
  TMXLayer* cells = map->getLayer("cells");
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(quads(cells), 15);
  EXPECT_EQ(cells->getPositionAt(Point(1, 0)), Point(6, 12));

  const test::RgbaImage image = render(map);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "tilemaps_hexagonal"));
  // Column 0 starts at the top row (y 16 to 24); column 1 half a tile lower.
  EXPECT_TRUE(test::near(pixel(image, 3, 19), kPalette[0]));
  EXPECT_TRUE(test::near(pixel(image, 10, 14), kPalette[1]));
}

TEST_F(TMXTiledMapTest, TilesOutsideTheTilesetAreNotDrawn) {
  std::string logged;
  TMXTiledMap* map = createLogged("beyond.tmx", &logged);
  ASSERT_NE(map, nullptr);
  EXPECT_THAT(logged, HasSubstr("layer \"ground\" has 3 cells with tiles beyond tileset"));
  TMXLayer* ground = map->getLayer("ground");
  EXPECT_EQ(quads(ground), 1);
  // The cells keep their GIDs but have no sprite and no quad.
  EXPECT_EQ(ground->getTileGIDAt(Point(1, 0)), 9u);
  EXPECT_EQ(ground->getTileGIDAt(Point(3, 0)), 0x1FFFFFFFu);
  EXPECT_EQ(ground->getTileAt(Point(1, 0)), nullptr);
  ground->removeTileAt(Point(1, 0));
  EXPECT_EQ(ground->getTileGIDAt(Point(1, 0)), 0u);
  EXPECT_EQ(quads(ground), 1);
  // Giving such a cell a real tile makes its quad.
  ground->setTileGID(2, Point(2, 0));
  EXPECT_EQ(quads(ground), 2);
  EXPECT_EQ(ground->getAtlasIndexArray(), (std::vector<int>{0, 2}));
  render(map);
}

TEST_F(TMXTiledMapTest, MapsWithUnusableDataStillBuild) {
  std::string logged;
  TMXTiledMap* wide = createLogged("zero_columns.tmx", &logged);
  ASSERT_NE(wide, nullptr);
  EXPECT_THAT(logged, HasSubstr("holds no whole 64 x 8 tile"));
  EXPECT_EQ(quads(wide->getLayer("ground")), 0);
  EXPECT_EQ(wide->getLayer("ground")->getTileAt(Point(0, 0)), nullptr);

  TMXTiledMap* bad = TMXTiledMap::create("bad_data.tmx");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->getChildrenCount(), 17);
  EXPECT_EQ(quads(bad->getLayer("good")), 8);
  TMXLayer* empty = bad->getLayer("lying_gzip");
  EXPECT_EQ(quads(empty), 0);
  EXPECT_EQ(empty->getTileGIDAt(Point(3, 1)), 0u);
  empty->setTileGID(1, Point(0, 0));  // no tileset to draw from: refused
  EXPECT_EQ(empty->getTileGIDAt(Point(0, 0)), 0u);
  render(bad);

  EXPECT_EQ(TMXTiledMap::create("bad_xml.tmx"), nullptr);
  EXPECT_EQ(TMXTiledMap::create("missing.tmx"), nullptr);
  EXPECT_EQ(TMXTiledMap::createWithXML("", ""), nullptr);
}

TEST_F(TMXTiledMapTest, MoreTilesThanOneDrawCallReachesAreAllDrawn) {
  // 130 x 130 tiles: 16,900 quads, past the 16,384 that 16-bit indices reach in one draw.
  // Cells from quad 16,384 on hold tile 3 (blue), the others tile 1 (red).
  constexpr int kSide = 130;
  std::string cells;
  for (int z = 0; z < kSide * kSide; ++z) {
    cells += z == 0 ? "" : ",";
    cells += z >= kite::TextureAtlas::MAX_CAPACITY ? "3" : "1";
  }
  ::testing::internal::CaptureStdout();
  TMXTiledMap* big = TMXTiledMap::createWithXML(
      "<map orientation=\"orthogonal\" width=\"130\" height=\"130\" tilewidth=\"8\" "
      "tileheight=\"8\"><tileset firstgid=\"1\" tilewidth=\"8\" tileheight=\"8\" "
      "margin=\"1\" spacing=\"1\"><image source=\"tiles.png\"/></tileset><layer name=\"l\" "
      "width=\"130\" height=\"130\"><data encoding=\"csv\">" +
          cells + "</data></layer></map>",
      test::tmxFixtureDir());
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), Not(HasSubstr("not drawn")));
  ASSERT_NE(big, nullptr);
  TMXLayer* layer = big->getLayer("l");
  EXPECT_EQ(quads(layer), kSide * kSide);
  EXPECT_EQ(ssize_t(layer->getAtlasIndexArray().size()), kSide * kSide);
  EXPECT_TRUE(ascending(layer->getAtlasIndexArray()));

  // The bottom-right corner of the map in view: rows 126 to 129 (quads past 16,384) below,
  // rows 124 and 125 above.
  big->setPosition(Point(float(kWidth - kSide * 8), 0));
  const test::RgbaImage image = render(big);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(_director->getRenderer()->getDrawnBatches(), 2u);
  for (int column = 0; column < kWidth / 8; ++column) {
    for (int row = 0; row < kHeight / 8; ++row) {
      SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
      EXPECT_TRUE(test::near(pixel(image, column * 8 + 4, row * 8 + 4), kPalette[row < 4 ? 2 : 0]));
    }
  }

  // Cell operations reach the quads of the second run.
  const Point last(kSide - 1, kSide - 1);
  ASSERT_NE(layer->getTileAt(last), nullptr);
  layer->setTileGID(2, last);
  EXPECT_TRUE(test::near(pixel(render(big), kWidth - 4, 4), kPalette[1]));
  layer->removeTileAt(last);
  EXPECT_EQ(quads(layer), kSide * kSide - 1);
  layer->setTileGID(4, last);
  EXPECT_EQ(layer->getAtlasIndexArray().back(), kSide * kSide - 1);
  EXPECT_TRUE(test::near(pixel(render(big), kWidth - 4, 4), kPalette[3]));
}

// Maps of 100 bytes or so whose layers claim 4096 x 4096 cells (64 MiB of GIDs): the cells
// are made only from data that fills them, so nothing of that size is allocated.
TEST_F(TMXTiledMapTest, LayersClaimingMoreCellsThanTheirDataAreNotAllocated) {
  struct Case {
    const char* what;
    std::string data;
  };
  const Case cases[] = {
      {"no tiles", "<data/>"},
      {"one tile element", "<data><tile gid=\"1\"/></data>"},
      {"one CSV number", "<data encoding=\"csv\">1</data>"},
      // zlib of four zero bytes.
      {"zlib of one cell",
       "<data encoding=\"base64\" compression=\"zlib\">eJxjYGBgAAAABAAB</data>"},
      {"base64 of one cell", "<data encoding=\"base64\">AQAAAA==</data>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text =
        "<map width=\"4096\" height=\"4096\" tilewidth=\"8\" tileheight=\"8\"><layer name=\"l\" "
        "width=\"4096\" height=\"4096\">" +
        c.data + "</layer></map>";
    ASSERT_LT(text.size(), 200u);
    test::AllocationProbe probe;
    ::testing::internal::CaptureStdout();
    TMXTiledMap* map = TMXTiledMap::createWithXML(text, "");
    const std::string logged = ::testing::internal::GetCapturedStdout();
    const size_t largest = probe.largest();
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = map->getLayer("l");
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->getTiles().empty());
    EXPECT_EQ(quads(layer), 0);
    EXPECT_THAT(logged, HasSubstr("layer \"l\""));
    if (test::AllocationProbe::available()) {
      EXPECT_LT(largest, size_t(1) << 20);
    }
  }
  if (!test::AllocationProbe::available()) {
    GTEST_SKIP() << "allocation sizes are measured in the sanitizer build only";
  }
}

}  // namespace
