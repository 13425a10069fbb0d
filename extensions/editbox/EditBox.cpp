/*
 * Front end of a text-entry box: a control button whose geometry, visibility, drawing, fonts, text
 * and input settings are mirrored onto a platform implementation created during init and owned by
 * the box. Most setters cache values on the box and forward them only while the implementation
 * exists. Font name and size are forwarded as a pair once both are known. The box takes IME input
 * and keyboard show and hide notices, passing typed text to the implementation and shifting the
 * view so the box stays above the keyboard. A Lua handler is held as an integer id and fired
 * through the script engine.
 */
#include "extensions/editbox/EditBox.h"

#include "kite/base/ScriptSupport.h"

namespace kite::extension {

EditBox* EditBox::create(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite* pressedSprite,
                         Scale9Sprite* disabledSprite) {
  auto* box = new EditBox();
  // A failed init means the box was never autoreleased, so it is deleted directly.
  if (!box->initWithSizeAndBackgroundSprite(size, normalSprite)) {
    delete box;
    return nullptr;
  }
  box->autorelease();
  // Optional pressed and disabled backgrounds are set only after a successful init.
  if (pressedSprite) box->setBackgroundSpriteForState(pressedSprite, HIGHLIGHTED);
  if (disabledSprite) box->setBackgroundSpriteForState(disabledSprite, DISABLED);
  return box;
}

EditBox::EditBox() = default;

EditBox::~EditBox() {
  // The implementation is destroyed before the script handler id is released.
  _editBoxImpl.reset();
  unregisterScriptEditBoxHandler();
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normal9SpriteBg) {
  if (_editBoxImpl) return false;  // initialised once
  // The button is set up before the implementation, whose labels are added as children of this
  // box.
  if (!ControlButton::initWithBackgroundSprite(normal9SpriteBg)) return false;
  _editBoxImpl.reset(createEditBoxImpl(this));
  if (!_editBoxImpl->initWithSize(size)) {
    // On failure the implementation is dropped and init reports false.
    _editBoxImpl.reset();
    return false;
  }
  _editBoxImpl->setInputMode(int(InputMode::ANY));
  setZoomOnTouchDown(false);
  setPreferredSize(size);
  // This is the override, so the implementation is placed at the origin as well.
  setPosition(Point(0, 0));
  // A tap that ends inside the box opens the keyboard.
  addTargetWithActionForControlEvents(this, controlAction(&EditBox::openKeyboard), TOUCH_UP_INSIDE);
  return true;
}

void EditBox::setDelegate(EditBoxDelegate* delegate) {
  _delegate = delegate;
  // The implementation keeps its own copy, and that copy is what receives the editing callbacks.
  if (_editBoxImpl) _editBoxImpl->setDelegate(delegate);
}

void EditBox::registerScriptEditBoxHandler(int handler) {
  unregisterScriptEditBoxHandler();
  _scriptEditBoxHandler = handler;
}

void EditBox::unregisterScriptEditBoxHandler() {
  // Zero means no handler. The id is cleared even when no script engine is there to release it.
  if (_scriptEditBoxHandler == 0) return;
  if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
    engine->removeScriptHandler(_scriptEditBoxHandler);
  }
  _scriptEditBoxHandler = 0;
}

void EditBox::sendScriptEvent(const char* eventName) {
  if (_scriptEditBoxHandler == 0) return;
  ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine();
  if (!engine) return;
  // The event carries the handler id, the event name and this box.
  CommonScriptData data(_scriptEditBoxHandler, eventName, this);
  ScriptEvent event(kCommonEvent, &data);
  engine->sendEvent(&event);
}

void EditBox::setText(const char* text) {
  if (!text) return;
  _text = text;
  if (_editBoxImpl) _editBoxImpl->setText(text);
}

const char* EditBox::getText() {
  if (_editBoxImpl) {
    const char* text = _editBoxImpl->getText();
    if (text) return text;
  }
  // Never returns null: an empty string is returned when there is no implementation or it gives
  // null.
  return "";
}

void EditBox::setFont(const char* fontName, int fontSize) {
  if (!fontName) return;
  _fontName = fontName;
  _fontSize = fontSize;
  if (_editBoxImpl) _editBoxImpl->setFont(fontName, fontSize);
}

void EditBox::setFontName(const char* fontName) {
  if (!fontName) return;
  _fontName = fontName;
  // A size of −1 means none set yet, so only the name is stored. setFontName("Arial") before any
  // size just caches it, and a later setFontSize(20) forwards Arial at 20.
  if (_editBoxImpl && _fontSize != -1) _editBoxImpl->setFont(fontName, _fontSize);
}

void EditBox::setFontSize(int fontSize) {
  _fontSize = fontSize;
  // Forwarded only once a name is known.
  if (_editBoxImpl && !_fontName.empty()) _editBoxImpl->setFont(_fontName.c_str(), fontSize);
}

void EditBox::setFontColor(const Color3B& color) {
  // Colour is not cached, so it only reaches an implementation that already exists.
  if (_editBoxImpl) _editBoxImpl->setFontColor(color);
}

void EditBox::setPlaceholderFont(const char* fontName, int fontSize) {
  if (!fontName) return;
  _placeholderFontName = fontName;
  _placeholderFontSize = fontSize;
  if (_editBoxImpl) _editBoxImpl->setPlaceholderFont(fontName, fontSize);
}

void EditBox::setPlaceholderFontName(const char* fontName) {
  if (!fontName) return;
  _placeholderFontName = fontName;
  // Same pairing rule as the text font: forwarded only once a size is known.
  if (_editBoxImpl && _placeholderFontSize != -1) {
    _editBoxImpl->setPlaceholderFont(fontName, _placeholderFontSize);
  }
}

void EditBox::setPlaceholderFontSize(int fontSize) {
  _placeholderFontSize = fontSize;
  if (_editBoxImpl && !_placeholderFontName.empty()) {
    _editBoxImpl->setPlaceholderFont(_placeholderFontName.c_str(), fontSize);
  }
}

void EditBox::setPlaceholderFontColor(const Color3B& color) {
  if (_editBoxImpl) _editBoxImpl->setPlaceholderFontColor(color);
}

void EditBox::setPlaceHolder(const char* text) {
  if (!text) return;
  _placeHolder = text;
  if (_editBoxImpl) _editBoxImpl->setPlaceHolder(text);
}

// The pointer refers to the cached copy and stays valid until the placeholder changes.
const char* EditBox::getPlaceHolder() { return _placeHolder.c_str(); }

void EditBox::setInputMode(InputMode inputMode) {
  _editBoxInputMode = inputMode;
  if (_editBoxImpl) _editBoxImpl->setInputMode(int(inputMode));
}

void EditBox::setInputFlag(InputFlag inputFlag) {
  _editBoxInputFlag = inputFlag;
  if (_editBoxImpl) _editBoxImpl->setInputFlag(int(inputFlag));
}

void EditBox::setReturnType(KeyboardReturnType returnType) {
  // The return type is not cached and is lost if set before the implementation exists.
  if (_editBoxImpl) _editBoxImpl->setReturnType(int(returnType));
}

void EditBox::setMaxLength(int maxLength) {
  _maxLength = maxLength;
  if (_editBoxImpl) _editBoxImpl->setMaxLength(maxLength);
}

// Reports the cached value, not the implementation's.
int EditBox::getMaxLength() { return _maxLength; }

void EditBox::openKeyboard(Ref*, int) {
  if (_editBoxImpl) _editBoxImpl->openKeyboard();
}

void EditBox::setPosition(const Point& position) {
  // Each geometry and visibility setter updates the button first, then mirrors the value onto the
  // implementation.
  ControlButton::setPosition(position);
  if (_editBoxImpl) _editBoxImpl->setPosition(position);
}

void EditBox::setVisible(bool visible) {
  ControlButton::setVisible(visible);
  if (_editBoxImpl) _editBoxImpl->setVisible(visible);
}

void EditBox::setContentSize(const Size& size) {
  ControlButton::setContentSize(size);
  if (_editBoxImpl) _editBoxImpl->setContentSize(size);
}

void EditBox::setAnchorPoint(const Point& anchorPoint) {
  ControlButton::setAnchorPoint(anchorPoint);
  if (_editBoxImpl) _editBoxImpl->setAnchorPoint(anchorPoint);
}

void EditBox::visit(Renderer* renderer, const kmMat4& parentTransform,
                    bool parentTransformUpdated) {
  ControlButton::visit(renderer, parentTransform, parentTransformUpdated);
  // The implementation is drawn after the button, so it appears above the background.
  if (_editBoxImpl) _editBoxImpl->visit();
}

void EditBox::onEnter() {
  ControlButton::onEnter();
  if (_editBoxImpl) _editBoxImpl->onEnter();
  // Every 0.1 seconds the implementation is given a chance to update its placement.
  schedule(scheduleSelector(&EditBox::updatePosition), 0.1f);
}

void EditBox::updatePosition(float dt) {
  if (_editBoxImpl) _editBoxImpl->updatePosition(dt);
}

void EditBox::onExit() {
  ControlButton::onExit();
  // Leaving the scene closes the keyboard of an edit in progress.
  if (_editBoxImpl) _editBoxImpl->closeKeyboard();
}

void EditBox::keyboardWillShow(IMEKeyboardNotificationInfo& info) {
  Rect tracked(0, 0, _contentSize.width, _contentSize.height);
  // The box's world rectangle, lowered by 4 points, is compared with the keyboard's final frame.
  // On overlap the view is raised by keyboard top minus box bottom: a keyboard top of 300 and a
  // box bottom of 250 after the shift give 50.
  tracked = RectApplyAffineTransform(tracked, getNodeToWorldAffineTransform());
  tracked.origin.y -= 4;
  if (!tracked.intersectsRect(info.end)) return;
  _adjustHeight = info.end.getMaxY() - tracked.getMinY();
  if (_editBoxImpl) _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, _adjustHeight);
}

void EditBox::keyboardDidShow(IMEKeyboardNotificationInfo&) {}

void EditBox::keyboardWillHide(IMEKeyboardNotificationInfo& info) {
  // Hiding moves the view back by the amount stored at the last overlapping show.
  if (_editBoxImpl) _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, -_adjustHeight);
}

void EditBox::keyboardDidHide(IMEKeyboardNotificationInfo&) {}

void EditBox::didDetachWithIME() {
  // Losing the IME is passed on to the implementation's keyboardDetached.
  if (_editBoxImpl) _editBoxImpl->keyboardDetached();
}

void EditBox::insertText(const char* text, size_t len) {
  // Typed text and backspaces go to the implementation, which does the editing.
  if (_editBoxImpl) _editBoxImpl->insertText(text, len);
}

void EditBox::deleteBackward() {
  if (_editBoxImpl) _editBoxImpl->deleteBackward();
}

}  // namespace kite::extension
