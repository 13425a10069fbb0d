/*
 * Implements an editable single-line text field on top of Label. Text from the input method
 * arrives through insertText and deleteBackward and is kept in _inputText as UTF-8. Each change
 * goes through setString, which shows the text, or bullets in secure mode, in the text colour, or
 * the placeholder in its own colour. An optional delegate can refuse attach, detach, insert,
 * delete or drawing by returning true. A successful attach or detach also opens or closes the
 * on-screen keyboard.
 */
#include "kite/2d/labels/TextFieldTTF.h"

#include <cstring>
#include <string_view>

#include "kite/base/Director.h"
#include "kite/platform/GLView.h"

namespace kite {

namespace {

// Continuation bytes have top bits 10, so counting the other bytes counts characters: two-byte "é"
// counts 1.
bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

int textFieldCharCount(std::string_view text) {
  int count = 0;
  for (char byte : text) {
    if (!isUtf8Continuation(byte)) ++count;
  }
  return count;
}

void textFieldSetKeyboard(bool open) {
  GLView* view = Director::getInstance()->getOpenGLView();
  if (view) view->setIMEKeyboardState(open);
}

}  // namespace

TextFieldTTF::TextFieldTTF()
    : Label(nullptr, TextHAlignment::LEFT, TextVAlignment::TOP, false, false) {}

TextFieldTTF::~TextFieldTTF() = default;

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                       float fontSize) {
  _placeHolder = placeholder;
  setSystemFontName(fontName);
  setSystemFontSize(fontSize);
  Label::setTextColor(_colorSpaceHolder);
  Label::setString(_placeHolder);
  return true;
}

bool TextFieldTTF::attachWithIME() {
  const bool attached = IMEDelegate::attachWithIME();
  if (attached) textFieldSetKeyboard(true);
  return attached;
}

bool TextFieldTTF::detachWithIME() {
  const bool detached = IMEDelegate::detachWithIME();
  if (detached) textFieldSetKeyboard(false);
  return detached;
}

// A delegate returning true refuses; without a delegate the field always allows it.
bool TextFieldTTF::canAttachWithIME() {
  return !_delegate || !_delegate->onTextFieldAttachWithIME(this);
}

bool TextFieldTTF::canDetachWithIME() {
  return !_delegate || !_delegate->onTextFieldDetachWithIME(this);
}

void TextFieldTTF::insertText(const char* text, size_t length) {
  if (!text || length == 0) return;
  // A copy: the delegate or setString may change what `text` points into.
  std::string insert(text, length);
  // Only text before the first line feed is inserted. The line feed then detaches the field unless
  // the delegate takes it.
  const size_t lineFeed = insert.find('\n');
  if (lineFeed != std::string::npos) insert.resize(lineFeed);

  if (!insert.empty()) {
    if (_delegate && _delegate->onTextFieldInsertText(this, insert.data(), insert.size())) return;
    _charCount += textFieldCharCount(insert);
    setString(_inputText + insert);
  }
  if (lineFeed == std::string::npos) return;
  if (_delegate && _delegate->onTextFieldInsertText(this, "\n", 1)) return;
  detachWithIME();
}

void TextFieldTTF::deleteBackward() {
  const size_t length = _inputText.size();
  if (length == 0) return;
  // Back to the first byte of the last character; a text of continuation bytes only stops
  // at its first byte.
  size_t start = length - 1;
  while (start > 0 && isUtf8Continuation(_inputText[start])) --start;
  // In that case only the last byte is removed.
  if (isUtf8Continuation(_inputText[start])) start = length - 1;
  const size_t deleteLength = length - start;

  if (_delegate) {
    const std::string deleted = _inputText.substr(start);
    if (_delegate->onTextFieldDeleteBackward(this, deleted.data(), deleted.size())) return;
  }
  // Deleting the last character brings the placeholder back.
  if (length <= deleteLength) {
    _inputText.clear();
    _charCount = 0;
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
    return;
  }
  setString(_inputText.substr(0, length - deleteLength));
}

void TextFieldTTF::setString(const std::string& text) {
  // Secure mode shows one bullet per byte, so a two-byte character shows two bullets.
  static const std::string bullet = "\xE2\x80\xA2";
  _inputText = text;
  if (_inputText.empty()) {
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
  } else {
    std::string shown;
    if (_secureTextEntry) {
      shown.reserve(_inputText.size() * bullet.size());
      for (size_t i = 0; i < _inputText.size(); ++i) shown += bullet;
    } else {
      shown = _inputText;
    }
    Label::setTextColor(_colorText);
    Label::setString(shown);
  }
  // The count is always recomputed from the whole text, so it matches _inputText.
  _charCount = textFieldCharCount(_inputText);
}

void TextFieldTTF::setTextColor(const Color4B& color) {
  _colorText = color;
  Label::setTextColor(_colorText);
}

void TextFieldTTF::setPlaceHolder(const std::string& text) {
  _placeHolder = text;
  if (_inputText.empty()) {
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
  }
}

// Only stored, with full alpha. The shown colour changes at the next setString or placeholder
// change.
void TextFieldTTF::setColorSpaceHolder(const Color3B& color) {
  _colorSpaceHolder = Color4B(color.r, color.g, color.b, 255);
}

void TextFieldTTF::setColorSpaceHolder(const Color4B& color) { _colorSpaceHolder = color; }

// Re-renders the current input in the new mode.
void TextFieldTTF::setSecureTextEntry(bool value) {
  if (_secureTextEntry == value) return;
  _secureTextEntry = value;
  setString(_inputText);
}

void TextFieldTTF::visit(Renderer* renderer, const kmMat4& parentTransform,
                         bool parentTransformUpdated) {
  // A delegate returning true skips the label's own drawing.
  if (_delegate && _delegate->onDraw(this)) return;
  Label::visit(renderer, parentTransform, parentTransformUpdated);
}

}  // namespace kite
