#pragma once

#include <string>

#include "extensions/controls/Control.h"

namespace kite {
class ProgressTimer;
}

namespace kite::extension {

// A rotary knob: a track, a radial progress timer filled to the value and a thumb rotated
// with it. Dragging around the centre turns the value by the swept angle. The thumb and the
// progress timer are retained. `create` returns an autoreleased knob or null. Main thread.
class ControlPotentiometer : public Control {
 public:
  static ControlPotentiometer* create(const std::string& backgroundFile,
                                      const std::string& progressFile,
                                      const std::string& thumbFile);
  ControlPotentiometer() = default;
  ~ControlPotentiometer() override;

  bool initWithTrackSprite_ProgressTimer_ThumbSprite(Sprite* trackSprite,
                                                     ProgressTimer* progressTimer,
                                                     Sprite* thumbSprite);
  // Limited to [minimum, maximum]; sends VALUE_CHANGED even when unchanged.
  void setValue(float value);
  float getValue() const { return _value; }
  void setMinimumValue(float minimumValue);
  float getMinimumValue() const { return _minimumValue; }
  void setMaximumValue(float maximumValue);
  float getMaximumValue() const { return _maximumValue; }

  virtual Sprite* getThumbSprite() const { return _thumbSprite; }
  virtual void setThumbSprite(Sprite* sprite);
  virtual ProgressTimer* getProgressTimer() const { return _progressTimer; }
  virtual void setProgressTimer(ProgressTimer* timer);
  virtual const Point& getPreviousLocation() const { return _previousLocation; }
  virtual void setPreviousLocation(const Point& location) { _previousLocation = location; }

  void setEnabled(bool enabled) override;
  // Inside the circle of half the smaller side around the progress timer's position.
  bool isTouchInside(Touch* touch) override;
  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;

  void potentiometerBegan(const Point& location);
  void potentiometerMoved(const Point& location);
  void potentiometerEnded(const Point& location);
  float distanceBetweenPointAndPoint(const Point& point1, const Point& point2) const;
  // Angles measured from the y axis, growing clockwise; A's minus B's, in degrees.
  float angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(
      const Point& beginLineA, const Point& endLineA, const Point& beginLineB,
      const Point& endLineB) const;

 private:
  float _value = 0;
  float _minimumValue = 0;
  float _maximumValue = 0;
  Sprite* _thumbSprite = nullptr;
  ProgressTimer* _progressTimer = nullptr;
  Point _previousLocation;
};

}  // namespace kite::extension
