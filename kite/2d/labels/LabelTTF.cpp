/*
 * Implements the older system-font text node as a thin wrapper around one inner Label created in
 * the constructor. Text, font, size, alignment, effect, colour and blend calls are forwarded to
 * it. Setters that can change the inner label's size raise _labelContentDirty, and visit then
 * copies its content size to the wrapper before children are visited; getContentSize copies it on
 * every call. Script sizes and counts pass through the two range helpers first.
 */
#include "kite/2d/labels/LabelTTF.h"

#include <cmath>

#include "kite/2d/labels/Label.h"
#include "kite/base/StringUtils.h"

namespace kite {

namespace {

// Sizes and counts from scripts may be negative, huge or NaN: truncated, then held in range.
unsigned labelTTFUnsigned(float value) {
  // The negated test also catches NaN, so NaN, zero and negatives all give 0. Values too large for
  // unsigned saturate instead of overflowing the cast.
  if (!(value > 0)) return 0;
  return value >= 4294967295.0f ? 4294967295u : unsigned(value);
}

// NaN gives 0 whatever the range. Otherwise the value is clamped and truncated: 300 in (0, 255)
// gives 255, -3.7 in (-1, 1024) gives -1, and 12.9 gives 12.
int labelTTFInt(float value, int low, int high) {
  if (std::isnan(value)) return 0;
  if (value <= float(low)) return low;
  if (value >= float(high)) return high;
  return int(value);
}

}  // namespace

LabelTTF* LabelTTF::create() { return autoreleased(new LabelTTF()); }

LabelTTF* LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize,
                           const Size& dimensions, TextHAlignment hAlignment,
                           TextVAlignment vAlignment) {
  auto* label = new LabelTTF();
  label->initWithString(text, fontName, fontSize, dimensions, hAlignment, vAlignment);
  return autoreleased(label);
}

LabelTTF* LabelTTF::createWithFontDefinition(const std::string& text,
                                             FontDefinition& textDefinition) {
  auto* label = new LabelTTF();
  label->initWithStringAndTextDefinition(text, textDefinition);
  return autoreleased(label);
}

// The inner label is anchored at zero, so it grows from the wrapper's bottom-left while the
// wrapper itself is centred. Cascading passes the wrapper's colour and opacity down to it.
LabelTTF::LabelTTF() {
  _renderLabel = Label::create();
  _renderLabel->setAnchorPoint(Point::ZERO);
  addChild(_renderLabel);
  setAnchorPoint(Point(0.5f, 0.5f));
  _labelContentDirty = false;
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
}

LabelTTF::~LabelTTF() = default;

bool LabelTTF::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                              const Size& dimensions, TextHAlignment hAlignment,
                              TextVAlignment vAlignment) {
  _renderLabel->setString(text);
  _renderLabel->setSystemFontSize(fontSize);
  // A negative or NaN width or height becomes 0.
  _renderLabel->setDimensions(labelTTFUnsigned(dimensions.width),
                              labelTTFUnsigned(dimensions.height));
  _renderLabel->setAlignment(hAlignment, vAlignment);
  _renderLabel->setSystemFontName(fontName);
  _labelContentDirty = true;
  return true;
}

bool LabelTTF::initWithStringAndTextDefinition(const std::string& text,
                                               FontDefinition& textDefinition) {
  _renderLabel->setFontDefinition(textDefinition);
  _renderLabel->setString(text);
  _labelContentDirty = true;
  return true;
}

void LabelTTF::setString(const std::string& text) {
  // Equal text returns before the size is marked dirty.
  if (text == _renderLabel->getString()) return;
  _renderLabel->setString(text);
  _labelContentDirty = true;
}

const std::string& LabelTTF::getString() const { return _renderLabel->getString(); }

TextHAlignment LabelTTF::getHorizontalAlignment() const {
  return _renderLabel->getHorizontalAlignment();
}

void LabelTTF::setHorizontalAlignment(TextHAlignment alignment) {
  _renderLabel->setAlignment(alignment, _renderLabel->getVerticalAlignment());
  _labelContentDirty = true;
}

TextVAlignment LabelTTF::getVerticalAlignment() const {
  return _renderLabel->getVerticalAlignment();
}

void LabelTTF::setVerticalAlignment(TextVAlignment alignment) {
  _renderLabel->setAlignment(_renderLabel->getHorizontalAlignment(), alignment);
  _labelContentDirty = true;
}

const Size& LabelTTF::getDimensions() const { return _renderLabel->getDimensions(); }

void LabelTTF::setDimensions(const Size& dimensions) {
  _renderLabel->setDimensions(labelTTFUnsigned(dimensions.width),
                              labelTTFUnsigned(dimensions.height));
  _labelContentDirty = true;
}

float LabelTTF::getFontSize() const { return _renderLabel->getSystemFontSize(); }

void LabelTTF::setFontSize(float fontSize) {
  _renderLabel->setSystemFontSize(fontSize);
  _labelContentDirty = true;
}

const std::string& LabelTTF::getFontName() const { return _renderLabel->getSystemFontName(); }

void LabelTTF::setFontName(const std::string& fontName) {
  _renderLabel->setSystemFontName(fontName);
  _labelContentDirty = true;
}

void LabelTTF::enableShadow(const Size& shadowOffset, float shadowOpacity, float shadowBlur,
                            bool /*updateTexture*/) {
  // Opacity 0.5 becomes alpha int(127.5) = 127, always on black. The blur is clamped but the inner
  // label stores 0 whatever is passed.
  _renderLabel->enableShadow(Color4B(0, 0, 0, uint8_t(labelTTFInt(shadowOpacity * 255, 0, 255))),
                             shadowOffset, labelTTFInt(shadowBlur, 0, 1 << 16));
  _labelContentDirty = true;
}

void LabelTTF::disableShadow(bool /*updateTexture*/) {
  // disableEffect clears the outline and the shadow together.
  _renderLabel->disableEffect();
  _labelContentDirty = true;
}

void LabelTTF::enableStroke(const Color3B& strokeColor, float strokeSize, bool /*updateTexture*/) {
  // The stroke size is clamped to -1..1024. Sizes below 1, such as 0.6 truncated to 0, only set
  // the colour and keep any current outline.
  _renderLabel->enableOutline(Color4B(strokeColor.r, strokeColor.g, strokeColor.b, 255),
                              labelTTFInt(strokeSize, -1, 1024));
  _labelContentDirty = true;
}

void LabelTTF::disableStroke(bool /*updateTexture*/) {
  _renderLabel->disableEffect();
  _labelContentDirty = true;
}

// Only the colour changes, so the size is not marked dirty.
void LabelTTF::setFontFillColor(const Color3B& tintColor, bool /*updateTexture*/) {
  _renderLabel->setTextColor(Color4B(tintColor.r, tintColor.g, tintColor.b, 255));
}

void LabelTTF::setTextDefinition(const FontDefinition& theDefinition) {
  _renderLabel->setFontDefinition(theDefinition);
  _labelContentDirty = true;
}

FontDefinition LabelTTF::getTextDefinition() const { return _renderLabel->getFontDefinition(); }

void LabelTTF::setBlendFunc(const BlendFunc& blendFunc) { _renderLabel->setBlendFunc(blendFunc); }

const BlendFunc& LabelTTF::getBlendFunc() const { return _renderLabel->getBlendFunc(); }

// Sets the inner label's scale to exactly ±1 rather than negating its current value.
void LabelTTF::setFlippedX(bool flippedX) { _renderLabel->setScaleX(flippedX ? -1.0f : 1.0f); }

void LabelTTF::setFlippedY(bool flippedY) { _renderLabel->setScaleY(flippedY ? -1.0f : 1.0f); }

std::string LabelTTF::getDescription() const {
  return StringUtils::format("<LabelTTF | FontName = %s, FontSize = %f, Label = '%s'>",
                             _renderLabel->getSystemFontName().c_str(),
                             _renderLabel->getSystemFontSize(), _renderLabel->getString().c_str());
}

// Refreshes from the inner label on every call, even through const, so the size is current before
// the next visit.
const Size& LabelTTF::getContentSize() const {
  const_cast<LabelTTF*>(this)->setContentSize(_renderLabel->getContentSize());
  return Node::getContentSize();
}

Rect LabelTTF::getBoundingBox() const { return _renderLabel->getBoundingBox(); }

void LabelTTF::visit(Renderer* renderer, const kmMat4& parentTransform,
                     bool parentTransformUpdated) {
  // Copies the inner size only after a change, before children are visited.
  if (_labelContentDirty) {
    setContentSize(_renderLabel->getContentSize());
    _labelContentDirty = false;
  }
  Node::visit(renderer, parentTransform, parentTransformUpdated);
}

}  // namespace kite
