// TMX documents read into records: maps of every encoding, flags, properties at every level,
// object groups, external tilesets, and malformed maps that must be refused or reduced
// without reading outside their data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TileMapFixture.h"
#include "kite/2d/tilemaps/TMXObjectGroup.h"
#include "kite/2d/tilemaps/TMXXMLParser.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/platform/FileUtils.h"
#include "support/HostileText.h"
#include "support/ScratchDir.h"

namespace {

using kite::TMXLayerInfo;
using kite::TMXMapInfo;
using kite::TMXObjectGroup;
using kite::TMXTilesetInfo;
using kite::Value;
using kite::ValueMap;
using ::testing::HasSubstr;

using test::D;
using test::H;
using test::V;

class TMXParserTest : public ::testing::Test {
 protected:
  // Relative names such as "ortho.tmx" and "maps/level1.tmx" are resolved against the fixture
  // folder.
  void SetUp() override { kite::FileUtils::getInstance()->setSearchPaths({test::tmxFixtureDir()}); }
  // The tests never release what create returns; clearing the current pool after each test lets go
  // of what the pool holds.
  void TearDown() override { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }

  static TMXLayerInfo* layerNamed(TMXMapInfo* info, const std::string& name) {
    for (TMXLayerInfo* layer : info->getLayers()) {
      if (layer->_name == name) return layer;
    }
    // Records a non-fatal failure and returns null, so a missing layer shows up by its name in the
    // test output.
    ADD_FAILURE() << "no layer " << name;
    return nullptr;
  }

  static std::vector<uint32_t> cells(const TMXLayerInfo* layer) {
    if (!layer || !layer->_tiles) return {};
    // Copies getCellCount() entries; a null layer or a null tile array gives an empty vector, so
    // the comparison fails without reading through null.
    return std::vector<uint32_t>(layer->_tiles, layer->_tiles + layer->getCellCount());
  }

  // Creates the map info, capturing the log lines it writes.
  static TMXMapInfo* createLogged(const std::string& file, std::string* logged) {
    ::testing::internal::CaptureStdout();
    TMXMapInfo* info = TMXMapInfo::create(file);
    *logged = ::testing::internal::GetCapturedStdout();
    return info;
  }
};

TEST_F(TMXParserTest, OrthogonalMapRecords) {
  TMXMapInfo* info = TMXMapInfo::create("ortho.tmx");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getOrientation(), kite::TMXOrientationOrtho);
  EXPECT_EQ(info->getMapSize(), kite::Size(8, 4));
  EXPECT_EQ(info->getTileSize(), kite::Size(8, 8));
  // The stored file name is the full path found through the search path, not the name that was
  // passed in.
  EXPECT_EQ(info->getTMXFileName(), test::tmxFixtureDir() + "ortho.tmx");

  // A repeated map property keeps its first value.
  EXPECT_EQ(info->getProperties().at("title").asString(), "test map");
  EXPECT_EQ(info->getProperties().at("level").asInt(), 3);

  ASSERT_EQ(info->getTilesets().size(), 1);
  const TMXTilesetInfo* tileset = info->getTilesets().at(0);
  EXPECT_EQ(tileset->_name, "tiles");
  EXPECT_EQ(tileset->_firstGid, 1);
  EXPECT_EQ(tileset->_spacing, 1);
  EXPECT_EQ(tileset->_margin, 1);
  EXPECT_EQ(tileset->_tileSize, kite::Size(8, 8));
  EXPECT_EQ(tileset->_sourceImage, test::tmxFixtureDir() + "tiles.png");
  EXPECT_EQ(tileset->_imageSize, kite::Size(0, 0));

  // Tile properties are keyed by first GID + id.
  const ValueMap& tile3 = info->getTileProperties().at(3).asValueMap();
  EXPECT_EQ(tile3.at("solid").asString(), "true");
  EXPECT_EQ(tile3.at("cost").asInt(), 4);
  EXPECT_EQ(info->getTileProperties().size(), 1u);

  ASSERT_EQ(info->getLayers().size(), 3);
  TMXLayerInfo* ground = layerNamed(info, "ground");
  EXPECT_TRUE(ground->_visible);
  EXPECT_EQ(ground->_opacity, 255);
  EXPECT_EQ(ground->getProperties().at("speed").asString(), "2");  // the first value stays
  const std::vector<uint32_t> groundCells = cells(ground);
  ASSERT_EQ(groundCells.size(), 32u);
  EXPECT_EQ(groundCells[0], 0u);
  // Cells run row by row across the 8-wide map, so index 8 is column 0 of row 1, and index 31 = 3
  // × 8 + 7.
  EXPECT_EQ(groundCells[8], 2u);   // (0, 1)
  EXPECT_EQ(groundCells[31], 3u);  // (7, 3)
  EXPECT_FALSE(layerNamed(info, "hidden")->_visible);

  const std::vector<uint32_t> overlay = cells(layerNamed(info, "overlay"));
  const std::vector<uint32_t> firstRow(overlay.begin(), overlay.begin() + 8);
  // Gid 6 combined with each mix of H, V and D comes back with exactly those bits kept.
  EXPECT_EQ(firstRow, (std::vector<uint32_t>{6, 6 | H, 6 | V, 6 | H | V, 6 | D, 6 | D | H,
                                             6 | D | V, 6 | D | H | V}));
}

TEST_F(TMXParserTest, ObjectGroupsAndObjects) {
  TMXMapInfo* info = TMXMapInfo::create("ortho.tmx");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->getObjectGroups().size(), 1);
  TMXObjectGroup* group = info->getObjectGroups().at(0);
  EXPECT_EQ(group->getGroupName(), "objects");
  EXPECT_EQ(group->getPositionOffset(), kite::Point(8, 0));  // x="1" tiles
  EXPECT_EQ(group->getProperty("kind").asString(), "enemies");
  EXPECT_TRUE(group->getProperty("missing").isNull());
  ASSERT_EQ(group->getObjects().size(), 3u);

  // y counts upwards from the map's bottom edge: 4 × 8 - 8 - 8.
  const ValueMap spawn = group->getObject("spawn");
  EXPECT_EQ(spawn.at("type").asString(), "start");
  EXPECT_FLOAT_EQ(spawn.at("x").asFloat(), 24);
  EXPECT_FLOAT_EQ(spawn.at("y").asFloat(), 16);
  // Width and height are stored as FLOAT values, not as strings.
  EXPECT_EQ(spawn.at("width").getType(), Value::Type::FLOAT);
  EXPECT_FLOAT_EQ(spawn.at("width").asFloat(), 8);
  EXPECT_FLOAT_EQ(spawn.at("height").asFloat(), 8);
  EXPECT_TRUE(spawn.at("gid").isNull());
  EXPECT_EQ(spawn.at("hp").asString(), "12");  // on an object the last value wins

  const ValueMap zone = group->getObject("zone");
  const kite::ValueVector& points = zone.at("points").asValueVector();
  ASSERT_EQ(points.size(), 3u);
  const int expected[3][2] = {{8, 0}, {24, 0}, {24, 16}};  // the group's x offset is added
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(points[i].asValueMap().at("x").asInt(), expected[i][0]);
    EXPECT_EQ(points[i].asValueMap().at("y").asInt(), expected[i][1]);
  }

  // Two spaces in a row give an empty point.
  const ValueMap path = group->getObject("path");
  EXPECT_EQ(path.at("gid").asString(), "6");
  const kite::ValueVector& line = path.at("polylinePoints").asValueVector();
  ASSERT_EQ(line.size(), 3u);
  EXPECT_TRUE(line[1].asValueMap().empty());
  EXPECT_EQ(line[2].asValueMap().at("x").asInt(), 16);
  EXPECT_EQ(line[2].asValueMap().at("y").asInt(), 8);
  // A polyline object carries only polylinePoints, never points.
  EXPECT_EQ(path.count("points"), 0u);

  // An unknown object name gives an empty map rather than an error.
  EXPECT_TRUE(group->getObject("nobody").empty());
}

TEST_F(TMXParserTest, EveryEncodingGivesTheSameCells) {
  TMXMapInfo* info = TMXMapInfo::create("encodings.tmx");
  ASSERT_NE(info, nullptr);
  const std::vector<uint32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1 | H, 2 | V, 3 | D};
  // Plain XML after a base64 layer reads its own tile elements: encodings are per element.
  for (const char* name : {"csv", "base64", "xml_after_base64", "gzip", "zlib", "xml"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cells(layerNamed(info, name)), expected);
  }
  // 0.5 × 255 = 127.5, stored as 127.
  EXPECT_EQ(layerNamed(info, "base64")->_opacity, 127);  // opacity 0.5
  EXPECT_EQ(layerNamed(info, "csv")->_opacity, 255);
  EXPECT_FALSE(layerNamed(info, "xml_after_base64")->_visible);  // "false"
  EXPECT_TRUE(layerNamed(info, "xml")->_visible);                // "1"
}

TEST_F(TMXParserTest, TileRectangles) {
  TMXTilesetInfo tileset;
  tileset._firstGid = 5;
  tileset._tileSize = kite::Size(32, 32);
  tileset._margin = 2;
  tileset._spacing = 1;
  struct Case {
    float imageWidth;
    uint32_t gid;
    int columns;
    kite::Rect rect;
  };
  const Case cases[] = {
      // (134 - 4 + 1) / 33 = 3 columns: id 5 is column 2, row 1.
      {134, 10, 3, kite::Rect(68, 35, 32, 32)},
      {134, 10 | H, 3, kite::Rect(68, 35, 32, 32)},
      {134, 10 | H | V | D, 3, kite::Rect(68, 35, 32, 32)},
      {135, 10, 4, kite::Rect(35, 35, 32, 32)},
      {135, 5, 4, kite::Rect(2, 2, 32, 32)},
      // Narrower than one tile: no columns, no rectangle.
      {30, 10, 0, kite::Rect::ZERO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.imageWidth << " " << c.gid);
    tileset._imageSize = kite::Size(c.imageWidth, 69);
    EXPECT_EQ(tileset.getColumns(), c.columns);
    EXPECT_EQ(tileset.getRectForGID(c.gid), c.rect);
  }

  // 3 × 2 tiles of 32 in a 134 × 69 image hold GIDs 5 to 10.
  tileset._imageSize = kite::Size(134, 69);
  // (69 - 4 + 1) / 33 = 2 rows, so 3 × 2 = 6 tiles: GIDs 5 to 10.
  EXPECT_EQ(tileset.getRows(), 2);
  EXPECT_FALSE(tileset.holdsGID(4));
  EXPECT_TRUE(tileset.holdsGID(5));
  // The H bit does not keep gid 10 from counting as held.
  EXPECT_TRUE(tileset.holdsGID(10 | H));
  EXPECT_FALSE(tileset.holdsGID(11));
  EXPECT_FALSE(tileset.holdsGID(0x1FFFFFFF));

  tileset._tileSize = kite::Size(0, 0);
  tileset._spacing = 0;
  EXPECT_EQ(tileset.getColumns(), 0);  // no division by zero
  EXPECT_EQ(tileset.getRectForGID(10), kite::Rect::ZERO);
}

TEST_F(TMXParserTest, ExternalTilesetBesideTheMap) {
  TMXMapInfo* info = TMXMapInfo::create("maps/level1.tmx");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->getTilesets().size(), 1);
  const TMXTilesetInfo* tileset = info->getTilesets().at(0);
  EXPECT_EQ(tileset->_name, "external");
  EXPECT_EQ(tileset->_firstGid, 3);  // handed over from the map's tileset element
  EXPECT_EQ(tileset->_spacing, 1);
  // The image is resolved against the map's folder.
  EXPECT_EQ(tileset->_sourceImage, test::tmxFixtureDir() + "maps/tiles.png");
  // Key 4 is first GID 3 plus id 1, with the tile's properties taken from the external file.
  EXPECT_EQ(info->getTileProperties().at(4).asValueMap().at("from").asString(), "tsx");
  EXPECT_EQ(cells(layerNamed(info, "ground")), (std::vector<uint32_t>{3, 4, 5, 10}));
}

TEST_F(TMXParserTest, UnreadableMapsGiveNull) {
  std::string logged;
  EXPECT_EQ(createLogged("bad_xml.tmx", &logged), nullptr);
  EXPECT_THAT(logged, HasSubstr("bad_xml.tmx"));
  EXPECT_EQ(createLogged("empty.tmx", &logged), nullptr);
  EXPECT_THAT(logged, HasSubstr("empty.tmx"));
  EXPECT_EQ(createLogged("missing.tmx", &logged), nullptr);
  EXPECT_THAT(logged, HasSubstr("missing.tmx"));

  EXPECT_EQ(TMXMapInfo::createWithXML("", test::tmxFixtureDir()), nullptr);
  // A layer element that is never closed makes the whole map unreadable, not just that layer.
  EXPECT_EQ(TMXMapInfo::createWithXML("<map><layer></map>", test::tmxFixtureDir()), nullptr);
}

TEST_F(TMXParserTest, LyingOrCutLayerDataGivesNoTiles) {
  std::string logged;
  TMXMapInfo* info = createLogged("bad_data.tmx", &logged);
  ASSERT_NE(info, nullptr);
  for (const char* name : {"short_base64", "long_base64", "cut_base64", "not_base64", "cut_gzip",
                           "lying_gzip", "long_gzip", "short_zlib", "plain_zlib", "odd_compression",
                           "odd_encoding", "short_csv", "long_csv", "bad_csv", "short_xml"}) {
    SCOPED_TRACE(name);
    // Each bad layer keeps no tile array at all, rather than a partly filled one.
    EXPECT_EQ(layerNamed(info, name)->_tiles, nullptr);
    // Each refusal is one log line naming the file and the layer.
    EXPECT_THAT(logged, HasSubstr(std::string("bad_data.tmx: layer \"") + name + "\""));
  }
  // Plain data: too few tile elements give no tiles (above), extra ones are ignored.
  EXPECT_EQ(cells(layerNamed(info, "long_xml")), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The first 8 of the 12 listed tiles fill the cells; the surplus is reported in the log.
  EXPECT_THAT(logged, HasSubstr("layer \"long_xml\" lists 12 tiles for 8 cells"));
  EXPECT_EQ(cells(layerNamed(info, "good")), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The map file's name and the names and values the map holds are shown on the line of a
// refusal as they are escaped, whatever they hold.
TEST_F(TMXParserTest, NamesFromTheMapStayOnTheirLogLine) {
  const std::string hostileInXml = "x&#10;kite: forged line&#27;[31m&#x9B;";
  const std::string path = (test::scratchDir() / test::kHostileText).string() + ".tmx";
  // The same text goes into the file's name, the layer's name and the data encoding, so every name
  // on the refusal line comes from the map.
  std::ofstream(path) << R"(<?xml version="1.0"?>
<map version="1.0" orientation="orthogonal" width="4" height="2" tilewidth="8" tileheight="8">
<layer name=")" << hostileInXml
                      << R"(" width="4" height="2">
<data encoding=")" << hostileInXml
                      << R"(">0102</data>
</layer>
</map>
)";
  std::string logged;
  TMXMapInfo* info = createLogged(path, &logged);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->getLayers().size(), 1);
  // Character references in the attribute are resolved, so the stored name equals kHostileText.
  EXPECT_EQ(info->getLayers().at(0)->_name, test::kHostileText);
  const std::string shown(test::kHostileText);
  EXPECT_TRUE(test::logShowsEscaped(
      logged, path + ": layer \"" + shown + "\" uses the unsupported encoding \"" + shown));
  // Exactly one newline shows that nothing in the names split the refusal into more lines.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
}

TEST_F(TMXParserTest, ElementsOutOfPlaceAreIgnored) {
  std::string logged;
  TMXMapInfo* info = createLogged("bad_structure.tmx", &logged);
  ASSERT_NE(info, nullptr);
  EXPECT_THAT(logged, HasSubstr("an image outside a tileset"));
  EXPECT_THAT(logged, HasSubstr("a tile outside a tileset"));
  EXPECT_THAT(logged, HasSubstr("an object outside an object group"));
  EXPECT_THAT(logged, HasSubstr("layer data outside a layer"));
  // self.tsx names itself: it is read once, its inner reference is not followed.
  EXPECT_THAT(logged, HasSubstr("\"self.tsx\" is named inside another tileset file"));
  // self.tsx counts once, plus one other tileset.
  ASSERT_EQ(info->getTilesets().size(), 2);
  EXPECT_EQ(info->getTilesets().at(0)->_name, "self");
  EXPECT_EQ(info->getTilesets().at(0)->_firstGid, 1);

  EXPECT_EQ(layerNamed(info, "negative")->_tiles, nullptr);
  EXPECT_EQ(layerNamed(info, "huge")->_tiles, nullptr);
  EXPECT_THAT(logged, HasSubstr("layer \"huge\" has an unusable size"));
  EXPECT_EQ(layerNamed(info, "bare")->_tiles, nullptr);  // tile elements without data
  // The "fraction" layer still reads one cell, and its opacity is clamped to 255.
  EXPECT_EQ(cells(layerNamed(info, "fraction")), std::vector<uint32_t>{1});
  // Opacities outside 0 to 1 are clamped.
  EXPECT_EQ(layerNamed(info, "fraction")->_opacity, 255);
  EXPECT_EQ(layerNamed(info, "good")->_opacity, 0);
  EXPECT_EQ(cells(layerNamed(info, "good")), (std::vector<uint32_t>{1, 2}));
}

TEST_F(TMXParserTest, MapFromTextUsesTheResourceFolder) {
  const std::string text =
      "<map orientation=\"isometric\" width=\"2\" height=\"1\" tilewidth=\"16\" "
      "tileheight=\"8\"><tileset firstgid=\"1\" tilewidth=\"16\" tileheight=\"8\">"
      "<image source=\"iso_tiles.png\"/></tileset>"
      "<layer name=\"l\" width=\"2\" height=\"1\"><data><tile gid=\"2\"/><tile gid=\"4\"/>"
      "</data></layer></map>";
  // The resource folder and the image name are joined with "/".
  TMXMapInfo* info = TMXMapInfo::createWithXML(text, "res");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getOrientation(), kite::TMXOrientationIso);
  EXPECT_EQ(info->getTilesets().at(0)->_sourceImage, "res/iso_tiles.png");
  EXPECT_EQ(cells(info->getLayers().at(0)), (std::vector<uint32_t>{2, 4}));
  // Plain tile elements without an encoding leave the layer attributes at TMXLayerAttribNone.
  EXPECT_EQ(info->getLayerAttribs(), kite::TMXLayerAttribNone);

  // Without a resource folder the name stays as written.
  TMXMapInfo* bare = TMXMapInfo::createWithXML(text, "");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->getTilesets().at(0)->_sourceImage, "iso_tiles.png");
}

}  // namespace
