#pragma once

#include <string>

#include "kite/base/Clonable.h"
#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"

namespace kite {

class Texture2D;

// A named rectangle of a texture with the trimming data of a sprite sheet: whether the
// rectangle is stored turned 90 degrees, where the trimmed rectangle sits in the untrimmed
// image (offset from its centre) and the untrimmed size. Every value is kept in points and
// in pixels (points = pixels / the director's content scale factor); each setter keeps
// both forms in step. A frame holds either a retained texture or a texture file name.
// `create` functions return autoreleased frames. Main thread only.
class SpriteFrame : public Ref, public Clonable {
 public:
  // The rect in points; no rotation, zero offset, original size = rect size.
  static SpriteFrame* create(const std::string& filename, const Rect& rect);
  // Everything in pixels.
  static SpriteFrame* create(const std::string& filename, const Rect& rect, bool rotated,
                             const Point& offset, const Size& originalSize);
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                        const Point& offset, const Size& originalSize);

  // An empty frame for `init...`; `create` is the usual way.
  SpriteFrame() = default;
  ~SpriteFrame() override;

  bool initWithTexture(Texture2D* texture, const Rect& rect);
  bool initWithTextureFilename(const std::string& filename, const Rect& rect);
  bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Point& offset,
                       const Size& originalSize);
  bool initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated,
                               const Point& offset, const Size& originalSize);

  const Rect& getRectInPixels() const { return _rectInPixels; }
  void setRectInPixels(const Rect& rectInPixels);
  const Rect& getRect() const { return _rect; }
  void setRect(const Rect& rect);
  bool isRotated() const { return _rotated; }
  void setRotated(bool rotated) { _rotated = rotated; }
  const Point& getOffset() const { return _offset; }
  void setOffset(const Point& offset);
  const Point& getOffsetInPixels() const { return _offsetInPixels; }
  void setOffsetInPixels(const Point& offsetInPixels);
  const Size& getOriginalSize() const { return _originalSize; }
  void setOriginalSize(const Size& originalSize) { _originalSize = originalSize; }
  const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
  void setOriginalSizeInPixels(const Size& sizeInPixels) { _originalSizeInPixels = sizeInPixels; }

  // The frame's own texture; without one, the texture cache's texture for the file name
  // (not kept by the frame); null when there is neither.
  Texture2D* getTexture();
  // Retains the new texture and releases the old one.
  void setTexture(Texture2D* texture);
  const std::string& getTextureFilename() const { return _textureFilename; }

  // Same file name, pixel values and texture.
  SpriteFrame* clone() const override;

 protected:
  // The rectangle, offset and original size in pixels, with their point values.
  void setGeometryInPixels(const Rect& rect, bool rotated, const Point& offset,
                           const Size& originalSize);

  Point _offset;
  Size _originalSize;
  Rect _rectInPixels;
  bool _rotated = false;
  Rect _rect;
  Point _offsetInPixels;
  Size _originalSizeInPixels;
  Texture2D* _texture = nullptr;
  std::string _textureFilename;
};

}  // namespace kite
