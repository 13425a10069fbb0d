// A current-format layout file with one node of each scrolling and value widget class,
// read into widgets with the values the file gives; and a custom class derived from a list
// view read by the list view's reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "UiFixture.h"
#include "kite/editor-data/GUIReader.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/ui/CheckBox.h"
#include "kite/ui/ImageView.h"
#include "kite/ui/ListView.h"
#include "kite/ui/LoadingBar.h"
#include "kite/ui/PageView.h"
#include "kite/ui/ScrollView.h"
#include "kite/ui/Slider.h"

namespace {

using kite::Point;
using kite::Size;
using kite::ui::Widget;
using studio::GUIReader;

// A list view class of a game, registered without a reader of its own.
class ViewReaderGameList : public kite::ui::ListView {
 public:
  // Built and inited the same way the widgets' own create functions do, and handed to the reader
  // through the factory entry below.
  static kite::Ref* createInstance() {
    auto* list = new ViewReaderGameList();
    return kite::autoreleasedOrNull(list, list->init());
  }
};
// A namespace-scope entry, so the class name is registered with the factory before any test runs.
// No reader is registered for it, so the second test shows the list view's reader handling it.
const studio::ObjectFactory::TypeEntry viewReaderGameListEntry("ViewReaderGameList",
                                                               &ViewReaderGameList::createInstance);

class ViewLayoutReaderTest : public test::UiSceneTest {
 protected:
  void TearDown() override {
    // The reader singleton is destroyed before the base TearDown at the end of each test, so the
    // next test's getInstance starts from a new instance.
    GUIReader::destroyInstance();
    UiSceneTest::TearDown();
  }
  template <class T>
  static T* childOf(Widget* root, const char* name) {
    // The result is null both when no child has the name and when the child has another class.
    // EXPECT_NE only records the failure, so callers also ASSERT on the result.
    auto* found = dynamic_cast<T*>(root->getChildByName(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
};

TEST_F(ViewLayoutReaderTest, ViewsLayoutBuildsEveryClassWithTheFilesValues) {
  // Read from tests/fixtures/ui/ through the fixture's search path.
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile("views.json");
  ASSERT_NE(root, nullptr);
  runWithRoot(root);

  auto* scroll = childOf<kite::ui::ScrollView>(root, "scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->getTag(), 10);
  EXPECT_TRUE(scroll->getInnerContainerSize().equals(Size(40, 90)));
  EXPECT_EQ(scroll->getDirection(), 1);  // 1.7 truncated
  EXPECT_TRUE(scroll->isBounceEnabled());
  EXPECT_TRUE(scroll->isClippingEnabled());
  EXPECT_NE(scroll->getChildByName("scroll_child"), nullptr);
  // A child given to a scroll view in the file ends up in its inner container.
  EXPECT_EQ(scroll->getChildByName("scroll_child")->getParent(), scroll->getInnerContainer());

  auto* list = childOf<kite::ui::ListView>(root, "list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getDirection(), kite::ui::SCROLLVIEW_DIR_VERTICAL);
  // A vertical list lays out its inner container in a vertical line.
  EXPECT_EQ(list->getInnerContainer()->getLayoutType(), kite::ui::LAYOUT_LINEAR_VERTICAL);
  EXPECT_EQ(list->getGravity(), kite::ui::LISTVIEW_GRAVITY_LEFT);
  EXPECT_FLOAT_EQ(list->getItemsMargin(), 4.0f);
  ASSERT_EQ(list->getItems().size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(list->getItem(i)->getName(), ("item" + std::to_string(i)).c_str());
  }
  // Three 8-high items with two gaps of 4 in a 40-high list.
  EXPECT_FLOAT_EQ(list->getInnerContainerSize().height, 40.0f);
  // Items are stacked from the top of the 40-high container: item 0 takes 8, then the gap of 4, so
  // item 1's top is 28.
  EXPECT_FLOAT_EQ(list->getItem(1)->getTopInParent(), 40.0f - 8.0f - 4.0f);
  EXPECT_FLOAT_EQ(list->getItem(0)->getLeftInParent(), 0.0f);

  auto* pages = childOf<kite::ui::PageView>(root, "pages");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->getPages().size(), 2);
  EXPECT_STREQ(pages->getPage(1)->getName(), "page1");
  EXPECT_TRUE(pages->getPage(1)->getSize().equals(Size(50, 20)));
  // Page 1 sits one page width, 50, to the right of page 0.
  EXPECT_FLOAT_EQ(pages->getPage(1)->getPosition().x, 50.0f);

  auto* check = childOf<kite::ui::CheckBox>(root, "check");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->getSize().equals(Size(16, 16)));
  EXPECT_FALSE(check->getSelectedState());
  for (int i = 0; i < 5; ++i) {
    // All five check-box images are 16 × 16.
    EXPECT_TRUE(check->getRenderer(i)->getContentSize().equals(Size(16, 16))) << "image " << i;
  }

  auto* slider = childOf<kite::ui::Slider>(root, "slider");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->getPercent(), 40);
  EXPECT_TRUE(slider->getSize().equals(Size(40, 6)));
  EXPECT_TRUE(slider->getSlidBallNormalRenderer()->getContentSize().equals(Size(8, 8)));
  EXPECT_TRUE(slider->getProgressBarRenderer()->getContentSize().equals(Size(16, 6)));
  // At 40 %, the ball sits at 0.4 × 40 = 16 on the bar and at half its height, 3. The progress
  // image is cropped to the same 16.
  EXPECT_TRUE(slider->getSlidBallRenderer()->getPosition().equals(Point(16, 3)));

  auto* loading = childOf<kite::ui::LoadingBar>(root, "loading");
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(loading->getDirection(), kite::ui::LOADINGBAR_DIR_RIGHT);
  EXPECT_EQ(loading->getPercent(), 25);
  // 25 % of the 40-wide image is 10, anchored at the right edge for a bar filling from the right.
  EXPECT_TRUE(loading->getVirtualRenderer()->getContentSize().equals(Size(10, 8)));
  EXPECT_TRUE(loading->getVirtualRenderer()->getAnchorPoint().equals(Point(1, 0.5f)));
}

TEST_F(ViewLayoutReaderTest, ACustomListClassIsReadByTheListViewReader) {
  // In this file's values, direction 2 reads as horizontal and gravity 3 as top, as the checks
  // below expect.
  const char* layout = R"({"version": "1.2.0.0", "designWidth": 80, "designHeight": 80,
    "widgetTree": {"classname": "ViewReaderGameList",
      "options": {"width": 40, "height": 40, "direction": 2, "gravity": 3, "itemMargin": 6},
      "children": [{"classname": "Panel", "options": {"name": "a", "width": 10, "height": 10}},
                   {"classname": "Panel", "options": {"name": "b", "width": 10, "height": 10}}]}})";
  const std::string path = ::testing::TempDir() + "view_reader_custom_list.json";
  // The reader loads the whole file in the call, so the file is removed right after and not left
  // behind when an assertion stops the test.
  std::ofstream(path) << layout;
  Widget* root = GUIReader::getInstance()->widgetFromJsonFile(path.c_str());
  std::remove(path.c_str());
  // The cast shows the factory built the registered game class, not a plain list view.
  auto* list = dynamic_cast<ViewReaderGameList*>(root);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getDirection(), kite::ui::SCROLLVIEW_DIR_HORIZONTAL);
  EXPECT_EQ(list->getGravity(), kite::ui::LISTVIEW_GRAVITY_TOP);
  EXPECT_FLOAT_EQ(list->getItemsMargin(), 6.0f);
  ASSERT_EQ(list->getItems().size(), 2);
  EXPECT_STREQ(list->getItem(1)->getName(), "b");
}

}  // namespace
