// Rich-text tables, images, sprite frames, armatures and touchable spans: their layout as
// the compositor leaves it and what they hand to the label's overlay when drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/dfont/FontUtils.h"
#include "game/richtext/CCHTMLLabel.h"
#include "game/richtext/RCompositor.h"
#include "game/richtext/REleMedia.h"
#include "game/richtext/REleTable.h"
#include "game/richtext/RParser.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "richtext/RichTextTestSupport.h"
#include "support/SourcePath.h"

namespace {

using namespace kite::extension;

// Lays out without a font: glyphs keep zero boxes, so only boxes given by the markup count.
class TableNoFontCompositor : public RSimpleHTMLCompositor {
 public:
  TableNoFontCompositor() : RSimpleHTMLCompositor(nullptr) {}
  dfont::GlyphFont* getFont() override { return nullptr; }
};

struct TableListDeleter {
  void operator()(RElementList* list) const {
    for (IRichElement* element : *list) delete element;
    delete list;
  }
};
using TableList = std::unique_ptr<RElementList, TableListDeleter>;

IRichElement* tableChild(IRichElement* element, std::vector<size_t> path) {
  for (size_t index : path) {
    if (!element || !element->getChildren() || index >= element->getChildren()->size())
      return nullptr;
    element = (*element->getChildren())[index];
  }
  return element;
}

// Parses and lays the markup out in a frame `width` wide; the list owns the tree.
TableList layOutMarkup(const char* markup, int16_t width = 300) {
  RSimpleHTMLParser parser(nullptr);
  TableList list(parser.parseString(markup));
  TableNoFontCompositor compositor;
  compositor.reset();
  compositor.getMetricsState()->size.w = width;
  for (IRichElement* element : *list) compositor.composit(element);
  return list;
}

class RichMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test::richTextGLReady(&why)) GTEST_SKIP() << "no headless GL context: " << why;
    kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/richtext/")});
  }
  void TearDown() override {
    setArmatureSeam({});
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
  }
};

TEST_F(RichMediaTest, TableColumnsShareTheContentWidth) {
  struct Case {
    const char* markup;
    std::vector<int> columns;  // the cells' widths after layout: column width + 2 padding
    std::vector<int> lefts;
    RSize table;
  };
  const char* const head =
      "<table width=\"200\" border=\"1\" cellspacing=\"2\" cellpadding=\"3\"><tr>";
  const Case cases[] = {
      // 200 - 2 - (2 * 2 + 2 * 3 * 3) = 176: 176/3, 118/2, 59/1.
      {"<td/><td/><td/>", {64, 65, 65}, {0, 66, 133}, {200, 8}},
      // 50% of 176; the rest shares what is left.
      {"<td width=\"50%\"/><td/><td/>", {94, 50, 50}, {0, 96, 148}, {200, 8}},
      {"<td width=\"30\"/><td width=\"1e40%\"/><td/>", {36, 32773, 6}, {0, 38, 32767}, {32767, 8}},
  };
  for (const Case& c : cases) {
    const std::string markup = std::string(head) + c.markup + "</tr></table>";
    TableList list = layOutMarkup(markup.c_str());
    auto* table = dynamic_cast<REleHTMLTable*>(tableChild(list->front(), {0}));
    ASSERT_TRUE(table) << markup;
    auto* row = table->getRows().front();
    ASSERT_EQ(row->getCells()->size(), c.columns.size());
    for (size_t i = 0; i < c.columns.size(); ++i) {
      REleHTMLCell* cell = (*row->getCells())[i];
      EXPECT_EQ(cell->getMetrics()->rect.size.w, std::min(c.columns[i], 32767))
          << markup << " cell " << i;
      EXPECT_EQ(cell->getLocalPosition().x, c.lefts[i]) << markup << " cell " << i;
    }
    EXPECT_EQ(table->getMetrics()->rect.size, c.table) << markup;
    // The table's box rises from its origin: its top is placed on the line's pen.
    EXPECT_EQ(table->getMetrics()->rect.pos.y, c.table.h) << markup;
    EXPECT_EQ(row->getLocalPosition(), (RPos{1, -1})) << markup;
  }
}

TEST_F(RichMediaTest, TableColumnsRowsAndCellContent) {
  // Without a width the columns take their widths from the first row; a later explicit
  // cell widens only an explicit column.
  TableList list = layOutMarkup(
      "<table cellpadding=\"2\" cellspacing=\"1\">"
      "<tr><td><hr width=\"50\"/></td><td width=\"10\"><hr width=\"5\"/></td></tr>"
      "<tr><td><hr width=\"70\"/></td><td width=\"30\"/></tr>"
      "<tr><td height=\"20\"><hr width=\"4\"/></td><td valign=\"top\" align=\"right\"><hr "
      "width=\"6\"/></td></tr>"
      "</table>");
  auto* table = dynamic_cast<REleHTMLTable*>(tableChild(list->front(), {0}));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->getRows().size(), 3u);
  REleHTMLRow* last = table->getRows()[2];
  REleHTMLCell* low = (*last->getCells())[0];
  REleHTMLCell* high = (*last->getCells())[1];
  EXPECT_EQ(low->getMetrics()->rect.size.w, 54);
  EXPECT_EQ(high->getMetrics()->rect.size.w, 34);
  // Row heights: two rules of 1 (with the cell padding) and a cell 20 high.
  EXPECT_EQ(table->getRows()[0]->getMetrics()->rect.size.h, 5);
  EXPECT_EQ(last->getMetrics()->rect.size.h, 24);
  EXPECT_EQ(last->getLocalPosition().y, -(5 + 1 + 5 + 1));
  EXPECT_EQ(table->getMetrics()->rect.size, (RSize{54 + 1 + 34, 5 + 5 + 24 + 2}));

  // Default content: one padding in from the cell's bottom left.
  IRichElement* rule = tableChild(low, {0});
  ASSERT_TRUE(rule);
  const RMetrics& m = *rule->getMetrics();
  EXPECT_EQ(rule->getLocalPosition().x + m.rect.pos.x, 2);
  EXPECT_EQ(rule->getLocalPosition().y + m.rect.pos.y - m.rect.size.h, -24 + 2);
  // Top right, one padding in.
  IRichElement* corner = tableChild(high, {0});
  const RMetrics& mc = *corner->getMetrics();
  EXPECT_EQ(corner->getLocalPosition().x + mc.rect.pos.x + mc.rect.size.w, 34 - 2);
  EXPECT_EQ(corner->getLocalPosition().y + mc.rect.pos.y, -2);
}

TEST_F(RichMediaTest, TablesWithoutRowsOrWithStrayContent) {
  // Nothing but text inside: the table stays without a box and nothing crashes.
  for (const char* markup :
       {"<table/>", "<table>abc</table>", "<table><tr/></table>",
        "<table width=\"-5\" border=\"-3\" cellpadding=\"-2\"><tr><td/></tr></table>",
        "<table width=\"400%\"><tr><td width=\"200%\">x</td><td/></tr></table>"}) {
    TableList list = layOutMarkup(markup);
    auto* table = dynamic_cast<REleHTMLTable*>(tableChild(list->front(), {0}));
    ASSERT_TRUE(table) << markup;
    EXPECT_GE(table->getMetrics()->rect.size.w, 0) << markup;
  }
}

// Counts the draw nodes a table hands to the label's overlay at its first draw.
int tableOverlayNodes(const char* attributes) {
  const std::string markup = std::string("<table border=\"1\" cellspacing=\"2\" ") + attributes +
                             "><tr><td><hr width=\"8\"/></td><td><hr width=\"8\"/></td></tr>"
                             "<tr><td/><td/></tr></table>";
  CCHTMLLabel* label = CCHTMLLabel::createWithString(markup.c_str(), kite::Size(200, 0));
  if (!label) return -1;
  CCHTMLNode* node = label->getRichNode();
  const int before = node->getOverlay()->getChildrenCount();
  node->draw(nullptr, kmMat4(), false);
  // Two rules (one node each), then the table's own rectangles.
  return node->getOverlay()->getChildrenCount() - before - 2;
}

TEST_F(RichMediaTest, FrameAndRulesPresentEmptyOrAbsent) {
  struct Case {
    const char* attributes;
    int rectangles;
  };
  const Case cases[] = {
      {"", 0},                               // frame and rules absent: nothing
      {"frame=\"\"", 4},                     // a box
      {"frame=\"\" rules=\"\"", 4 + 1 + 1},  // box, one row band, one column band
      {"rules=\"\"", 2},
      {"frame=\"above\" rules=\"rows\"", 2},
      {"frame=\"vsides\" rules=\"cols\"", 3},
      {"frame=\"void\" rules=\"groups\"", 0},
      {"frame=\"box\" bordercolor=\"#fff\"", 0},  // a border colour that reads 0
      {"bgcolor=\"#00FF00\"", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tableOverlayNodes(c.attributes), c.rectangles) << c.attributes;
}

TEST_F(RichMediaTest, ImagesAndSpriteFrames) {
  kite::SpriteFrameCache::getInstance()->addSpriteFrames("rich_frames.plist");
  struct Case {
    const char* markup;
    RRect textureRect;
    RRect box;
  };
  const Case cases[] = {
      {"<img src=\"quad.png\"/>", {{0, 0}, {32, 16}}, {{0, 16}, {32, 16}}},
      {"<img src=\"quad.png\" texture-rect=\"0 20 10 4\"/>",
       {{4, 0}, {16, 10}},
       {{0, 10}, {16, 10}}},
      // Missing numbers read 0, and zero sides come from the texture.
      {"<img src=\"quad.png\" texture-rect=\"0 30\"/>", {{0, 0}, {30, 16}}, {{0, 16}, {30, 16}}},
      {"<img/>", {}, {}},
      {"<sprite src=\"rich_narrow.png\"/>", {{0, 0}, {20, 8}}, {{0, 8}, {20, 8}}},
      {"<sprite src=\"rich_yellow.png\" texture-rect=\"1 1 1 1\"/>",
       {{16, 8}, {16, 8}},
       {{0, 8}, {16, 8}}},
      // The frame cache answers its "NO IMG" placeholder frame for a name it does not know.
      {"<sprite src=\"no-such-frame\"/>", {{0, 0}, {100, 40}}, {{0, 40}, {100, 40}}},
  };
  for (const Case& c : cases) {
    TableList list = layOutMarkup(c.markup);
    IRichElement* element = tableChild(list->front(), {0});
    ASSERT_TRUE(element) << c.markup;
    const bool loaded = c.box.size.w != 0;
    EXPECT_EQ(element->getTexture()->getTexture() != nullptr, loaded) << c.markup;
    if (loaded) {
      EXPECT_EQ(element->getTexture()->rect, c.textureRect) << c.markup;
    }
    EXPECT_EQ(element->getMetrics()->rect, c.box) << c.markup;
    EXPECT_EQ(element->getMetrics()->advance, (RPos{c.box.size.w, 0})) << c.markup;
  }
}

TEST_F(RichMediaTest, UnknownImagesShowTheCachePlaceholder) {
  // The texture cache answers a "NO IMG" texture for a file it cannot decode; the image
  // shows it like any other.
  kite::Texture2D* placeholder = kite::TextureCache::getInstance()->addImage("no-such.png");
  ASSERT_TRUE(placeholder);
  TableList list = layOutMarkup("<img src=\"no-such.png\"/>");
  IRichElement* element = tableChild(list->front(), {0});
  EXPECT_EQ(element->getTexture()->getTexture(), placeholder);
  EXPECT_EQ(element->getMetrics()->rect.size,
            (RSize{int16_t(placeholder->getPixelsWide()), int16_t(placeholder->getPixelsHigh())}));
}

TEST_F(RichMediaTest, ImagesStandOnTheLowestDescent) {
  // Pictures have no descent of their own: both stand on the line's baseline.
  CCHTMLLabel* label = CCHTMLLabel::createWithString(
      "<img src=\"quad.png\"/><img src=\"quad.png\" texture-rect=\"0 8 4 0\"/>",
      kite::Size(200, 0));
  ASSERT_TRUE(label);
  IRichElement* root = label->getRichNode()->getElements().front();
  IRichElement* big = tableChild(root, {0});
  IRichElement* small = tableChild(root, {1});
  // Both stand on one baseline: their bottoms meet.
  EXPECT_EQ(
      big->getLocalPosition().y + big->getMetrics()->rect.pos.y - big->getMetrics()->rect.size.h,
      small->getLocalPosition().y + small->getMetrics()->rect.pos.y -
          small->getMetrics()->rect.size.h);
  EXPECT_EQ(small->getLocalPosition().x, 32);
  EXPECT_EQ(label->getContentSize().width, 40.0f);
  EXPECT_EQ(label->getContentSize().height, 16.0f);
}

// An armature stand-in: a node with a content size that records the movements played.
struct ArmatureStandIn {
  std::vector<std::string> created;
  std::vector<std::string> played;
  kite::Node* last = nullptr;

  void install() {
    RArmatureSeam seam;
    seam.create = [this](const std::string& name) -> kite::Node* {
      created.push_back(name);
      if (name == "unknown") return nullptr;
      last = kite::Node::create();
      last->setContentSize(kite::Size(30.9f, 40.2f));
      return last;
    };
    seam.play = [this](kite::Node* node, const std::string& movement, int durationTo, int loop) {
      if (node == last)
        played.push_back(movement + "/" + std::to_string(durationTo) + "/" + std::to_string(loop));
    };
    setArmatureSeam(seam);
  }
};

TEST_F(RichMediaTest, ArmatureSeam) {
  // No runtime: the armature keeps a zero box.
  {
    TableList list = layOutMarkup("<armature src=\"hero\" play=\"auto\" anim=\"walk\"/>");
    IRichElement* element = tableChild(list->front(), {0});
    EXPECT_EQ(element->getMetrics()->rect, RRect());
    EXPECT_EQ(dynamic_cast<REleArmature*>(element)->getArmature(), nullptr);
  }
  ArmatureStandIn standIn;
  standIn.install();
  struct Case {
    const char* markup;
    const char* played;  // "" for none
    bool made;
  };
  const Case cases[] = {
      {"<armature src=\"hero\" play=\"auto\" anim=\"walk\"/>", "walk/-1/1", true},
      {"<armature src=\"hero\" play=\"auto\" anim=\"\"/>", "", true},
      {"<armature src=\"hero\" anim=\"walk\"/>", "", true},
      {"<armature src=\"hero\" play=\"once\" anim=\"walk\"/>", "", true},
      {"<armature src=\"unknown\" play=\"auto\" anim=\"walk\"/>", "", false},
      {"<armature play=\"auto\" anim=\"walk\"/>", "", false},
  };
  for (const Case& c : cases) {
    standIn.played.clear();
    TableList list = layOutMarkup(c.markup);
    auto* element = dynamic_cast<REleArmature*>(tableChild(list->front(), {0}));
    ASSERT_TRUE(element) << c.markup;
    EXPECT_EQ(standIn.played.empty() ? std::string() : standIn.played.front(), c.played)
        << c.markup;
    EXPECT_EQ(element->getArmature() != nullptr, c.made) << c.markup;
    const RMetrics& m = *element->getMetrics();
    EXPECT_EQ(m.rect, c.made ? (RRect{{0, 40}, {30, 40}}) : RRect()) << c.markup;
    if (c.made) {
      EXPECT_EQ(m.advance, (RPos{30, 40})) << c.markup;
      EXPECT_EQ(element->getArmature()->getAnchorPoint(), kite::Point(0, 1)) << c.markup;
    }
  }

  // Attached to the overlay at the first draw, its top-left at the box's top-left.
  CCHTMLLabel* label = CCHTMLLabel::createWithString(
      "<img src=\"quad.png\"/><armature src=\"hero\"/>", kite::Size(200, 0));
  ASSERT_TRUE(label);
  kite::Node* armature = standIn.last;
  ASSERT_TRUE(armature);
  EXPECT_EQ(armature->getParent(), nullptr);
  CCHTMLNode* node = label->getRichNode();
  node->draw(nullptr, kmMat4(), false);
  node->draw(nullptr, kmMat4(), false);
  EXPECT_EQ(armature->getParent(), node->getOverlay());
  auto* element = dynamic_cast<REleArmature*>(tableChild(node->getElements().front(), {1}));
  ASSERT_TRUE(element);
  // The content height 40.2 gives a box 40 high; the node keeps its own height.
  EXPECT_FLOAT_EQ(armature->getPosition().x, element->getGlobalPosition().x);
  EXPECT_FLOAT_EQ(armature->getPosition().y, element->getGlobalPosition().y + 40.2f - 40.0f);
  EXPECT_EQ(element->getGlobalPosition().x, 32);
  // The content's top: the armature is the tallest thing on the line.
  EXPECT_EQ(element->getGlobalPosition().y, 0);
  EXPECT_EQ(label->getContentSize().height, 40.0f);
  // A relayout lets it go with the old tree.
  label->setString("");
  EXPECT_EQ(armature->getParent(), nullptr);
}

// With no stand-in the rich text makes real armatures from the loaded armature data.
TEST_F(RichMediaTest, ArmaturesFromLoadedData) {
  studio::ArmatureDataManager::getInstance()->addArmatureFileInfo(
      test::sourcePath("tests/fixtures/armature/rig.json"));
  TableList list = layOutMarkup("<armature src=\"rig\" play=\"auto\" anim=\"walk\"/>");
  auto* element = dynamic_cast<REleArmature*>(tableChild(list->front(), {0}));
  ASSERT_TRUE(element);
  auto* armature = dynamic_cast<studio::Armature*>(element->getArmature());
  ASSERT_TRUE(armature);
  EXPECT_EQ(armature->getName(), "rig");
  EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), "walk");
  // A name no loaded file holds still shows nothing.
  list = layOutMarkup("<armature src=\"hero\" play=\"auto\" anim=\"walk\"/>");
  element = dynamic_cast<REleArmature*>(tableChild(list->front(), {0}));
  ASSERT_TRUE(element);
  EXPECT_EQ(element->getArmature(), nullptr);
  studio::ArmatureDataManager::destroyInstance();
}

TEST_F(RichMediaTest, ButtonsAndLinks) {
  CCHTMLLabel* label = CCHTMLLabel::createWithString(
      "<button name=\"buy\" value=\"7\" id=\"3\"><img src=\"quad.png\"/></button>"
      "<a name=\"home\" href=\"http://x\" bgcolor=\"#FF000080\"><img src=\"quad.png\" "
      "texture-rect=\"0 8 8 0\"/></a>"
      "<button bgcolor=\"#fff\"><img src=\"quad.png\"/></button>",
      kite::Size(200, 0));
  ASSERT_TRUE(label);
  CCHTMLNode* node = label->getRichNode();
  IRichElement* root = node->getElements().front();
  auto* button = dynamic_cast<REleHTMLButton*>(tableChild(root, {0}));
  auto* link = dynamic_cast<REleHTMLAnchor*>(tableChild(root, {1}));
  auto* plain = dynamic_cast<REleHTMLButton*>(tableChild(root, {2}));
  ASSERT_TRUE(button && link && plain);
  EXPECT_EQ(button->getName(), "buy");
  EXPECT_EQ(button->getValue(), "7");
  EXPECT_EQ(button->getID(), 3);
  EXPECT_EQ(link->getName(), "home");
  EXPECT_EQ(link->getValue(), "http://x");
  EXPECT_TRUE(button->isUnderline() && button->isEnabled() && !button->isBackground());
  EXPECT_TRUE(link->isBackground());
  EXPECT_EQ(link->getBackgroundColor(), 0x800000FFu);
  EXPECT_FALSE(plain->isBackground());
  // Each registered itself with the overlay, in layout order.
  const std::vector<REleHTMLTouchable*>& touchables = node->getOverlay()->getTouchables();
  ASSERT_EQ(touchables.size(), 3u);
  EXPECT_EQ(touchables[0], button);
  EXPECT_EQ(touchables[2], plain);

  // Touch areas exist after the first draw; a button holding only an image is hit inside its
  // box, edges included.
  EXPECT_FALSE(button->isLocationInside(kite::Point(5, -5)));
  node->draw(nullptr, kmMat4(), false);
  ASSERT_EQ(button->getTouchRects().size(), 1u);
  const RPos top = button->getGlobalPosition();
  const float left = top.x, upper = 0;
  EXPECT_TRUE(button->isLocationInside(kite::Point(left + 5, upper - 5)));
  EXPECT_TRUE(button->isLocationInside(kite::Point(left, upper)));
  EXPECT_TRUE(button->isLocationInside(kite::Point(left + 32, upper - 16)));
  EXPECT_FALSE(button->isLocationInside(kite::Point(left + 32.5f, upper - 5)));
  // The small picture stands on the baseline, 8 below the line's top.
  EXPECT_TRUE(link->isLocationInside(kite::Point(left + 32 + 4, upper - 12)));
  EXPECT_FALSE(link->isLocationInside(kite::Point(left + 32 + 4, upper - 4)));
  // The link's background polygon under its image, in its colour.
  ASSERT_EQ(link->getBackgrounds().size(), 1u);
  EXPECT_EQ(link->getBackgrounds()[0]->getColor(), 0x800000FFu);
  EXPECT_EQ(link->getBackgrounds()[0]->getMetrics()->rect.size, (RSize{8, 8}));
}

}  // namespace
