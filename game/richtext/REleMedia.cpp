/*
 * Loads the media behind the picture tags and lays each one out as a single glyph-like box, and
 * connects the touchable spans to the container's touch overlay. Images and sprites pick their
 * texture and rectangle at the start of each layout and size their box from it. An armature is
 * created once while parsing, through a replaceable seam, and is held by one reference. It is
 * attached to the overlay at the next render. Touchables register at every layout and hit-test
 * against their touch rectangles, offset by where the element now sits.
 */
#include "game/richtext/REleMedia.h"

#include <cmath>

#include "kite/2d/Node.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/Log.h"
#include "kite/base/Touch.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/ArmatureDataManager.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite::extension {

namespace {

std::string mediaAttribute(RAttributeMap* attributes, const char* name) {
  auto found = attributes->find(name);
  // A missing attribute reads as the empty string.
  return found == attributes->end() ? std::string() : found->second;
}

// A float size or position truncated toward zero into the 16-bit range (NaN reads 0).
int16_t truncateToInt16(float value) {
  // NaN is tested first because clamping it gives no defined number; otherwise 12.9 reads 12,
  // -12.9 reads -12 and 40000 reads 32767.
  if (std::isnan(value)) return 0;
  return int16_t(std::clamp(std::trunc(double(value)), double(INT16_MIN), double(INT16_MAX)));
}

// "texture-rect": the edges top, right, bottom, left.
void readTextureRect(RAttributeMap* attributes, RTexture* texture) {
  // The value is given as top, right, bottom, left: "10 50 30 20" yields position 20, 10 and size
  // 30 by 20.
  auto found = attributes->find("texture-rect");
  if (found == attributes->end()) return;
  int16_t edges[4];
  parseFourNumbers(found->second, edges);
  texture->rect = {
      {edges[3], edges[0]},
      {clampToInt16(int64_t(edges[1]) - edges[3]), clampToInt16(int64_t(edges[2]) - edges[0])}};
}

// Zero sides of the box come from the texture rectangle; the box rises from the origin.
void sizeFromTextureRect(RMetrics* metrics, const RTexture& texture) {
  // A width or height already set on the box is kept. Setting rect.pos.y to the texture height
  // makes the box reach up from the baseline, and the advance is the box width plus its x offset;
  // for example, width 30 at x 2 advances 32.
  if (metrics->rect.size.w == 0) metrics->rect.size.w = texture.rect.size.w;
  if (metrics->rect.size.h == 0) metrics->rect.size.h = texture.rect.size.h;
  metrics->rect.pos.y = texture.rect.size.h;
  metrics->advance = {clampToInt16(int64_t(metrics->rect.size.w) + metrics->rect.pos.x), 0};
}

RArmatureSeam defaultArmatureSeam() {
  RArmatureSeam seam;
  seam.create = [](const std::string& name) -> kite::Node* {
    // The data is looked up first, so an unknown name answers null with one log line.
    if (!studio::ArmatureDataManager::getInstance()->getArmatureData(name)) {
      kite::log("[CCRich] armature %s not shown: no armature data of that name is loaded",
                kite::loggedText(name).c_str());
      return nullptr;
    }
    return studio::Armature::create(name);
  };
  seam.play = [](kite::Node* node, const std::string& movement, int durationTo, int loop) {
    auto* armature = dynamic_cast<studio::Armature*>(node);
    if (armature && armature->getAnimation()) {
      armature->getAnimation()->play(movement, durationTo, loop);
    }
  };
  return seam;
}

RArmatureSeam& armatureSeam() {
  // Built on first use; setArmatureSeam assigns over this same object.
  static RArmatureSeam seam = defaultArmatureSeam();
  return seam;
}

}  // namespace

bool REleHTMLImg::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  _src = mediaAttribute(attributes, "src");
  _alt = mediaAttribute(attributes, "alt");
  readTextureRect(attributes, &_texture);
  return true;
}

void REleHTMLImg::onCompositStart(IRichCompositor*) {
  kite::TextureCache* textures = kite::TextureCache::getInstance();
  // An empty src or a missing texture cache skips the load and leaves the zero box.
  kite::Texture2D* texture = textures && !_src.empty() ? textures->addImage(_src) : nullptr;
  if (!texture) return;
  _texture.setTexture(texture);
  // Sides left at 0 by texture-rect take the image's full pixel size, while sides it set are kept,
  // so texture-rect can pick out part of the image.
  if (_texture.rect.size.w == 0) _texture.rect.size.w = clampToInt16(texture->getPixelsWide());
  if (_texture.rect.size.h == 0) _texture.rect.size.h = clampToInt16(texture->getPixelsHigh());
  sizeFromTextureRect(&_metrics, _texture);
}

bool REleHTMLSprite::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  _src = mediaAttribute(attributes, "src");
  readTextureRect(attributes, &_texture);
  return true;
}

void REleHTMLSprite::onCompositStart(IRichCompositor*) {
  kite::SpriteFrameCache* frames = kite::SpriteFrameCache::getInstance();
  kite::SpriteFrame* frame = frames ? frames->getSpriteFrame(_src) : nullptr;
  if (!frame) {
    kite::log("NO SpriteFrameByName = %s", kite::loggedText(_src).c_str());
    return;
  }
  kite::Texture2D* texture = frame->getTexture();
  if (!texture) return;
  _texture.setTexture(texture);
  // The frame's rotation flag and its rectangle within the atlas texture are copied so that the
  // quad samples the frame's region.
  _texture.rotated = frame->isRotated();
  const kite::Rect& rect = frame->getRect();
  _texture.rect = {{truncateToInt16(rect.origin.x), truncateToInt16(rect.origin.y)},
                   {truncateToInt16(rect.size.width), truncateToInt16(rect.size.height)}};
  sizeFromTextureRect(&_metrics, _texture);
}

void setArmatureSeam(RArmatureSeam seam) {
  // Each empty member falls back on its own, so a seam that supplies only create keeps the default
  // play.
  RArmatureSeam fallback = defaultArmatureSeam();
  if (!seam.create) seam.create = fallback.create;
  if (!seam.play) seam.play = fallback.play;
  armatureSeam() = std::move(seam);
}

const RArmatureSeam& getArmatureSeam() { return armatureSeam(); }

REleArmature::~REleArmature() {
  if (_armature) _armature->release();
  _armature = nullptr;
}

bool REleArmature::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  _src = mediaAttribute(attributes, "src");
  // Returning false hands the failure back through parse; an element with no src, or whose
  // armature cannot be created, holds no figure.
  if (_src.empty()) return false;
  const RArmatureSeam& seam = armatureSeam();
  kite::Node* armature = seam.create ? seam.create(_src) : nullptr;
  if (!armature) return false;
  // A second parse of the same element releases the previous figure before taking the new
  // reference.
  if (_armature) _armature->release();
  _armature = armature;
  _armature->retain();
  // The anchor sits at the top-left corner, so the position set at render places that corner.
  _armature->setAnchorPoint(kite::Point(0, 1));
  const kite::Size& size = _armature->getContentSize();
  const int16_t w = truncateToInt16(size.width), h = truncateToInt16(size.height);
  _metrics.rect.size = {w, h};
  // The figure advances the pen by both its width and its height, and rect.pos.y = h makes its box
  // rise from the baseline like an image.
  _metrics.advance = {w, h};
  _metrics.rect.pos.y = h;
  _attachPending = true;
  // Only play="auto" with a non-empty anim starts a movement, and it starts while parsing rather
  // than at render.
  if (mediaAttribute(attributes, "play") == "auto") {
    _anim = mediaAttribute(attributes, "anim");
    if (!_anim.empty() && seam.play) seam.play(_armature, _anim, -1, 1);
  }
  return true;
}

void REleArmature::onRenderPost(IRichNode* container, RRect) {
  if (!_attachPending || !_armature) return;
  const kite::Size& size = _armature->getContentSize();
  const kite::Point& anchor = _armature->getAnchorPoint();
  // With anchor 0, 1 this comes down to the global position itself: a 40 by 20 figure at global
  // 100, 200 gets x = 100 and y = 20 + 200 - 20 = 200.
  _armature->setPosition(size.width * anchor.x + _globalPosition.x,
                         size.height * anchor.y + _globalPosition.y - _metrics.rect.size.h);
  if (container) container->addOverlayNode(_armature);
  // Cleared so that later renders do not add the node to the overlay again; only a new parse sets
  // it.
  _attachPending = false;
}

REleHTMLTouchable::REleHTMLTouchable() {
  _underline = false;
  _background = false;
  _backgroundColor = 0xFFFFFFFF;
  // Dirty from the start so the first render emits this span's drawables.
  _dirty = true;
}

void REleHTMLTouchable::onCompositStart(IRichCompositor* compositor) {
  if (IRichNode* container = compositor->getContainer()) container->addTouchable(this);
}

bool REleHTMLTouchable::isLocationInside(const kite::Point& point) {
  // Touch rectangles are relative to the frame the element was laid out in, which is recovered as
  // global minus local position. Each rectangle hangs down from its pos.y, so a 50 by 10 rect at
  // 0, 0 with offset 100, 200 covers x 100 to 150 and y 190 to 200.
  const int64_t offsetX = int64_t(_globalPosition.x) - _localPosition.x;
  const int64_t offsetY = int64_t(_globalPosition.y) - _localPosition.y;
  for (const RRect& r : _touchRects) {
    const kite::Rect area(float(offsetX + r.pos.x), float(offsetY + r.pos.y - r.size.h),
                          float(r.size.w), float(r.size.h));
    if (area.containsPoint(point)) return true;
  }
  return false;
}

bool REleHTMLTouchable::onTouchBegan(kite::Node*, kite::Touch*) { return true; }

void REleHTMLTouchable::onTouchMoved(kite::Node* node, kite::Touch* touch) {
  if (node && touch) node->convertToNodeSpace(touch->getLocation());
}

void REleHTMLTouchable::onTouchEnded(kite::Node* node, kite::Touch* touch) {
  if (node && touch) node->convertToNodeSpace(touch->getLocation());
}

void REleHTMLTouchable::onTouchCancelled(kite::Node* node, kite::Touch* touch) {
  if (node && touch) node->convertToNodeSpace(touch->getLocation());
}

void REleHTMLTouchable::parseTouchableAttributes(RAttributeMap* attributes, std::string* name) {
  *name = mediaAttribute(attributes, "name");
  const uint32_t background = parseColor(mediaAttribute(attributes, "bgcolor"));
  // Underline is on for every touchable parsed here; a background is drawn only when bgcolor
  // parses to a non-zero colour, and a missing bgcolor parses to 0.
  setUnderline(true);
  setBackground(false);
  if (background != 0) {
    setBackground(true);
    _backgroundColor = background;
  }
  setEnabled(true);
}

bool REleHTMLButton::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  _value = mediaAttribute(attributes, "value");
  // The button reports "value", and both the name and the styling come from the shared reader.
  parseTouchableAttributes(attributes, &_name);
  return true;
}

void REleHTMLButton::onTouchEnded(kite::Node* node, kite::Touch* touch) {
  REleHTMLTouchable::onTouchEnded(node, touch);
  kite::log("[Rich HTML Button Clicked] name=%s, value=%s", kite::loggedText(_name).c_str(),
            kite::loggedText(_value).c_str());
}

bool REleHTMLAnchor::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  // The anchor reports its href where other touchables report a value.
  _href = mediaAttribute(attributes, "href");
  parseTouchableAttributes(attributes, &_name);
  return true;
}

}  // namespace kite::extension
