#pragma once

#include <functional>

#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"

namespace kite {

// One tracked finger. The GL view creates one at the finger's first contact, updates it
// with every move and releases it at the end; listeners see the same object in every
// phase. Points are kept in design units from the view's top-left corner, y downward.
// Main thread only.
class Touch : public Ref {
 public:
  // Turns a point in view coordinates into GL coordinates (origin bottom-left).
  using LocationConverter = std::function<Point(const Point&)>;

  Touch();
  ~Touch() override;

  // The engine id, 0 to 4: the lowest one free when the finger came down.
  int getId() const { return _id; }

  // Positions in view coordinates.
  Point getLocationInView() const { return _point; }
  Point getPreviousLocationInView() const { return _prevPoint; }
  Point getStartLocationInView() const { return _startPoint; }

  // The same positions in GL coordinates, converted by the director.
  Point getLocation() const;
  Point getPreviousLocation() const;
  Point getStartLocation() const;
  // getLocation() - getPreviousLocation().
  Point getDelta() const;

  // The new position: the old one becomes the previous one; the first call also sets the
  // start point.
  void setTouchInfo(int id, float x, float y);

  // The director installs its view-to-GL conversion here when it starts; until one is
  // installed, GL locations equal view locations.
  static void setLocationConverter(LocationConverter converter);

 private:
  int _id = 0;
  bool _startPointCaptured = false;
  Point _startPoint;
  Point _point;
  Point _prevPoint;
};

}  // namespace kite
