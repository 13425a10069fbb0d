#pragma once

#include <string>

#include "kite/base/Ref.h"

namespace kite::ui {

// Space kept around a widget placed by a layout, in points.
struct Margin {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  Margin() = default;
  Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  bool equals(const Margin& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
};

enum LayoutParameterType {
  LAYOUT_PARAMETER_NONE = 0,
  LAYOUT_PARAMETER_LINEAR = 1,
  LAYOUT_PARAMETER_RELATIVE = 2
};

// Linear gravity: how a linear layout lines a child up across its direction.
enum LinearGravity {
  LINEAR_GRAVITY_NONE = 0,
  LINEAR_GRAVITY_LEFT = 1,
  LINEAR_GRAVITY_TOP = 2,
  LINEAR_GRAVITY_RIGHT = 3,
  LINEAR_GRAVITY_BOTTOM = 4,
  LINEAR_GRAVITY_CENTER_VERTICAL = 5,
  LINEAR_GRAVITY_CENTER_HORIZONTAL = 6
};

// Relative align codes: 0 none, 1-9 against the parent (top left ... bottom right, by rows),
// 10-21 against the reference widget (above: left, centre, right; left of: top, centre,
// bottom; right of: top, centre, bottom; below: left, centre, right).
enum RelativeAlign {
  RELATIVE_ALIGN_NONE = 0,
  RELATIVE_ALIGN_PARENT_TOP_LEFT = 1,
  RELATIVE_ALIGN_LOCATION_ABOVE_LEFT = 10,
  RELATIVE_ALIGN_LOCATION_BELOW_RIGHT = 21
};

// How a layout places one widget: a margin (this class), plus a gravity for linear layouts
// or an align code and names for relative ones. Reference counted; a widget retains the one
// parameter of each type it holds. `create` and `clone` return autoreleased objects.
class LayoutParameter : public Ref {
 public:
  static LayoutParameter* create();
  LayoutParameter() = default;

  void setMargin(const Margin& margin) { _margin = margin; }
  const Margin& getMargin() const { return _margin; }
  int getLayoutType() const { return _layoutParameterType; }

  // A new parameter of the same class with the same properties (the placed flag clear).
  LayoutParameter* clone();
  virtual LayoutParameter* createCloneInstance();
  // Copies the margin; subclasses also copy their own fields from a model of their class.
  virtual void copyProperties(LayoutParameter* model);

 protected:
  Margin _margin;
  int _layoutParameterType = LAYOUT_PARAMETER_NONE;
};

class LinearLayoutParameter : public LayoutParameter {
 public:
  static LinearLayoutParameter* create();
  LinearLayoutParameter() { _layoutParameterType = LAYOUT_PARAMETER_LINEAR; }

  void setGravity(int gravity) { _linearGravity = gravity; }
  int getGravity() const { return _linearGravity; }

  LayoutParameter* createCloneInstance() override;
  void copyProperties(LayoutParameter* model) override;

 protected:
  int _linearGravity = LINEAR_GRAVITY_NONE;
};

class RelativeLayoutParameter : public LayoutParameter {
 public:
  static RelativeLayoutParameter* create();
  RelativeLayoutParameter() { _layoutParameterType = LAYOUT_PARAMETER_RELATIVE; }

  void setAlign(int align) { _relativeAlign = align; }
  int getAlign() const { return _relativeAlign; }
  // The relative name of the widget this one is placed against.
  void setRelativeToWidgetName(const char* name) { _relativeWidgetName = name ? name : ""; }
  const char* getRelativeToWidgetName() const { return _relativeWidgetName.c_str(); }
  // The name by which other widgets refer to this one.
  void setRelativeName(const char* name) { _relativeLayoutName = name ? name : ""; }
  const char* getRelativeName() const { return _relativeLayoutName.c_str(); }
  // Set by the relative placement once the widget is placed in the current pass.
  void setPlaced(bool placed) { _put = placed; }
  bool isPlaced() const { return _put; }

  LayoutParameter* createCloneInstance() override;
  void copyProperties(LayoutParameter* model) override;

 protected:
  int _relativeAlign = RELATIVE_ALIGN_NONE;
  std::string _relativeWidgetName;
  std::string _relativeLayoutName;
  bool _put = false;
};

}  // namespace kite::ui
