#pragma once

#include <string>
#include <string_view>

#include "kite/2d/labels/TextFieldTTF.h"
#include "kite/ui/Widget.h"

namespace kite::ui {

enum TextFieldEventType {
  TEXTFIELD_EVENT_ATTACH_WITH_IME = 0,
  TEXTFIELD_EVENT_DETACH_WITH_IME = 1,
  TEXTFIELD_EVENT_INSERT_TEXT = 2,
  TEXTFIELD_EVENT_DELETE_BACKWARD = 3,
};

// Called as (target->*selector)(sender text field, TextFieldEventType code).
using TextFieldEventSelector = void (Ref::*)(Ref*, TextFieldEventType);

// The keyboard text field inside a TextField widget, its own delegate from the time it
// enters the scene. It adds a limit on the number of characters (a character is a UTF-8
// lead byte with the continuation bytes after it; cutting never splits one), a password
// mask shown instead of the text (one copy of the one-character style text per
// character), and four flags raised while the keyboard talks to it: attach, detach,
// insert and delete. The widget lowers them. Typed text is copied and cut before it is
// stored, never read past its length. Main thread only.
class UICCTextField : public TextFieldTTF, public TextFieldDelegate {
 public:
  // Autoreleased; null when the field cannot be initialised. A null placeholder leaves it
  // empty.
  static UICCTextField* create(const char* placeholder, const std::string& fontName,
                               float fontSize);

  UICCTextField();

  void onEnter() override;
  // Cut to the characters the limit leaves room for; a full field takes nothing and raises
  // no flag. The mask is shown again afterwards.
  void insertText(const char* text, size_t length) override;
  void deleteBackward() override;

  bool onTextFieldAttachWithIME(TextFieldTTF* sender) override;
  bool onTextFieldDetachWithIME(TextFieldTTF* sender) override;
  bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t length) override;
  bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deletedText,
                                 size_t length) override;
  bool onDraw(TextFieldTTF* sender) override;

  // Switching the limit on cuts nothing already typed.
  void setMaxLengthEnabled(bool enabled) { _maxLengthEnabled = enabled; }
  bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
  void setMaxLength(int length) { _maxLength = length; }
  int getMaxLength() const { return _maxLength; }
  // Takes effect at the next change of the text.
  void setPasswordEnabled(bool enabled) { _passwordEnabled = enabled; }
  bool isPasswordEnabled() const { return _passwordEnabled; }
  // Taken only when it is one printable ASCII byte other than the space (33 to 126).
  void setPasswordStyleText(const char* styleText);
  const std::string& getPasswordStyleText() const { return _passwordStyleText; }
  // Shows the mask for the characters of `text` (no more than the limit, when on) in place
  // of the label's string; the typed text does not change. The C-string form ends at the
  // first zero byte; the field itself masks its whole text, zero bytes included.
  void setPasswordText(const char* text);
  void setPasswordText(std::string_view text);

  void setAttachWithIME(bool attach) { _attachWithIME = attach; }
  bool getAttachWithIME() const { return _attachWithIME; }
  void setDetachWithIME(bool detach) { _detachWithIME = detach; }
  bool getDetachWithIME() const { return _detachWithIME; }
  void setInsertText(bool insert) { _insertText = insert; }
  bool getInsertText() const { return _insertText; }
  void setDeleteBackward(bool deleteBackward) { _deleteBackward = deleteBackward; }
  bool getDeleteBackward() const { return _deleteBackward; }

 protected:
  bool _maxLengthEnabled = false;
  int _maxLength = 0;
  bool _passwordEnabled = false;
  std::string _passwordStyleText = "*";
  bool _attachWithIME = false;
  bool _detachWithIME = false;
  bool _insertText = false;
  bool _deleteBackward = false;
};

// A widget for typed text: an inner text field (placeholder "input words here", system
// font "Thonburi" at 20) that takes the keyboard when the widget is touched or asked,
// with an optional character limit, password mask and touch area. What the keyboard did
// reaches one listener from the widget's per-frame update on the next frame, in the order
// attach, detach, insert, delete, at most one event of each kind per frame; flags raised
// while no listener is set are dropped. The listener target is not retained. `create`
// returns an autoreleased widget, or null. Main thread only.
class TextField : public Widget {
 public:
  static TextField* create();
  static TextField* create(const std::string& placeholder, const std::string& fontName,
                           int fontSize);
  // The editor class registry's constructor, registered as "TextField".
  static Ref* createInstance();

  TextField();
  ~TextField() override;

  std::string getDescription() const override;  // "TextField"
  bool init() override;
  void onEnter() override;
  // Delivers the raised flags as events.
  void update(float delta) override;

  // --- Text and font; each change fits the widget to the field's size ---
  void setPlaceHolder(const std::string& value);
  const std::string& getPlaceHolder() const;
  void setFontName(const std::string& name);
  const std::string& getFontName() const;
  void setFontSize(int size);
  int getFontSize() const;
  // Cut to the limit when it is on; in password mode inserted as if typed (so it raises
  // the insert flag and stops at a line feed).
  void setText(const std::string& text);
  // The typed text, never the mask or the placeholder.
  const std::string& getStringValue() const;
  // The field's dimensions, whole numbers (fractions dropped, negative sides 0).
  void setTextAreaSize(const Size& size);
  void setTextHorizontalAlignment(TextHAlignment alignment);
  void setTextVerticalAlignment(TextVAlignment alignment);

  // --- Limit and mask ---
  void setMaxLengthEnabled(bool enabled);
  bool isMaxLengthEnabled() const;
  // Cuts and masks the current text again.
  void setMaxLength(int length);
  int getMaxLength() const;
  void setPasswordEnabled(bool enabled);
  bool isPasswordEnabled() const;
  // An invalid style text leaves the mask as it is; the current text is masked again.
  void setPasswordStyleText(const char* styleText);
  // The mask in force ("*" until a valid one is set).
  const char* getPasswordStyleText() const;

  // --- Touch ---
  // With the touch area on, hits are tested against touchSize placed around the node's
  // origin by the anchor point, edges included.
  bool hitTest(const Point& worldPoint) override;
  bool onTouchBegan(Touch* touch, Event* event) override;
  void setTouchSize(const Size& size);
  Size getTouchSize() const { return Size(_touchWidth, _touchHeight); }
  void setTouchAreaEnabled(bool enabled) { _useTouchArea = enabled; }

  // --- Keyboard ---
  void attachWithIME();
  // Closes the keyboard.
  void didNotSelectSelf() override;
  // The inner field's flags, read or written directly.
  void setAttachWithIME(bool attach);
  bool getAttachWithIME() const;
  void setDetachWithIME(bool detach);
  bool getDetachWithIME() const;
  void setInsertText(bool insert);
  bool getInsertText() const;
  void setDeleteBackward(bool deleteBackward);
  bool getDeleteBackward() const;
  // Replaces the pair; the target is not retained.
  void addEventListenerTextField(Ref* target, TextFieldEventSelector selector);

  Node* getVirtualRenderer() override;
  const Size& getVirtualRendererSize() const override;

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  void updateTextureColor() override;
  void updateTextureOpacity() override;
  void updateTextureRGBA() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void adaptRenderers() override;

  void adaptToRenderer();
  void sendTextFieldEvent(TextFieldEventType type);

  UICCTextField* _textFieldRenderer = nullptr;
  float _touchWidth = 0;
  float _touchHeight = 0;
  bool _useTouchArea = false;
  Ref* _textFieldEventListener = nullptr;
  TextFieldEventSelector _textFieldEventSelector = nullptr;
  bool _textFieldRendererAdaptDirty = true;
};

}  // namespace kite::ui
