/*
 * Desktop edit-box implementation drawn with two system-font labels, one for the text and one for
 * the placeholder, placed inside the box. openKeyboard takes the IME through the box, raises the
 * platform keyboard state and adds key and touch listeners. Escape or a touch outside the box then
 * calls endEditing, which undoes those steps, refreshes the labels and notifies the delegate and
 * the Lua handler. While editing, typed UTF-8 is checked, limited in UTF-16 units and appended,
 * and backspace removes one whole character; each change redraws the label with a caret. The
 * _editing and _ending flags guard against re-entry, and the box is retained around callbacks.
 */
#include "extensions/editbox/EditBoxImplLinux.h"

#include <algorithm>

#include "extensions/editbox/EditBox.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/Touch.h"
#include "kite/math/AffineTransform.h"
#include "kite/platform/GLView.h"

namespace kite::extension {

namespace {

const char* const kDefaultEditFont = "Helvetica";
const char* const kPasswordBullet = "\u25CF";
const char* const kCaret = "|";
const Color3B kPlaceholderGrey(166, 166, 166);

// The next code point of well-formed UTF-8 at `i`, advancing `i`; −1 (one byte skipped)
// for a malformed, overlong or surrogate sequence.
long nextCodePoint(const unsigned char* text, size_t length, size_t& i) {
  const unsigned char lead = text[i];
  int extra = 0;
  long code = 0;
  long minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return -1;
  }
  // Too few bytes remain for the sequence, e.g. a three-byte lead that is the buffer's last byte.
  if (i + size_t(extra) >= length) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = text[i + size_t(k)];
    if ((next & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms (below the minimum for their length), values past U+10FFFF and surrogates are
  // rejected. Only the lead byte is skipped, so decoding resumes at the next byte.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += size_t(extra) + 1;
  return code;
}

// Counts UTF-16 units: code points above U+FFFF take two and malformed bytes none. "a" followed by
// U+1F600 gives 1 + 2 = 3.
size_t utf16Units(const std::string& text) {
  size_t units = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const long code = nextCodePoint(bytes, text.size(), i);
    if (code >= 0) units += code > 0xFFFF ? 2 : 1;
  }
  return units;
}

// Counts characters as bytes that are not UTF-8 continuation bytes (10xxxxxx), with no validation.
size_t characterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

GLView* currentGLView() {
  Director* director = Director::getInstance();
  // Null when there is no director or it has no view.
  return director ? director->getOpenGLView() : nullptr;
}

}  // namespace

EditBoxImpl* createEditBoxImpl(EditBox* box) { return new EditBoxImplLinux(box); }

EditBoxImplLinux::EditBoxImplLinux(EditBox* box) : EditBoxImpl(box) {}

EditBoxImplLinux::~EditBoxImplLinux() {
  removeEditingListeners();
  // A box destroyed mid-edit leaves the view and turns the platform keyboard off without notifying
  // the delegate or handler.
  if (_editing) {
    _editing = false;
    if (GLView* view = currentGLView()) {
      if (CCEAGLView* surface = view->getEAGLView()) surface->removeSubview(this);
      view->setIMEKeyboardState(false);
    }
  }
}

bool EditBoxImplLinux::initWithSize(const Size& size) {
  createInactiveLabels(size);
  setContentSize(size);
  return true;
}

void EditBoxImplLinux::createInactiveLabels(const Size& size) {
  // Labels start at two thirds of the box height: a 30-point box gives 20-point text.
  const int fontSize = int(size.height * 2 / 3);
  _label = Label::createWithSystemFont("", kDefaultEditFont, float(fontSize));
  _label->setAnchorPoint(Point(0.0f, 0.5f));
  _label->setColor(Color3B::WHITE);
  _label->setVisible(false);
  // A z-order of 9999 keeps the labels above the box's other children. The text label starts
  // hidden and the placeholder visible.
  _editBox->addChild(_label, 9999);
  _labelPlaceHolder = Label::createWithSystemFont("", kDefaultEditFont, float(fontSize));
  _labelPlaceHolder->setAnchorPoint(Point(0.0f, 0.5f));
  _labelPlaceHolder->setColor(kPlaceholderGrey);
  _editBox->addChild(_labelPlaceHolder, 9999);
  setFont(kDefaultEditFont, fontSize);
  setPlaceholderFont(kDefaultEditFont, fontSize);
}

void EditBoxImplLinux::layoutInactiveLabels() {
  // Both labels sit 5 points from the left edge and, with their (0, 0.5) anchor, are centred
  // vertically.
  const Point position(5, _contentSize.height / 2);
  if (_label) _label->setPosition(position);
  if (_labelPlaceHolder) _labelPlaceHolder->setPosition(position);
}

void EditBoxImplLinux::setFont(const char* fontName, int fontSize) {
  const std::string name = fontName ? fontName : "";
  // Both labels take the font, so this also changes the placeholder's font.
  for (Label* label : {_label, _labelPlaceHolder}) {
    if (!label) continue;
    label->setSystemFontName(name);
    label->setSystemFontSize(float(fontSize));
  }
}

void EditBoxImplLinux::setFontColor(const Color3B& color) {
  if (_label) _label->setColor(color);
}

void EditBoxImplLinux::setPlaceholderFontColor(const Color3B& color) {
  if (_labelPlaceHolder) _labelPlaceHolder->setColor(color);
}

void EditBoxImplLinux::setInputFlag(int inputFlag) {
  _inputFlag = inputFlag;
  // A password flag change takes effect at once while editing.
  if (_editing) showEditingText();
}

void EditBoxImplLinux::setText(const char* text) {
  const std::string value = text ? text : "";
  // An unchanged value skips the redraw. No change event is sent from here.
  if (value == _text) return;
  _text = value;
  if (_editing) {
    showEditingText();
  } else {
    refreshInactiveLabels();
  }
}

const char* EditBoxImplLinux::getText() {
  // U+FFFC (object replacement) never comes back.
  _shownText.clear();
  // The result is rebuilt into _shownText on each call, so the returned pointer is valid only
  // until the next call. "a", U+FFFC, "b" gives "ab".
  for (size_t i = 0; i < _text.size(); ++i) {
    if (_text.compare(i, 3, "\xEF\xBF\xBC") == 0) {
      i += 2;
      continue;
    }
    _shownText.push_back(_text[i]);
  }
  return _shownText.c_str();
}

void EditBoxImplLinux::setPlaceHolder(const char* text) {
  if (_labelPlaceHolder) _labelPlaceHolder->setString(text ? text : "");
}

void EditBoxImplLinux::setContentSize(const Size& size) {
  _contentSize = size;
  layoutInactiveLabels();
}

void EditBoxImplLinux::onEnter() {
  const std::string text = getText();
  // Restores the label string for text set earlier; visibility is left as it was.
  if (!text.empty()) showInactiveText(text);
}

std::string EditBoxImplLinux::maskedText(const std::string& text) const {
  std::string masked;
  const size_t count = characterCount(text);
  // Each bullet is three bytes of UTF-8, one bullet per counted character.
  masked.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) masked += kPasswordBullet;
  return masked;
}

void EditBoxImplLinux::showInactiveText(const std::string& text) {
  if (!_label) return;
  // Zero dimensions let the label measure its natural width first.
  _label->setDimensions(0, 0);
  _label->setString(_inputFlag == int(EditBox::InputFlag::PASSWORD) ? maskedText(text)
                                                                    : std::string(getText()));
  const Size boxSize = _editBox->getContentSize();
  const float maxWidth = boxSize.width - 10;
  // Text wider than the box minus 5 points each side, or any box taller than 500, is wrapped to
  // that width and the box height.
  if (boxSize.height > 500 || _label->getContentSize().width > maxWidth) {
    _label->setDimensions(unsigned(std::max(maxWidth, 0.0f)), unsigned(boxSize.height));
  }
}

void EditBoxImplLinux::showEditingText() {
  if (!_label) return;
  const std::string text = getText();
  // Sizing runs as for inactive text, then the string is replaced with the text or bullets plus
  // the caret.
  showInactiveText(text);
  _label->setString((_inputFlag == int(EditBox::InputFlag::PASSWORD) ? maskedText(text) : text) +
                    kCaret);
  _label->setVisible(true);
  if (_labelPlaceHolder) _labelPlaceHolder->setVisible(false);
}

void EditBoxImplLinux::refreshInactiveLabels() {
  // Skipped while editing so the caret view is not replaced.
  if (_editing) return;
  const std::string text = getText();
  showInactiveText(text);
  if (_label) _label->setVisible(!text.empty());
  if (_labelPlaceHolder) _labelPlaceHolder->setVisible(text.empty());
}

void EditBoxImplLinux::finishEditing() {
  const std::string text = getText();
  if (text.empty()) {
    if (_label) _label->setVisible(false);
    if (_labelPlaceHolder) _labelPlaceHolder->setVisible(true);
  } else {
    if (_label) _label->setVisible(true);
    if (_labelPlaceHolder) _labelPlaceHolder->setVisible(false);
    showInactiveText(text);
  }
}

void EditBoxImplLinux::doAnimationWhenKeyboardMove(float duration, float distance) {
  // Upward moves apply only while editing, but the downward move on hide still runs after the edit
  // has ended. Boxes taller than 700 points subtract their own height from the distance.
  if (!_editing && distance >= 0) return;
  const float height = _editBox->getContentSize().height;
  if (height > 700) distance -= height;
  GLView* view = currentGLView();
  if (CCEAGLView* surface = view ? view->getEAGLView() : nullptr) {
    surface->doAnimationWhenKeyboardMoveWithDuration(duration, distance);
  }
}

void EditBoxImplLinux::openKeyboard() {
  // _ending blocks reopening from inside the end-of-edit callbacks.
  if (_editing || _ending) return;
  EditBox* box = _editBox;
  // The retain keeps the box alive through the callbacks below. When the IME refuses the box,
  // nothing else changes.
  box->retain();
  // Taking the keyboard ends another box's edit.
  if (!box->attachWithIME()) {
    box->release();
    return;
  }
  _editing = true;
  if (GLView* view = currentGLView()) {
    view->setIMEKeyboardState(true);
    if (CCEAGLView* surface = view->getEAGLView()) surface->addSubview(this);
  }
  if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher()) {
    _keyListener = EventListenerKeyboard::create();
    _keyListener->retain();
    _keyListener->onKeyPressed = [this](EventKeyboard::KeyCode code, Event*) {
      if (code == EventKeyboard::KeyCode::KEY_ESCAPE) closeKeyboard();
    };
    // Escape during the edit closes the keyboard, which sends the end events.
    dispatcher->addEventListenerWithFixedPriority(_keyListener, -1);

    // A touch that begins outside the box ends the edit and then goes on as usual.
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->retain();
    _touchListener->onTouchBegan = [this](Touch* touch, Event*) {
      const Size size = _editBox->getContentSize();
      const Rect frame = RectApplyAffineTransform(Rect(0, 0, size.width, size.height),
                                                  _editBox->getNodeToWorldAffineTransform());
      if (!frame.containsPoint(touch->getLocation())) closeKeyboard();
      // Returning false leaves the touch unclaimed.
      return false;
    };
    dispatcher->addEventListenerWithFixedPriority(_touchListener, -1);
  }
  showEditingText();
  // The listeners are in place before the delegate and the Lua handler hear "began".
  if (_delegate) _delegate->editBoxEditingDidBegin(box);
  box->sendScriptEvent("began");
  box->release();
}

void EditBoxImplLinux::closeKeyboard() { endEditing(true); }

// Losing the IME ends the edit with notification, the same as closing.
void EditBoxImplLinux::keyboardDetached() { endEditing(true); }

void EditBoxImplLinux::removeEditingListeners() {
  EventDispatcher* dispatcher =
      Director::getInstance() ? Director::getInstance()->getEventDispatcher() : nullptr;
  for (EventListener* listener :
       {static_cast<EventListener*>(_keyListener), static_cast<EventListener*>(_touchListener)}) {
    if (!listener) continue;
    if (dispatcher) dispatcher->removeEventListener(listener);
    // Each listener was retained on creation, so it is released even when no dispatcher remains.
    listener->release();
  }
  _keyListener = nullptr;
  _touchListener = nullptr;
}

void EditBoxImplLinux::endEditing(bool notify) {
  if (!_editing || _ending) return;
  EditBox* box = _editBox;
  box->retain();
  // The flags change first because detachWithIME below reaches keyboardDetached, and the
  // re-entrant endEditing must return at once.
  _ending = true;
  _editing = false;
  removeEditingListeners();
  if (GLView* view = currentGLView()) {
    if (CCEAGLView* surface = view->getEAGLView()) surface->removeSubview(this);
  }
  box->detachWithIME();
  if (GLView* view = currentGLView()) view->setIMEKeyboardState(false);
  // This runs after _editing is cleared, since it returns early while editing.
  refreshInactiveLabels();
  if (notify) {
    if (_delegate) {
      _delegate->editBoxEditingDidEnd(box);
      // The delegate and the Lua handler each get "ended" and then "return".
      _delegate->editBoxReturn(box);
    }
    box->sendScriptEvent("ended");
    box->sendScriptEvent("return");
  }
  finishEditing();
  _ending = false;
  box->release();
}

void EditBoxImplLinux::textChanged() {
  // The label is redrawn before the delegate sees the new text and the handler gets "changed".
  showEditingText();
  if (_delegate) _delegate->editBoxTextChanged(_editBox, getText());
  _editBox->sendScriptEvent("changed");
}

void EditBoxImplLinux::insertText(const char* text, size_t len) {
  if (!_editing || !text) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // Units already used count against _maxTextLength, and a negative limit skips the check.
  // Characters that do not fit are dropped, but later ones may still fit. With a limit of 5 and 4
  // used, U+1F600 (2 units) is skipped and a following "a" is appended.
  size_t units = utf16Units(_text);
  bool changed = false;
  bool returnPressed = false;
  for (size_t i = 0; i < len;) {
    const size_t start = i;
    const long code = nextCodePoint(bytes, len, i);
    if (code <= 0) continue;  // malformed bytes and NUL are dropped
    // A newline or carriage return stops the scan, drops the rest of the input and ends the edit,
    // after any change has been reported.
    if (code == '\n' || code == '\r') {
      returnPressed = true;
      break;
    }
    const size_t width = code > 0xFFFF ? 2 : 1;
    if (_maxTextLength >= 0 && units + width > size_t(_maxTextLength)) continue;
    _text.append(text + start, i - start);
    units += width;
    changed = true;
  }
  // The retain keeps the box alive through the delegate and script callbacks.
  _editBox->retain();
  if (changed) textChanged();
  if (returnPressed) endEditing(true);
  _editBox->release();
}

void EditBoxImplLinux::deleteBackward() {
  if (!_editing || _text.empty()) return;
  size_t end = _text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(_text[end]) & 0xC0) == 0x80) --end;
  _text.erase(end);
  _editBox->retain();
  textChanged();
  _editBox->release();
}

}  // namespace kite::extension
