/*
 * Builds one placement object per layout type and sets child positions from each child's layout
 * parameter and the layout's size. The linear executants walk the child list once, keeping a
 * running edge (top or left) that each placed child moves past. The relative executant indexes
 * children by relative name and places them in repeated passes. Each pass places the children
 * whose reference is already placed, and after a pass that places nothing it drops unplaced
 * references so the loop ends. Children that are not widgets, or that lack the parameter kind the
 * executant reads, are left where they are.
 */
#include "kite/ui/LayoutExecutant.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "kite/ui/Layout.h"

namespace kite::ui {

LinearVerticalLayoutExecutant* LinearVerticalLayoutExecutant::create() {
  // Returned autoreleased; `Layout::setLayoutType` retains the result.
  return autoreleased(new LinearVerticalLayoutExecutant());
}

LinearHorizontalLayoutExecutant* LinearHorizontalLayoutExecutant::create() {
  return autoreleased(new LinearHorizontalLayoutExecutant());
}

RelativeLayoutExecutant* RelativeLayoutExecutant::create() {
  return autoreleased(new RelativeLayoutExecutant());
}

LayoutExecutant* createLayoutExecutant(int layoutType) {
  switch (layoutType) {
    case LAYOUT_LINEAR_VERTICAL:
      return LinearVerticalLayoutExecutant::create();
    case LAYOUT_LINEAR_HORIZONTAL:
      return LinearHorizontalLayoutExecutant::create();
    case LAYOUT_RELATIVE:
      return RelativeLayoutExecutant::create();
    default:
      // Absolute and unknown types have no executant, so children keep their own positions.
      return nullptr;
  }
}

namespace {

// The widget's size field scaled by its uniform scale.
Size placedSizeOf(Widget* child) {
  // Example: a 40×20 widget at scale 2 is treated as 80×40.
  const float scale = child->getScale();
  const Size& size = child->getSize();
  return Size(size.width * scale, size.height * scale);
}

}  // namespace

void LinearVerticalLayoutExecutant::doLayout(const Size& layoutSize,
                                             const Vector<Node*>& children) {
  // Starts at the layout's top; each child is stacked below the one before.
  float topBoundary = layoutSize.height;
  for (auto at = children.begin(); at != children.end(); ++at) {
    prefetchAhead(at, children.end());
    auto* child = dynamic_cast<Widget*>(*at);
    // Skipped children do not move the boundary.
    if (!child) continue;
    LinearLayoutParameter* parameter = child->getLinearLayoutParameter();
    if (!parameter) continue;
    const Point ap = child->getAnchorPoint();
    const Size cs = placedSizeOf(child);
    // Default gravity puts the left edge at x 0. Centre: width 300, child width 100, anchor x 0.5
    // gives 150.
    float x = ap.x * cs.width;
    switch (parameter->getGravity()) {
      case LINEAR_GRAVITY_CENTER_HORIZONTAL:
        x = layoutSize.width * 0.5f - cs.width * (0.5f - ap.x);
        break;
      case LINEAR_GRAVITY_RIGHT:
        x = layoutSize.width - (1.0f - ap.x) * cs.width;
        break;
      default:
        break;
    }
    // Puts the child's top edge on the boundary: height 400, child height 50, anchor y 0.5 gives
    // 375.
    const float y = topBoundary - cs.height * (1.0f - ap.y);
    const Margin& margin = parameter->getMargin();
    child->setPosition(Point(x + margin.left, y - margin.top));
    // Read after the move: a bottom at 350 with a bottom margin of 10 gives a next boundary of
    // 340.
    topBoundary = child->getBottomInParent() - margin.bottom;
  }
}

void LinearHorizontalLayoutExecutant::doLayout(const Size& layoutSize,
                                               const Vector<Node*>& children) {
  // Starts at the left edge; each child is placed to the right of the one before.
  float leftBoundary = 0;
  for (auto at = children.begin(); at != children.end(); ++at) {
    prefetchAhead(at, children.end());
    auto* child = dynamic_cast<Widget*>(*at);
    if (!child) continue;
    LinearLayoutParameter* parameter = child->getLinearLayoutParameter();
    if (!parameter) continue;
    const Point ap = child->getAnchorPoint();
    const Size cs = placedSizeOf(child);
    const float x = leftBoundary + ap.x * cs.width;
    // Default gravity puts the top edge at the layout's top; the top margin below is subtracted
    // whatever the gravity.
    float y = layoutSize.height - cs.height * (1.0f - ap.y);
    switch (parameter->getGravity()) {
      case LINEAR_GRAVITY_CENTER_VERTICAL:
        y = layoutSize.height * 0.5f - cs.height * (0.5f - ap.y);
        break;
      case LINEAR_GRAVITY_BOTTOM:
        y = ap.y * cs.height;
        break;
      default:
        break;
    }
    const Margin& margin = parameter->getMargin();
    child->setPosition(Point(x + margin.left, y - margin.top));
    // The next child's left edge is this child's right edge plus its right margin.
    leftBoundary = child->getRightInParent() + margin.right;
  }
}

namespace {

// The position of `child` by its align code, against the layout (W × H) or the reference
// widget. False when the reference is not placed yet.
bool relativePositionOf(Widget* child, int align, Widget* reference, const Size& layoutSize,
                        Point* out) {
  const Point ap = child->getAnchorPoint();
  const Size cs = placedSizeOf(child);
  const float W = layoutSize.width;
  const float H = layoutSize.height;
  float x = 0;
  float y = 0;
  // Codes 10–21 place against the reference. An unplaced reference returns false so the child
  // waits for a later pass; a code in this range with no reference ends at (0, 0).
  if (align >= 10 && align <= 21 && reference) {
    if (!reference->getRelativeLayoutParameter() ||
        !reference->getRelativeLayoutParameter()->isPlaced()) {
      return false;
    }
  }
  switch (align) {
    // Codes 0–9 place against the layout box: 0 and 1 top-left, 2 top centre, 3 top right, 4–6
    // along the middle row, 7–9 along the bottom, by the anchor-corrected formulas below.
    case 0:
    case 1:
      x = ap.x * cs.width;
      y = H - cs.height * (1 - ap.y);
      break;
    case 2:
      x = W * 0.5f - cs.width * (0.5f - ap.x);
      y = H - cs.height * (1 - ap.y);
      break;
    case 3:
      x = W - (1 - ap.x) * cs.width;
      y = H - (1 - ap.y) * cs.height;
      break;
    case 4:
      x = ap.x * cs.width;
      y = H * 0.5f - cs.height * (0.5f - ap.y);
      break;
    case 5:
      x = W * 0.5f - cs.width * (0.5f - ap.x);
      y = H * 0.5f - cs.height * (0.5f - ap.y);
      break;
    case 6:
      x = W - (1 - ap.x) * cs.width;
      y = H * 0.5f - cs.height * (0.5f - ap.y);
      break;
    case 7:
      x = ap.x * cs.width;
      y = ap.y * cs.height;
      break;
    case 8:
      x = W * 0.5f - cs.width * (0.5f - ap.x);
      y = ap.y * cs.height;
      break;
    case 9:
      x = W - (1 - ap.x) * cs.width;
      y = ap.y * cs.height;
      break;
    default:
      break;
  }
  if (align >= 10 && align <= 21 && reference) {
    const float left = reference->getLeftInParent();
    const float right = reference->getRightInParent();
    const float top = reference->getTopInParent();
    const float bottom = reference->getBottomInParent();
    const Size& rs = reference->getSize();
    // Above puts the child's bottom edge on the reference's top; below puts its top edge on the
    // reference's bottom; left of puts its right edge on the reference's left; right of puts its
    // left edge on the reference's right.
    const float aboveY = top + ap.y * cs.height;
    const float belowY = bottom - (1 - ap.y) * cs.height;
    const float leftOfX = left - (1 - ap.x) * cs.width;
    const float rightOfX = right + ap.x * cs.width;
    const float centredX = left + rs.width * 0.5f + ap.x * cs.width - cs.width * 0.5f;
    const float centredY = bottom + rs.height * 0.5f + ap.y * cs.height - cs.height * 0.5f;
    switch (align) {
      // 10–12 sit above (left, centre, right aligned), 13–15 left of (top, centre, bottom), 16–18
      // right of, and 19–21 below.
      case 10:
        x = left + ap.x * cs.width;
        y = aboveY;
        break;
      case 11:
        x = centredX;
        y = aboveY;
        break;
      case 12:
        x = right - (1 - ap.x) * cs.width;
        y = aboveY;
        break;
      case 13:
        x = leftOfX;
        y = top - (1 - ap.y) * cs.height;
        break;
      case 14:
        x = leftOfX;
        y = centredY;
        break;
      case 15:
        x = leftOfX;
        y = bottom + ap.y * cs.height;
        break;
      case 16:
        x = rightOfX;
        y = top - (1 - ap.y) * cs.height;
        break;
      case 17:
        x = rightOfX;
        y = centredY;
        break;
      case 18:
        x = rightOfX;
        y = bottom + ap.y * cs.height;
        break;
      case 19:
        x = left + ap.x * cs.width;
        y = belowY;
        break;
      case 20:
        x = centredX;
        y = belowY;
        break;
      case 21:
        x = right - (1 - ap.x) * cs.width;
        y = belowY;
        break;
      default:
        break;
    }
  }
  *out = Point(x, y);
  return true;
}

// The placed widget's own margin by its align code.
Point relativeMarginOffset(int align, const Margin& m) {
  // Each margin pushes away from the edges the widget is set against. Code 10 (above, left
  // aligned) gets (left, bottom), so its bottom margin lifts it off the reference; code 5 gets
  // none.
  switch (align) {
    case 0:
    case 1:
    case 16:
      return Point(m.left, -m.top);
    case 2:
    case 20:
      return Point(0, -m.top);
    case 3:
    case 13:
      return Point(-m.right, -m.top);
    case 4:
    case 17:
      return Point(m.left, 0);
    case 6:
    case 14:
      return Point(-m.right, 0);
    case 7:
    case 18:
    case 10:
      return Point(m.left, m.bottom);
    case 8:
    case 11:
      return Point(0, m.bottom);
    case 9:
    case 15:
    case 12:
      return Point(-m.right, m.bottom);
    case 19:
      return Point(m.left, -m.top);
    case 21:
      return Point(-m.right, -m.top);
    default:
      return Point::ZERO;  // 5 and codes above 21
  }
}

// The first widget of the list carrying each relative name, so that a reference is found
// without a scan of the list per child.
using RelativeNameIndex = std::unordered_map<std::string_view, Widget*>;

RelativeNameIndex indexRelativeNames(const std::vector<Widget*>& widgets) {
  RelativeNameIndex index;
  index.reserve(widgets.size());
  for (Widget* widget : widgets) {
    RelativeLayoutParameter* parameter = widget->getRelativeLayoutParameter();
    if (parameter && *parameter->getRelativeName()) {
      // `try_emplace` keeps the first widget with a name, so later duplicates are never found. The
      // keys view the parameters' own strings and live only within one `doLayout`.
      index.try_emplace(parameter->getRelativeName(), widget);
    }
  }
  return index;
}

Widget* relativeReferenceOf(const RelativeNameIndex& index, const char* name) {
  // A null or empty name means no reference; a name not in the index does too, so such a child is
  // placed as if it had none.
  if (!name || !*name) return nullptr;
  auto found = index.find(name);
  return found == index.end() ? nullptr : found->second;
}

}  // namespace

void RelativeLayoutExecutant::doLayout(const Size& layoutSize, const Vector<Node*>& children) {
  std::vector<Widget*> widgets;
  widgets.reserve(size_t(children.size()));
  ssize_t unplaced = 0;
  for (Node* node : children) {
    auto* child = dynamic_cast<Widget*>(node);
    if (!child) continue;
    widgets.push_back(child);
    if (RelativeLayoutParameter* parameter = child->getRelativeLayoutParameter()) {
      // Every relative child starts unplaced, so each call places all of them again from scratch.
      parameter->setPlaced(false);
      ++unplaced;
    }
  }
  const RelativeNameIndex names = indexRelativeNames(widgets);
  // After a pass that placed nothing, references to unplaced widgets count as missing.
  bool ignoreUnplacedReferences = false;
  // Ends because a pass with `ignoreUnplacedReferences` set places every remaining child. Two
  // children referring to each other, [A, B], place nothing in the first pass. In the second, A
  // loses its reference and goes to (0, 0) plus margin, and B is then placed against A.
  while (unplaced > 0) {
    ssize_t placedInPass = 0;
    for (Widget* child : widgets) {
      RelativeLayoutParameter* parameter = child->getRelativeLayoutParameter();
      if (!parameter || parameter->isPlaced()) continue;
      const int align = parameter->getAlign();
      Widget* reference = relativeReferenceOf(names, parameter->getRelativeToWidgetName());
      if (ignoreUnplacedReferences && reference) {
        RelativeLayoutParameter* referenceParameter = reference->getRelativeLayoutParameter();
        // A reference without a relative parameter can never be placed, so it also counts as
        // missing here.
        if (!referenceParameter || !referenceParameter->isPlaced()) reference = nullptr;
      }
      Point position;
      if (!relativePositionOf(child, align, reference, layoutSize, &position)) continue;
      child->setPosition(position + relativeMarginOffset(align, parameter->getMargin()));
      parameter->setPlaced(true);
      --unplaced;
      ++placedInPass;
    }
    // Reset after any pass that placed something, so references are waited for again.
    ignoreUnplacedReferences = placedInPass == 0;
  }
}

}  // namespace kite::ui
