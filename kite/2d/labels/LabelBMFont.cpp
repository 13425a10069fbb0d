/*
 * Wraps a Label created in the constructor as the only child, and forwards text and layout calls
 * to it. After each forwarded change it copies the inner label's content size, which makes the
 * label lay out at once. getContentSize syncs that size again on every query, so calls that skip
 * the copy still report the current size.
 */
#include "kite/2d/labels/LabelBMFont.h"

#include "kite/2d/Sprite.h"
#include "kite/2d/labels/Label.h"
#include "kite/base/StringUtils.h"

namespace kite {

namespace {

// A width from a script may be negative, huge or NaN.
unsigned labelBMFontWidth(float width) {
  // NaN and negative widths both fail this test and give 0. The float constant rounds to 2^32, so
  // any width at or above it is clamped instead of cast, which would be undefined; 120.7 becomes
  // 120.
  if (!(width > 0)) return 0;
  return width >= 4294967295.0f ? 4294967295u : unsigned(width);
}

}  // namespace

LabelBMFont* LabelBMFont::create() { return autoreleased(new LabelBMFont()); }

LabelBMFont* LabelBMFont::create(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment, const Point& imageOffset) {
  auto* label = new LabelBMFont();
  return autoreleasedOrNull(label,
                            label->initWithString(text, fntFile, width, alignment, imageOffset));
}

LabelBMFont::LabelBMFont() {
  // The inner label sits at the wrapper's origin, while the wrapper itself is centred. Cascading
  // opacity lets the wrapper's opacity reach the letters.
  _label = Label::create();
  _label->setAnchorPoint(Point::ZERO);
  addChild(_label);
  setAnchorPoint(Point(0.5f, 0.5f));
  setCascadeOpacityEnabled(true);
}

LabelBMFont::~LabelBMFont() = default;

bool LabelBMFont::initWithString(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment, const Point& imageOffset) {
  // On failure the previous file name is kept, and nothing else is changed.
  if (!_label->setBMFontFilePath(fntFile, imageOffset)) return false;
  _fntFile = fntFile;
  _label->setMaxLineWidth(labelBMFontWidth(width));
  // The vertical alignment already on the inner label is kept.
  _label->setAlignment(alignment, _label->getVerticalAlignment());
  _label->setString(text);
  setContentSize(_label->getContentSize());
  return true;
}

void LabelBMFont::setString(const std::string& text) {
  _label->setString(text);
  setContentSize(_label->getContentSize());
}

const std::string& LabelBMFont::getString() const { return _label->getString(); }

void LabelBMFont::setAlignment(TextHAlignment alignment) {
  _label->setAlignment(alignment, _label->getVerticalAlignment());
  setContentSize(_label->getContentSize());
}

void LabelBMFont::setWidth(float width) {
  _label->setMaxLineWidth(labelBMFontWidth(width));
  setContentSize(_label->getContentSize());
}

void LabelBMFont::setLineBreakWithoutSpace(bool breakWithoutSpace) {
  _label->setLineBreakWithoutSpace(breakWithoutSpace);
  setContentSize(_label->getContentSize());
}

void LabelBMFont::setFntFile(const std::string& fntFile, const Point& imageOffset) {
  // The name is recorded before the load, and the load's result is not checked.
  if (fntFile == _fntFile) return;
  _fntFile = fntFile;
  _label->setBMFontFilePath(fntFile, imageOffset);
}

void LabelBMFont::setBlendFunc(const BlendFunc& blendFunc) { _label->setBlendFunc(blendFunc); }

const BlendFunc& LabelBMFont::getBlendFunc() const { return _label->getBlendFunc(); }

Sprite* LabelBMFont::getLetter(int letterIndex) { return _label->getLetter(letterIndex); }

std::string LabelBMFont::getDescription() const {
  return StringUtils::format("<LabelBMFont | Tag = %d, Label = '%s'>", _tag,
                             _label->getString().c_str());
}

const Size& LabelBMFont::getContentSize() const {
  // Querying the inner label's size rebuilds it first, so the cached size of the wrapper is
  // refreshed through a const_cast.
  const_cast<LabelBMFont*>(this)->setContentSize(_label->getContentSize());
  return Node::getContentSize();
}

Rect LabelBMFont::getBoundingBox() const { return _label->getBoundingBox(); }

Node* LabelBMFont::getChildByTag(int tag) const { return _label->getLetter(tag); }

void LabelBMFont::setColor(const Color3B& color) { _label->setColor(color); }

void LabelBMFont::setOpacityModifyRGB(bool isOpacityModifyRGB) {
  _label->setOpacityModifyRGB(isOpacityModifyRGB);
  // The inner label is one of the children, so it receives the flag here as well.
  for (Node* child : _children) child->setOpacityModifyRGB(isOpacityModifyRGB);
}

bool LabelBMFont::isOpacityModifyRGB() const { return _label->isOpacityModifyRGB(); }

}  // namespace kite
