// Text-entry, character-map and bitmap-font widgets read from a current-format layout file,
// and custom classes derived from them read by their base class's reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "UiFixture.h"
#include "kite/2d/labels/Label.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/ui/Layout.h"
#include "kite/ui/TextAtlas.h"
#include "kite/ui/TextBMFont.h"
#include "kite/ui/TextField.h"
#include "support/SourcePath.h"

namespace {

using kite::Size;
using kite::ui::Widget;
using studio::GUIReader;

// Widget classes of a game, registered without readers of their own.
class TextReaderGameAtlas : public kite::ui::TextAtlas {
 public:
  // A new object is handed to autoreleasedOrNull together with the result of its own init().
  static kite::Ref* createInstance() {
    auto* atlas = new TextReaderGameAtlas();
    return kite::autoreleasedOrNull(atlas, atlas->init());
  }
};
class TextReaderGameField : public kite::ui::TextField {
 public:
  static kite::Ref* createInstance() {
    auto* field = new TextReaderGameField();
    return kite::autoreleasedOrNull(field, field->init());
  }
};
// File-scope entries pair the class names used in the layout below with their creator functions;
// they are built before any test runs.
const studio::ObjectFactory::TypeEntry textReaderGameAtlasEntry(
    "TextReaderGameAtlas", &TextReaderGameAtlas::createInstance);
const studio::ObjectFactory::TypeEntry textReaderGameFieldEntry(
    "TextReaderGameField", &TextReaderGameField::createInstance);

class TextWidgetReaderTest : public test::UiSceneTest {
 protected:
  // The reader singleton is destroyed before the base teardown, so the next test starts with a new
  // reader.
  void TearDown() override {
    GUIReader::destroyInstance();
    UiSceneTest::TearDown();
  }
  template <class T>
  static T* childOf(Widget* root, const char* name) {
    auto* found = dynamic_cast<T*>(root->getChildByName(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
};

TEST_F(TextWidgetReaderTest, ViewsLayoutGivesTheTextWidgetsTheFilesValues) {
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile("views.json");
  ASSERT_NE(root, nullptr);
  runWithRoot(root);
  // The reader's file path is kept to build the font path that the layout gives relative to its
  // own folder.
  const std::string folder = GUIReader::getInstance()->getFilePath();

  auto* field = childOf<kite::ui::TextField>(root, "field");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getTag(), 16);
  EXPECT_EQ(field->getPlaceHolder(), "name");
  EXPECT_EQ(field->getFontSize(), 12);
  EXPECT_EQ(field->getFontName(), "DejaVu Sans");
  EXPECT_EQ(field->getTouchSize(), Size(60, 20));
  EXPECT_TRUE(field->isMaxLengthEnabled());
  EXPECT_EQ(field->getMaxLength(), 4);
  EXPECT_TRUE(field->isPasswordEnabled());
  EXPECT_STREQ(field->getPasswordStyleText(), "#");
  // The text is cut by the limit read after it, then masked.
  EXPECT_EQ(field->getStringValue(), "secr");
  // The qualified call runs Label's own getString, bypassing any override, so it returns the text
  // the renderer draws.
  EXPECT_EQ(static_cast<kite::Label*>(field->getVirtualRenderer())->Label::getString(), "####");
  EXPECT_EQ(field->getAnchorPoint(), kite::Point(0.5f, 0.5f));

  auto* atlas = childOf<kite::ui::TextAtlas>(root, "atlas");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->getTag(), 17);
  EXPECT_EQ(atlas->getStringValue(), "2024");
  // "2024" is four 16-pixel cells: 64 × 24.
  EXPECT_EQ(atlas->getSize(), Size(64, 24));
  // A sprite-frame map sets nothing.
  auto* frameAtlas = childOf<kite::ui::TextAtlas>(root, "atlas_frame");
  ASSERT_NE(frameAtlas, nullptr);
  EXPECT_EQ(frameAtlas->getStringValue(), "");

  auto* bitmap = childOf<kite::ui::TextBMFont>(root, "bitmap");
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->getTag(), 18);
  EXPECT_EQ(bitmap->getFntFile(), folder + "../fonts/glyphs.fnt");
  EXPECT_EQ(bitmap->getStringValue(), "Hello");
  EXPECT_EQ(static_cast<kite::Label*>(bitmap->getVirtualRenderer())->getString(), "Hello");
  EXPECT_GT(bitmap->getSize().width, 0);
}

TEST_F(TextWidgetReaderTest, CustomTextClassesAreReadByTheirBaseReaders) {
  // Each class name here has a factory entry but no reader of its own; maxLength 2 should cut
  // "abcdef" to "ab".
  const char* layout = R"({"version": "1.2.0.0", "designWidth": 80, "designHeight": 80,
    "widgetTree": {"classname": "Panel", "options": {"width": 80, "height": 80},
      "children": [
        {"classname": "TextReaderGameAtlas", "options": {"name": "atlas",
          "stringValue": "77", "charMapFile": "x", "itemWidth": 16, "itemHeight": 24,
          "startCharMap": "0",
          "charMapFileData": {"resourceType": 0, "path": "digits.png"}}},
        {"classname": "TextReaderGameField", "options": {"name": "field",
          "text": "abcdef", "maxLengthEnable": true, "maxLength": 2}}]}})";
  // The layout and its character map in a folder of their own.
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("text_reader_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(test::sourcePath("tests/fixtures/fonts/digits.png"),
                             folder / "digits.png",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string path = (folder / "custom.json").string();
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read.
  std::ofstream(path) << layout;
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile(path.c_str());
  // The folder is removed straight after reading; every check below uses only what was already
  // loaded.
  std::filesystem::remove_all(folder);
  ASSERT_NE(root, nullptr);
  // childOf with the derived type shows the factory built the game class, not its base.
  auto* atlas = childOf<TextReaderGameAtlas>(root, "atlas");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->getStringValue(), "77");
  // "77" is two cells, 32 × 24, a size that needs the digit map found through "charMapFileData".
  EXPECT_EQ(atlas->getSize(), Size(32, 24));
  auto* field = childOf<TextReaderGameField>(root, "field");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getStringValue(), "ab");
}

}  // namespace
