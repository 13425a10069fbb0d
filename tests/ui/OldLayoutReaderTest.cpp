// Layout files of the old format: which files it reads, the hand-written fixture checked by
// value and by pixels, image names beside the file, odd values and deep nesting.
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
#include "kite/ui/CheckBox.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/Layout.h"
#include "kite/ui/LoadingBar.h"
#include "kite/ui/ScrollView.h"
#include "kite/ui/Slider.h"
#include "kite/ui/Text.h"
#include "kite/ui/TextAtlas.h"
#include "kite/ui/TextBMFont.h"
#include "kite/ui/TextField.h"
#include "support/GoldenImage.h"
#include "support/SourcePath.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Point;
using kite::Size;
using kite::ui::Widget;
using studio::GUIReader;

// Same shape as the current-format fixture: a per-process scratch folder under the test temp dir,
// layouts written at its top, and the reader singletons destroyed after each test.
class OldLayoutReaderTest : public test::UiSceneTest {
 protected:
  void SetUp() override {
    UiSceneTest::SetUp();
    _oldScratch = std::filesystem::path(::testing::TempDir()) /
                  ("old_layout_reader_" + std::to_string(::getpid()));
    // Only the top folder is made here; the button test makes its own sheets subfolder.
    std::filesystem::create_directories(_oldScratch);
  }
  void TearDown() override {
    // Destroying the singletons gives the next test a fresh reader with no file path or state left
    // over.
    studio::ActionManagerEx::destroyInstance();
    GUIReader::destroyInstance();
    std::filesystem::remove_all(_oldScratch);
    UiSceneTest::TearDown();
  }
  // Overwrites any file of the same name, which the atlas test relies on when it writes atlas.json
  // once per case.
  std::string writeOldLayout(const std::string& name, const std::string& text) {
    const std::filesystem::path path = _oldScratch / name;
    std::ofstream(path) << text;
    return path.string();
  }
  // Writes the text and reads it back in one step; the result is null when the reader gives no
  // tree.
  Widget* readOldLayout(const std::string& name, const std::string& text) {
    return GUIReader::getInstance()->widgetFromJsonFile(writeOldLayout(name, text).c_str());
  }
  // Records a failure when the child is missing or of another class, and returns null in both
  // cases; the streamed message runs only when its check fails, which for the class check means
  // found is not null.
  template <typename WidgetClass>
  static WidgetClass* oldChild(Widget* parent, const char* name) {
    Widget* found = parent->getChildByName(name);
    EXPECT_NE(found, nullptr) << name;
    auto* typed = dynamic_cast<WidgetClass*>(found);
    EXPECT_TRUE(found == nullptr || typed != nullptr)
        << name << " is a " << found->getDescription();
    return typed;
  }
  // Same tolerance and message as the current-format test's pixel helper.
  static ::testing::AssertionResult oldPixel(const test::RgbaImage& picture, int x, int y,
                                             const Color4B& expected) {
    return test::colourNear(test::pixel(picture, x, y), expected, 3)
           << " at (" << x << ", " << y << ")";
  }
  std::filesystem::path _oldScratch;
};

TEST_F(OldLayoutReaderTest, FilesWithoutVersionOrBelow250AreReadInTheOldFormat) {
  // "DragPanel" is a class only the old format knows.
  struct Case {
    const char* version;  // null: no "version" member
    bool oldFormat;
  };
  const Case cases[] = {
      {nullptr, true}, {"0.2.4.9", true}, {"1.0", true}, {"0.2.5.0", false}, {"1.2.0.0", false}};
  for (const Case& c : cases) {
    std::string text = R"({"widgetTree": {"classname": "DragPanel", "options": {"name": "d"}}})";
    // Inserting at index 1 puts the version member right after the opening brace.
    if (c.version) text.insert(1, std::string("\"version\": \"") + c.version + "\", ");
    Widget* root = readOldLayout("version.json", text);
    const char* label = c.version ? c.version : "(none)";
    if (!c.oldFormat) {
      EXPECT_EQ(root, nullptr) << label;
      continue;
    }
    ASSERT_NE(root, nullptr) << label;
    // The old format builds a DragPanel as a scroll view.
    EXPECT_NE(dynamic_cast<kite::ui::ScrollView*>(root), nullptr) << label;
    EXPECT_STREQ(root->getName(), "d") << label;
  }
}

TEST_F(OldLayoutReaderTest, FixtureGivesTheTreeTheFileDescribes) {
  // Named bare and found on the search path, like main.json.
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile("old_format.json");
  ASSERT_NE(root, nullptr);
  auto* layout = dynamic_cast<kite::ui::Layout*>(root);
  ASSERT_NE(layout, nullptr);
  EXPECT_STREQ(root->getName(), "root");
  EXPECT_EQ(root->getSize(), Size(80, 80));
  EXPECT_EQ(root->getAnchorPoint(), Point(0, 0));
  // The root clips, and its solid background 20, 20, 20 at full opacity is what the drawing test
  // samples near its edge.
  EXPECT_TRUE(layout->isClippingEnabled());
  EXPECT_EQ(layout->getBackGroundColorType(), kite::ui::BG_COLOR_SOLID);
  EXPECT_EQ(layout->getBackGroundColor(), Color3B(20, 20, 20));
  EXPECT_EQ(layout->getBackGroundColorOpacity(), 255);
  // The unknown class and its child are skipped.
  EXPECT_EQ(root->getChildByName("unknown"), nullptr);
  EXPECT_EQ(root->getChildByName("lost"), nullptr);

  auto* go = oldChild<kite::ui::Button>(root, "go");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->getTag(), 2);
  EXPECT_EQ(go->getActionTag(), 200);
  EXPECT_TRUE(go->isTouchEnabled());
  // With the centre anchor this position is the button's middle.
  EXPECT_EQ(go->getPosition(), Point(14, 72));
  // No anchor in the file: the middle for a widget.
  EXPECT_EQ(go->getAnchorPoint(), Point(0.5f, 0.5f));
  EXPECT_TRUE(go->isScale9Enabled());
  EXPECT_EQ(go->getCapInsetsNormalRenderer(), kite::Rect(4, 4, 24, 24));
  // The scale-9 size 24 × 12 comes from the file, while the renderer keeps the frame's 32 × 32.
  EXPECT_EQ(go->getSize(), Size(24, 12));
  // The frame of the file's sprite sheet.
  EXPECT_EQ(go->getVirtualRendererSize(), Size(32, 32));
  EXPECT_EQ(go->getTitleText(), "Go");
  EXPECT_FLOAT_EQ(go->getTitleFontSize(), 8);
  EXPECT_EQ(go->getButtonLabel()->getDisplayedColor(), Color3B(255, 0, 0));

  auto* scroll = oldChild<kite::ui::ScrollView>(root, "scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->isClippingEnabled());
  EXPECT_EQ(scroll->getInnerContainerSize(), Size(30, 60));
  EXPECT_EQ(scroll->getDirection(), kite::ui::SCROLLVIEW_DIR_VERTICAL);
  EXPECT_TRUE(scroll->isBounceEnabled());
  EXPECT_EQ(scroll->getAnchorPoint(), Point(0, 0));
  auto* wide = oldChild<kite::ui::ImageView>(scroll, "wide");
  ASSERT_NE(wide, nullptr);
  // The 50-wide image is wider than the scroll's 30-wide inner container; the drawing test shows
  // it cut at the panel's left edge.
  EXPECT_EQ(wide->getSize(), Size(50, 10));

  auto* check = oldChild<kite::ui::CheckBox>(root, "check");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->getSelectedState());
  // The check box renderer keeps its image's 16 × 16 size.
  EXPECT_EQ(check->getVirtualRendererSize(), Size(16, 16));

  auto* slider = oldChild<kite::ui::Slider>(root, "slider");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->getPercent(), 40);
  EXPECT_EQ(slider->getVirtualRendererSize(), Size(40, 6));

  auto* loading = oldChild<kite::ui::LoadingBar>(root, "loading");
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(loading->getPercent(), 25);
  EXPECT_EQ(loading->getDirection(), 1);
  EXPECT_EQ(loading->getVirtualRendererSize(), Size(40, 8));

  auto* icon = oldChild<kite::ui::ImageView>(root, "icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->getSize(), Size(12, 12));
  // Local z order 2 is what draws this icon over the blue square that follows it in the file.
  EXPECT_EQ(icon->getLocalZOrder(), 2);

  auto* title = oldChild<kite::ui::Text>(root, "title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->getStringValue(), "Old");
  EXPECT_EQ(title->getColor(), Color3B(0, 200, 0));

  // Item width 24 at content scale 1: two digits 48 wide.
  auto* score = oldChild<kite::ui::TextAtlas>(root, "score");
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->getStringValue(), "12");
  EXPECT_EQ(score->getVirtualRendererSize(), Size(48, 24));

  auto* hello = oldChild<kite::ui::TextBMFont>(root, "hello");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->getStringValue(), "Hello");
  EXPECT_GT(hello->getVirtualRendererSize().width, 0);

  auto* field = oldChild<kite::ui::TextField>(root, "field");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getPlaceHolder(), "name");
  EXPECT_EQ(field->getStringValue(), "ab");
  EXPECT_EQ(field->getFontSize(), 10);
  EXPECT_TRUE(field->isMaxLengthEnabled());
  EXPECT_EQ(field->getMaxLength(), 5);
  EXPECT_TRUE(field->isPasswordEnabled());
  // The password character is read from the file rather than left at a default.
  EXPECT_STREQ(field->getPasswordStyleText(), "#");

  // No anchor in the file: the corner for a container; no "clipAble": no clipping.
  auto* box = oldChild<kite::ui::Layout>(root, "box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getAnchorPoint(), Point(0, 0));
  EXPECT_FALSE(box->isClippingEnabled());
}

TEST_F(OldLayoutReaderTest, FixtureDrawsItsWidgetsClippedAndInZOrder) {
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile("old_format.json");
  ASSERT_NE(root, nullptr);
  runWithRoot(root);
  const test::RgbaImage picture = drawFrame();
  // The background colour and its image at the centre; the button's sheet frame.
  EXPECT_TRUE(oldPixel(picture, 2, 50, Color4B(20, 20, 20, 255)));
  EXPECT_TRUE(oldPixel(picture, 40, 40, Color4B(0, 0, 255, 255)));
  // (4, 68) falls inside the button centred at (14, 72) with size 24 × 12, which spans x 2 .. 26
  // and y 66 .. 78.
  EXPECT_TRUE(oldPixel(picture, 4, 68, Color4B(255, 255, 0, 255)));
  // The wide image inside the drag panel is cut at the panel's left edge (x 48) although
  // the file says "clipAble" false.
  EXPECT_TRUE(oldPixel(picture, 50, 67, Color4B(0, 0, 255, 255)));
  // x 50 is inside the panel and shows the blue image; x 45 is left of it and shows the root's
  // background.
  EXPECT_TRUE(oldPixel(picture, 45, 67, Color4B(20, 20, 20, 255)));
  // The selected check box shows its cross.
  EXPECT_TRUE(oldPixel(picture, 10, 10, Color4B(0, 255, 0, 255)));
  EXPECT_TRUE(oldPixel(picture, 3, 3, Color4B(160, 160, 160, 255)));
  // The framed icon is drawn over the blue square that follows it in the file.
  EXPECT_TRUE(oldPixel(picture, 70, 10, Color4B(0, 255, 0, 255)));
  // (70, 10) is the icon's green centre and (65, 10) its red frame.
  EXPECT_TRUE(oldPixel(picture, 65, 10, Color4B(255, 0, 0, 255)));
  // The golden image checks the whole frame after the readable single-pixel checks.
  EXPECT_TRUE(test::matchesGolden(picture, "ui_layout_reader_old_format"));
}

// Both class names yield a Button, so every check below runs unchanged on each of them.
TEST_F(OldLayoutReaderTest, TextButtonAndButtonNodesGiveTheSameButton) {
  const std::string options =
      R"({"x": 5, "y": 6, "useMergedTexture": true, "normal": "ui_btn_framed.png",
          "scale9Enable": true, "capInsetsX": 2, "capInsetsY": 3, "capInsetsWidth": 20,
          "capInsetsHeight": 21, "scale9Width": 30, "scale9Height": 14, "text": "t",
          "textColorG": 9, "fontSize": 7, "opacity": 100, "flipX": true})";
  // The sheet is named relative to the layout file.
  kite::SpriteFrameCache::getInstance()->removeSpriteFrames();
  std::filesystem::create_directories(_oldScratch / "sheets");
  // The plist and its image are copied together into sheets/, so "sheets/ui.plist" resolves only
  // relative to the layout file's folder.
  for (const char* file : {"ui.plist", "ui.png"}) {
    std::filesystem::copy_file(test::sourcePath("tests/fixtures/ui/") + file,
                               _oldScratch / "sheets" / file);
  }
  Widget* root = readOldLayout("buttons.json", R"({"textures": ["sheets/ui.plist"],
      "widgetTree": {"classname": "Panel", "children": [
        {"classname": "Button", "options": )" + options +
                                                   R"(},
        {"classname": "TextButton", "options": )" + options +
                                                   "}]}}");
  ASSERT_NE(root, nullptr);
  // Children keep file order: the Button node first, the TextButton second.
  ASSERT_EQ(root->getChildrenCount(), 2);
  auto* plain = dynamic_cast<kite::ui::Button*>(root->getChildren().at(0));
  auto* text = dynamic_cast<kite::ui::Button*>(root->getChildren().at(1));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(text, nullptr);
  for (kite::ui::Button* button : {plain, text}) {
    // A TextButton node gives a plain Button whose description is "Button".
    EXPECT_EQ(button->getDescription(), "Button");
    EXPECT_EQ(button->getPosition(), Point(5, 6));
    // scale9Width and scale9Height give the size 30 × 14, while the renderer keeps the sheet
    // frame's 32 × 32.
    EXPECT_EQ(button->getSize(), Size(30, 14));
    EXPECT_EQ(button->getCapInsetsNormalRenderer(), kite::Rect(2, 3, 20, 21));
    EXPECT_EQ(button->getVirtualRendererSize(), Size(32, 32));
    EXPECT_EQ(button->getTitleText(), "t");
    // Only textColorG is in the options, yet red and blue come out 255, so colour channels absent
    // from the file read as 255.
    EXPECT_EQ(button->getButtonLabel()->getDisplayedColor(), Color3B(255, 9, 255));
    EXPECT_EQ(button->getOpacity(), 100);
    EXPECT_TRUE(button->isFlippedX());
    EXPECT_EQ(button->getAnchorPoint(), Point(0.5f, 0.5f));
  }
}

TEST_F(OldLayoutReaderTest, AtlasItemSizesAreDividedByTheContentScaleFactor) {
  // The map image is copied beside the layout so the bare name "digits.png" resolves there.
  std::filesystem::copy_file(test::sourcePath("tests/fixtures/fonts/digits.png"),
                             _oldScratch / "digits.png");
  struct Case {
    const char* name;
    float scale;
    const char* options;
    Size rendererSize;  // of the text "12"
  };
  // Scale 2: 24 / 2 = 12 per digit, so two digits are 24 wide, and 48 / 2 = 24 high. Scale 1.5: 25
  // / 1.5 ≈ 16.7 gives 16 per digit, 32 wide, and 36 / 1.5 = 24 high.
  const Case cases[] = {
      {"scale 2", 2, R"("itemWidth": 24, "itemHeight": 48, "charMapFile": "digits.png")",
       Size(2 * 12, 24)},
      {"scale 1.5", 1.5f, R"("itemWidth": 25, "itemHeight": 36, "charMapFile": "digits.png")",
       Size(2 * 16, 24)},
      // Incomplete or without a map file: the atlas stays as created.
      {"no map name", 1, R"("itemWidth": 16, "itemHeight": 24, "charMapFile": "")", Size(0, 0)},
      {"no item height", 1, R"("itemWidth": 16, "charMapFile": "digits.png")", Size(0, 0)},
  };
  for (const Case& c : cases) {
    // The factor is set before each read because the reader divides the item sizes by it while
    // building the atlas; it goes back to 1 after the loop.
    _director->setContentScaleFactor(c.scale);
    // Each pass overwrites the same atlas.json.
    Widget* root = readOldLayout(
        "atlas.json", std::string(R"({"widgetTree": {"classname": "LabelAtlas", "options": {
            "stringValue": "12", "startCharMap": "0", )") +
                          c.options + "}}}");
    ASSERT_NE(root, nullptr) << c.name;
    auto* atlas = dynamic_cast<kite::ui::TextAtlas*>(root);
    ASSERT_NE(atlas, nullptr) << c.name;
    EXPECT_EQ(atlas->getVirtualRendererSize(), c.rendererSize) << c.name;
  }
  _director->setContentScaleFactor(1);
}

TEST_F(OldLayoutReaderTest, ImageFilesAreTakenFromBesideTheLayoutFile) {
  // beside.png exists only next to the layout, not on the search path.
  std::filesystem::copy_file(test::sourcePath("tests/fixtures/ui/ui_frame.png"),
                             _oldScratch / "beside.png");
  Widget* root = readOldLayout("beside.json", R"({"widgetTree": {"classname": "Panel",
      "options": {"width": 20, "height": 20}, "children": [
      {"classname": "ImageView", "options": {"name": "file", "fileName": "beside.png"}},
      {"classname": "ImageView", "options": {"name": "frame", "useMergedTexture": true,
                                             "fileName": "beside.png"}},
      {"classname": "ImageView", "options": {"name": "none", "fileName": ""}}]}})");
  ASSERT_NE(root, nullptr);
  // Reading beside.json makes getFilePath the scratch folder with its trailing slash, the folder
  // "beside.png" is looked up in.
  EXPECT_EQ(GUIReader::getInstance()->getFilePath(), _oldScratch.string() + "/");
  // 12 × 12 is the size of the copied image, reachable only beside the layout.
  EXPECT_EQ(oldChild<kite::ui::ImageView>(root, "file")->getVirtualRendererSize(), Size(12, 12));
  // As a sprite frame name the same name finds nothing; an empty name loads nothing.
  EXPECT_EQ(oldChild<kite::ui::ImageView>(root, "frame")->getVirtualRendererSize(), Size(0, 0));
  EXPECT_EQ(oldChild<kite::ui::ImageView>(root, "none")->getVirtualRendererSize(), Size(0, 0));
}

// Each wrong-kind value reads as its default instead of failing the whole file; the non-string
// "textures" entries do not stop the read either.
TEST_F(OldLayoutReaderTest, ValuesOfTheWrongKindReadAsTheirDefaults) {
  Widget* root = readOldLayout("odd.json", R"({"designWidth": 30, "designHeight": "tall",
      "textures": [7, null],
      "widgetTree": {"classname": "Panel", "options": {"width": "wide", "clipAble": 1,
          "bgColorR": "red", "colorType": [1], "backGroundImage": 5, "anchorPointX": null},
        "children": [
          {"classname": 5, "options": {"name": "numbered"}},
          {"classname": "Label", "options": [1, 2]},
          {"classname": "TextArea", "options": {"name": "area", "text": 7, "fontSize": "big",
              "hAlignment": 9, "tag": 1e40, "x": "left", "y": 3, "visible": null}},
          {"classname": "ScrollView", "options": {"name": "scroll", "direction": 3e30,
              "innerWidth": -1e39}, "children": {"classname": "Panel"}},
          {"classname": "Slider", "options": {"name": "slider", "percent": "half",
              "barFileName": null, "barTextureScale9Enable": true, "length": 1e39}},
          7, null, []]}})");
  ASSERT_NE(root, nullptr);
  // Width and height read 0, so the root takes the design size, whose height reads 0.
  EXPECT_EQ(root->getSize(), Size(30, 0));
  // "clipAble" 1 is a number, not true, and leaves clipping off.
  EXPECT_FALSE(static_cast<kite::ui::Layout*>(root)->isClippingEnabled());
  // A null anchorPointX gives the container default (0, 0).
  EXPECT_EQ(root->getAnchorPoint(), Point(0, 0));
  // A numeric classname skips that node along with its options.
  EXPECT_EQ(root->getChildByName("numbered"), nullptr);
  // The label with an array for options, the text, the scroll view and the slider.
  EXPECT_EQ(root->getChildrenCount(), 4);
  auto* area = oldChild<kite::ui::Text>(root, "area");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->getStringValue(), "");
  // tag 1e40 saturates to INT_MAX.
  EXPECT_EQ(area->getTag(), INT_MAX);
  // x "left" reads as 0 while y 3 is kept.
  EXPECT_EQ(area->getPosition(), Point(0, 3));
  // A null "visible" is present, and reads as false.
  EXPECT_FALSE(area->isVisible());
  auto* scroll = oldChild<kite::ui::ScrollView>(root, "scroll");
  ASSERT_NE(scroll, nullptr);
  // "children" given as an object instead of an array yields no children.
  EXPECT_EQ(scroll->getChildrenCount(), 0);
  auto* slider = oldChild<kite::ui::Slider>(root, "slider");
  ASSERT_NE(slider, nullptr);
  // percent "half" reads as 0.
  EXPECT_EQ(slider->getPercent(), 0);
}

TEST_F(OldLayoutReaderTest, NestingPastTheCapIsSkippedWithoutRecursion) {
  // No version member, so the old format reads this file; its own kMaxDepth is the one checked
  // below.
  std::string text = R"({"widgetTree": )";
  const int levels = 20000;
  for (int i = 0; i < levels; ++i) text += R"({"classname": "Panel", "children": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  text += "}";
  Widget* root = readOldLayout("deep.json", text);
  ASSERT_NE(root, nullptr);
  int depth = 0;
  // Same first-child walk as in the current-format test: each kept level has one child, so depth
  // counts the levels below the root.
  for (Widget* node = root; node->getChildrenCount() > 0;
       node = static_cast<Widget*>(node->getChildren().at(0))) {
    ++depth;
  }
  EXPECT_EQ(depth, studio::WidgetPropertiesReader::kMaxDepth);
}

}  // namespace
