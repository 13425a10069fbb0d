#pragma once

#include <string>

#include "kite/math/Color.h"
#include "kite/math/Geometry.h"

namespace kite {

enum class TextHAlignment : int { LEFT = 0, CENTER = 1, RIGHT = 2 };

enum class TextVAlignment : int { TOP = 0, CENTER = 1, BOTTOM = 2 };

// A request to render text in a system font: what labels hand to the device's text
// rendering. A plain value; its colours are opaque.
struct FontDefinition {
  std::string fontName;
  // In points.
  int fontSize = 0;
  TextHAlignment alignment = TextHAlignment::CENTER;
  TextVAlignment vertAlignment = TextVAlignment::TOP;
  // The box to render into; 0 on a side fits that side to the text.
  Size dimensions;
  Color3B fontFillColor = Color3B(255, 255, 255);

  bool shadowEnabled = false;
  Size shadowOffset;
  float shadowBlur = 0;
  // 0 to 1.
  float shadowOpacity = 0;

  bool strokeEnabled = false;
  Color3B strokeColor = Color3B(0, 0, 0);
  float strokeSize = 0;
};

}  // namespace kite
