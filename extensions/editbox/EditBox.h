#pragma once

#include <memory>
#include <string>

#include "extensions/controls/ControlButton.h"
#include "extensions/editbox/EditBoxImpl.h"
#include "kite/base/IMEDelegate.h"

namespace kite::extension {

// Hears the editing of a box: began, every change of the text, ended, then return.
class EditBoxDelegate {
 public:
  virtual ~EditBoxDelegate() = default;
  virtual void editBoxEditingDidBegin(EditBox*) {}
  virtual void editBoxEditingDidEnd(EditBox*) {}
  virtual void editBoxTextChanged(EditBox*, const std::string&) {}
  virtual void editBoxReturn(EditBox* editBox) = 0;
};

// A text-entry box: a button background on which the platform implementation draws the
// text and takes typing. A tap (touch up inside) opens the keyboard. Settings are forwarded
// to the implementation; editing events reach the delegate (borrowed) and the Lua handler
// ("began", "changed", "ended", "return"). The box holds the keyboard through the IME
// dispatcher while editing. `create` returns an autoreleased box or null. Main thread only.
class EditBox : public ControlButton, public IMEDelegate {
 public:
  enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO };
  enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
  enum class InputFlag {
    PASSWORD,
    SENSITIVE,
    INITIAL_CAPS_WORD,
    INITIAL_CAPS_SENTENCE,
    INITIAL_CAPS_ALL_CHARACTERS
  };

  static EditBox* create(const Size& size, Scale9Sprite* normalSprite,
                         Scale9Sprite* pressedSprite = nullptr,
                         Scale9Sprite* disabledSprite = nullptr);
  EditBox();
  ~EditBox() override;

  bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normal9SpriteBg);
  void setDelegate(EditBoxDelegate* delegate);
  EditBoxDelegate* getDelegate() { return _delegate; }
  // Replaces (and releases) any earlier handler.
  void registerScriptEditBoxHandler(int handler);
  void unregisterScriptEditBoxHandler();
  int getScriptEditBoxHandler() const { return _scriptEditBoxHandler; }

  void setText(const char* text);
  const char* getText();
  void setFont(const char* fontName, int fontSize);
  void setFontName(const char* fontName);
  void setFontSize(int fontSize);
  void setFontColor(const Color3B& color);
  void setPlaceholderFont(const char* fontName, int fontSize);
  void setPlaceholderFontName(const char* fontName);
  void setPlaceholderFontSize(int fontSize);
  void setPlaceholderFontColor(const Color3B& color);
  void setPlaceHolder(const char* text);
  const char* getPlaceHolder();
  void setInputMode(InputMode inputMode);
  void setInputFlag(InputFlag inputFlag);
  void setReturnType(KeyboardReturnType returnType);
  void setMaxLength(int maxLength);
  int getMaxLength();
  InputMode getInputMode() const { return _editBoxInputMode; }
  InputFlag getInputFlag() const { return _editBoxInputFlag; }
  EditBoxImpl* getImpl() { return _editBoxImpl.get(); }

  // The action bound to touch up inside.
  void openKeyboard(Ref* sender, int controlEvent);
  void updatePosition(float dt);

  using Node::setPosition;
  void setPosition(const Point& position) override;
  void setVisible(bool visible) override;
  void setContentSize(const Size& size) override;
  void setAnchorPoint(const Point& anchorPoint) override;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using Node::visit;
  void onEnter() override;
  void onExit() override;

  // Sends one editing event to the Lua handler, when there is one.
  void sendScriptEvent(const char* eventName);

  void keyboardWillShow(IMEKeyboardNotificationInfo& info) override;
  void keyboardDidShow(IMEKeyboardNotificationInfo& info) override;
  void keyboardWillHide(IMEKeyboardNotificationInfo& info) override;
  void keyboardDidHide(IMEKeyboardNotificationInfo& info) override;

 protected:
  bool canAttachWithIME() override { return true; }
  bool canDetachWithIME() override { return true; }
  void didDetachWithIME() override;
  void insertText(const char* text, size_t len) override;
  void deleteBackward() override;

  std::unique_ptr<EditBoxImpl> _editBoxImpl;
  EditBoxDelegate* _delegate = nullptr;
  InputMode _editBoxInputMode = InputMode::SINGLE_LINE;
  InputFlag _editBoxInputFlag = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
  std::string _text;
  std::string _placeHolder;
  std::string _fontName;
  std::string _placeholderFontName;
  int _fontSize = -1;
  int _placeholderFontSize = -1;
  int _maxLength = 0;
  float _adjustHeight = 0;
  int _scriptEditBoxHandler = 0;
};

}  // namespace kite::extension
