// Typed text: a keyboard text field fed a sequence of operations read from the input, as the
// input-method dispatcher and its owner would make them. Layout: repeated (op byte, piece),
// op % 5: 0 inserted text (a piece of up to 4,096 bytes, any bytes), 1 delete backward,
// 2 secure entry on or off (next byte), 3 setString (piece), 4 setPlaceHolder (piece).
// After every step the character count matches the text and secure entry shows three bytes
// of bullet per byte of text; the last text is laid out once, its texture backing the budget.
#include <string>

#include "kite/2d/labels/TextFieldTTF.h"
#include "kite/base/Ref.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::initHeadlessDirector()) return 0;
  fuzz::InputReader input(data, size);
  {
    fuzz::AllocationBudget budget(size, 4 * 1024 * 1024);
    auto* field = kite::autoreleased(new kite::TextFieldTTF());
    field->initWithPlaceHolder("placeholder", "DejaVu Sans", 12);
    field->attachWithIME();
    for (int step = 0; step < 64 && !input.empty(); ++step) {
      const uint8_t op = input.byte() % 5;
      if (op == 0) {
        const std::string_view text = input.piece(4096);
        // The dispatcher hands over a pointer and a length; nothing past it may be read.
        const std::string exact(text);
        field->insertText(exact.data(), exact.size());
      } else if (op == 1) {
        field->deleteBackward();
      } else if (op == 2) {
        field->setSecureTextEntry(input.byte() & 1);
      } else if (op == 3) {
        field->setString(std::string(input.piece(4096)));
      } else {
        field->setPlaceHolder(std::string(input.piece(256)));
      }
      const std::string& text = field->getString();
      FUZZ_CHECK(field->getCharCount() == fuzz::utf8CodePoints(text));
      if (!text.empty()) {
        const std::string& shown = field->kite::Label::getString();
        FUZZ_CHECK(field->isSecureTextEntry() ? shown.size() == text.size() * 3 : shown == text);
      }
    }
    // The text's texture grows with the lines times the longest line; it is output, not waste.
    const kite::Size shown = field->getContentSize();
    budget.backedBy(size_t(shown.width) * size_t(shown.height) * 4);
    field->detachWithIME();
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
