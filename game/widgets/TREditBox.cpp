/*
 * Builds a text-entry widget whose visible text is its own label, while a hidden edit box only
 * takes the keyboard. The text is kept in `_text` and always reaches the label through `showText`,
 * which masks it in password mode and toggles the placeholder. A tap that ends on the widget
 * copies `_text` into the edit box and opens the keyboard. The edit box's delegate calls then
 * write back into `_text` and pass (tag, event) to the registered Lua function.
 */
#include "game/widgets/TREditBox.h"

#include "game/base/TextUtils.h"
#include "game/widgets/VisibleRect.h"
#include "kite/2d/labels/LabelTTF.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/ui/Scale9Sprite.h"

using kite::extension::EditBox;

namespace {

// The input flag value that `shownText` treats as password mode, masking every character.
constexpr int kPasswordFlag = 0;
constexpr int kTouchUpInside = 32;

// Sent as the second argument to the Lua function, after the widget's tag.
enum LuaEditEvent { kEditingBegan = 1, kTextChanged = 2, kReturned = 3 };

}  // namespace

TREditBox* TREditBox::create(const kite::Size& size, const std::string& backgroundFile,
                             bool useSpriteFrame) {
  auto* box = new TREditBox();
  // `init` must succeed before `initWithSize`; on failure the box is deleted directly, since it
  // has not been autoreleased yet.
  if (!box->init() || !box->initWithSize(size, backgroundFile, useSpriteFrame)) {
    delete box;
    return nullptr;
  }
  box->autorelease();
  return box;
}

TREditBox::~TREditBox() {
  if (_editBox) {
    _editBox->setDelegate(nullptr);
    _editBox->release();
  }
  if (_placeholderLabel) _placeholderLabel->release();
}

bool TREditBox::initWithSize(const kite::Size& size, const std::string& backgroundFile,
                             bool useSpriteFrame) {
  // A second call changes nothing and returns false.
  if (_editBox) return false;  // initialised once
  ignoreContentAdaptWithSize(false);
  setSize(size);
  // The labels get a margin; for example, a 200 × 40 widget gives labels of 190 × 35.
  _dimensions = kite::Size(size.width - 10, size.height - 5);

  // The edit box is never drawn, so its size and empty nine-slice do not matter.
  _editBox = EditBox::create(kite::Size(50, 10), kite::extension::Scale9Sprite::create());
  if (!_editBox) return false;
  _editBox->setDelegate(this);
  // The edit box is retained so the destructor can clear its delegate before releasing it.
  _editBox->retain();
  _editBox->setVisible(false);
  // The mode and flag stored by earlier setter calls, or the defaults 6 and 4, take effect here.
  _editBox->setInputMode(EditBox::InputMode(_inputMode));
  _editBox->setInputFlag(EditBox::InputFlag(_inputFlag));

  // A name of 0 to 2 bytes gives no background.
  if (backgroundFile.size() > 2) {
    _background = useSpriteFrame
                      ? kite::extension::Scale9Sprite::createWithSpriteFrameName(backgroundFile)
                      : kite::extension::Scale9Sprite::create(backgroundFile);
    if (_background) {
      _background->setPreferredSize(size);
      addProtectedChild(_background);
    }
  }

  _textLabel = makeLabel();
  addProtectedChild(_textLabel);
  addProtectedChild(_editBox);
  _placeholderLabel = makeLabel();
  // The destructor releases this extra reference.
  _placeholderLabel->retain();
  addProtectedChild(_placeholderLabel);
  _placeholderLabel->setVisible(true);

  setTouchEnabled(true);
  addTouchEventListener(this, static_cast<kite::ui::TouchEventSelector>(&TREditBox::touchEvent));
  updateLayout();
  return true;
}

kite::LabelTTF* TREditBox::makeLabel() const {
  kite::LabelTTF* label = kite::LabelTTF::create();
  label->setDimensions(_dimensions);
  label->setColor(_fontColor);
  label->setFontSize(_fontSize);
  label->setFontName(_fontName);
  label->setHorizontalAlignment(kite::TextHAlignment(_horizontalAlignment));
  label->setVerticalAlignment(kite::TextVAlignment(_verticalAlignment));
  return label;
}

std::string TREditBox::shownText(const std::string& text) const {
  // A string of 6 bytes holding 5 UTF-8 characters, such as one with an accented letter, gives
  // "*****".
  if (_inputFlag != kPasswordFlag) return text;
  return std::string(size_t(StringUtils::utf8Length(text.c_str())), '*');
}

void TREditBox::showText(const std::string& text) {
  const std::string shown = shownText(text);
  if (_textLabel) _textLabel->setString(shown);
  if (_placeholderLabel) _placeholderLabel->setVisible(shown.empty());
}

void TREditBox::setText(const std::string& text) {
  _text = text;
  showText(_text);
}

void TREditBox::setLabel(kite::LabelTTF* label) {
  // Retaining first keeps the label alive if it is the current label that `removeProtectedChild`
  // cleans up just below.
  if (label) label->retain();  // the label given may be the one removed here
  if (_textLabel) removeProtectedChild(_textLabel, true);
  _textLabel = label;
  if (_textLabel) {
    _textLabel->setDimensions(_dimensions);
    _textLabel->setColor(_fontColor);
    _textLabel->setFontSize(_fontSize);
    _textLabel->setFontName(_fontName);
    _textLabel->setHorizontalAlignment(kite::TextHAlignment(_horizontalAlignment));
    _textLabel->setVerticalAlignment(kite::TextVAlignment(_verticalAlignment));
    // Masked like every other showing of the text: a password never appears in clear.
    showText(_text);
    // A label standing elsewhere moves here: the widget must own what it points at.
    if (_textLabel->getParent()) _textLabel->removeFromParent();
    addProtectedChild(_textLabel);
    // This balances the retain above, because the widget now holds the label as a child.
    label->release();
  }
  updateLayout();
}

void TREditBox::setFontName(const std::string& fontName) {
  for (kite::LabelTTF* label : {_textLabel, _placeholderLabel}) {
    if (label) label->setFontName(fontName);
  }
}

void TREditBox::setFontSize(float fontSize) {
  for (kite::LabelTTF* label : {_textLabel, _placeholderLabel}) {
    if (label) label->setFontSize(fontSize);
  }
}

void TREditBox::setFontColor(const kite::Color3B& color) {
  if (_textLabel) _textLabel->setColor(color);
}

void TREditBox::setHorizontalAlignment(int alignment) {
  for (kite::LabelTTF* label : {_textLabel, _placeholderLabel}) {
    if (label) label->setHorizontalAlignment(kite::TextHAlignment(alignment));
  }
}

void TREditBox::setVerticalAlignment(int alignment) {
  for (kite::LabelTTF* label : {_textLabel, _placeholderLabel}) {
    if (label) label->setVerticalAlignment(kite::TextVAlignment(alignment));
  }
}

void TREditBox::setDimensions(const kite::Size& dimensions) {
  for (kite::LabelTTF* label : {_textLabel, _placeholderLabel}) {
    if (label) label->setDimensions(dimensions);
  }
}

// The mode is stored as well, so an `initWithSize` that runs later applies it.
void TREditBox::setInputMode(int inputMode) {
  _inputMode = inputMode;
  if (_editBox) _editBox->setInputMode(EditBox::InputMode(inputMode));
}

void TREditBox::setInputFlag(int inputFlag) {
  _inputFlag = inputFlag;
  if (_editBox) _editBox->setInputFlag(EditBox::InputFlag(inputFlag));
}

void TREditBox::setMaxLength(int maxLength) {
  if (_editBox) _editBox->setMaxLength(maxLength);
}

void TREditBox::setPlaceholderString(const std::string& text) {
  if (_placeholderLabel) _placeholderLabel->setString(text);
}

void TREditBox::touchEvent(kite::Ref* /*sender*/, kite::ui::TouchEventType type) {
  // Only a touch that ends opens the keyboard, and only while editing is enabled.
  if (type != kite::ui::TOUCH_ENDED || !_editBox || !_editEnabled) return;
  // The edit box starts from the stored text, because `editBoxReturn` empties it.
  _editBox->setText(_text.c_str());
  _editBox->openKeyboard(this, kTouchUpInside);
}

void TREditBox::editBoxEditingDidBegin(EditBox* /*editBox*/) { sendLuaEvent(kEditingBegan); }

void TREditBox::editBoxEditingDidEnd(EditBox* /*editBox*/) {}

void TREditBox::editBoxTextChanged(EditBox* /*editBox*/, const std::string& text) {
  // Without a text label the typed text is dropped, but Lua still hears the change.
  if (_textLabel) {
    _text = text;
    showText(_text);
  }
  sendLuaEvent(kTextChanged);
}

void TREditBox::editBoxReturn(EditBox* editBox) {
  if (_textLabel) {
    const char* typed = editBox ? editBox->getText() : nullptr;
    // A null edit box or null text counts as an empty string.
    _text = typed ? typed : "";
    showText(_text);
    if (editBox) editBox->setText("");
  }
  sendLuaEvent(kReturned);
}

void TREditBox::updateLayout() {
  const kite::Point centred(0, 0);
  if (_background) VisibleRect::relativePosition(_background, this, VisibleRect::kCentre, centred);
  if (_textLabel) VisibleRect::relativePosition(_textLabel, this, VisibleRect::kCentre, centred);
  if (_placeholderLabel) {
    VisibleRect::relativePosition(_placeholderLabel, this, VisibleRect::kCentre, centred);
  }
  if (_editBox) {
    // The edit box sits with its bottom 4 below the widget's, out of the labels' way.
    VisibleRect::relativePosition(_editBox, this, VisibleRect::kBottomInside, kite::Point(0, -4));
  }
}

void TREditBox::sendLuaEvent(int event) {
  // A handler of 0 means that no Lua function is registered.
  if (_handler == 0) return;
  kite::LuaStack* stack = getLuaStack();
  if (!stack) return;
  // The retain keeps the widget alive through the call even if the script removes it from the
  // scene.
  retain();  // the function may remove the widget
  stack->pushInt(getTag());
  stack->pushInt(event);
  stack->executeFunctionByHandler(_handler, 2);
  // This clears whatever the function left on the Lua stack.
  stack->clean();
  release();
}
