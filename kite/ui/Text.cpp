/*
 * Shows one string in a system font through a label kept as a protected child. Each setter changes
 * the label, then calls adaptToLabel, which hands the label's content size to adaptSizeToRenderer
 * and marks the label dirty. The next adaptRenderers call then runs labelScaleChangedWithSize once
 * to fit the label to the widget. Pressing scales the label up from the saved normal scale, and
 * releasing restores it. Cloning replays the model's font, text, alignment and area through the
 * same setters.
 */
#include "kite/ui/Text.h"

#include <limits>

#include "kite/2d/labels/Label.h"

namespace kite::ui {

namespace {
constexpr int kTextRendererZ = -1;
constexpr int kTextRendererTag = -1;
}  // namespace

// Returns the new widget autoreleased, or null when init fails.
Text* Text::create() {
  auto* text = new Text();
  return autoreleasedOrNull(text, text->init());
}

Text* Text::create(const std::string& text, const std::string& fontName, int fontSize) {
  auto* widget = new Text();
  return autoreleasedOrNull(widget, widget->init(text, fontName, fontSize));
}

Ref* Text::createInstance() { return create(); }

Text::Text() = default;

std::string Text::getDescription() const { return "Label"; }

bool Text::init() { return Widget::init(); }

bool Text::init(const std::string& text, const std::string& fontName, int fontSize) {
  // Stops before touching the label when the base init fails. The steps below dereference
  // _labelRenderer.
  if (!Widget::init()) return false;
  setText(text);
  setFontName(fontName);
  // These are the same two steps as setFontSize, followed by one adapt for all three changes.
  _fontSize = fontSize;
  _labelRenderer->setSystemFontSize(static_cast<float>(fontSize));
  adaptToLabel();
  return true;
}

void Text::initRenderer() {
  _labelRenderer = Label::create();
  addProtectedChild(_labelRenderer, kTextRendererZ, kTextRendererTag);
}

void Text::adaptToLabel() {
  // The size is handed over first; the dirty flag then makes the next adaptRenderers fit the label
  // again.
  adaptSizeToRenderer(_labelRenderer->getContentSize());
  _labelRendererAdaptDirty = true;
}

void Text::setText(const std::string& text) {
  // When the string is unchanged, the method returns without adapting, so the dirty flag stays as
  // it was.
  if (text == _labelRenderer->getString()) return;
  _labelRenderer->setString(text);
  adaptToLabel();
}

const std::string& Text::getStringValue() const { return _labelRenderer->getString(); }

// Counts bytes, not characters: a UTF-8 "é" counts as 2.
size_t Text::getStringLength() const { return _labelRenderer->getString().size(); }

void Text::setFontName(const std::string& name) {
  _fontName = name;
  _labelRenderer->setSystemFontName(name);
  adaptToLabel();
}

void Text::setFontSize(int size) {
  _fontSize = size;
  _labelRenderer->setSystemFontSize(static_cast<float>(size));
  adaptToLabel();
}

namespace {
// A side of the text area as the label takes it: negative or not a number is 0 (no limit),
// and sides past the label's range are held at its end.
unsigned int textAreaSide(float side) {
  // The comparison is false for NaN as well as for zero and negatives, so all three give 0. Large
  // values are clamped because converting a float past the unsigned range is undefined. For
  // example, 120.7 becomes 120.
  if (!(side > 0)) return 0;
  if (side >= 4294967295.0f) return std::numeric_limits<unsigned int>::max();
  return static_cast<unsigned int>(side);
}
}  // namespace

void Text::setTextAreaSize(const Size& size) {
  _labelRenderer->setDimensions(textAreaSide(size.width), textAreaSide(size.height));
  adaptToLabel();
}

const Size& Text::getTextAreaSize() const { return _labelRenderer->getDimensions(); }

void Text::setTextHorizontalAlignment(TextHAlignment alignment) {
  _labelRenderer->setAlignment(alignment, _labelRenderer->getVerticalAlignment());
  adaptToLabel();
}

void Text::setTextVerticalAlignment(TextVAlignment alignment) {
  _labelRenderer->setAlignment(_labelRenderer->getHorizontalAlignment(), alignment);
  adaptToLabel();
}

TextHAlignment Text::getTextHorizontalAlignment() const {
  return _labelRenderer->getHorizontalAlignment();
}

TextVAlignment Text::getTextVerticalAlignment() const {
  return _labelRenderer->getVerticalAlignment();
}

Node* Text::getVirtualRenderer() { return _labelRenderer; }

const Size& Text::getVirtualRendererSize() const { return _labelRenderer->getContentSize(); }

// Any size change forces the label to be fitted again before the next draw.
void Text::onSizeChanged() {
  Widget::onSizeChanged();
  _labelRendererAdaptDirty = true;
}

void Text::onPressStateChangedToNormal() {
  // Only the saved normal scale is restored here; labelScaleChangedWithSize is what writes those
  // values.
  if (!_touchScaleChangeEnabled) return;
  _labelRenderer->setScaleX(_normalScaleValueX);
  _labelRenderer->setScaleY(_normalScaleValueY);
}

void Text::onPressStateChangedToPressed() {
  if (!_touchScaleChangeEnabled) return;
  // With the default offset of 0.5, a normal scale of 1.0 becomes 1.5 on both axes while pressed.
  _labelRenderer->setScaleX(_normalScaleValueX + _onSelectedScaleOffset);
  _labelRenderer->setScaleY(_normalScaleValueY + _onSelectedScaleOffset);
}

void Text::updateTextureColor() { applyColorToRenderer(_labelRenderer); }
void Text::updateTextureOpacity() { applyOpacityToRenderer(_labelRenderer); }
void Text::updateTextureRGBA() { applyColorAndOpacityToRenderer(_labelRenderer); }

// Sets the scale to exactly -1 or 1, replacing any scale that labelScaleChangedWithSize applied.
void Text::updateFlippedX() { _labelRenderer->setScaleX(_flippedX ? -1.0f : 1.0f); }
void Text::updateFlippedY() { _labelRenderer->setScaleY(_flippedY ? -1.0f : 1.0f); }

Widget* Text::createCloneInstance() { return Text::create(); }

void Text::copySpecialProperties(Widget* model) {
  auto* text = dynamic_cast<Text*>(model);
  if (!text) return;
  Label* label = text->_labelRenderer;
  setFontName(text->_fontName);
  // The size is read back from the model's label and truncated, so a 12.9 font gives 12.
  _fontSize = static_cast<int>(label->getSystemFontSize());
  _labelRenderer->setSystemFontSize(static_cast<float>(_fontSize));
  adaptToLabel();
  setText(label->getString());
  setTouchScaleChangeEnabled(text->_touchScaleChangeEnabled);
  setTextHorizontalAlignment(label->getHorizontalAlignment());
  setTextVerticalAlignment(label->getVerticalAlignment());
  // The area size is applied last, after the text and both alignments.
  setTextAreaSize(label->getDimensions());
}

void Text::adaptRenderers() {
  // Does nothing until a size, text or font change has marked the label dirty.
  if (!_labelRendererAdaptDirty) return;
  labelScaleChangedWithSize();
  _labelRendererAdaptDirty = false;
}

void Text::labelScaleChangedWithSize() {
  // With ignore size on, dimensions of 0 lift the area limit and the label keeps its own size at
  // scale 1.
  if (_ignoreSize) {
    _labelRenderer->setDimensions(0, 0);
    _labelRenderer->setScale(1.0f);
    _normalScaleValueX = _normalScaleValueY = 1.0f;
  } else {
    // Fractions are dropped when the widget size becomes the label's dimensions.
    _labelRenderer->setDimensions(static_cast<unsigned int>(_size.width),
                                  static_cast<unsigned int>(_size.height));
    const Size textureSize = _labelRenderer->getContentSize();
    // An empty label is not divided by; it returns before positioning and leaves the saved normal
    // scale unchanged.
    if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
      _labelRenderer->setScale(1.0f);
      return;
    }
    // For example, a 200x40 widget over a 100x20 label gives scale 2 on x and 2 on y. Those values
    // also become the normal scale that pressing adds to.
    const float scaleX = _size.width / textureSize.width;
    const float scaleY = _size.height / textureSize.height;
    _labelRenderer->setScaleX(scaleX);
    _labelRenderer->setScaleY(scaleY);
    _normalScaleValueX = scaleX;
    _normalScaleValueY = scaleY;
  }
  // The label is centred in the widget's content size.
  _labelRenderer->setPosition(Point(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

}  // namespace kite::ui
