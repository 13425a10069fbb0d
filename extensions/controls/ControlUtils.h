#pragma once

#include <string>

#include "kite/math/Geometry.h"

namespace kite {
class Node;
class Sprite;
}  // namespace kite

namespace kite::extension {

// Colour components from 0 to 1.
struct RGBA {
  double r = 0, g = 0, b = 0, a = 0;
};
// Hue in degrees; saturation and value from 0 to 1.
struct HSV {
  double h = 0, s = 0, v = 0;
};

// Stateless helpers the controls share. Main thread only (sprites).
class ControlUtils {
 public:
  // A sprite of the named frame placed at `position` with `anchor` and added to `target`;
  // null (and nothing added) when the frame is unknown.
  static Sprite* addSpriteToTarget(const std::string& spriteName, Node* target,
                                   const Point& position, const Point& anchor);
  // The hexcone model. Black gives h = −1; a grey gives s = 0 and a hue that is not a number.
  static HSV HSVfromRGB(RGBA value);
  // A saturation of 0 or less gives the grey (v, v, v) whatever the hue.
  static RGBA RGBfromHSV(HSV value);
  static Rect RectUnion(const Rect& rect1, const Rect& rect2);
};

// A sprite of the image file, or null when the file is not there (the texture cache would
// show its placeholder instead). For the controls' file-name factories.
Sprite* spriteFromExistingFile(const std::string& file);

}  // namespace kite::extension
