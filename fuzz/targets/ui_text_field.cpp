// Typed text into the text-entry widget: its inner field fed a sequence of operations read
// from the input, as the input-method dispatcher, scripts and layout files would make them.
// Layout: repeated (op byte, argument), op % 7: 0 typed text (a piece of up to 4,096 bytes,
// any bytes), 1 delete backward, 2 the limit (switch byte, then a signed byte), 3 the mask
// switch (byte), 4 a style text (piece of up to 4 bytes, cut at a zero byte), 5 setText
// (piece), 6 the frame's event delivery. After every step the inner character count matches
// the text; after each change of the text, a masked non-empty field shows one style
// character per character, no more than the limit.
#include <string>

#include "kite/base/Ref.h"
#include "kite/ui/TextField.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::initHeadlessDirector()) return 0;
  fuzz::InputReader input(data, size);
  {
    fuzz::AllocationBudget budget(size, 4 * 1024 * 1024);
    kite::ui::TextField* widget = kite::ui::TextField::create();
    FUZZ_CHECK(widget != nullptr);
    auto* field = static_cast<kite::ui::UICCTextField*>(widget->getVirtualRenderer());
    // What entering the scene does: the field answers for itself.
    field->setDelegate(field);
    field->attachWithIME();
    for (int step = 0; step < 64 && !input.empty(); ++step) {
      const uint8_t op = input.byte() % 7;
      bool textChanged = false;
      if (op == 0) {
        // The dispatcher hands over a pointer and a length; nothing past it may be read.
        const std::string exact(input.piece(4096));
        field->insertText(exact.data(), exact.size());
        textChanged = true;
      } else if (op == 1) {
        field->deleteBackward();
        textChanged = true;
      } else if (op == 2) {
        widget->setMaxLengthEnabled(input.byte() & 1);
        widget->setMaxLength(static_cast<int8_t>(input.byte()));
      } else if (op == 3) {
        widget->setPasswordEnabled(input.byte() & 1);
      } else if (op == 4) {
        const std::string style(input.piece(4));
        widget->setPasswordStyleText(style.c_str());
        FUZZ_CHECK(field->getPasswordStyleText().size() == 1);
      } else if (op == 5) {
        widget->setText(std::string(input.piece(4096)));
        textChanged = true;
      } else {
        widget->update(0);
        FUZZ_CHECK(!widget->getInsertText() && !widget->getDeleteBackward());
      }
      const std::string& text = field->getString();
      FUZZ_CHECK(field->getCharCount() == fuzz::utf8CodePoints(text));
      if (textChanged && field->isPasswordEnabled() && !text.empty()) {
        int masked = field->getCharCount();
        if (field->isMaxLengthEnabled() && masked > field->getMaxLength()) {
          masked = field->getMaxLength() < 0 ? 0 : field->getMaxLength();
        }
        const std::string& shown = field->kite::Label::getString();
        FUZZ_CHECK(shown.size() == size_t(masked) * field->getPasswordStyleText().size());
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
