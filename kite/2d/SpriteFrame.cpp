/*
 * Builds texture-region frames and keeps every geometric value twice, in points and in pixels,
 * converting with the director's content scale factor. The short init forms take a rect in points
 * and derive pixel geometry with no rotation or offset. The long forms take pixels and all funnel
 * into setGeometryInPixels. A frame either retains a texture or keeps only a file name, whose
 * texture is fetched from the texture cache on each getTexture call.
 */
#include "kite/2d/SpriteFrame.h"

#include "kite/base/Director.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// Example: with scale 2, the rect (10, 20, 30, 40) in points becomes (20, 40, 60, 80) in pixels.
Rect rectToPixels(const Rect& rect) {
  const float scale = directorContentScaleFactor();
  return Rect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
              rect.size.height * scale);
}

// The inverse of rectToPixels; the factor is read on each call, so results follow the current
// scale.
Rect rectToPoints(const Rect& rect) {
  const float scale = directorContentScaleFactor();
  return Rect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale,
              rect.size.height / scale);
}

}  // namespace

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect) {
  auto* frame = new SpriteFrame();
  return autoreleasedOrNull(frame, frame->initWithTextureFilename(filename, rect));
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect, bool rotated,
                                 const Point& offset, const Size& originalSize) {
  auto* frame = new SpriteFrame();
  return autoreleasedOrNull(
      frame, frame->initWithTextureFilename(filename, rect, rotated, offset, originalSize));
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
  auto* frame = new SpriteFrame();
  return autoreleasedOrNull(frame, frame->initWithTexture(texture, rect));
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Point& offset, const Size& originalSize) {
  auto* frame = new SpriteFrame();
  return autoreleasedOrNull(frame,
                            frame->initWithTexture(texture, rect, rotated, offset, originalSize));
}

SpriteFrame::~SpriteFrame() {
  if (_texture) _texture->release();
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect) {
  // The point rect is converted first, and its pixel size doubles as the original size.
  const Rect rectInPixels = rectToPixels(rect);
  return initWithTexture(texture, rectInPixels, false, Point::ZERO, rectInPixels.size);
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect) {
  const Rect rectInPixels = rectToPixels(rect);
  return initWithTextureFilename(filename, rectInPixels, false, Point::ZERO, rectInPixels.size);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                  const Point& offset, const Size& originalSize) {
  setTexture(texture);
  setGeometryInPixels(rect, rotated, offset, originalSize);
  return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect,
                                          bool rotated, const Point& offset,
                                          const Size& originalSize) {
  // Any texture held from earlier is released, so the texture is looked up by file name whenever
  // it is asked for.
  setTexture(nullptr);
  _textureFilename = filename;
  setGeometryInPixels(rect, rotated, offset, originalSize);
  return true;
}

void SpriteFrame::setGeometryInPixels(const Rect& rect, bool rotated, const Point& offset,
                                      const Size& originalSize) {
  _rectInPixels = rect;
  _rect = rectToPoints(rect);
  _offsetInPixels = offset;
  // Example: a pixel offset (4, -6) at scale 2 is (2, -3) in points.
  _offset = offset / directorContentScaleFactor();
  _originalSizeInPixels = originalSize;
  _originalSize = originalSize / directorContentScaleFactor();
  _rotated = rotated;
}

void SpriteFrame::setRect(const Rect& rect) {
  _rect = rect;
  _rectInPixels = rectToPixels(rect);
}

void SpriteFrame::setRectInPixels(const Rect& rectInPixels) {
  _rectInPixels = rectInPixels;
  _rect = rectToPoints(rectInPixels);
}

void SpriteFrame::setOffset(const Point& offset) {
  _offset = offset;
  _offsetInPixels = offset * directorContentScaleFactor();
}

void SpriteFrame::setOffsetInPixels(const Point& offsetInPixels) {
  _offsetInPixels = offsetInPixels;
  _offset = offsetInPixels / directorContentScaleFactor();
}

Texture2D* SpriteFrame::getTexture() {
  // A frame built from a file name has no stored texture; the cache lookup is repeated on every
  // call, and the result is not retained by the frame.
  if (_texture) return _texture;
  if (_textureFilename.empty()) return nullptr;
  const Director* director = Director::getInstance();
  TextureCache* cache = director ? director->getTextureCache() : nullptr;
  return cache ? cache->addImage(_textureFilename) : nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture) {
  if (_texture == texture) return;
  if (texture) texture->retain();
  if (_texture) _texture->release();
  _texture = texture;
}

SpriteFrame* SpriteFrame::clone() const {
  // The pixel values are copied, so the clone's point values are recomputed with the current scale
  // factor.
  SpriteFrame* copy = SpriteFrame::create(_textureFilename, _rectInPixels, _rotated,
                                          _offsetInPixels, _originalSizeInPixels);
  // The copy shares and retains the same texture object rather than a duplicate.
  copy->setTexture(_texture);
  return copy;
}

}  // namespace kite
