#pragma once

#include "kite/base/Ref.h"
#include "kite/base/Vector.h"
#include "kite/math/Geometry.h"

namespace kite {
class Node;
}

namespace kite::ui {

// Places the widget children of a layout by their layout parameters; positions only,
// sizes are never changed, and the list of children is walked as it stands (placing
// never adds, removes or reorders children). Plain nodes and widgets without the matching
// parameter keep their positions. Executants hold no state; `create` returns an
// autoreleased one.
class LayoutExecutant : public Ref {
 public:
  LayoutExecutant() = default;
  virtual void doLayout(const Size& layoutSize, const Vector<Node*>& children) = 0;
};

// A column from the top down: each child below the previous one's bottom and margins,
// lined up across by its gravity (left, centre horizontal, right).
class LinearVerticalLayoutExecutant : public LayoutExecutant {
 public:
  static LinearVerticalLayoutExecutant* create();
  void doLayout(const Size& layoutSize, const Vector<Node*>& children) override;
};

// A row from the left: each child right of the previous one's right edge and margins,
// lined up by its gravity (top, centre vertical, bottom).
class LinearHorizontalLayoutExecutant : public LayoutExecutant {
 public:
  static LinearHorizontalLayoutExecutant* create();
  void doLayout(const Size& layoutSize, const Vector<Node*>& children) override;
};

// Each child against the parent or against the widget its parameter names, in passes
// until all are placed. A widget whose reference is not placed yet waits for a later
// pass; when a pass places nothing (the references form a cycle), the rest are placed as
// if their reference were missing.
class RelativeLayoutExecutant : public LayoutExecutant {
 public:
  static RelativeLayoutExecutant* create();
  void doLayout(const Size& layoutSize, const Vector<Node*>& children) override;
};

// The executant of a layout type (1 vertical, 2 horizontal, 3 relative), autoreleased;
// null for any other type.
LayoutExecutant* createLayoutExecutant(int layoutType);

}  // namespace kite::ui
