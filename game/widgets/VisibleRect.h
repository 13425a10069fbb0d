#pragma once

#include "kite/math/Geometry.h"

namespace kite {
class Node;
}

// Placement on the visible screen for the game scripts: the visible rectangle (one point
// beyond the visible area on every side) and its nine anchors, one node placed against
// another, and the screen-scale functions, which are all 1 here (the design is drawn at its
// native size). Static functions only; main thread.
//
// The rectangle and the anchors follow the director's visible area: they are computed again
// whenever its origin or size changed since the last call (windows here resize).
class VisibleRect {
 public:
  // Placement flags of relativePosition; the first set bit of each rule wins.
  enum : unsigned {
    kCentre = 0x1,
    kTopInside = 0x2,
    kBottomInside = 0x4,
    kLeftInside = 0x8,
    kRightInside = 0x10,
    kAbove = 0x20,
    kBelow = 0x40,
    kLeftOf = 0x80,
    kRightOf = 0x100,
    kCentreHorizontally = 0x200,
    kCentreVertically = 0x400,
  };

  static kite::Rect rect();
  static kite::Point center();
  static kite::Point top();
  static kite::Point topRight();
  static kite::Point right();
  static kite::Point bottomRight();
  static kite::Point bottom();
  static kite::Point bottomLeft();
  static kite::Point left();
  static kite::Point topLeft();

  static float SFGetScaleX() { return 1.0f; }
  static float SFGetScaleY() { return 1.0f; }
  static float SFGetScale() { return 1.0f; }
  static float SFGetScaleOverOne() { return 1.0f; }
  static kite::Point getScaleXY(const kite::Size&) { return kite::Point(1, 1); }
  static kite::Point getNodeScale(kite::Node*, const kite::Size&) { return kite::Point(1, 1); }
  static kite::Size getScaleSize(const kite::Size& size) { return size; }
  static kite::Point getScalePoint(const kite::Point& point) { return point; }
  static float getScaleLength(float length) { return length; }
  static kite::Size sizeToFix(const kite::Size& size, int, int) { return size; }
  static int autoFontSize(int size) { return int(float(size)); }

  // Sets the anchor point, then the scale to 1.
  static void autoScaleNode(kite::Node* node, const kite::Point& anchor);
  // Mode 0: scale x then scale y to 1; any other mode: the uniform scale to 1.
  static void autoSizeNode(kite::Node* node, int mode = 1);
  // Scale 1 when the visible area is smaller than the 640 × 960 design; otherwise nothing.
  static void autoSizeNodeForSmall(kite::Node* node);
  // The content size of a node without children; for a node with children, the size of the
  // box from (0, 0) widened by every child's bounding box.
  static kite::Size nodeSize(kite::Node* node);

  // Moves `node` against `target` by `flags` (the enum above), then by `offset`. When the
  // target is the node's parent the result is in the target's space. Null node or target:
  // nothing. `useContentSize` measures by content (or widget) size instead of bounding box.
  static void relativePosition(kite::Node* node, kite::Node* target, unsigned flags = kCentre,
                               const kite::Point& offset = kite::Point(0, 0), bool unused = true,
                               bool useContentSize = false);
  // relativePosition, then down and left by half the node's content size.
  static void relativeCenterPoint(kite::Node* node, kite::Node* target, unsigned flags = kCentre,
                                  const kite::Point& offset = kite::Point(0, 0), bool unused = true,
                                  bool useContentSize = false);
};
