#pragma once

#include <string>

#include "extensions/editbox/EditBoxImpl.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace kite {
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
}  // namespace kite

namespace kite::extension {

// The edit box of this platform, drawn by the engine. Between edits two labels of the box
// show the text (white) or the placeholder (grey); while editing the text label shows the
// live text with a caret ("●" per character for a password). Typing arrives through the IME
// dispatcher while the box holds the keyboard: characters append, Backspace removes the
// last character, Enter ends the edit (the box is single-line). Escape, a touch outside the
// box, another box opening, focus loss, `onExit` and `closeKeyboard` also end it. The text
// limit counts UTF-16 units (−1 none). Typed text is never logged. Main thread only.
class EditBoxImplLinux : public EditBoxImpl, public UITextFieldSubview {
 public:
  explicit EditBoxImplLinux(EditBox* box);
  ~EditBoxImplLinux() override;

  bool initWithSize(const Size& size) override;
  void setFont(const char* fontName, int fontSize) override;
  void setFontColor(const Color3B& color) override;
  void setPlaceholderFont(const char*, int) override {}
  void setPlaceholderFontColor(const Color3B& color) override;
  // Kept only: there is no on-screen keyboard to choose.
  void setInputMode(int inputMode) override { _inputMode = inputMode; }
  void setInputFlag(int inputFlag) override;
  void setMaxLength(int maxLength) override { _maxTextLength = maxLength; }
  int getMaxLength() override { return _maxTextLength; }
  void setReturnType(int returnType) override { _returnType = returnType; }
  bool isEditing() override { return _editing; }
  void setText(const char* text) override;
  const char* getText() override;
  void setPlaceHolder(const char* text) override;
  void doAnimationWhenKeyboardMove(float duration, float distance) override;
  void openKeyboard() override;
  void closeKeyboard() override;
  void setPosition(const Point& position) override { _position = position; }
  void setVisible(bool) override {}
  void setContentSize(const Size& size) override;
  void setAnchorPoint(const Point& anchorPoint) override { _anchorPoint = anchorPoint; }
  void visit() override {}
  void onEnter() override;

  void insertText(const char* text, size_t len) override;
  void deleteBackward() override;
  void keyboardDetached() override;

  // The surface view's text-field seam: focus loss resigns the editing box.
  bool isFirstResponder() const override { return _editing; }
  void resignFirstResponder() override { closeKeyboard(); }

  virtual void refreshInactiveLabels();
  virtual void finishEditing();

  Label* getLabel() const { return _label; }
  Label* getPlaceholderLabel() const { return _labelPlaceHolder; }

 private:
  void createInactiveLabels(const Size& size);
  void layoutInactiveLabels();
  void showInactiveText(const std::string& text);
  void showEditingText();
  std::string maskedText(const std::string& text) const;
  void endEditing(bool notify);
  void textChanged();
  void removeEditingListeners();

  Label* _label = nullptr;             // child of the box
  Label* _labelPlaceHolder = nullptr;  // child of the box
  Size _contentSize;
  Point _position;
  Point _anchorPoint{0.5f, 0.5f};
  int _maxTextLength = -1;
  int _inputMode = 0;
  int _inputFlag = 4;
  int _returnType = 0;
  bool _editing = false;
  bool _ending = false;
  std::string _text;
  std::string _shownText;                                // getText's answer
  EventListenerKeyboard* _keyListener = nullptr;         // retained while editing
  EventListenerTouchOneByOne* _touchListener = nullptr;  // retained while editing
};

}  // namespace kite::extension
