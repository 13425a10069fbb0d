#pragma once

#include <string>

#include "kite/2d/Node.h"
#include "shell/ShellAlert.h"

namespace kite {
class LayerColor;
}

// The drawing of one alert: a rounded panel with the title, the message wrapped to the
// panel's width, and a row of buttons along its bottom (one button per title, in index
// order from the left; three or more stack from the top). Sized in design points for the
// visible area it is made for, which it always fits: the panel is at most 520 points wide
// and keeps a margin on every side. Its text keeps its size: a title is cut to 2 lines, a
// message to 16 lines and to the height the visible area leaves it (at least one line), as
// laid out in the font, each ending with "…" where cut. On a visible area too small for a
// panel 240 points wide with one line of message, the panel is laid out at that size and
// scaled down to fit. Text is drawn with the system's
// Chinese font (fontconfig's answer for Chinese), which also covers Latin text.
//
// The panel's children carry tags, so that tests and tools can find them: the title
// kTitleTag, the message kMessageTag, button i kButtonTagBase + i.
//
// `create` returns an autoreleased node, anchored at its centre. Main thread, with the GL
// context current.
class AlertPanel : public kite::Node {
 public:
  static constexpr int kTitleTag = 1;
  static constexpr int kMessageTag = 2;
  static constexpr int kButtonTagBase = 100;

  static AlertPanel* create(const AlertView& alertView, const kite::Size& visibleSize);

  int buttonCount() const { return _buttonCount; }
  // The button under a point in world space (a touch's location), or -1.
  int buttonAt(const kite::Point& location) const;
  // Shades a button as held down; -1 shades none.
  void setHighlighted(int buttonIndex);

  // The font file the alerts draw with; empty (the default font) when fontconfig has no
  // Chinese font, which is logged once.
  static const std::string& fontFile();

 private:
  bool initWithAlert(const AlertView& alertView, const kite::Size& visibleSize);
  kite::LayerColor* button(int index) const;

  int _buttonCount = 0;
  int _highlighted = -1;
};
