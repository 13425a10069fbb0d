// UI layout files read into widget trees: the version table, a hand-written layout of the
// current format checked by value, by pixels and by a tap, and files that must give null.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "UiFixture.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/2d/labels/Label.h"
#include "kite/editor-data/ActionManagerEx.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/ui/Button.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/Layout.h"
#include "kite/ui/LayoutParameter.h"
#include "kite/ui/Scale9Sprite.h"
#include "kite/ui/Text.h"
#include "support/GoldenImage.h"
#include "support/SourcePath.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Point;
using kite::Size;
using kite::ui::Button;
using kite::ui::ImageView;
using kite::ui::Layout;
using kite::ui::Text;
using kite::ui::Widget;
using studio::GUIReader;

// Counts the taps a button reports.
class LayoutReaderTapCounter : public kite::Ref {
 public:
  // Only TOUCH_ENDED adds to the count, so a press and release pair counts once and every other
  // event type the listener receives changes nothing.
  void onTouch(kite::Ref*, kite::ui::TouchEventType type) {
    if (type == kite::ui::TOUCH_ENDED) ++taps;
  }
  // Starts at zero for each counter; the tap test reads it after both touch pairs.
  int taps = 0;
};

// Each test reads layouts through the GUIReader singleton and writes its own files into a scratch
// folder named with the process id, so two test processes never write into the same folder.
class LayoutReaderTest : public test::UiSceneTest {
 protected:
  void SetUp() override {
    UiSceneTest::SetUp();
    _scratch = std::filesystem::path(::testing::TempDir()) /
               ("layout_reader_" + std::to_string(::getpid()));
    // The data subfolder is made up front because the texture test writes data/sheet.json, and
    // std::ofstream does not create missing folders.
    std::filesystem::create_directories(_scratch / "data");
  }
  void TearDown() override {
    // Destroying both singletons makes the next getInstance build a new reader, so the file path
    // and state left by one test do not carry into the next.
    studio::ActionManagerEx::destroyInstance();
    GUIReader::destroyInstance();
    std::filesystem::remove_all(_scratch);
    UiSceneTest::TearDown();
  }
  // The temporary std::ofstream is flushed and closed at the end of the statement, so the file is
  // complete before the returned path reaches the reader.
  std::string writeLayout(const std::string& name, const std::string& text) {
    const std::filesystem::path path = _scratch / name;
    std::ofstream(path) << text;
    return path.string();
  }
  // On a missing name this records a non-fatal failure naming the child and returns null; most
  // callers cast the result and ASSERT on it, so a missing child stops the test there.
  static Widget* child(Widget* parent, const char* name) {
    Widget* found = parent->getChildByName(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The coordinates go into the result's message, so a failing EXPECT_TRUE names the pixel; 3 is
  // the tolerance handed to colourNear.
  static ::testing::AssertionResult layoutPixel(const test::RgbaImage& picture, int x, int y,
                                                const Color4B& expected) {
    return test::colourNear(test::pixel(picture, x, y), expected, 3)
           << " at (" << x << ", " << y << ")";
  }
  // Set in SetUp and removed with everything in it by TearDown.
  std::filesystem::path _scratch;
};

TEST_F(LayoutReaderTest, VersionIntegersFollowTheTable) {
  struct Case {
    const char* version;
    int expected;
  };
  const Case cases[] = {{"1.2.0.0", 1200},
                        {"0.2.4.9", 249},
                        {"0.2.5.0", 250},
                        {"0.3.0.0", 300},
                        {"1.0", 0},
                        {"1.2.3xyz", 1233},
                        {"", 0},
                        {"1.0.0.0.7", 1000},
                        // Parts past int's range saturate rather than overflow.
                        {"2147483647.9.9.9", INT_MAX},
                        {"-3000000000.0.0.0", INT_MIN},
                        {"99999999999999999999.1.1.1", INT_MAX}};
  // Each failure is tagged with its version string so the failing row can be told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(GUIReader::getInstance()->getVersionInteger(c.version), c.expected) << c.version;
  }
}

// main.json is named bare and found on the search path; after the read, getFilePath holds that
// file's folder with a trailing slash, which is where names inside the file are looked up.
TEST_F(LayoutReaderTest, MainLayoutGivesTheTreeTheFileDescribes) {
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile("main.json");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(GUIReader::getInstance()->getFilePath(), test::sourcePath("tests/fixtures/ui/"));
  auto* layout = dynamic_cast<Layout*>(root);
  ASSERT_NE(layout, nullptr);
  EXPECT_STREQ(root->getName(), "root");
  EXPECT_EQ(root->getTag(), 1);
  EXPECT_EQ(root->getActionTag(), 100);
  // Size (0, 0) in the file: the design size.
  EXPECT_EQ(root->getSize(), Size(80, 80));
  EXPECT_EQ(root->getAnchorPoint(), Point(0, 0));
  EXPECT_EQ(layout->getLayoutType(), kite::ui::LAYOUT_RELATIVE);
  // The unknown class and its child are skipped.
  EXPECT_EQ(root->getChildrenCount(), 5);
  EXPECT_EQ(root->getChildByName("unknown"), nullptr);

  auto* buy = dynamic_cast<Button*>(child(root, "buy"));
  ASSERT_NE(buy, nullptr);
  EXPECT_EQ(buy->getTag(), 2);
  EXPECT_EQ(buy->getActionTag(), 101);
  EXPECT_TRUE(buy->isScale9Enabled());
  EXPECT_TRUE(buy->isTouchEnabled());
  EXPECT_EQ(buy->getSize(), Size(40, 20));
  EXPECT_EQ(buy->getCapInsetsNormalRenderer(), kite::Rect(4, 4, 24, 24));
  // The virtual renderer keeps the 32 × 32 size of its image while the scale-9 button itself is 40
  // × 20, and the cap insets (4, 4, 24, 24) lie inside that image.
  EXPECT_EQ(buy->getVirtualRendererSize(), Size(32, 32));
  EXPECT_EQ(buy->getTitleText(), "Buy");
  EXPECT_FLOAT_EQ(buy->getTitleFontSize(), 12);
  EXPECT_EQ(buy->getButtonLabel()->getDisplayedColor(), Color3B(255, 0, 0));
  // The relative parameter is looked up by its type; its top-left alignment and margins 4 and 6
  // are the inputs of the placement checks in the drawing test.
  auto* relative = dynamic_cast<kite::ui::RelativeLayoutParameter*>(
      buy->getLayoutParameter(kite::ui::LAYOUT_PARAMETER_RELATIVE));
  ASSERT_NE(relative, nullptr);
  EXPECT_EQ(relative->getAlign(), kite::ui::RELATIVE_ALIGN_PARENT_TOP_LEFT);
  EXPECT_EQ(relative->getMargin().left, 4);
  EXPECT_EQ(relative->getMargin().top, 6);

  // A text under a button is placed from the button's centre.
  auto* price = dynamic_cast<Text*>(child(buy, "price"));
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->getPosition(), Point(30, 10));
  EXPECT_EQ(price->getStringValue(), "9");

  auto* icon = dynamic_cast<ImageView*>(child(root, "icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->getSize(), Size(12, 12));
  EXPECT_EQ(icon->getAnchorPoint(), Point(0.5f, 0.5f));

  auto* title = dynamic_cast<Text*>(child(root, "title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->getDescription(), "Label");
  EXPECT_EQ(title->getStringValue(), "Shop");
  // An opacity above a byte wraps: the expected value is 300 & 0xFF, which is 44, not 255.
  EXPECT_EQ(title->getOpacity(), 300 & 0xFF);
  EXPECT_EQ(title->getColor(), Color3B(0, 200, 0));
  EXPECT_EQ(title->getTextAreaSize(), Size(40, 12));
  EXPECT_EQ(title->getTextHorizontalAlignment(), kite::TextHAlignment::CENTER);
  EXPECT_EQ(title->getTextVerticalAlignment(), kite::TextVAlignment::CENTER);

  auto* row = dynamic_cast<Layout*>(child(root, "row"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->getLayoutType(), kite::ui::LAYOUT_LINEAR_HORIZONTAL);
  // No image colour in the file: the image shows as drawn.
  EXPECT_EQ(row->getBackGroundImageColor(), Color3B::WHITE);
  EXPECT_EQ(row->getColor(), Color3B::WHITE);
  EXPECT_EQ(child(root, "full")->getSize(), Size(kUiSize, kUiSize));
}

// Positions are checked only after the tree runs in the scene and a frame is drawn, when the
// relative and linear layouts have placed their children.
TEST_F(LayoutReaderTest, MainLayoutPlacesItsWidgetsAndDraws) {
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile("main.json");
  ASSERT_NE(root, nullptr);
  runWithRoot(root);
  const test::RgbaImage picture = drawFrame();
  // buy is 40 × 20 and anchored at its centre, so the top-left margins give x = 4 + 40 / 2 = 24
  // and y = 80 − 6 − 20 / 2 = 64, the point the tap test presses.
  Widget* buy = root->getChildByName("buy");
  Widget* icon = root->getChildByName("icon");
  Widget* row = root->getChildByName("row");
  // Relative placement with margins: top left (4, 6); bottom right (2, 2).
  EXPECT_EQ(buy->getPosition(), Point(4 + 20, 80 - 6 - 10));
  // The 12 × 12 icon, also centred, gets x = 80 − 2 − 12 / 2 = 72 and y = 2 + 12 / 2 = 8; pixel
  // (72, 8) below is its centre.
  EXPECT_EQ(icon->getPosition(), Point(80 - 2 - 6, 2 + 6));
  EXPECT_EQ(row->getPosition(), Point(2, 2));
  // Linear placement inside the row: left margins 1, then 8 + 2 further.
  Widget* dot1 = row->getChildByName("dot1");
  Widget* dot2 = row->getChildByName("dot2");
  EXPECT_FLOAT_EQ(dot1->getPosition().x, 1 + 4);
  // The 4 in each sum is half of an 8-wide dot anchored at its centre: dot1 at 1 + 4 = 5, dot2 at
  // 1 + 8 + 2 + 4 = 15.
  EXPECT_FLOAT_EQ(dot2->getPosition().x, 1 + 8 + 2 + 4);

  // The background colour, the blue image at the centre, the sheet frame of the button and
  // the framed image.
  EXPECT_TRUE(layoutPixel(picture, 2, 40, Color4B(20, 20, 20, 255)));
  EXPECT_TRUE(layoutPixel(picture, 40, 40, Color4B(0, 0, 255, 255)));
  EXPECT_TRUE(layoutPixel(picture, 6, 66, Color4B(255, 255, 0, 255)));
  // The framed icon spans x 66 .. 78, so (72, 8) is its green centre and (67, 8) falls in its red
  // frame.
  EXPECT_TRUE(layoutPixel(picture, 72, 8, Color4B(0, 255, 0, 255)));
  EXPECT_TRUE(layoutPixel(picture, 67, 8, Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(layoutPixel(picture, 6, 6, Color4B(0, 0, 255, 255)));
  // The golden image checks the whole frame; the single pixels above give a readable message
  // first.
  EXPECT_TRUE(test::matchesGolden(picture, "ui_layout_reader_main"));
}

// The first press and release hit (24, 64), the buy button's centre from the placement test; the
// second pair at (60, 40) lies outside the button's x range 4 .. 44, so exactly one tap reaches
// the counter.
TEST_F(LayoutReaderTest, TapOnTheButtonInsideTheLayoutReachesItsCallback) {
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile("main.json");
  ASSERT_NE(root, nullptr);
  // The counter is made with new and released at the end; the static_cast turns the member pointer
  // into the selector type addTouchEventListener takes.
  auto* counter = new LayoutReaderTapCounter();
  root->getChildByName("buy")->addTouchEventListener(
      counter, static_cast<kite::ui::TouchEventSelector>(&LayoutReaderTapCounter::onTouch));
  runWithRoot(root);
  // A frame is drawn before the touches so the button sits at its placed position when they are
  // hit-tested.
  drawFrame();
  touchBegin(24, 64);
  touchEnd(24, 64);
  touchBegin(60, 40);
  touchEnd(60, 40);
  EXPECT_EQ(counter->taps, 1);
  counter->release();
}

TEST_F(LayoutReaderTest, FilesWithoutAReadableTreeGiveNull) {
  GUIReader* reader = GUIReader::getInstance();
  struct Case {
    const char* name;
    const char* text;
  };
  // Five ways to fail: cut-off JSON, no widgetTree, a root class the reader does not know, and the
  // last two again without a version, which sends the file to the old format.
  const Case cases[] = {
      {"broken.json", "{\"version\": \"1.2.0.0\", \"widgetTree\": {"},
      {"notree.json", R"({"version": "1.2.0.0"})"},
      {"unknownroot.json", R"({"version": "1.2.0.0", "widgetTree": {"classname": "Gadget"}})"},
      {"oldnotree.json", "{}"},
      {"oldunknownroot.json", R"({"widgetTree": {"classname": "Layout"}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader->widgetFromJsonFile(writeLayout(c.name, c.text).c_str()), nullptr) << c.name;
  }
  // This path is never written, so the read fails on opening the file.
  EXPECT_EQ(reader->widgetFromJsonFile((_scratch / "absent.json").string().c_str()), nullptr);
}

TEST_F(LayoutReaderTest, NestingPastTheCapIsSkippedWithoutRecursion) {
  std::string text = R"({"version": "1.2.0.0", "widgetTree": )";
  const int levels = 20000;
  for (int i = 0; i < levels; ++i) {
    // Each level gets its own name n0, n1 and so on; one "]}" per level later closes its children
    // array and its object.
    text += R"({"classname": "Panel", "options": {"name": "n)" + std::to_string(i) +
            R"("}, "children": [)";
  }
  for (int i = 0; i < levels; ++i) text += "]}";
  // The last brace closes the document object opened at the start.
  text += "}";
  Widget* root =
      GUIReader::getInstance()->widgetFromJsonFile(writeLayout("deep.json", text).c_str());
  ASSERT_NE(root, nullptr);
  int depth = 0;
  // The walk goes down through first children without recursion; each kept level has exactly one
  // child, so depth counts the levels kept below the root.
  for (Widget* node = root; node->getChildrenCount() > 0;
       node = static_cast<Widget*>(node->getChildren().at(0))) {
    ++depth;
  }
  EXPECT_EQ(depth, studio::WidgetPropertiesReader0300::kMaxDepth);
}

TEST_F(LayoutReaderTest, TexturesOfALayoutInADataFolderLoadByTheirBareName) {
  // The cache is emptied first so a frame found afterwards can only come from this file's
  // "textures" list.
  kite::SpriteFrameCache::getInstance()->removeSpriteFrames();
  const std::string path = writeLayout("data/sheet.json", R"({
    "version": "1.2.0.0", "textures": ["ui.plist"],
    "widgetTree": {"classname": "ImageView", "options": {
      "fileNameData": {"resourceType": 1, "path": "ui_btn_framed.png"}}}})");
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile(path.c_str());
  ASSERT_NE(root, nullptr);
  // The layout sits in data/, so getFilePath becomes that folder with a trailing slash, while
  // "ui.plist" is still found by its bare name.
  EXPECT_EQ(GUIReader::getInstance()->getFilePath(), (_scratch / "data").string() + "/");
  EXPECT_NE(kite::SpriteFrameCache::getInstance()->getSpriteFrame("ui_btn_framed.png"), nullptr);
  // With no size in the file the image view takes the 32 × 32 size of its frame.
  EXPECT_EQ(root->getSize(), Size(32, 32));
}

}  // namespace
