#pragma once

namespace kite {

class Label;

// Lays out the text of an atlas label: places every character (`createStringSprites`),
// wraps lines at the label's wrap width (`multilineText`) and shifts lines for centre and
// right alignment (`alignText`). Works on the label's layout state; keeps none of its own.
// Main thread only.
class LabelTextFormatter {
 public:
  // Records every character's letter and sets the content size; false for an empty text.
  static bool createStringSprites(Label* label);
  // Rewrites the label's current text with line breaks. A single character wider than
  // the wrap width stays alone on its line.
  static bool multilineText(Label* label);
  static bool alignText(Label* label);
};

}  // namespace kite
