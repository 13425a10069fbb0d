// The text-entry widget fed through the surface view as the keyboard feeds it: the length
// limit by whole UTF-8 characters, the password mask, line feeds, the events delivered on
// the next frame, and the touch area.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "UiFixture.h"
#include "kite/2d/Layer.h"
#include "kite/base/IMEDispatcher.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/ui/TextField.h"

namespace {

using kite::Point;
using kite::Size;
using kite::ui::TextField;
using kite::ui::UICCTextField;

// Records the events a text field delivers.
class TextFieldEventLog : public kite::Ref {
 public:
  // Stores each event type as an int, in delivery order.
  void onEvent(kite::Ref*, kite::ui::TextFieldEventType type) { events.push_back(type); }
  std::vector<int> events;
};

class TextFieldWidgetTest : public test::UiSceneTest {
 protected:
  // press() sends these through onKey as a key-down (1) followed by a key-up (0).
  static constexpr int kKeyEnter = 257;
  static constexpr int kKeyBackspace = 259;

  void SetUp() override {
    UiSceneTest::SetUp();
    // If the base fixture skipped the test, no root is made and nothing runs.
    if (IsSkipped()) return;
    _root = kite::Layer::create();
    runWithRoot(_root);
  }
  // A default field on the running scene, its centre at the middle of the view.
  TextField* addField() {
    TextField* field = TextField::create();
    field->setPosition(Point(40, 40));
    _root->addChild(field);
    return field;
  }
  static UICCTextField* inner(TextField* field) {
    // Relies on the field's renderer being a UICCTextField.
    return static_cast<UICCTextField*>(field->getVirtualRenderer());
  }
  // What the field's label shows: the text, the mask or the placeholder.
  static const std::string& shown(TextField* field) { return inner(field)->Label::getString(); }
  kite::CCEAGLView* surface() { return _view->getEAGLView(); }
  void type(const std::u32string& text) {
    // Each code point goes to the surface as its own onCharacter call, as a keyboard would send
    // it.
    for (char32_t code : text) surface()->onCharacter(uint32_t(code));
  }
  void press(int key) {
    surface()->onKey(key, 1, 0);
    surface()->onKey(key, 0, 0);
  }

  kite::Layer* _root = nullptr;
};

TEST_F(TextFieldWidgetTest, TheLimitCountsAndCutsWholeCharacters) {
  struct Case {
    const char* what;
    int maxLength;
    std::u32string typed;
    std::string pasted;
    std::string text;
    bool insertFlag;
  };
  // The limit counts characters, not bytes. Limit 5 after typing 3 leaves room for 2 of the 4
  // pasted. A continuation byte counts with its lead byte, and a lead byte without one counts as
  // one character. A full field or a zero limit takes nothing and raises no insert flag.
  const Case cases[] = {
      {"room for two of four", 5, U"abc", "defg", "abcde", true},
      {"a full field takes nothing and raises nothing", 5, U"abcde", "x", "abcde", false},
      {"three-byte characters", 2, U"", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97",
       "\xE4\xB8\xAD\xE6\x96\x87", true},
      {"continuation bytes stay with their lead byte", 1, U"",
       "a\x80\x80"
       "b",
       "a\x80\x80", true},
      {"a lead byte without its continuation", 2, U"",
       "\xE4"
       "ab",
       "\xE4"
       "a",
       true},
      {"limit 0 drops everything", 0, U"", "abc", "", false},
      {"a long paste is cut before it is stored", 3, U"", std::string(100000, 'x'), "xxx", true},
  };
  for (const Case& c : cases) {
    TextField* field = addField();
    field->setMaxLengthEnabled(true);
    field->setMaxLength(c.maxLength);
    field->attachWithIME();
    type(c.typed);
    // Clearing the flag after typing lets the check see only what the paste raised.
    field->setInsertText(false);
    surface()->insertText(c.pasted);
    EXPECT_EQ(field->getStringValue(), c.text) << c.what;
    EXPECT_EQ(field->getInsertText(), c.insertFlag) << c.what;
    // Each field is removed so the next case's field is the only one attached.
    field->removeFromParent();
  }

  // Typed one by one, three Chinese characters against a limit of 2 keep two.
  TextField* field = addField();
  field->setMaxLengthEnabled(true);
  field->setMaxLength(2);
  field->attachWithIME();
  type(U"\u4E2D\u6587\u5B57");
  EXPECT_EQ(field->getStringValue(), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(inner(field)->getCharCount(), 2);
  // A lower limit cuts what is there.
  field->setMaxLength(1);
  EXPECT_EQ(field->getStringValue(), "\xE4\xB8\xAD");
}

TEST_F(TextFieldWidgetTest, ThePasswordMaskShowsOneStyleCharacterPerCharacter) {
  TextField* field = addField();
  field->setPasswordEnabled(true);
  field->attachWithIME();
  type(U"abc");
  EXPECT_EQ(shown(field), "***");
  EXPECT_EQ(field->getStringValue(), "abc");
  // Each backspace removes one character and one mask character.
  press(kKeyBackspace);
  EXPECT_EQ(shown(field), "**");
  press(kKeyBackspace);
  press(kKeyBackspace);
  EXPECT_EQ(field->getStringValue(), "");
  // With the text empty, the label falls back to the placeholder.
  EXPECT_EQ(shown(field), "input words here");

  EXPECT_STREQ(field->getPasswordStyleText(), "*");
  field->setPasswordStyleText("#");
  type(U"x\u00E9");
  EXPECT_EQ(shown(field), "##");
  // Each of these keeps the style at "#" and leaves the shown mask unchanged.
  for (const char* refused : {"##", " ", "", "\x7F", "\xC3\xA9", "\t"}) {
    field->setPasswordStyleText(refused);
    EXPECT_STREQ(field->getPasswordStyleText(), "#") << "refused \"" << refused << "\"";
    EXPECT_EQ(shown(field), "##");
  }
  // With the limit on, the mask covers no more than the limit.
  field->setMaxLengthEnabled(true);
  field->setMaxLength(1);
  EXPECT_EQ(field->getStringValue(), "x");
  EXPECT_EQ(shown(field), "#");

  // Switching the mask on shows with the next change only.
  TextField* plain = addField();
  plain->setText("abc");
  plain->setPasswordEnabled(true);
  // Enabling the mask does not redraw existing text; the next typed character shows all four as
  // masks.
  EXPECT_EQ(shown(plain), "abc");
  plain->attachWithIME();
  type(U"d");
  EXPECT_EQ(shown(plain), "****");
}

TEST_F(TextFieldWidgetTest, SetTextInPasswordModeIsInsertedAsIfTyped) {
  TextField* field = addField();
  field->setPasswordEnabled(true);
  field->attachWithIME();
  // Clearing the attach flag before setText isolates the flags that setText itself raises.
  field->setAttachWithIME(false);
  // Insertion stops at the line feed, so only "ab" is stored and masked.
  field->setText("ab\ncd");
  EXPECT_EQ(field->getStringValue(), "ab");
  EXPECT_EQ(shown(field), "**");
  EXPECT_TRUE(field->getInsertText());
  EXPECT_TRUE(field->getDetachWithIME());
  EXPECT_FALSE(kite::IMEDispatcher::sharedDispatcher()->isAnyDelegateAttachedWithIME());

  struct Case {
    bool password;
    const char* text;
  };
  // An empty text in password mode and any text with the mask off are set directly, without
  // raising the insert flag.
  for (const Case& c : {Case{true, ""}, Case{false, "zz"}}) {
    field->setPasswordEnabled(c.password);
    field->setInsertText(false);
    field->setText(c.text);
    EXPECT_FALSE(field->getInsertText()) << "\"" << c.text << "\"";
    EXPECT_EQ(field->getStringValue(), c.text);
  }
}

TEST_F(TextFieldWidgetTest, ALineFeedAloneClosesTheKeyboardWithoutInserting) {
  TextField* field = addField();
  field->attachWithIME();
  EXPECT_TRUE(surface()->isFirstResponder());
  type(U"ab");
  field->setInsertText(false);
  // Enter alone inserts nothing and raises no insert flag; it detaches, and the surface stops
  // being first responder.
  press(kKeyEnter);
  EXPECT_EQ(field->getStringValue(), "ab");
  EXPECT_FALSE(field->getInsertText());
  EXPECT_TRUE(field->getDetachWithIME());
  EXPECT_FALSE(surface()->isFirstResponder());
  // After detaching, typed characters no longer reach the field.
  type(U"c");
  EXPECT_EQ(field->getStringValue(), "ab");
}

TEST_F(TextFieldWidgetTest, EventsOfOneFrameArriveOnTheNextInOrder) {
  TextField* field = addField();
  auto* log = new TextFieldEventLog();
  field->addEventListenerTextField(
      log, static_cast<kite::ui::TextFieldEventSelector>(&TextFieldEventLog::onEvent));
  // A touch on the field opens the keyboard.
  touchBegin(40, 40);
  touchEnd(40, 40);
  type(U"ab");
  press(kKeyBackspace);
  // Nothing is delivered inside the frame that raised it.
  EXPECT_TRUE(log->events.empty());
  tick();
  EXPECT_EQ(log->events, (std::vector<int>{0, 2, 3}));
  // Delivery clears every flag, so the next tick adds nothing.
  EXPECT_FALSE(field->getAttachWithIME() || field->getInsertText() || field->getDeleteBackward());
  tick();
  EXPECT_EQ(log->events.size(), 3u);

  // Flags raised while nobody listens are dropped, not kept for a later listener.
  field->addEventListenerTextField(nullptr, nullptr);
  type(U"c");
  tick();
  field->addEventListenerTextField(
      log, static_cast<kite::ui::TextFieldEventSelector>(&TextFieldEventLog::onEvent));
  tick();
  EXPECT_EQ(log->events.size(), 3u);
  // A flag raised by its setter is delivered like any other.
  field->didNotSelectSelf();
  field->setDeleteBackward(true);
  tick();
  EXPECT_EQ(log->events, (std::vector<int>{0, 2, 3, 1, 3}));
  field->removeFromParent();
  log->release();
}

TEST_F(TextFieldWidgetTest, TheTouchAreaSitsAroundTheOriginByTheAnchorEdgesIncluded) {
  TextField* field = addField();
  field->ignoreContentAdaptWithSize(false);
  field->setSize(Size(60, 30));
  field->setTouchSize(Size(100, 40));
  EXPECT_EQ(field->getTouchSize(), Size(100, 40));
  struct Case {
    Point local;
    bool withArea;
    bool withoutArea;
  };
  // With the area on, a hit needs local x in -50..50 and y in -20..20, edges included, so (51, 0)
  // and (0, -20.5) miss. Without it, the 60 × 30 size spans local 0..60 by 0..30, so (51, 0) hits
  // and points with negative coordinates miss.
  const Case cases[] = {
      {Point(-50, -20), true, false}, {Point(50, 20), true, true}, {Point(-50, 20), true, false},
      {Point(0, 0), true, true},      {Point(51, 0), false, true}, {Point(0, -20.5f), false, false},
  };
  for (const Case& c : cases) {
    const Point world = field->convertToWorldSpace(c.local);
    field->setTouchAreaEnabled(true);
    EXPECT_EQ(field->hitTest(world), c.withArea) << c.local.x << ", " << c.local.y;
    field->setTouchAreaEnabled(false);
    EXPECT_EQ(field->hitTest(world), c.withoutArea) << c.local.x << ", " << c.local.y;
  }
}

TEST_F(TextFieldWidgetTest, DefaultsFontsTextAreaAndClones) {
  TextField* field = TextField::create();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->getDescription(), "TextField");
  EXPECT_EQ(field->getPlaceHolder(), "input words here");
  EXPECT_EQ(field->getFontName(), "Thonburi");
  EXPECT_EQ(field->getFontSize(), 20);
  EXPECT_TRUE(field->isTouchEnabled());
  // The default field takes its size from the inner label's content.
  EXPECT_EQ(field->getSize(), inner(field)->getContentSize());
  field->setFontSize(13);
  EXPECT_EQ(field->getFontSize(), 13);
  field->setTextAreaSize(Size(100.7f, 30.2f));
  // The text area's sides are truncated to whole points: 100.7 × 30.2 becomes 100 × 30.
  EXPECT_EQ(inner(field)->getDimensions(), Size(100, 30));

  TextField* named = TextField::create("Name", "DejaVu Sans", 14);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(shown(named), "Name");
  EXPECT_EQ(named->getFontSize(), 14);
  EXPECT_EQ(named->getSize(), inner(named)->getContentSize());

  named->setMaxLengthEnabled(true);
  named->setMaxLength(4);
  named->setPasswordEnabled(true);
  named->setPasswordStyleText("#");
  named->setText("abcdef");
  // The clone carries the truncated text: limit 4 on "abcdef" keeps "abcd", shown as four "#".
  auto* copy = dynamic_cast<TextField*>(named->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getStringValue(), "abcd");
  EXPECT_EQ(shown(copy), "####");
  EXPECT_EQ(copy->getPlaceHolder(), "Name");
  EXPECT_EQ(copy->getFontName(), "DejaVu Sans");
  EXPECT_EQ(copy->getMaxLength(), 4);
  EXPECT_STREQ(copy->getPasswordStyleText(), "#");
}

}  // namespace
