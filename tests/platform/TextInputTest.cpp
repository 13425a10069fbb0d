#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/IMEDispatcher.h"

namespace {

using kite::IMEKeyboardNotificationInfo;

// A text field that takes the keyboard when asked and records what reaches it.
class RecordingField : public kite::IMEDelegate {
 public:
  bool accepts = true;
  std::string text;
  int deletions = 0;
  std::vector<std::string> notices;
  IMEKeyboardNotificationInfo lastInfo;

 protected:
  bool canAttachWithIME() override { return accepts; }
  bool canDetachWithIME() override { return true; }
  void insertText(const char* t, size_t len) override { text.append(t, len); }
  void deleteBackward() override {
    ++deletions;
    if (!text.empty()) text.pop_back();
  }
  const std::string& getContentText() override { return text; }
  void keyboardWillShow(IMEKeyboardNotificationInfo& info) override { note("will show", info); }
  void keyboardDidShow(IMEKeyboardNotificationInfo& info) override { note("did show", info); }
  void keyboardWillHide(IMEKeyboardNotificationInfo& info) override { note("will hide", info); }
  void keyboardDidHide(IMEKeyboardNotificationInfo& info) override { note("did hide", info); }

 private:
  void note(const char* what, IMEKeyboardNotificationInfo& info) {
    notices.push_back(what);
    lastInfo = info;
  }
};

TEST(IMEDispatcherDelegates, OnlyTheAttachedDelegateGetsText) {
  kite::IMEDispatcher* ime = kite::IMEDispatcher::sharedDispatcher();
  RecordingField first, second;
  second.accepts = false;
  EXPECT_FALSE(second.attachWithIME());
  EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
  ime->dispatchInsertText("lost", 4);
  EXPECT_TRUE(first.text.empty());

  ASSERT_TRUE(first.attachWithIME());
  ime->dispatchInsertText("abc", 3);
  ime->dispatchInsertText("ignored", 0);
  ime->dispatchInsertText(nullptr, 5);
  ime->dispatchDeleteBackward();
  EXPECT_EQ(first.text, "ab");
  EXPECT_EQ(ime->getContentText(), "ab");
  EXPECT_TRUE(second.text.empty());

  // Keyboard notices go to every delegate.
  IMEKeyboardNotificationInfo info;
  ime->dispatchKeyboardWillShow(info);
  EXPECT_EQ(first.notices.size(), 1u);
  EXPECT_EQ(second.notices.size(), 1u);

  ASSERT_TRUE(first.detachWithIME());
  ime->dispatchInsertText("x", 1);
  EXPECT_EQ(first.text, "ab");
}

TEST(IMEDispatcherDelegates, ADestroyedHolderLeavesNoDanglingDelegate) {
  kite::IMEDispatcher* ime = kite::IMEDispatcher::sharedDispatcher();
  {
    RecordingField field;
    ASSERT_TRUE(field.attachWithIME());
  }
  EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
  ime->dispatchInsertText("safe", 4);
  ime->dispatchDeleteBackward();
  EXPECT_EQ(ime->getContentText(), "");
}

// The surface view as text-input client: a 375 × 812-point window with the game's
// 640 × 960 FIXED_WIDTH design (scale 0.5859375, design height 1386, view-port y
// -0.0546875).
class SurfaceTextInput : public test::DirectorWithView {
 protected:
  SurfaceTextInput() : DirectorWithView(375, 812) {}
  void SetUp() override {
    DirectorWithView::SetUp();
    if (IsSkipped()) return;
    _view->setDesignResolutionSize(640, 960, kite::ResolutionPolicy::FIXED_WIDTH);
  }
  RecordingField _field;
};

TEST_F(SurfaceTextInput, TypedCharactersReachTheFieldOnlyWhileTheKeyboardIsOpen) {
  kite::CCEAGLView* surface = eaglView();
  ASSERT_TRUE(_field.attachWithIME());
  surface->onCharacter('a');
  EXPECT_EQ(_field.text, "");  // the view is not first responder yet
  EXPECT_FALSE(surface->canBecomeFirstResponder());

  _view->setIMEKeyboardState(true);
  EXPECT_TRUE(surface->isFirstResponder());
  surface->onCharacter('a');
  surface->onCharacter(0x4E2D);   // 中
  surface->onCharacter(0x1F600);  // an emoji, four bytes in UTF-8
  EXPECT_EQ(_field.text, "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_PRESS, 0);
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_RELEASE, 0);
  EXPECT_EQ(_field.deletions, 1);
  surface->onKey(kite::DesktopWindow::KEY_ENTER, kite::DesktopWindow::ACTION_PRESS, 0);
  EXPECT_EQ(_field.text.back(), '\n');

  _view->setIMEKeyboardState(false);
  EXPECT_FALSE(surface->isFirstResponder());
  const std::string before = _field.text;
  surface->onCharacter('z');
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_PRESS, 0);
  EXPECT_EQ(_field.text, before);
}

TEST_F(SurfaceTextInput, MarkedTextArrivesOnlyWhenCompositionEnds) {
  kite::CCEAGLView* surface = eaglView();
  ASSERT_TRUE(_field.attachWithIME());
  surface->setMarkedText("ni");
  surface->setMarkedText("nih");
  EXPECT_EQ(_field.text, "");
  surface->unmarkText();
  EXPECT_EQ(_field.text, "nih");
  EXPECT_FALSE(surface->markedText().has_value());
  surface->unmarkText();
  EXPECT_EQ(_field.text, "nih");

  // Typing or deleting during composition drops the composed text.
  surface->setMarkedText("x");
  surface->insertText("y");
  surface->setMarkedText("w");
  surface->deleteBackward();
  surface->unmarkText();
  EXPECT_EQ(_field.text, "nih");
}

TEST_F(SurfaceTextInput, KeyboardNoticesArriveInDesignUnitsFromTheBottomLeft) {
  kite::CCEAGLView* surface = eaglView();
  // A 300-point keyboard sliding up from below the view.
  kite::UIKeyboardNotification notice;
  notice.beginFrame = kite::Rect(0, 812, 375, 300);
  notice.endFrame = kite::Rect(0, 512, 375, 300);
  notice.duration = 0.25f;

  notice.name = kite::UIKeyboardNotification::Name::WILL_SHOW;
  surface->onUIKeyboardNotification(notice);
  ASSERT_EQ(_field.notices.size(), 1u);
  EXPECT_EQ(_field.notices[0], "will show");
  const IMEKeyboardNotificationInfo& info = _field.lastInfo;
  // Flipped: end y 812 - 512 - 300 = 0, begin y -300; the negative view-port y grows both
  // heights by 0.0546875; then ÷ 0.5859375.
  constexpr double kScale = 0.5859375;
  EXPECT_NEAR(info.end.origin.x, 0, 1e-4);
  EXPECT_NEAR(info.end.origin.y, 0, 1e-4);
  EXPECT_NEAR(info.end.size.width, 640, 1e-3);
  EXPECT_NEAR(info.end.size.height, 300.0546875 / kScale, 1e-3);
  EXPECT_NEAR(info.begin.origin.y, -300.0546875 / kScale, 1e-3);
  EXPECT_NEAR(info.begin.size.height, 300.0546875 / kScale, 1e-3);
  EXPECT_FLOAT_EQ(info.duration, 0.25f);

  notice.name = kite::UIKeyboardNotification::Name::DID_SHOW;
  surface->onUIKeyboardNotification(notice);
  EXPECT_TRUE(surface->isKeyboardShown());
  EXPECT_NEAR(surface->caretRect().origin.y, 812 - (300.0546875 / kScale + 12), 1e-3);
  EXPECT_EQ(surface->caretRect().size.height, 0);

  notice.name = kite::UIKeyboardNotification::Name::WILL_HIDE;
  surface->onUIKeyboardNotification(notice);
  notice.name = kite::UIKeyboardNotification::Name::DID_HIDE;
  surface->onUIKeyboardNotification(notice);
  EXPECT_FALSE(surface->isKeyboardShown());
  EXPECT_EQ(surface->caretRect(), kite::Rect::ZERO);
  EXPECT_EQ(_field.notices,
            (std::vector<std::string>{"will show", "did show", "will hide", "did hide"}));

  // A newly focused field re-runs the stored show notice.
  surface->doAnimationWhenAnotherEditBeClicked();
  EXPECT_EQ(_field.notices.back(), "will show");
}

// While the keyboard shows, a tap only resigns the native text field in front.
class NativeField : public kite::UITextFieldSubview {
 public:
  bool focused = true;
  bool isFirstResponder() const override { return focused; }
  void resignFirstResponder() override { focused = false; }
};

TEST_F(SurfaceTextInput, TouchesWhileTheKeyboardShowsResignTheTextField) {
  kite::CCEAGLView* surface = eaglView();
  NativeField field;
  surface->addSubview(&field);
  kite::UIKeyboardNotification notice;
  notice.name = kite::UIKeyboardNotification::Name::DID_SHOW;
  notice.endFrame = kite::Rect(0, 512, 375, 300);
  surface->onUIKeyboardNotification(notice);

  int touches = 0;
  auto* listener = kite::EventListenerTouchAllAtOnce::create();
  listener->onTouchesBegan = [&](const std::vector<kite::Touch*>&, kite::Event*) { ++touches; };
  listener->onTouchesEnded = [&](const std::vector<kite::Touch*>&, kite::Event*) { ++touches; };
  director()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

  surface->touchesBegan({{5, kite::Point(10, 10)}});
  surface->touchesEnded({{5, kite::Point(10, 10)}});
  EXPECT_EQ(touches, 0);
  EXPECT_FALSE(field.focused);
  surface->removeSubview(&field);
}

TEST_F(SurfaceTextInput, TheViewSlidesByDesignDistanceAndBack) {
  kite::CCEAGLView* surface = eaglView();
  const kite::Rect resting = surface->frame();
  surface->doAnimationWhenKeyboardMoveWithDuration(0.3f, 100);
  EXPECT_NEAR(surface->frame().origin.y, resting.origin.y - 100 * 0.5859375, 1e-4);
  surface->doAnimationWhenKeyboardMoveWithDuration(0.3f, -20);
  EXPECT_EQ(surface->frame(), resting);
}

}  // namespace
