/*
 * An editable text widget wrapping UICCTextField, a text-field renderer that acts as its own
 * delegate. The renderer cuts inserted text to a maximum number of UTF-8 characters and shows a
 * mask string when password mode is on. Its delegate callbacks only raise four flags: attach,
 * detach, insert and delete. TextField::update is scheduled from onEnter and polls those flags
 * each frame. For each raised flag it sends the matching event to the listener, clears the flag,
 * and re-adapts the size after inserts and deletes. Setters forward to the renderer and mostly end
 * in adaptToRenderer, which marks the renderer for refitting in adaptRenderers.
 */
#include "kite/ui/TextField.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "kite/base/ScriptSupport.h"

namespace kite::ui {

namespace {
constexpr int kTextFieldRendererZ = -1;
constexpr int kTextFieldRendererTag = -1;

// Characters of a UTF-8 text: the bytes that are not continuation bytes (10xxxxxx).
int uiTextFieldCharCount(std::string_view text) {
  // For example, "aé" (three bytes, one of them a continuation) counts as 2.
  int count = 0;
  for (char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The bytes of the first `characters` characters: up to the start of the next one.
size_t uiTextFieldPrefixBytes(std::string_view text, int characters) {
  if (characters <= 0) return 0;
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Returns the index of the lead byte that follows the wanted characters. For "aéb" with 2
    // characters, lead bytes sit at 0, 1 and 3, so the prefix is 3 bytes ("aé").
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == characters) return i;
  }
  return text.size();
}

// A side of the text area as the field takes it: negative or not a number is 0, and sides
// past the field's range are held at its end.
unsigned int uiTextFieldAreaSide(float side) {
  // NaN fails the comparison and gives 0. Values past the unsigned range are clamped rather than
  // converted. For example, 80.9 becomes 80.
  if (!(side > 0)) return 0;
  if (side >= 4294967295.0f) return std::numeric_limits<unsigned int>::max();
  return static_cast<unsigned int>(side);
}
}  // namespace

// --- UICCTextField ---

UICCTextField* UICCTextField::create(const char* placeholder, const std::string& fontName,
                                     float fontSize) {
  auto* field = new UICCTextField();
  // The field is built with an empty placeholder and the real one is set after. A null placeholder
  // leaves it empty, and a failed init returns null.
  if (!autoreleasedOrNull(field, field->initWithPlaceHolder("", fontName, fontSize))) {
    return nullptr;
  }
  if (placeholder) field->setPlaceHolder(placeholder);
  return field;
}

UICCTextField::UICCTextField() = default;

void UICCTextField::onEnter() {
  TextFieldTTF::onEnter();
  // The delegate is set again on every enter, so the callbacks below always reach this same
  // object.
  setDelegate(this);
}

void UICCTextField::insertText(const char* text, size_t length) {
  if (!text) return;
  std::string insert(text, length);
  // A lone line feed skips the length limit entirely.
  if (insert != "\n" && _maxLengthEnabled) {
    const int current = uiTextFieldCharCount(_inputText);
    // At the limit, the method returns before the base insert, so nothing is added. Password
    // fields refresh their mask first.
    if (current >= _maxLength) {
      // A full field: nothing reaches the delegate. An empty one keeps its placeholder.
      if (_passwordEnabled && !_inputText.empty()) setPasswordText(std::string_view(_inputText));
      return;
    }
    if (current + uiTextFieldCharCount(insert) > _maxLength) {
      // Keeps only the characters that still fit. For example, with a maximum of 5, 3 characters
      // present and "abcd" inserted, only "ab" is added.
      insert.resize(uiTextFieldPrefixBytes(insert, _maxLength - current));
    }
  }
  TextFieldTTF::insertText(insert.data(), insert.size());
  // Any text is masked, also stray bytes that count as no character.
  if (_passwordEnabled && !_inputText.empty()) setPasswordText(std::string_view(_inputText));
}

void UICCTextField::deleteBackward() {
  TextFieldTTF::deleteBackward();
  // An emptied field is not re-masked here; it shows whatever the base deleteBackward left.
  if (!_inputText.empty() && _passwordEnabled) setPasswordText(std::string_view(_inputText));
}

bool UICCTextField::onTextFieldAttachWithIME(TextFieldTTF*) {
  // Only records the attach for TextField::update to report. Returning false is the delegate's
  // reply.
  _attachWithIME = true;
  return false;
}

bool UICCTextField::onTextFieldDetachWithIME(TextFieldTTF*) {
  _detachWithIME = true;
  return false;
}

bool UICCTextField::onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length) {
  // A lone line feed closes the keyboard; it is no insertion.
  if (length == 1 && text && text[0] == '\n') return false;
  // Returns true only when the maximum length is on and the field already holds that many
  // characters.
  _insertText = true;
  return _maxLengthEnabled && getCharCount() >= _maxLength;
}

bool UICCTextField::onTextFieldDeleteBackward(TextFieldTTF*, const char*, size_t) {
  _deleteBackward = true;
  return false;
}

// Always returns false and does nothing else.
bool UICCTextField::onDraw(TextFieldTTF*) { return false; }

void UICCTextField::setPasswordStyleText(const char* styleText) {
  // The style must be exactly one byte from 33 to 126, a printable character other than space. For
  // example, "*" is accepted; "ab", " " and null leave the style unchanged.
  if (!styleText || std::strlen(styleText) != 1) return;
  const auto byte = static_cast<unsigned char>(styleText[0]);
  if (byte < 33 || byte > 126) return;
  _passwordStyleText.assign(1, styleText[0]);  // one printable character, checked above
}

void UICCTextField::setPasswordText(const char* text) {
  setPasswordText(text ? std::string_view(text) : std::string_view());
}

void UICCTextField::setPasswordText(std::string_view text) {
  // Builds one style string per character, capped at the maximum length. For example, 7 characters
  // with a maximum of 5 give 5 mask copies.
  int characters = uiTextFieldCharCount(text);
  if (_maxLengthEnabled && characters > _maxLength) characters = _maxLength;
  std::string mask;
  for (int i = 0; i < characters; ++i) mask += _passwordStyleText;
  // Calls Label::setString directly, skipping any setString override in the field classes.
  Label::setString(mask);
}

// --- TextField ---

TextField* TextField::create() {
  auto* widget = new TextField();
  return autoreleasedOrNull(widget, widget->init());
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontName,
                             int fontSize) {
  // Returns null when create fails. Otherwise it enables touch, then sets the placeholder, font
  // name and size, each of which re-adapts the widget size.
  TextField* widget = create();
  if (!widget) return nullptr;
  widget->setTouchEnabled(true);
  widget->setPlaceHolder(placeholder);
  widget->setFontName(fontName);
  widget->setFontSize(fontSize);
  return widget;
}

Ref* TextField::createInstance() { return create(); }

TextField::TextField() = default;

TextField::~TextField() {
  // Clears any script handlers tied to the listener, then forgets the listener and its selector.
  ScriptEngineManager::removeObjectAllHandlers(_textFieldEventListener);
  _textFieldEventListener = nullptr;
  _textFieldEventSelector = nullptr;
}

std::string TextField::getDescription() const { return "TextField"; }

bool TextField::init() {
  if (!Widget::init()) return false;
  setTouchEnabled(true);
  return true;
}

void TextField::initRenderer() {
  // The renderer starts with a default placeholder, font and size of 20 until the setters replace
  // them.
  _textFieldRenderer = UICCTextField::create("input words here", "Thonburi", 20);
  addProtectedChild(_textFieldRenderer, kTextFieldRendererZ, kTextFieldRendererTag);
}

void TextField::onEnter() {
  Widget::onEnter();
  // Without the scheduled update, the flags raised by the renderer's callbacks would never be
  // turned into events.
  scheduleUpdate();
}

void TextField::adaptToRenderer() {
  // The renderer is marked dirty first, then the widget size follows its content size.
  _textFieldRendererAdaptDirty = true;
  adaptSizeToRenderer(_textFieldRenderer->getContentSize());
}

void TextField::setPlaceHolder(const std::string& value) {
  _textFieldRenderer->setPlaceHolder(value);
  adaptToRenderer();
}

const std::string& TextField::getPlaceHolder() const {
  return _textFieldRenderer->getPlaceHolder();
}

void TextField::setFontName(const std::string& name) {
  _textFieldRenderer->setSystemFontName(name);
  adaptToRenderer();
}

const std::string& TextField::getFontName() const {
  return _textFieldRenderer->getSystemFontName();
}

void TextField::setFontSize(int size) {
  _textFieldRenderer->setSystemFontSize(static_cast<float>(size));
  adaptToRenderer();
}

int TextField::getFontSize() const {
  return static_cast<int>(_textFieldRenderer->getSystemFontSize());
}

void TextField::setText(const std::string& text) {
  // Works on a copy trimmed to the maximum number of characters, using the same prefix rule as
  // insertText.
  std::string value = text;
  if (_textFieldRenderer->isMaxLengthEnabled()) {
    const int maxLength = _textFieldRenderer->getMaxLength();
    if (uiTextFieldCharCount(value) > maxLength) {
      value.resize(uiTextFieldPrefixBytes(value, maxLength));
    }
  }
  if (_textFieldRenderer->isPasswordEnabled()) {
    // In password mode the text is cleared and re-inserted. It then passes through
    // UICCTextField::insertText, which applies the limit and refreshes the mask.
    _textFieldRenderer->setPasswordText(std::string_view(value));
    _textFieldRenderer->setString("");
    _textFieldRenderer->insertText(value.data(), value.size());
  } else {
    _textFieldRenderer->setString(value);
  }
  adaptToRenderer();
}

const std::string& TextField::getStringValue() const { return _textFieldRenderer->getString(); }

void TextField::setTextAreaSize(const Size& size) {
  // Unlike the font setters, this sets only the renderer's dimensions and does not re-adapt the
  // widget.
  _textFieldRenderer->setDimensions(uiTextFieldAreaSide(size.width),
                                    uiTextFieldAreaSide(size.height));
}

void TextField::setTextHorizontalAlignment(TextHAlignment alignment) {
  _textFieldRenderer->setAlignment(alignment, _textFieldRenderer->getVerticalAlignment());
}

void TextField::setTextVerticalAlignment(TextVAlignment alignment) {
  _textFieldRenderer->setAlignment(_textFieldRenderer->getHorizontalAlignment(), alignment);
}

void TextField::setMaxLengthEnabled(bool enabled) {
  _textFieldRenderer->setMaxLengthEnabled(enabled);
}

bool TextField::isMaxLengthEnabled() const { return _textFieldRenderer->isMaxLengthEnabled(); }

void TextField::setMaxLength(int length) {
  _textFieldRenderer->setMaxLength(length);
  // Setting the text again trims it to the new limit. For example, "abcdef" with a limit of 4
  // becomes "abcd".
  setText(getStringValue());
}

int TextField::getMaxLength() const { return _textFieldRenderer->getMaxLength(); }

void TextField::setPasswordEnabled(bool enabled) {
  _textFieldRenderer->setPasswordEnabled(enabled);
}

bool TextField::isPasswordEnabled() const { return _textFieldRenderer->isPasswordEnabled(); }

void TextField::setPasswordStyleText(const char* styleText) {
  _textFieldRenderer->setPasswordStyleText(styleText);
  // Setting the text again redraws the mask using the new style character.
  setText(getStringValue());
}

const char* TextField::getPasswordStyleText() const {
  return _textFieldRenderer->getPasswordStyleText().c_str();
}

bool TextField::hitTest(const Point& worldPoint) {
  // A custom touch area is used only when _useTouchArea is set; otherwise the base hit test
  // decides.
  if (!_useTouchArea) return Widget::hitTest(worldPoint);
  const Point local = convertToNodeSpace(worldPoint);
  const Point& anchor = getAnchorPoint();
  // The rectangle is placed by the widget's anchor. For example, a 100x40 area with anchor (0.5,
  // 0.5) spans x from -50 to 50 and y from -20 to 20 in local space.
  const Rect area(-_touchWidth * anchor.x, -_touchHeight * anchor.y, _touchWidth, _touchHeight);
  return area.containsPoint(local);
}

bool TextField::onTouchBegan(Touch* touch, Event* event) {
  // The touch callback may drop the last reference to this widget.
  retain();
  const bool claimed = Widget::onTouchBegan(touch, event);
  // Attaches the keyboard only when the base handler marked the touch as landing on the widget.
  if (_hitted) _textFieldRenderer->attachWithIME();
  release();
  return claimed;
}

void TextField::setTouchSize(const Size& size) {
  // Only stores the size; it takes effect in hitTest when the custom touch area is on.
  _touchWidth = size.width;
  _touchHeight = size.height;
}

void TextField::attachWithIME() { _textFieldRenderer->attachWithIME(); }

// Losing the selection closes the keyboard.
void TextField::didNotSelectSelf() { _textFieldRenderer->detachWithIME(); }

void TextField::setAttachWithIME(bool attach) { _textFieldRenderer->setAttachWithIME(attach); }
bool TextField::getAttachWithIME() const { return _textFieldRenderer->getAttachWithIME(); }
void TextField::setDetachWithIME(bool detach) { _textFieldRenderer->setDetachWithIME(detach); }
bool TextField::getDetachWithIME() const { return _textFieldRenderer->getDetachWithIME(); }
void TextField::setInsertText(bool insert) { _textFieldRenderer->setInsertText(insert); }
bool TextField::getInsertText() const { return _textFieldRenderer->getInsertText(); }
void TextField::setDeleteBackward(bool deleteBackward) {
  _textFieldRenderer->setDeleteBackward(deleteBackward);
}
bool TextField::getDeleteBackward() const { return _textFieldRenderer->getDeleteBackward(); }

void TextField::addEventListenerTextField(Ref* target, TextFieldEventSelector selector) {
  // Replaces any earlier pair, and the target is not retained.
  _textFieldEventListener = target;
  _textFieldEventSelector = selector;
}

void TextField::sendTextFieldEvent(TextFieldEventType type) {
  // Both the target and the selector must be set, otherwise the event is dropped.
  if (_textFieldEventListener && _textFieldEventSelector) {
    (_textFieldEventListener->*_textFieldEventSelector)(this, type);
  }
}

void TextField::update(float) {
  // A listener may drop the last reference to this widget.
  retain();
  // Flags are handled in a fixed order: attach, detach, insert, delete. Each one yields at most
  // one event per frame, however many times it was raised, and is cleared after its event.
  if (_textFieldRenderer->getAttachWithIME()) {
    sendTextFieldEvent(TEXTFIELD_EVENT_ATTACH_WITH_IME);
    _textFieldRenderer->setAttachWithIME(false);
  }
  if (_textFieldRenderer->getDetachWithIME()) {
    sendTextFieldEvent(TEXTFIELD_EVENT_DETACH_WITH_IME);
    _textFieldRenderer->setDetachWithIME(false);
  }
  if (_textFieldRenderer->getInsertText()) {
    sendTextFieldEvent(TEXTFIELD_EVENT_INSERT_TEXT);
    _textFieldRenderer->setInsertText(false);
    // Inserted text changes the renderer's size, so the widget adapts again.
    adaptToRenderer();
  }
  if (_textFieldRenderer->getDeleteBackward()) {
    sendTextFieldEvent(TEXTFIELD_EVENT_DELETE_BACKWARD);
    _textFieldRenderer->setDeleteBackward(false);
    adaptToRenderer();
  }
  release();
}

Node* TextField::getVirtualRenderer() { return _textFieldRenderer; }

const Size& TextField::getVirtualRendererSize() const {
  return _textFieldRenderer->getContentSize();
}

void TextField::onSizeChanged() {
  Widget::onSizeChanged();
  _textFieldRendererAdaptDirty = true;
}

void TextField::updateTextureColor() { applyColorToRenderer(_textFieldRenderer); }
void TextField::updateTextureOpacity() { applyOpacityToRenderer(_textFieldRenderer); }
void TextField::updateTextureRGBA() { applyColorAndOpacityToRenderer(_textFieldRenderer); }

Widget* TextField::createCloneInstance() { return TextField::create(); }

void TextField::copySpecialProperties(Widget* model) {
  auto* field = dynamic_cast<TextField*>(model);
  if (!field) return;
  UICCTextField* from = field->_textFieldRenderer;
  // The text is copied first, before the length and password settings are copied.
  setText(from->getString());
  setPlaceHolder(from->getPlaceHolder());
  setFontSize(static_cast<int>(from->getSystemFontSize()));
  setFontName(from->getSystemFontName());
  _textFieldRenderer->setMaxLengthEnabled(from->isMaxLengthEnabled());
  _textFieldRenderer->setMaxLength(from->getMaxLength());
  // Setting the text again trims it to the copied maximum length.
  setText(getStringValue());
  _textFieldRenderer->setPasswordEnabled(from->isPasswordEnabled());
  // The style setter re-sets the text, so the now-enabled password mode masks it.
  setPasswordStyleText(from->getPasswordStyleText().c_str());
  // Raised flags are copied too, so pending events fire from the clone's update.
  setAttachWithIME(from->getAttachWithIME());
  setDetachWithIME(from->getDetachWithIME());
  setInsertText(from->getInsertText());
  setDeleteBackward(from->getDeleteBackward());
}

void TextField::adaptRenderers() {
  if (!_textFieldRendererAdaptDirty) return;
  // The flag is cleared first, so an empty renderer stays unfitted until the next change.
  _textFieldRendererAdaptDirty = false;
  if (_ignoreSize) {
    _textFieldRenderer->setDimensions(0, 0);
    _textFieldRenderer->setScale(1.0f);
  } else {
    // The widget size limits the text area, clamped the same way as in setTextAreaSize.
    _textFieldRenderer->setDimensions(uiTextFieldAreaSide(_size.width),
                                      uiTextFieldAreaSide(_size.height));
    const Size textureSize = _textFieldRenderer->getContentSize();
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
      _textFieldRenderer->setScale(1.0f);
      return;
    }
    // For example, a 300x60 widget over a 150x30 field gives scale 2 on both axes.
    _textFieldRenderer->setScaleX(_size.width / textureSize.width);
    _textFieldRenderer->setScaleY(_size.height / textureSize.height);
  }
  // The renderer is centred in the widget's content size.
  _textFieldRenderer->setPosition(Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

}  // namespace kite::ui
