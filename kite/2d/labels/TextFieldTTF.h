#pragma once

#include <cstddef>
#include <string>

#include "kite/2d/labels/Label.h"
#include "kite/base/IMEDelegate.h"
#include "kite/math/Color.h"

namespace kite {

class TextFieldTTF;

// What the owner of a text field may refuse or take over; every answer true means "no"
// (or "drawn already"). The defaults refuse nothing.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;

  // The field must not take the keyboard.
  virtual bool onTextFieldAttachWithIME(TextFieldTTF* /*sender*/) { return false; }
  // The field must not give the keyboard up.
  virtual bool onTextFieldDetachWithIME(TextFieldTTF* /*sender*/) { return false; }
  // The text must not be inserted; also asked with "\n" (length 1) before a line feed ends
  // input. `text` is not 0-terminated within `length`.
  virtual bool onTextFieldInsertText(TextFieldTTF* /*sender*/, const char* /*text*/,
                                     size_t /*length*/) {
    return false;
  }
  // The last character (`length` bytes at `deletedText`) must not be deleted.
  virtual bool onTextFieldDeleteBackward(TextFieldTTF* /*sender*/, const char* /*deletedText*/,
                                         size_t /*length*/) {
    return false;
  }
  // The delegate has drawn the field; the field draws nothing itself.
  virtual bool onDraw(TextFieldTTF* /*sender*/) { return false; }
};

// A system-font label that takes typed text from the IME dispatcher while it holds the
// keyboard. Empty, it shows the placeholder in the placeholder colour (127, 127, 127, 255);
// filled, the typed text in the text colour (white), or one bullet "•" per byte of it with
// secure entry. A line feed ends input: the text before it is inserted and the field gives
// the keyboard up. The delegate is borrowed (the owner keeps it alive or clears it).
// Typed text is outside input: it is copied with its length, never read past it.
// Main thread only.
class TextFieldTTF : public Label, public IMEDelegate {
 public:
  // An empty field registered with the dispatcher; initialise it with initWithPlaceHolder.
  // Reference counted like every node: hand it to a parent or autorelease it.
  TextFieldTTF();
  ~TextFieldTTF() override;

  bool initWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                           float fontSize);

  TextFieldDelegate* getDelegate() const { return _delegate; }
  void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }

  // Characters of the text (bytes that are not UTF-8 continuation bytes).
  int getCharCount() const { return _charCount; }

  // Take or give up the keyboard through the dispatcher; when it agrees, the director's
  // GL view opens or closes the keyboard.
  bool attachWithIME() override;
  bool detachWithIME() override;

  const Color4B& getColorSpaceHolder() const { return _colorSpaceHolder; }
  // A placeholder already shown keeps its colour until it is shown again.
  virtual void setColorSpaceHolder(const Color3B& color);
  virtual void setColorSpaceHolder(const Color4B& color);
  // Shown at once while no text is typed.
  virtual void setPlaceHolder(const std::string& text);
  virtual const std::string& getPlaceHolder() const { return _placeHolder; }
  virtual void setSecureTextEntry(bool value);
  virtual bool isSecureTextEntry() const { return _secureTextEntry; }

  bool canAttachWithIME() override;
  bool canDetachWithIME() override;
  void insertText(const char* text, size_t length) override;
  void deleteBackward() override;
  const std::string& getContentText() override { return _inputText; }

  // The typed text (not the placeholder or the bullets shown).
  void setString(const std::string& text) override;
  const std::string& getString() const override { return _inputText; }
  // Shown at once, even over the placeholder, until the next setString.
  void setTextColor(const Color4B& color) override;
  using Label::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;

 protected:
  TextFieldDelegate* _delegate = nullptr;
  int _charCount = 0;
  std::string _inputText;
  std::string _placeHolder;
  Color4B _colorSpaceHolder = Color4B(127, 127, 127, 255);
  Color4B _colorText = Color4B(255, 255, 255, 255);
  bool _secureTextEntry = false;
};

}  // namespace kite
