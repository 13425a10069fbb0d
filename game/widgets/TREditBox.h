#pragma once

#include <string>

#include "extensions/editbox/EditBox.h"
#include "game/runtime/LuaHandler.h"
#include "kite/ui/Widget.h"

namespace kite {
class LabelTTF;
}

// The game's text-entry widget. It draws the text itself with a label (masked with one "*"
// per character when the input flag is 0, the password flag) over an optional nine-slice
// background, and keeps an invisible 50 × 10 edit box only to take the keyboard: a tap
// copies the stored text into it and opens it; its changes and its return come back here
// as its delegate. One Lua function hears (tag, 1) when editing begins, (tag, 2) after each
// change and (tag, 3) on return; it is released when replaced or with the widget.
//
// The font, alignment and dimension setters change the labels that exist; the stored
// defaults (used by `initWithSize` and `setLabel`) only come from construction and
// `initWithSize`. `create` returns an autoreleased widget or null. Main thread only.
class TREditBox : public kite::ui::Widget,
                  public kite::extension::EditBoxDelegate,
                  public LuaHandler {
 public:
  static TREditBox* create(const kite::Size& size, const std::string& backgroundFile,
                           bool useSpriteFrame);
  TREditBox() = default;
  ~TREditBox() override;

  // Sizes the widget, makes the hidden edit box, the background (for a name longer than 2
  // bytes), the text label and the placeholder label, and takes taps.
  virtual bool initWithSize(const kite::Size& size, const std::string& backgroundFile,
                            bool useSpriteFrame);

  // Stores the text and shows it; the placeholder shows exactly while the shown text is
  // empty.
  void setText(const std::string& text);
  const std::string& getText() const { return _text; }
  // Replaces the text label (null removes it; then typed text is not stored). The new
  // label gets the stored font settings and the (masked) stored text.
  void setLabel(kite::LabelTTF* label);
  kite::LabelTTF* getLabel() const { return _textLabel; }

  void setFontName(const std::string& fontName);
  void setFontSize(float fontSize);
  // The text label only; the placeholder keeps its colour.
  void setFontColor(const kite::Color3B& color);
  void setHorizontalAlignment(int alignment);
  void setVerticalAlignment(int alignment);
  void setDimensions(const kite::Size& dimensions);
  void setInputMode(int inputMode);
  void setInputFlag(int inputFlag);
  void setMaxLength(int maxLength);
  void setEnableEdit(bool enabled) { _editEnabled = enabled; }
  void setPlaceholderString(const std::string& text);
  kite::LabelTTF* getPlaceholdLabel() const { return _placeholderLabel; }
  kite::extension::EditBox* getNativeEditBox() const { return _editBox; }
  kite::extension::Scale9Sprite* getBackground() const { return _background; }

  void registerLuaEventCallback(int handler) { registerLuaHandler(handler); }
  void unRegisterLuaEventCallback() { unregisterLuaHandler(); }

  // A touch ended on the widget opens the keyboard with the stored text.
  virtual void touchEvent(kite::Ref* sender, kite::ui::TouchEventType type);
  void editBoxEditingDidBegin(kite::extension::EditBox* editBox) override;
  void editBoxEditingDidEnd(kite::extension::EditBox* editBox) override;
  void editBoxTextChanged(kite::extension::EditBox* editBox, const std::string& text) override;
  void editBoxReturn(kite::extension::EditBox* editBox) override;
  // Centres the background and the labels on the widget; the hidden edit box stands with
  // its bottom edge 4 below the widget's.
  virtual void updateLayout();

  // The text as shown: one "*" per UTF-8 character in password mode, else the text.
  std::string shownText(const std::string& text) const;

 private:
  kite::LabelTTF* makeLabel() const;
  void showText(const std::string& text);
  void sendLuaEvent(int event);

  kite::extension::EditBox* _editBox = nullptr;  // retained
  bool _editEnabled = true;
  kite::extension::Scale9Sprite* _background = nullptr;
  kite::LabelTTF* _textLabel = nullptr;         // a protected child
  kite::LabelTTF* _placeholderLabel = nullptr;  // retained
  std::string _text;
  std::string _fontName = "Arial";
  float _fontSize = 18.0f;
  kite::Color3B _fontColor{255, 255, 255};
  int _horizontalAlignment = 0;
  int _verticalAlignment = 1;
  kite::Size _dimensions;
  int _inputMode = 6;
  int _inputFlag = 4;
};
