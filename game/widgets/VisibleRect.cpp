/*
 * Computes screen placement from the director's visible area. rect() caches a rectangle one point
 * larger than the visible area on every side, and rebuilds it only when the visible origin or size
 * differs from the cached one; the nine anchor functions each read that rectangle.
 * relativePosition measures node and target through placementBoxOf, sets the centre first, lets
 * one vertical and one horizontal rule override a single axis, then converts into the target's
 * space when the target is the node's parent. The scale helpers only force scale 1 or set the
 * anchor, and nodeSize measures children's bounding boxes.
 */
#include "game/widgets/VisibleRect.h"

#include <algorithm>

#include "kite/2d/Node.h"
#include "kite/base/Director.h"
#include "kite/ui/Widget.h"

namespace {

// Design size of the layout. autoSizeNodeForSmall compares the visible area against it on each
// axis separately, so a 700 × 900 area counts as small because its height is under 960.
constexpr float kDesignWidth = 640;
constexpr float kDesignHeight = 960;
// Masks tested against the flags at the end of relativePosition when the target is the node's
// parent. A bit shared with the first mask converts x, and one shared with the second converts y,
// into the target's space; an axis with no shared bit stays in the parent's space.
constexpr unsigned kHorizontalFlags = 0x399;
constexpr unsigned kVerticalFlags = 0x467;

// The visible area the cached rectangle was made from, and the rectangle.
struct VisibleRectCache {
  // False until the first rect() call, so the first call builds the rectangle even when the
  // visible area equals the default-constructed origin and size.
  bool made = false;
  kite::Point origin;
  kite::Size size;
  kite::Rect rect;
};

// Function-local static, so the single cache is built on first use and shared by every rect()
// call.
VisibleRectCache& visibleRectCache() {
  static VisibleRectCache cache;
  return cache;
}

// A node's box as placement sees it: anchor, size, lower-left corner and centre.
struct PlacementBox {
  kite::Point anchor;
  kite::Size size;
  kite::Point corner;
  kite::Point centre;
};

PlacementBox placementBoxOf(kite::Node* node, bool useContentSize) {
  PlacementBox box;
  // Nodes that ignore the anchor for positioning are placed by their lower-left corner, so the
  // anchor counts as (0, 0) and the corner equals the position.
  box.anchor = node->isIgnoreAnchorPointForPosition() ? kite::Point(0, 0) : node->getAnchorPoint();
  // Bounding box by default; with useContentSize, a widget's own size is used, and the content
  // size for any other node.
  if (!useContentSize) {
    box.size = node->getBoundingBox().size;
  } else if (auto* widget = dynamic_cast<kite::ui::Widget*>(node)) {
    box.size = widget->getSize();
  } else {
    box.size = node->getContentSize();
  }
  // Example: position (100, 50), size 40 × 20 and anchor (0.5, 0.5) give corner (80, 40) and
  // centre (100, 50).
  box.corner = kite::Point(node->getPositionX() - box.size.width * box.anchor.x,
                           node->getPositionY() - box.size.height * box.anchor.y);
  box.centre =
      kite::Point(box.corner.x + box.size.width * 0.5f, box.corner.y + box.size.height * 0.5f);
  return box;
}

}  // namespace

kite::Rect VisibleRect::rect() {
  VisibleRectCache& cache = visibleRectCache();
  kite::Director* director = kite::Director::getInstance();
  const kite::Point origin = director->getVisibleOrigin();
  const kite::Size size = director->getVisibleSize();
  // Any change of origin or size, such as a window resize, rebuilds the rectangle; otherwise the
  // cached one is returned unchanged.
  if (!cache.made || !(origin == cache.origin) || !(size == cache.size)) {
    cache.made = true;
    cache.origin = origin;
    cache.size = size;
    // One point of margin on each side: visible origin (0, 0) and size 640 × 960 give the rect
    // (-1, -1, 642, 962), whose centre stays at (320, 480).
    cache.rect = kite::Rect(origin.x - 1, origin.y - 1, size.width + 2, size.height + 2);
  }
  return cache.rect;
}

kite::Point VisibleRect::center() {
  const kite::Rect r = rect();
  return kite::Point(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
}

kite::Point VisibleRect::top() {
  const kite::Rect r = rect();
  return kite::Point(r.origin.x + r.size.width / 2, r.origin.y + r.size.height);
}

kite::Point VisibleRect::topRight() {
  const kite::Rect r = rect();
  return kite::Point(r.origin.x + r.size.width, r.origin.y + r.size.height);
}

kite::Point VisibleRect::right() {
  const kite::Rect r = rect();
  return kite::Point(r.origin.x + r.size.width, r.origin.y + r.size.height / 2);
}

kite::Point VisibleRect::bottomRight() {
  const kite::Rect r = rect();
  return kite::Point(r.origin.x + r.size.width, r.origin.y);
}

kite::Point VisibleRect::bottom() {
  const kite::Rect r = rect();
  return kite::Point(r.origin.x + r.size.width / 2, r.origin.y);
}

// The rect's origin is its lower-left corner, so with the example above this is (-1, -1), just
// outside the visible area.
kite::Point VisibleRect::bottomLeft() { return rect().origin; }

kite::Point VisibleRect::left() {
  const kite::Rect r = rect();
  return kite::Point(r.origin.x, r.origin.y + r.size.height / 2);
}

kite::Point VisibleRect::topLeft() {
  const kite::Rect r = rect();
  return kite::Point(r.origin.x, r.origin.y + r.size.height);
}

void VisibleRect::autoScaleNode(kite::Node* node, const kite::Point& anchor) {
  if (!node) return;
  node->setAnchorPoint(anchor);
  node->setScale(1.0f);
}

void VisibleRect::autoSizeNode(kite::Node* node, int mode) {
  if (!node) return;
  if (mode == 0) {
    node->setScaleX(1.0f);
    node->setScaleY(1.0f);
  } else {
    node->setScale(1.0f);
  }
}

void VisibleRect::autoSizeNodeForSmall(kite::Node* node) {
  if (!node) return;
  const kite::Size visible = kite::Director::getInstance()->getVisibleSize();
  if (visible.width < kDesignWidth || visible.height < kDesignHeight) node->setScale(1.0f);
}

kite::Size VisibleRect::nodeSize(kite::Node* node) {
  if (!node) return kite::Size(0, 0);
  // A node without children reports its content size; only nodes with children are measured by
  // their children's boxes.
  if (node->getChildrenCount() == 0) return node->getContentSize();
  // The box starts at (0, 0), so it always includes the node's origin. Child boxes from (-10, 5)
  // to (30, 40) and from (20, -5) to (50, 20) give low (-10, -5), high (50, 40) and size 60 × 45.
  // A single child box from (10, 10) to (30, 20) gives 30 × 20, not 20 × 10.
  kite::Point low(0, 0);
  kite::Point high(0, 0);
  for (kite::Node* child : node->getChildren()) {
    const kite::Rect box = child->getBoundingBox();
    low.x = std::min(low.x, box.getMinX());
    low.y = std::min(low.y, box.getMinY());
    high.x = std::max(high.x, box.getMaxX());
    high.y = std::max(high.y, box.getMaxY());
  }
  return kite::Size(high.x - low.x, high.y - low.y);
}

void VisibleRect::relativePosition(kite::Node* node, kite::Node* target, unsigned flags,
                                   const kite::Point& offset, bool /*unused*/,
                                   bool useContentSize) {
  if (!node || !target) return;
  const PlacementBox n = placementBoxOf(node, useContentSize);
  const PlacementBox t = placementBoxOf(target, useContentSize);
  // Starts from the current position, so an axis that no flag touches keeps its value.
  kite::Point p = node->getPosition();
  // kCentre sets both axes, and the vertical and horizontal chains below may then replace one of
  // them. kCentre | kAbove therefore centres horizontally and sits above.
  if (flags & kCentre) {
    p.x = t.centre.x + n.size.width * (n.anchor.x - 0.5f);
    p.y = t.centre.y + n.size.height * (n.anchor.y - 0.5f);
  }
  if (flags & kTopInside) {
    // Each formula puts the node's anchor so that the chosen edge of the node meets the chosen
    // edge of the target; only the first matching vertical flag is applied.
    p.y = t.corner.y + t.size.height + n.size.height * (n.anchor.y - 1);
  } else if (flags & kAbove) {
    // Example: target corner y 200 and height 40, node height 10 and anchor y 0.5 give y 245. The
    // node's bottom is then at 240, the target's top.
    p.y = t.corner.y + t.size.height + n.size.height * n.anchor.y;
  } else if (flags & kBottomInside) {
    p.y = t.corner.y + n.size.height * n.anchor.y;
  } else if (flags & kBelow) {
    p.y = t.corner.y + n.size.height * (n.anchor.y - 1);
  } else if (flags & kCentreVertically) {
    p.y = t.centre.y + n.size.height * (n.anchor.y - 0.5f);
  }
  if (flags & kLeftInside) {
    p.x = t.corner.x + n.size.width * n.anchor.x;
  } else if (flags & kLeftOf) {
    p.x = t.corner.x + n.size.width * (n.anchor.x - 1);
  } else if (flags & kRightInside) {
    p.x = t.corner.x + t.size.width + n.size.width * (n.anchor.x - 1);
  } else if (flags & kRightOf) {
    p.x = t.corner.x + t.size.width + n.size.width * n.anchor.x;
  } else if (flags & kCentreHorizontally) {
    p.x = t.centre.x + n.size.width * (n.anchor.x - 0.5f);
  }
  // Here the node lives in the target's space, so its distance from the target's corner is divided
  // by the target's scale. Example: p.x 130, corner x 100 and scale x 2 give 15. The offset is
  // added after this conversion and is not scaled.
  if (node->getParent() == target) {
    if (flags & kHorizontalFlags) p.x = (p.x - t.corner.x) / target->getScaleX();
    if (flags & kVerticalFlags) p.y = (p.y - t.corner.y) / target->getScaleY();
  }
  node->setPosition(p + offset);
}

void VisibleRect::relativeCenterPoint(kite::Node* node, kite::Node* target, unsigned flags,
                                      const kite::Point& offset, bool unused,
                                      bool /*useContentSize*/) {
  // useContentSize is passed as false whatever the caller gave, so the node is measured by
  // bounding box here.
  relativePosition(node, target, flags, offset, unused, false);
  if (!node) return;
  const kite::Size content = node->getContentSize();
  // Shifts by half the content size after placement. Example: content 40 × 20 placed at (100, 50)
  // ends at (80, 40).
  node->setPosition(node->getPositionX() - content.width * 0.5f,
                    node->getPositionY() - content.height * 0.5f);
}
