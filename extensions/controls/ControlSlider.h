#pragma once

#include <string>

#include "extensions/controls/Control.h"

namespace kite::extension {

// A horizontal slider: a background bar whose width is the track, a progress bar cut to the
// thumb, and a thumb swapped for the selected thumb while dragged. Every `setValue` sends
// VALUE_CHANGED. The four sprites are retained. Factories return an autoreleased slider, or
// null when an image is missing or the init fails. Main thread only.
class ControlSlider : public Control {
 public:
  static ControlSlider* create(const std::string& bgFile, const std::string& progressFile,
                               const std::string& thumbFile);
  static ControlSlider* create(Sprite* backgroundSprite, Sprite* progressSprite,
                               Sprite* thumbSprite);
  static ControlSlider* create(const std::string& bgFile, const std::string& progressFile,
                               const std::string& thumbFile,
                               const std::string& selectedThumbSpriteFile);
  static ControlSlider* create(Sprite* backgroundSprite, Sprite* progressSprite,
                               Sprite* thumbSprite, Sprite* selectedThumbSprite);
  ControlSlider() = default;
  ~ControlSlider() override;

  // The selected thumb is a grey (166, 166, 166) copy of the thumb.
  virtual bool initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite,
                               Sprite* thumbSprite);
  virtual bool initWithSprites(Sprite* backgroundSprite, Sprite* progressSprite,
                               Sprite* thumbSprite, Sprite* selectedThumbSprite);

  virtual void setMaximumValue(float value);
  // Limited to [minimum, maximum]; sends VALUE_CHANGED even when unchanged.
  virtual void setValue(float value);
  virtual void setMinimumValue(float value);
  virtual float getValue() const { return _value; }
  virtual float getMinimumValue() const { return _minimumValue; }
  virtual float getMaximumValue() const { return _maximumValue; }
  virtual float getMinimumAllowedValue() const { return _minimumAllowedValue; }
  virtual void setMinimumAllowedValue(float value) { _minimumAllowedValue = value; }
  virtual float getMaximumAllowedValue() const { return _maximumAllowedValue; }
  virtual void setMaximumAllowedValue(float value) { _maximumAllowedValue = value; }
  virtual Sprite* getThumbSprite() const { return _thumbSprite; }
  virtual void setThumbSprite(Sprite* sprite);
  virtual Sprite* getSelectedThumbSprite() const { return _selectedThumbSprite; }
  virtual void setSelectedThumbSprite(Sprite* sprite);
  virtual Sprite* getProgressSprite() const { return _progressSprite; }
  virtual void setProgressSprite(Sprite* sprite);
  virtual Sprite* getBackgroundSprite() const { return _backgroundSprite; }
  virtual void setBackgroundSprite(Sprite* sprite);

  void setEnabled(bool enabled) override;
  // The bounding box widened by the thumb's width (half on each side).
  bool isTouchInside(Touch* touch) override;
  void needsLayout() override;
  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;

  // The touch in node space, x limited to the track.
  Point locationFromTouch(Touch* touch);
  // A zero-width track gives the minimum value.
  float valueForLocation(const Point& location) const;

 protected:
  void sliderBegan(const Point& location);
  void sliderMoved(const Point& location);
  void sliderEnded(const Point& location);

  float _value = 0;
  float _minimumValue = 0;
  float _maximumValue = 0;
  float _minimumAllowedValue = 0;
  float _maximumAllowedValue = 0;
  Sprite* _thumbSprite = nullptr;
  Sprite* _selectedThumbSprite = nullptr;
  Sprite* _progressSprite = nullptr;
  Sprite* _backgroundSprite = nullptr;
};

}  // namespace kite::extension
