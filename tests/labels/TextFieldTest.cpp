// The keyboard text field: placeholder and text colours, line feeds, UTF-8 deletion, secure
// entry, the delegate's vetoes, malformed and oversized input, and what it draws.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LabelFixture.h"
#include "kite/2d/labels/TextFieldTTF.h"
#include "kite/base/IMEDispatcher.h"

namespace {

using kite::Color4B;
using kite::TextFieldTTF;

// Records what the field asks and answers as told.
class TextFieldRecorder : public kite::TextFieldDelegate {
 public:
  // Each refuse flag is what the matching callback returns; a true return vetoes the step, as the
  // tests show by the field failing to attach, detach, insert or delete.
  bool refuseAttach = false;
  bool refuseDetach = false;
  bool refuseInsert = false;
  bool refuseLineFeed = false;
  bool refuseDelete = false;
  bool drawsItself = false;
  // Every insert and delete request is recorded with its exact bytes, whether or not it was
  // refused.
  std::vector<std::string> inserted;
  std::vector<std::string> deleted;
  int draws = 0;

  bool onTextFieldAttachWithIME(TextFieldTTF*) override { return refuseAttach; }
  bool onTextFieldDetachWithIME(TextFieldTTF*) override { return refuseDetach; }
  bool onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length) override {
    inserted.emplace_back(text, length);
    // A lone line feed is answered by its own flag, so the text and the line feed can be refused
    // separately.
    return std::string(text, length) == "\n" ? refuseLineFeed : refuseInsert;
  }
  bool onTextFieldDeleteBackward(TextFieldTTF*, const char* text, size_t length) override {
    deleted.emplace_back(text, length);
    return refuseDelete;
  }
  // True means the delegate draws the field itself; the drawing test then finds none of the
  // label's white text.
  bool onDraw(TextFieldTTF*) override {
    ++draws;
    return drawsItself;
  }
};

class TextFieldTest : public test::LabelTest {
 protected:
  TextFieldTTF* makeField(const std::string& placeholder = "Name") {
    // Autoreleased, so the pool clear in TearDown frees it.
    auto* field = kite::autoreleased(new TextFieldTTF());
    EXPECT_TRUE(field->initWithPlaceHolder(placeholder, "DejaVu Sans", 20));
    // Anchored at its bottom left at (4, 40), inside the 160 × 120 frame.
    field->setAnchorPoint(kite::Point::ZERO);
    field->setPosition(4, 40);
    return field;
  }
  // What the label shows (the placeholder, the text or bullets).
  static const std::string& shown(TextFieldTTF* field) { return field->Label::getString(); }

  kite::IMEDispatcher* ime() { return kite::IMEDispatcher::sharedDispatcher(); }
};

TEST_F(TextFieldTest, PlaceholderInGreyTypedTextInWhite) {
  TextFieldTTF* field = makeField();
  EXPECT_EQ(shown(field), "Name");
  EXPECT_EQ(field->getString(), "");
  // An empty field shows the placeholder in its colour, grey 127.
  EXPECT_EQ(field->getTextColor(), Color4B(127, 127, 127, 255));
  EXPECT_EQ(field->getColorSpaceHolder(), Color4B(127, 127, 127, 255));

  field->setString("ab");
  EXPECT_EQ(shown(field), "ab");
  // Typed text switches the colour to white.
  EXPECT_EQ(field->getTextColor(), Color4B(255, 255, 255, 255));
  EXPECT_EQ(field->getCharCount(), 2);
  field->setString("");
  EXPECT_EQ(shown(field), "Name");
  EXPECT_EQ(field->getTextColor(), Color4B(127, 127, 127, 255));

  // A new placeholder colour shows the next time the placeholder is shown.
  field->setColorSpaceHolder(kite::Color3B(200, 0, 0));
  EXPECT_EQ(field->getTextColor(), Color4B(127, 127, 127, 255));
  field->setPlaceHolder("Other");
  EXPECT_EQ(shown(field), "Other");
  // Setting a new placeholder shows it, now in the red set above.
  EXPECT_EQ(field->getTextColor(), Color4B(200, 0, 0, 255));
  // A text colour shows at once, even over the placeholder.
  field->setTextColor(Color4B(0, 0, 255, 255));
  EXPECT_EQ(field->getTextColor(), Color4B(0, 0, 255, 255));
  field->setString("x");
  EXPECT_EQ(field->getTextColor(), Color4B(0, 0, 255, 255));
}

TEST_F(TextFieldTest, ALineFeedInsertsTheTextBeforeItAndDetaches) {
  TextFieldTTF* field = makeField();
  TextFieldRecorder recorder;
  field->setDelegate(&recorder);
  ASSERT_TRUE(field->attachWithIME());
  // The field takes "ab", asks about the line feed, then detaches; the "cd" after it is dropped.
  ime()->dispatchInsertText("ab\ncd", 5);
  EXPECT_EQ(field->getString(), "ab");
  EXPECT_EQ(recorder.inserted, (std::vector<std::string>{"ab", "\n"}));
  EXPECT_FALSE(ime()->isAnyDelegateAttachedWithIME());
  // Once detached, the field no longer receives input.
  ime()->dispatchInsertText("zz", 2);
  EXPECT_EQ(field->getString(), "ab");

  // Several line feeds: the first ends input; a lone line feed inserts nothing.
  ASSERT_TRUE(field->attachWithIME());
  recorder.inserted.clear();
  ime()->dispatchInsertText("\n\n\nx", 4);
  // Only the first line feed is offered, with no empty insert before it; the rest is dropped along
  // with the x.
  EXPECT_EQ(recorder.inserted, (std::vector<std::string>{"\n"}));
  EXPECT_EQ(field->getString(), "ab");
  EXPECT_FALSE(ime()->isAnyDelegateAttachedWithIME());
  field->setDelegate(nullptr);
}

TEST_F(TextFieldTest, DeletingRemovesWholeUtf8Characters) {
  TextFieldTTF* field = makeField();
  TextFieldRecorder recorder;
  field->setDelegate(&recorder);
  field->setString("a\xC3\xA9");  // aé
  // The count is in characters: two for three bytes.
  EXPECT_EQ(field->getCharCount(), 2);
  field->deleteBackward();
  // Both bytes of the é go out as one deletion.
  EXPECT_EQ(recorder.deleted, (std::vector<std::string>{"\xC3\xA9"}));
  EXPECT_EQ(field->getString(), "a");
  EXPECT_EQ(field->getCharCount(), 1);
  field->deleteBackward();
  EXPECT_EQ(field->getString(), "");
  // An emptied field shows the placeholder again, in grey.
  EXPECT_EQ(shown(field), "Name");
  EXPECT_EQ(field->getTextColor(), Color4B(127, 127, 127, 255));
  field->deleteBackward();  // nothing left: the delegate is not asked
  EXPECT_EQ(recorder.deleted.size(), 2u);

  // Malformed text: the scan never leaves the text.
  struct Case {
    std::string text;
    std::string deleted;
    std::string left;
  } cases[] = {
      {"\x80", "\x80", ""},                                 // a lone continuation byte
      {"\x80\x80\x80", "\x80", "\x80\x80"},                 // continuation bytes only
      {"a\x80\x80", "a\x80\x80", ""},                       // continuation bytes after 'a'
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", ""},         // four bytes
      {std::string("a\0b", 3), "b", std::string("a\0", 2)}  // a NUL inside the text
  };
  // A run of continuation bytes alone loses one byte, but after 'a' the scan takes the 'a' and
  // both continuation bytes together. A NUL counts as a character of its own, so only the b is
  // removed.
  for (const Case& c : cases) {
    recorder.deleted.clear();
    field->setString(c.text);
    field->deleteBackward();
    // Each case must ask the delegate exactly once.
    ASSERT_EQ(recorder.deleted.size(), 1u);
    EXPECT_EQ(recorder.deleted[0], c.deleted);
    EXPECT_EQ(field->getString(), c.left);
  }
  field->setDelegate(nullptr);
}

TEST_F(TextFieldTest, SecureEntryShowsOneBulletPerByte) {
  TextFieldTTF* field = makeField();
  field->setString("a\xC3\xA9");
  field->setSecureTextEntry(true);
  EXPECT_TRUE(field->isSecureTextEntry());
  // One bullet for each of the three bytes, not one for each of the two characters.
  EXPECT_EQ(shown(field), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(field->getString(), "a\xC3\xA9");
  // The real text stays available through getString and getContentText.
  EXPECT_EQ(field->getContentText(), "a\xC3\xA9");
  field->setSecureTextEntry(false);
  EXPECT_EQ(shown(field), "a\xC3\xA9");
}

TEST_F(TextFieldTest, TheDelegateCanVetoEachStep) {
  struct Case {
    const char* what;
    // refuse sets a veto flag once the field is set up, act attempts the step and check looks at
    // the outcome.
    std::function<void(TextFieldRecorder&)> refuse;
    std::function<void(TextFieldTTF*)> act;
    std::function<void(TextFieldTTF*)> check;
  };
  const Case cases[] = {
      {"attach", [](TextFieldRecorder& r) { r.refuseAttach = true; },
       [](TextFieldTTF* f) { EXPECT_FALSE(f->attachWithIME()); },
       [this](TextFieldTTF*) { EXPECT_FALSE(ime()->isAnyDelegateAttachedWithIME()); }},
      {"detach", [](TextFieldRecorder& r) { r.refuseDetach = true; },
       [](TextFieldTTF* f) {
         EXPECT_FALSE(f->detachWithIME());
         EXPECT_FALSE(f->attachWithIME());  // attaching again asks to let go first
       },
       [this](TextFieldTTF*) { EXPECT_TRUE(ime()->isAnyDelegateAttachedWithIME()); }},
      {"insert", [](TextFieldRecorder& r) { r.refuseInsert = true; },
       [](TextFieldTTF* f) { f->insertText("no\n", 3); },
       [this](TextFieldTTF* f) {
         // The whole insert is refused, so "ab" stays.
         EXPECT_EQ(f->getString(), "ab");
         // Refusing the text also keeps the line feed from detaching.
         EXPECT_TRUE(ime()->isAnyDelegateAttachedWithIME());
       }},
      {"line feed", [](TextFieldRecorder& r) { r.refuseLineFeed = true; },
       [](TextFieldTTF* f) { f->insertText("c\n", 2); },
       [this](TextFieldTTF* f) {
         // The c is taken but the line feed is refused, so the field stays attached.
         EXPECT_EQ(f->getString(), "abc");
         EXPECT_TRUE(ime()->isAnyDelegateAttachedWithIME());
       }},
      {"delete", [](TextFieldRecorder& r) { r.refuseDelete = true; },
       [](TextFieldTTF* f) { f->deleteBackward(); },
       [](TextFieldTTF* f) { EXPECT_EQ(f->getString(), "ab"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextFieldTTF* field = makeField();
    field->setString("ab");
    TextFieldRecorder recorder;
    field->setDelegate(&recorder);
    // Every case except attach starts attached, so the veto under test is the only thing that can
    // fail.
    if (std::string(c.what) != "attach") {
      ASSERT_TRUE(field->attachWithIME());
    }
    c.refuse(recorder);
    c.act(field);
    c.check(field);
    // Lifts the detach veto so the cleanup detach succeeds and the next case finds the IME free.
    recorder.refuseDetach = false;
    field->detachWithIME();
    // The recorder lives only for this iteration, so the field must stop pointing at it.
    field->setDelegate(nullptr);
  }
}

TEST_F(TextFieldTest, DrawsPlaceholderTextAndWhatTheDelegateAllows) {
  TextFieldTTF* field = makeField("Name");
  // Placeholder: grey ink, no white.
  test::RgbaImage shot = render(field, Color4B(0, 0, 0, 255));
  int grey = 0;
  int white = 0;
  // Counts near-white pixels and equal-channel greys from 111 to 134, a range that takes in the
  // placeholder's 127.
  const auto count = [&](const test::RgbaImage& image) {
    grey = white = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Color4B p = test::pixel(image, x, y);
        if (p.r > 240 && p.g > 240 && p.b > 240) ++white;
        if (p.r > 110 && p.r < 135 && p.g == p.r && p.b == p.r) ++grey;
      }
    }
  };
  count(shot);
  EXPECT_GT(grey, 20);
  EXPECT_EQ(white, 0);

  field->setString("Typed");
  count(render(field, Color4B(0, 0, 0, 255)));
  EXPECT_GT(white, 20);

  TextFieldRecorder recorder;
  recorder.drawsItself = true;
  field->setDelegate(&recorder);
  count(render(field, Color4B(0, 0, 0, 255)));
  // With the delegate drawing, the label is not drawn: one onDraw call and no white.
  EXPECT_EQ(recorder.draws, 1);
  EXPECT_EQ(white, 0);
  // Cleared because the recorder goes out of scope at the end of the test.
  field->setDelegate(nullptr);
}

TEST_F(TextFieldTest, LargePastesAndNulBytesStayWithinTheirLength) {
  TextFieldTTF* field = makeField();
  ASSERT_TRUE(field->attachWithIME());
  // 64 KiB pasted at once, of ASCII and two-byte characters.
  std::string paste;
  while (paste.size() < 64 * 1024) paste += "xy\xC3\xA9";
  ime()->dispatchInsertText(paste.data(), paste.size());
  EXPECT_EQ(field->getString(), paste);
  EXPECT_EQ(field->getCharCount(), int(paste.size() / 4 * 3));
  render(field);
  field->setSecureTextEntry(true);
  // One 3-byte bullet per byte of text, hence three times the byte count.
  EXPECT_EQ(shown(field).size(), paste.size() * 3);
  field->setString("");

  // A NUL inside the length is text; nothing past the length is read.
  const char buffer[] = {'a', '\0', 'b', 'c', 'd'};
  // Only the first 3 of the 5 bytes are passed, the NUL among them.
  ime()->dispatchInsertText(buffer, 3);
  EXPECT_EQ(field->getString(), std::string("a\0b", 3));
  // The NUL counts as a character, which makes three in all.
  EXPECT_EQ(field->getCharCount(), 3);
  render(field);
  field->detachWithIME();
}

}  // namespace
