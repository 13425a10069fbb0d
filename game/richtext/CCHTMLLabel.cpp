#include "game/richtext/CCHTMLLabel.h"

#include <algorithm>
#include <cmath>

namespace kite::extension {

namespace {

int16_t truncateSide(float value) {
  if (std::isnan(value)) return 0;
  // Held inside the 64-bit range first, so that the conversion is defined for any float.
  const auto whole = int64_t(std::clamp<double>(std::trunc(double(value)), -1e15, 1e15));
  return int16_t(uint16_t(uint64_t(whole) & 0xFFFF));
}

}  // namespace

uint32_t packPreferredSize(const kite::Size& size) {
  return RSize{truncateSide(size.width), truncateSide(size.height)}.pack();
}

kite::Size unpackPreferredSize(uint32_t packed) {
  const RSize size = RSize::unpack(packed);
  return kite::Size(size.w, size.h);
}

CCHTMLLabel* CCHTMLLabel::create() { return createWithString(nullptr, kite::Size(), "default", false); }

CCHTMLLabel* CCHTMLLabel::createWithString(const char* text, const kite::Size& preferredSize,
                                           const char* fontAlias, bool wrapword) {
  auto* label = new CCHTMLLabel();
  if (!label->init() || !label->initWithString(text, preferredSize, fontAlias, wrapword)) {
    delete label;
    return nullptr;
  }
  label->autorelease();
  return label;
}

CCHTMLLabel::~CCHTMLLabel() {
  if (_node) _node->release();
  _node = nullptr;
}

bool CCHTMLLabel::initWithString(const char* text, const kite::Size& preferredSize,
                                 const char* fontAlias, bool wrapword) {
  CCHTMLNode* node = CCHTMLNode::create(this);
  if (!node) return false;
  if (_node) {
    removeChild(_node, true);
    _node->release();
  }
  _node = node;
  _node->retain();
  addChild(_node);
  _node->ignoreAnchorPointForPosition(true);
  _node->setAnchorPoint(kite::Point(0, 0));
  _node->setDefaultWrapline(true);
  _node->setDefaultWrapword(wrapword);
  _node->setDefaultSpacing(1);
  _node->setDefaultPadding(0);
  _node->setDefaultAlignment(0);
  _node->setDefaultFontAlias(fontAlias ? fontAlias : "default");
  _node->setPreferredSize(packPreferredSize(preferredSize));
  if (text) _node->setString(text);
  return true;
}

void CCHTMLLabel::setString(const std::string& text) { _node->setString(text.c_str()); }

const std::string& CCHTMLLabel::getString() const {
  _textCopy = _node->getString();
  return _textCopy;
}

void CCHTMLLabel::appendString(const char* text) { _node->appendString(text); }
void CCHTMLLabel::setPreferredSize(uint32_t size) { _node->setPreferredSize(size); }
void CCHTMLLabel::setPlainMode(bool plain) { _node->setPlainMode(plain); }
void CCHTMLLabel::setDefaultFontAlias(const char* alias) { _node->setDefaultFontAlias(alias); }
void CCHTMLLabel::setDefaultColor(uint32_t color) { _node->setDefaultColor(color); }
void CCHTMLLabel::setDefaultAlignment(int align) { _node->setDefaultAlignment(align); }
void CCHTMLLabel::setDefaultWrapline(bool wrap) { _node->setDefaultWrapline(wrap); }
void CCHTMLLabel::setDefaultWrapword(bool wrap) { _node->setDefaultWrapword(wrap); }
void CCHTMLLabel::setDefaultSpacing(int spacing) { _node->setDefaultSpacing(spacing); }
void CCHTMLLabel::setDefaultPadding(int padding) { _node->setDefaultPadding(padding); }
uint32_t CCHTMLLabel::getPreferredSize() { return _node->getPreferredSize(); }
bool CCHTMLLabel::isPlainMode() { return _node->isPlainMode(); }
const char* CCHTMLLabel::getDefaultFontAlias() { return _node->getDefaultFontAlias(); }
uint32_t CCHTMLLabel::getDefaultColor() { return _node->getDefaultColor(); }
int CCHTMLLabel::getDefaultAlignment() { return _node->getDefaultAlignment(); }
bool CCHTMLLabel::isDefaultWrapline() { return _node->isDefaultWrapline(); }
int CCHTMLLabel::getDefaultSpacing() { return _node->getDefaultSpacing(); }
int CCHTMLLabel::getDefaultPadding() { return _node->getDefaultPadding(); }

}  // namespace kite::extension
