// The Linux edit box typed into through the surface view: the editing events and their
// order, the text it keeps, masks, limits, the ways an edit ends, and bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExtensionFixture.h"
#include "extensions/editbox/EditBox.h"
#include "extensions/editbox/EditBoxImplLinux.h"
#include "kite/2d/Layer.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/IMEDispatcher.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace {

using kite::Point;
using kite::Size;
using kite::extension::EditBox;
using kite::extension::EditBoxImplLinux;

// Records delegate callbacks by name, one entry per call, and every changed text separately;
// take() drains only the names, so texts keeps growing through a test.
class EditJournal : public kite::extension::EditBoxDelegate {
 public:
  void editBoxEditingDidBegin(EditBox*) override { events.push_back("began"); }
  void editBoxEditingDidEnd(EditBox*) override { events.push_back("ended"); }
  void editBoxTextChanged(EditBox*, const std::string& text) override {
    events.push_back("changed");
    texts.push_back(text);
  }
  void editBoxReturn(EditBox*) override { events.push_back("return"); }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  std::vector<std::string> events;
  std::vector<std::string> texts;
};

class EditBoxTest : public test::ExtensionSceneTest {
 protected:
  void SetUp() override {
    ExtensionSceneTest::SetUp();
    _root = kite::Layer::create();
  }
  // Each box is 200 by 40, reports to the shared journal and joins the root layer, which goes on
  // stage only when the test runs it.
  EditBox* makeBox(const Point& position) {
    EditBox* box =
        EditBox::create(Size(200, 40), kite::extension::Scale9Sprite::create("ext_edit.png"));
    box->setPosition(position);
    box->setDelegate(&_journal);
    _root->addChild(box);
    return box;
  }
  // The checks read labels that only the Linux implementation exposes, hence the cast.
  static EditBoxImplLinux* implOf(EditBox* box) {
    return static_cast<EditBoxImplLinux*>(box->getImpl());
  }
  // The label holds what is drawn: during an edit it ends with a caret '|', and in password mode
  // it shows bullets in place of the characters.
  static std::string shown(EditBox* box) { return implOf(box)->getLabel()->getString(); }

  EditJournal _journal;
  kite::Layer* _root = nullptr;
};

TEST_F(EditBoxTest, TypingThroughTheSurfaceViewGivesTheEventsInOrder) {
  EditBox* box = makeBox(Point(160, 120));
  box->setPlaceHolder("name");
  runWithRoot(_root);
  // With no text the placeholder shows, set at z 9999 above the box's other children.
  EXPECT_TRUE(implOf(box)->getPlaceholderLabel()->isVisible());
  EXPECT_EQ(implOf(box)->getPlaceholderLabel()->getLocalZOrder(), 9999);
  // y 20 is half the box's 40-unit height.
  EXPECT_EQ(implOf(box)->getPlaceholderLabel()->getPosition(), Point(5, 20));

  tap(160, 120);
  ASSERT_TRUE(box->getImpl()->isEditing());
  // Five characters give five 'changed' events, é among them though it takes two bytes; the
  // backspace gives the sixth.
  typeText(U"h\u00e9llo");
  EXPECT_EQ(shown(box), "h\u00e9llo|") << "the live text with a caret";
  pressKey(kKeyBackspace);
  // Enter ends the edit with 'ended' before 'return'.
  pressKey(kKeyEnter);
  EXPECT_EQ(_journal.take(),
            (std::vector<std::string>{"began", "changed", "changed", "changed", "changed",
                                      "changed", "changed", "ended", "return"}));
  EXPECT_EQ(std::string(box->getText()), "h\u00e9ll");
  EXPECT_EQ(_journal.texts.back(), "h\u00e9ll");
  EXPECT_FALSE(box->getImpl()->isEditing());
  EXPECT_EQ(shown(box), "h\u00e9ll");
  // With text in the box the placeholder stays hidden after the edit.
  EXPECT_FALSE(implOf(box)->getPlaceholderLabel()->isVisible());
  typeText(U"x");
  EXPECT_EQ(std::string(box->getText()), "h\u00e9ll") << "no keyboard after the edit";
}

TEST_F(EditBoxTest, PasswordLimitAndTheWaysAnEditEnds) {
  EditBox* box = makeBox(Point(160, 180));
  EditBox* other = makeBox(Point(160, 60));
  runWithRoot(_root);

  box->setInputFlag(EditBox::InputFlag::PASSWORD);
  tap(160, 180);
  typeText(U"\u4f60\u597d");
  EXPECT_EQ(shown(box), "\u25cf\u25cf|") << "one bullet per character";
  // Escape ends the edit like Enter, with both 'ended' and 'return'.
  pressKey(kKeyEscape);
  EXPECT_EQ(_journal.take(),
            (std::vector<std::string>{"began", "changed", "changed", "ended", "return"}));
  EXPECT_EQ(shown(box), "\u25cf\u25cf");
  EXPECT_EQ(std::string(box->getText()), "\u4f60\u597d");

  // The limit counts UTF-16 units: a character above U+FFFF takes two.
  box->setInputFlag(EditBox::InputFlag::SENSITIVE);
  // The text is cleared first so the limit counts only what is typed next.
  box->setText("");
  box->setMaxLength(3);
  tap(160, 180);
  // With a limit of 3, 'a' takes one unit and the emoji two, so b, c and d are dropped.
  typeText(U"a\U0001F600bcd");
  EXPECT_EQ(std::string(box->getText()), "a\U0001F600");
  // Opening the other box ends this one.
  _journal.take();
  tap(160, 60);
  EXPECT_FALSE(box->getImpl()->isEditing());
  EXPECT_TRUE(other->getImpl()->isEditing());
  // The first box ends with 'ended' and 'return' before the second sends 'began'.
  EXPECT_EQ(_journal.take(), (std::vector<std::string>{"ended", "return", "began"}));
  typeText(U"z");
  EXPECT_EQ(std::string(other->getText()), "z");
  EXPECT_EQ(std::string(box->getText()), "a\U0001F600");

  // A touch outside the box ends the edit and then goes on as usual.
  tap(20, 20);
  EXPECT_FALSE(other->getImpl()->isEditing());
  // A limit of 0 takes nothing; leaving the stage ends the edit.
  other->setMaxLength(0);
  tap(160, 60);
  // After the box reopens, the limit of 0 refuses every typed character, leaving the earlier 'z'.
  typeText(U"abc");
  EXPECT_EQ(std::string(other->getText()), "z");
  _journal.take();
  other->removeFromParent();
  EXPECT_EQ(_journal.take(), (std::vector<std::string>{"ended", "return"}));
}

TEST_F(EditBoxTest, MalformedTextNulAndBurstsKeepTheTextSound) {
  EditBox* box = makeBox(Point(160, 120));
  runWithRoot(_root);
  tap(160, 120);
  auto* ime = kite::IMEDispatcher::sharedDispatcher();
  const std::string bad[] = {std::string("\xC3", 1),     std::string("a\0b", 3),
                             std::string("\xFF\xFE", 2), std::string("\xED\xA0\x80", 3),
                             std::string("\xC0\xAF", 2), std::string("\xF0\x9F\x98", 3)};
  // Of the six inputs only the second, 'a', NUL, 'b', adds anything, and only its two letters.
  for (const std::string& bytes : bad) ime->dispatchInsertText(bytes.data(), bytes.size());
  EXPECT_EQ(std::string(box->getText()), "ab") << "only well-formed characters, no NUL";
  // Backspace removes one whole character.
  typeText(U"\u00e9");
  // é is two bytes but one character, and one backspace removes both bytes.
  pressKey(kKeyBackspace);
  EXPECT_EQ(std::string(box->getText()), "ab");

  box->setMaxLength(10);
  const std::string burst(64 * 1024, 'x');
  // The 64 KiB burst is cut at the limit: 'ab' and eight x's make 10.
  ime->dispatchInsertText(burst.data(), burst.size());
  EXPECT_EQ(std::string(box->getText()), "abxxxxxxxx");
  // A line feed inside a burst ends the edit; the text before it stays.
  box->setMaxLength(-1);
  box->setText("");
  const std::string lines = "one\ntwo";
  ime->dispatchInsertText(lines.data(), lines.size());
  EXPECT_EQ(std::string(box->getText()), "one");
  EXPECT_FALSE(box->getImpl()->isEditing());
  // U+FFFC never comes back from getText; text set while idle shows at once.
  box->setText(
      "a\xEF\xBF\xBC"
      "b");
  EXPECT_EQ(std::string(box->getText()), "ab");
  EXPECT_EQ(shown(box), "ab");
}

TEST_F(EditBoxTest, SettingsWaitForTheirPartnerAndAnInvisibleBoxStillTypes) {
  EditBox* box = makeBox(Point(160, 120));
  box->setFontSize(30);
  EXPECT_NE(implOf(box)->getLabel()->getSystemFontSize(), 30) << "no name yet";
  box->setFontName("Arial");
  EXPECT_EQ(implOf(box)->getLabel()->getSystemFontSize(), 30);
  EXPECT_EQ(box->getImpl()->getMaxLength(), -1);
  EXPECT_EQ(box->getInputMode(), EditBox::InputMode::SINGLE_LINE);
  EXPECT_EQ(EditBox::create(Size(10, 10), nullptr), nullptr);

  runWithRoot(_root);
  box->setVisible(false);
  box->getImpl()->openKeyboard();
  typeText(U"hidden");
  // Typing reaches a hidden box once its keyboard is opened from code.
  EXPECT_EQ(std::string(box->getText()), "hidden");
  box->getImpl()->closeKeyboard();

  // The keyboard covering the box: the view moves by the overlap plus 4 points.
  kite::IMEKeyboardNotificationInfo info{kite::Rect(0, -150, 320, 150), kite::Rect(0, 0, 320, 110),
                                         0.25f};
  // The box at y 120, 40 high, has its bottom at 100; the keyboard top is 110, so the overlap is
  // 10, and with the margin of 4 the view moves down 14.
  const float resting = _view->getEAGLView()->frame().origin.y;
  box->getImpl()->openKeyboard();
  box->keyboardWillShow(info);
  EXPECT_FLOAT_EQ(_view->getEAGLView()->frame().origin.y, resting - 14)
      << "the box's bottom 100 less the margin 4, under a keyboard top of 110";
  box->keyboardWillHide(info);
  EXPECT_FLOAT_EQ(_view->getEAGLView()->frame().origin.y, resting);
  box->getImpl()->closeKeyboard();
}

}  // namespace
