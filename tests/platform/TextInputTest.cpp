/*
 * Tests text input from the IME dispatcher through the surface view into text fields. The
 * dispatcher tests call delegates directly: LoggingDelegate writes each question and notice into a
 * shared log, and RecordingField gathers the text it receives. These cases check attach and detach
 * rules, the order of notices, and delegates destroyed in the middle of a dispatch. The
 * SurfaceTextInput tests feed characters, keys, marked text, keyboard notices and touches to the
 * CCEAGLView on a 375 × 812 window. The typing tests check that text reaching a TextFieldTTF draws
 * the same pixels as a field given that string directly. The dispatcher is a shared singleton, so
 * every delegate a test attaches must detach or be destroyed before the test ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PlatformTestSupport.h"
#include "kite/2d/labels/TextFieldTTF.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/IMEDispatcher.h"
#include "kite/platform/CCDirectorCaller.h"
#include "support/ChildProcess.h"
#include "support/FrameReadback.h"
#include "support/SetUpPackages.h"
#include "support/VirtualDisplay.h"
#include "support/Waits.h"

namespace {

using kite::IMEKeyboardNotificationInfo;

// A text field that takes the keyboard when asked and records what reaches it.
class RecordingField : public kite::IMEDelegate {
 public:
  // Becomes the answer to canAttachWithIME, so a test can make the field refuse the keyboard.
  bool accepts = true;
  std::string text;
  // Counts every deleteBackward, including those that find the text already empty.
  int deletions = 0;
  std::vector<std::string> notices;
  // Holds a copy of the info from the most recent keyboard notice.
  IMEKeyboardNotificationInfo lastInfo;

 protected:
  bool canAttachWithIME() override { return accepts; }
  bool canDetachWithIME() override { return true; }
  void insertText(const char* t, size_t len) override { text.append(t, len); }
  void deleteBackward() override {
    ++deletions;
    // Removes one byte, not one UTF-8 character.
    if (!text.empty()) text.pop_back();
  }
  // The dispatcher's getContentText reads this through the attached delegate.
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

// A delegate that writes every question and notice into a shared log, answers as told and
// can run a step of the case from inside any callback.
class LoggingDelegate : public kite::IMEDelegate {
 public:
  // The log is not owned and must outlive the delegate.
  LoggingDelegate(std::string name, std::vector<std::string>* log)
      : _name(std::move(name)), _log(log) {}

  bool acceptsAttach = true;
  bool acceptsDetach = true;
  // Runs once, inside the next call of that name.
  std::string hookOn;
  std::function<void()> hook;

  // The comma operator logs the question first, then gives the configured answer.
  bool canAttachWithIME() override { return note("canAttach"), acceptsAttach; }
  bool canDetachWithIME() override { return note("canDetach"), acceptsDetach; }
  void didAttachWithIME() override { note("didAttach"); }
  void didDetachWithIME() override { note("didDetach"); }
  void insertText(const char* text, size_t len) override {
    note("insert " + std::string(text, len));
  }
  void keyboardWillShow(IMEKeyboardNotificationInfo&) override { note("willShow"); }

 private:
  void note(const std::string& what) {
    _log->push_back(_name + " " + what);
    if (hook && what == hookOn) {
      // The hook is moved out and cleared before it runs, so it fires only once even if it causes
      // another call of the same name. After run() nothing of this object is touched, so a hook
      // may delete its own delegate.
      auto run = std::move(hook);
      hook = nullptr;
      run();
    }
  }

  std::string _name;
  std::vector<std::string>* _log;
};

// Each case starts with fresh delegates A, B and C (on the heap) and an empty log. It then
// compares the full callback log and checks who takes the next text.
TEST(IMEDispatcherDelegates, HolderRulesAndNoticeOrder) {
  kite::IMEDispatcher* ime = kite::IMEDispatcher::sharedDispatcher();
  struct Case {
    const char* what;
    // A and B registered in that order, log empty; `heap` (registered after B) may be deleted.
    std::function<void(LoggingDelegate& a, LoggingDelegate& b, LoggingDelegate*& heap)> run;
    std::vector<std::string> log;
    const char* holder;  // "A", "B", "heap" or "" for none
  };
  // A default notice payload. These cases only look at who receives the notice.
  IMEKeyboardNotificationInfo info;
  const Case cases[] = {
      {"a refusing holder keeps the keyboard; the newcomer is not asked",
       [](auto& a, auto& b, auto*&) {
         // The dispatcher asks the holder canDetach before it asks the newcomer anything. Since A
         // refuses, B never hears canAttach.
         ASSERT_TRUE(a.attachWithIME());
         a.acceptsDetach = false;
         EXPECT_FALSE(b.attachWithIME());
       },
       {"A canAttach", "A didAttach", "A canDetach"},
       "A"},
      {"a refusing newcomer leaves the holder in place",
       [](auto& a, auto& b, auto*&) {
         ASSERT_TRUE(a.attachWithIME());
         b.acceptsAttach = false;
         // The holder agreed to let go, but without the newcomer's consent A is never detached: no
         // didDetach is logged.
         EXPECT_FALSE(b.attachWithIME());
       },
       {"A canAttach", "A didAttach", "A canDetach", "B canAttach"},
       "A"},
      {"the keyboard changes hands with both notices",
       [](auto& a, auto& b, auto*&) {
         ASSERT_TRUE(a.attachWithIME());
         EXPECT_TRUE(b.attachWithIME());
       },
       {"A canAttach", "A didAttach", "A canDetach", "B canAttach", "A didDetach", "B didAttach"},
       "B"},
      {"the holder attached again is asked both questions and hears both notices",
       [](auto& a, auto&, auto*&) {
         ASSERT_TRUE(a.attachWithIME());
         // Attaching the current holder runs the full hand-over with itself on both sides.
         EXPECT_TRUE(a.attachWithIME());
       },
       {"A canAttach", "A didAttach", "A canDetach", "A canAttach", "A didDetach", "A didAttach"},
       "A"},
      {"the holder attached again may refuse to let go",
       [](auto& a, auto&, auto*&) {
         ASSERT_TRUE(a.attachWithIME());
         a.acceptsDetach = false;
         EXPECT_FALSE(a.attachWithIME());
       },
       {"A canAttach", "A didAttach", "A canDetach"},
       "A"},
      {"a destroyed holder is cleared silently; text then goes nowhere",
       [ime](auto&, auto&, auto*& heap) {
         ASSERT_TRUE(heap->attachWithIME());
         // Destroying the holder clears it with no didDetach. The text and delete that follow
         // reach nobody.
         delete heap;
         heap = nullptr;
         ime->dispatchInsertText("lost", 4);
         ime->dispatchDeleteBackward();
       },
       {"C canAttach", "C didAttach"},
       ""},
      {"keyboard notices reach the newest delegate first",
       [ime, &info](auto&, auto&, auto*&) { ime->dispatchKeyboardWillShow(info); },
       {"C willShow", "B willShow", "A willShow"},
       ""},
      {"a delegate registered twice is listed once",
       [ime, &info](auto& a, auto&, auto*&) {
         ime->addDelegate(&a);
         // A second registration of A and a null delegate both leave the list of three as it was.
         ime->addDelegate(nullptr);
         ime->dispatchKeyboardWillShow(info);
       },
       {"C willShow", "B willShow", "A willShow"},
       ""},
      {"a delegate that destroys itself and unregisters a later one in its notice",
       [ime, &info](auto&, auto& b, auto*& heap) {
         heap->hookOn = "willShow";
         // Inside C's own notice, the hook unregisters B and deletes C. The dispatch then goes on
         // to A alone.
         heap->hook = [ime, &b, &heap] {
           ime->removeDelegate(&b);
           delete heap;
           heap = nullptr;
         };
         ime->dispatchKeyboardWillShow(info);
       },
       {"C willShow", "A willShow"},
       ""},
      {"a holder that attaches another from its detach notice loses to that one",
       [](auto& a, auto& b, auto*& heap) {
         ASSERT_TRUE(a.attachWithIME());
         a.hookOn = "didDetach";
         // A's didDetach attaches C while no one holds the keyboard, so C is not preceded by a
         // canDetach. B's attach then fails and C keeps the keyboard.
         a.hook = [&heap] { EXPECT_TRUE(heap->attachWithIME()); };
         EXPECT_FALSE(b.attachWithIME());
       },
       {"A canAttach", "A didAttach", "A canDetach", "B canAttach", "A didDetach", "C canAttach",
        "C didAttach"},
       "heap"},
      {"a newcomer destroyed by the holder's detach notice does not get the keyboard",
       [ime](auto& a, auto&, auto*& heap) {
         ASSERT_TRUE(a.attachWithIME());
         a.hookOn = "didDetach";
         a.hook = [&heap] {
           delete heap;
           heap = nullptr;
         };
         // C is destroyed during its own attach, between A letting go and C taking over. The
         // attach fails and the keyboard ends up with no holder.
         EXPECT_FALSE(heap->attachWithIME());
         ime->dispatchInsertText("x", 1);
       },
       {"A canAttach", "A didAttach", "A canDetach", "C canAttach", "A didDetach"},
       ""},
      {"the holder detaching itself from inside its text gives the keyboard up",
       [ime](auto& a, auto&, auto*&) {
         ASSERT_TRUE(a.attachWithIME());
         a.hookOn = "insert ab";
         // A gives the keyboard up while "ab" is being delivered, so "cd" reaches no one.
         a.hook = [&a] { EXPECT_TRUE(a.detachWithIME()); };
         ime->dispatchInsertText("ab", 2);
         ime->dispatchInsertText("cd", 2);
       },
       {"A canAttach", "A didAttach", "A insert ab", "A canDetach", "A didDetach"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    LoggingDelegate a("A", &log);
    LoggingDelegate b("B", &log);
    // On the heap so a case can delete it. A case that does so sets the pointer to null, which
    // makes the delete at the end of the loop do nothing.
    auto* heap = new LoggingDelegate("C", &log);
    c.run(a, b, heap);
    EXPECT_EQ(log, c.log);
    const std::string holder = c.holder;
    EXPECT_EQ(ime->isAnyDelegateAttachedWithIME(), !holder.empty());
    // Whoever holds the keyboard takes the next text.
    log.clear();
    ime->dispatchInsertText("z", 1);
    if (!holder.empty()) {
      // The heap delegate logs under the name "C".
      EXPECT_EQ(log, (std::vector<std::string>{(holder == "heap" ? "C" : holder) + " insert z"}));
    } else {
      EXPECT_TRUE(log.empty());
    }
    delete heap;
  }
  // Every delegate from the cases has been destroyed by now, so none may still hold the keyboard.
  EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
}

TEST(IMEDispatcherDelegates, OnlyTheAttachedDelegateGetsText) {
  kite::IMEDispatcher* ime = kite::IMEDispatcher::sharedDispatcher();
  RecordingField first, second;
  second.accepts = false;
  // A refused attach leaves no holder, and the text that follows is lost for every field.
  EXPECT_FALSE(second.attachWithIME());
  EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
  ime->dispatchInsertText("lost", 4);
  EXPECT_TRUE(first.text.empty());

  ASSERT_TRUE(first.attachWithIME());
  ime->dispatchInsertText("abc", 3);
  // A zero length and a null pointer are both ignored, so "abc" loses only its last byte to the
  // delete below.
  ime->dispatchInsertText("ignored", 0);
  ime->dispatchInsertText(nullptr, 5);
  ime->dispatchDeleteBackward();
  EXPECT_EQ(first.text, "ab");
  EXPECT_EQ(ime->getContentText(), "ab");
  EXPECT_TRUE(second.text.empty());

  // Keyboard notices go to every delegate.
  IMEKeyboardNotificationInfo info;
  // Notices go to every registered delegate, whether it holds the keyboard or not.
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
    // The base fixture may skip, for example when no GL context is available; _view is then not
    // used.
    if (IsSkipped()) return;
    _view->setDesignResolutionSize(640, 960, kite::ResolutionPolicy::FIXED_WIDTH);
  }
  RecordingField _field;
};

TEST_F(SurfaceTextInput, TypedCharactersReachTheFieldOnlyWhileTheKeyboardIsOpen) {
  kite::CCEAGLView* surface = eaglView();
  ASSERT_TRUE(_field.attachWithIME());
  // The field holds the IME, but characters pass only once the view is first responder.
  surface->onCharacter('a');
  EXPECT_EQ(_field.text, "");  // the view is not first responder yet
  EXPECT_FALSE(surface->canBecomeFirstResponder());

  // Opening the keyboard makes the view first responder.
  _view->setIMEKeyboardState(true);
  EXPECT_TRUE(surface->isFirstResponder());
  surface->onCharacter('a');
  surface->onCharacter(0x4E2D);   // 中
  surface->onCharacter(0x1F600);  // an emoji, four bytes in UTF-8
  // Code points are written as UTF-8: U+4E2D takes three bytes and U+1F600 takes four.
  EXPECT_EQ(_field.text, "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_PRESS, 0);
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_RELEASE, 0);
  // Only the press deletes; the release does nothing.
  EXPECT_EQ(_field.deletions, 1);
  surface->onKey(kite::DesktopWindow::KEY_ENTER, kite::DesktopWindow::ACTION_PRESS, 0);
  // Enter is delivered as a newline character.
  EXPECT_EQ(_field.text.back(), '\n');

  _view->setIMEKeyboardState(false);
  EXPECT_FALSE(surface->isFirstResponder());
  const std::string before = _field.text;
  surface->onCharacter('z');
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_PRESS, 0);
  // With the keyboard closed, neither characters nor backspace reach the field.
  EXPECT_EQ(_field.text, before);
}

TEST_F(SurfaceTextInput, MarkedTextArrivesOnlyWhenCompositionEnds) {
  kite::CCEAGLView* surface = eaglView();
  ASSERT_TRUE(_field.attachWithIME());
  // Each setMarkedText replaces the pending composition. The field sees nothing until the
  // composition ends.
  surface->setMarkedText("ni");
  surface->setMarkedText("nih");
  EXPECT_EQ(_field.text, "");
  surface->unmarkText();
  EXPECT_EQ(_field.text, "nih");
  EXPECT_FALSE(surface->markedText().has_value());
  // With no composition pending, unmarkText adds nothing.
  surface->unmarkText();
  EXPECT_EQ(_field.text, "nih");

  // Typing or deleting during composition drops the composed text.
  surface->setMarkedText("x");
  surface->insertText("y");
  surface->setMarkedText("w");
  surface->deleteBackward();
  // Nothing of the "x" or "w" composition is left to commit here, so the field still reads "nih".
  surface->unmarkText();
  EXPECT_EQ(_field.text, "nih");
}

TEST_F(SurfaceTextInput, KeyboardNoticesArriveInDesignUnitsFromTheBottomLeft) {
  kite::CCEAGLView* surface = eaglView();
  // A 300-point keyboard sliding up from below the view.
  kite::UIKeyboardNotification notice;
  // Frames are in window points with the origin at the top-left: the keyboard starts just below
  // the 812-point view and ends flush with its bottom.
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
  // 375 points ÷ 0.5859375 = 640 design units.
  EXPECT_NEAR(info.end.size.width, 640, 1e-3);
  EXPECT_NEAR(info.end.size.height, 300.0546875 / kScale, 1e-3);
  EXPECT_NEAR(info.begin.origin.y, -300.0546875 / kScale, 1e-3);
  EXPECT_NEAR(info.begin.size.height, 300.0546875 / kScale, 1e-3);
  EXPECT_FLOAT_EQ(info.duration, 0.25f);

  notice.name = kite::UIKeyboardNotification::Name::DID_SHOW;
  surface->onUIKeyboardNotification(notice);
  EXPECT_TRUE(surface->isKeyboardShown());
  // The caret sits 12 above the keyboard's design height, counted down from 812.
  EXPECT_NEAR(surface->caretRect().origin.y, 812 - (300.0546875 / kScale + 12), 1e-3);
  EXPECT_EQ(surface->caretRect().size.height, 0);

  notice.name = kite::UIKeyboardNotification::Name::WILL_HIDE;
  surface->onUIKeyboardNotification(notice);
  notice.name = kite::UIKeyboardNotification::Name::DID_HIDE;
  surface->onUIKeyboardNotification(notice);
  EXPECT_FALSE(surface->isKeyboardShown());
  // Hiding the keyboard resets the caret rectangle to zero.
  EXPECT_EQ(surface->caretRect(), kite::Rect::ZERO);
  EXPECT_EQ(_field.notices,
            (std::vector<std::string>{"will show", "did show", "will hide", "did hide"}));

  // A newly focused field re-runs the stored show notice.
  surface->doAnimationWhenAnotherEditBeClicked();
  EXPECT_EQ(_field.notices.back(), "will show");
}

// Keys typed into the surface view reach a focused text field, which draws them.
class TypingIntoATextField : public test::DirectorWithView {
 protected:
  // A 160 × 48 surface: just large enough for one line of 24-point text.
  TypingIntoATextField() : DirectorWithView(160, 48) {}

  kite::TextFieldTTF* makeField() {
    auto* field = kite::autoreleased(new kite::TextFieldTTF());
    field->initWithPlaceHolder("type here", "DejaVu Sans", 24);
    field->setAnchorPoint(kite::Point::ZERO);
    field->setPosition(4, 8);
    return field;
  }
  // Clears to opaque black, draws the node, and reads back the whole surface.
  test::RgbaImage drawn(kite::Node* node) {
    test::drawFrame(node, director()->getRenderer(), kite::Color4B(0, 0, 0, 255));
    return test::readFramebuffer(_width, _height);
  }
};

TEST_F(TypingIntoATextField, CharactersAndBackspaceShowInTheField) {
  kite::CCEAGLView* surface = eaglView();
  kite::TextFieldTTF* field = makeField();
  // The placeholder rendering serves as a baseline that the typed text must differ from.
  const test::RgbaImage placeholder = drawn(field);
  ASSERT_TRUE(field->attachWithIME());
  // Unlike RecordingField, a TextFieldTTF opens the keyboard itself when it attaches.
  EXPECT_TRUE(surface->isFirstResponder());  // the field opened the keyboard

  for (uint32_t c : {uint32_t('H'), uint32_t('i'), uint32_t('!'), uint32_t(0xE9)}) {
    surface->onCharacter(c);
  }
  // U+00E9 arrives as the two bytes C3 A9.
  EXPECT_EQ(field->getString(), "Hi!\xC3\xA9");
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_PRESS, 0);
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_RELEASE, 0);
  surface->onKey(kite::DesktopWindow::KEY_BACKSPACE, kite::DesktopWindow::ACTION_PRESS, 0);
  // Each press removes one whole UTF-8 character: "Hi!é" becomes "Hi!", then "Hi".
  EXPECT_EQ(field->getString(), "Hi");
  const test::RgbaImage typed = drawn(field);

  kite::TextFieldTTF* reference = makeField();
  reference->setString("Hi");
  EXPECT_EQ(typed.pixels, drawn(reference).pixels);
  EXPECT_NE(typed.pixels, placeholder.pixels);
  // Counts near-white pixels, so the comparison cannot pass just because both drawings are blank.
  int white = 0;
  for (int y = 0; y < typed.height; ++y) {
    for (int x = 0; x < typed.width; ++x) {
      const kite::Color4B p = test::pixel(typed, x, y);
      if (p.r > 240 && p.g > 240 && p.b > 240) ++white;
    }
  }
  EXPECT_GT(white, 20);

  // Enter ends input: the field gives the keyboard up and the view resigns.
  surface->onKey(kite::DesktopWindow::KEY_ENTER, kite::DesktopWindow::ACTION_PRESS, 0);
  EXPECT_FALSE(kite::IMEDispatcher::sharedDispatcher()->isAnyDelegateAttachedWithIME());
  EXPECT_FALSE(surface->isFirstResponder());
  surface->onCharacter('x');
  EXPECT_EQ(field->getString(), "Hi");
}

TEST(WindowedTextInput, XdotoolTypesIntoAFocusedTextField) {
  if (const std::string missing = test::missingProgram({"Xvfb", "xdotool"}); !missing.empty()) {
    TEST_SKIP_WITHOUT_PACKAGE("xvfb xdotool") << missing << " is not installed";
  }
  test::VirtualDisplay display;
  ASSERT_TRUE(display.running()) << "Xvfb did not start";

  // Headless mode is turned off only to create a real X window, then turned back on for the views
  // made after it.
  kite::CCEAGLView::setHeadless(false);
  kite::GLView* view = kite::GLView::createWithRect("typing", kite::Rect(0, 0, 160, 48));
  kite::CCEAGLView::setHeadless(true);
  ASSERT_NE(view, nullptr) << "no OpenGL ES 2.0 window on the virtual display " << display.name();
  kite::Director* director = kite::Director::getInstance();
  director->setOpenGLView(view);

  auto* field = kite::autoreleased(new kite::TextFieldTTF());
  // The retain keeps the field alive until the release at the end.
  field->retain();
  field->initWithPlaceHolder("type here", "DejaVu Sans", 24);
  field->setAnchorPoint(kite::Point::ZERO);
  field->setPosition(4, 8);
  ASSERT_TRUE(field->attachWithIME());
  kite::CCEAGLView* surface = view->getEAGLView();
  // Pumps window events for about 0.2 s so the window exists before xdotool looks for it.
  for (int i = 0; i < 20; ++i) surface->waitEvents(0.01);
  // Focus the window (there is no window manager to do it), then type through XTEST.
  EXPECT_EQ(test::runCommand("xdotool search --sync --name '^Tavrin$' windowfocus --sync "
                             ">/dev/null 2>&1 && xdotool type --delay 30 'Hi!' >/dev/null 2>&1")
                .status,
            0);
  // The result of the pump is not checked here; the expectation below reports a timeout through
  // the field's text.
  test::pumpUntil([&] { surface->waitEvents(0.01); }, [&] { return field->getString() == "Hi!"; });
  EXPECT_EQ(field->getString(), "Hi!");

  // What it shows is what a field holding the same text draws.
  test::drawFrame(field, director->getRenderer(), kite::Color4B(0, 0, 0, 255));
  const test::RgbaImage typed = test::readFramebuffer(160, 48);
  // Clearing and then setting "Hi!" rebuilds the label from the string alone, giving the reference
  // drawing.
  field->setString("");
  field->setString("Hi!");
  test::drawFrame(field, director->getRenderer(), kite::Color4B(0, 0, 0, 255));
  EXPECT_EQ(typed.pixels, test::readFramebuffer(160, 48).pixels);

  // Releases the keyboard and the field, then ends the director. Running mainLoop after end()
  // purges the director, and the caller is then destroyed.
  field->detachWithIME();
  field->release();
  director->end();
  director->mainLoop();
  kite::CCDirectorCaller::destroy();
}

// While the keyboard shows, a tap only resigns the native text field in front.
class NativeField : public kite::UITextFieldSubview {
 public:
  // Starts out focused, as if the user had tapped into it.
  bool focused = true;
  bool isFirstResponder() const override { return focused; }
  void resignFirstResponder() override { focused = false; }
};

TEST_F(SurfaceTextInput, TouchesWhileTheKeyboardShowsResignTheTextField) {
  kite::CCEAGLView* surface = eaglView();
  NativeField field;
  // Stack-owned, so it is removed from the view before the test ends.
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

  // Both touches are swallowed: no listener hears them, and the field loses focus.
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
  // The distance is given in design units and scaled to points: 100 × 0.5859375 = 58.59 upward.
  EXPECT_NEAR(surface->frame().origin.y, resting.origin.y - 100 * 0.5859375, 1e-4);
  // A negative distance returns the view to its exact resting frame; it is not moved by 20 ×
  // scale.
  surface->doAnimationWhenKeyboardMoveWithDuration(0.3f, -20);
  EXPECT_EQ(surface->frame(), resting);
}

}  // namespace
