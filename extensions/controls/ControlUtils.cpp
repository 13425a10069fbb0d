/*
 * Shared helpers for the controls. They place a sprite of a named frame on a parent, convert
 * colours between RGB and the HSV hexcone model, unite two rectangles, and build a sprite only
 * from an image file that exists. No state is kept between calls.
 */
#include "extensions/controls/ControlUtils.h"

#include <algorithm>
#include <cmath>

#include "kite/2d/Sprite.h"
#include "kite/platform/FileUtils.h"

namespace kite::extension {

Sprite* ControlUtils::addSpriteToTarget(const std::string& spriteName, Node* target,
                                        const Point& position, const Point& anchor) {
  Sprite* sprite = Sprite::createWithSpriteFrameName(spriteName);
  if (!sprite) return nullptr;
  sprite->setPosition(position);
  sprite->setAnchorPoint(anchor);
  // With no target the sprite is still returned, just without a parent.
  if (target) target->addChild(sprite);
  return sprite;
}

HSV ControlUtils::HSVfromRGB(RGBA value) {
  HSV out;
  const double min = std::min({value.r, value.g, value.b});
  const double max = std::max({value.r, value.g, value.b});
  out.v = max;
  const double delta = max - min;
  if (max <= 0.0) {
    out.h = -1;
    out.s = 0;
    return out;
  }
  // Example: (1, 0.5, 0) has max 1, min 0 and delta 1. Red holds the max, so h = 0.5 × 60 = 30, s
  // = 1 and v = 1.
  out.s = delta / max;
  // Ties go to red first, then green. (1, 0, 0.5) gives h = −0.5 × 60 = −30, which is wrapped to
  // 330 below.
  if (value.r >= max) {
    out.h = (value.g - value.b) / delta;
  } else if (value.g >= max) {
    out.h = 2.0 + (value.b - value.r) / delta;
  } else {
    out.h = 4.0 + (value.r - value.g) / delta;
  }
  out.h *= 60.0;
  if (out.h < 0.0) out.h += 360.0;
  return out;
}

RGBA ControlUtils::RGBfromHSV(HSV value) {
  RGBA out;
  out.a = 1;
  if (value.s <= 0.0) {
    out.r = out.g = out.b = value.v;
    return out;
  }
  double hh = value.h;
  // A hue of 360 or more, or one that is not finite, is read as 0. The sector i picks the channel
  // order and f is the position within it. For h = 30, s = 1, v = 1: i = 0, f = 0.5, p = 0, t =
  // 0.5, giving (1, 0.5, 0).
  if (hh >= 360.0 || !std::isfinite(hh)) hh = 0.0;
  hh /= 60.0;
  const long i = long(hh);
  const double f = hh - double(i);
  const double p = value.v * (1.0 - value.s);
  const double q = value.v * (1.0 - value.s * f);
  const double t = value.v * (1.0 - value.s * (1.0 - f));
  switch (i) {
    case 0:
      out.r = value.v;
      out.g = t;
      out.b = p;
      break;
    case 1:
      out.r = q;
      out.g = value.v;
      out.b = p;
      break;
    case 2:
      out.r = p;
      out.g = value.v;
      out.b = t;
      break;
    case 3:
      out.r = p;
      out.g = q;
      out.b = value.v;
      break;
    case 4:
      out.r = t;
      out.g = p;
      out.b = value.v;
      break;
    default:
      out.r = value.v;
      out.g = p;
      out.b = q;
      break;
  }
  return out;
}

// Smallest rectangle covering both: (0,0,10,10) with (5,5,10,10) gives (0,0,15,15).
Rect ControlUtils::RectUnion(const Rect& rect1, const Rect& rect2) {
  const float minX = std::min(rect1.getMinX(), rect2.getMinX());
  const float minY = std::min(rect1.getMinY(), rect2.getMinY());
  const float maxX = std::max(rect1.getMaxX(), rect2.getMaxX());
  const float maxY = std::max(rect1.getMaxY(), rect2.getMaxY());
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

Sprite* spriteFromExistingFile(const std::string& file) {
  if (file.empty()) return nullptr;
  FileUtils* files = FileUtils::getInstance();
  // Existence is checked on the resolved full path, so a bare name found through the search paths
  // still passes.
  if (!files->isFileExist(files->fullPathForFilename(file))) return nullptr;
  return Sprite::create(file);
}

}  // namespace kite::extension
