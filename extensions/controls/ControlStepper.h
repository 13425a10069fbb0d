#pragma once

#include "extensions/controls/Control.h"

namespace kite {
class Label;
}

namespace kite::extension {

// Minus and plus halves stepping a value between a minimum and a maximum, optionally
// wrapping. A tap steps when the touch ends; holding a half repeats (after 0.45 s, on every
// third 0.15 s tick for the first four steps, then on every tick). The two sprites and the
// two labels are retained. `create` returns an autoreleased stepper or null. Main thread.
class ControlStepper : public Control {
 public:
  enum class Part { MINUS, PLUS, NONE };

  static ControlStepper* create(Sprite* minusSprite, Sprite* plusSprite);
  ControlStepper() = default;
  ~ControlStepper() override;

  bool initWithMinusSpriteAndPlusSprite(Sprite* minusSprite, Sprite* plusSprite);

  virtual void setWraps(bool wraps);
  virtual void setMinimumValue(double minimumValue);
  virtual void setMaximumValue(double maximumValue);
  virtual void setValue(double value);
  virtual double getValue() const { return _value; }
  virtual void setStepValue(double stepValue) { _stepValue = stepValue; }
  virtual void setValueWithSendingEvent(double value, bool send);
  virtual bool isContinuous() const { return _continuous; }
  virtual Sprite* getMinusSprite() const { return _minusSprite; }
  virtual void setMinusSprite(Sprite* sprite);
  virtual Sprite* getPlusSprite() const { return _plusSprite; }
  virtual void setPlusSprite(Sprite* sprite);
  virtual Label* getMinusLabel() const { return _minusLabel; }
  virtual void setMinusLabel(Label* label);
  virtual Label* getPlusLabel() const { return _plusLabel; }
  virtual void setPlusLabel(Label* label);
  // Continuous on or off (autorepeat steps send VALUE_CHANGED only when on).
  void setContinuous(bool continuous) { _continuous = continuous; }

  // One autorepeat tick.
  void update(float dt) override;
  void startAutorepeat();
  void stopAutorepeat();
  void updateLayoutUsingTouchLocation(const Point& location);

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;

 private:
  double _value = 0;
  bool _continuous = false;
  bool _autorepeat = false;
  bool _wraps = false;
  double _minimumValue = 0;
  double _maximumValue = 0;
  double _stepValue = 0;
  bool _touchInsideFlag = false;
  Part _touchedPart = Part::NONE;
  int _autorepeatCount = 0;
  Sprite* _minusSprite = nullptr;
  Sprite* _plusSprite = nullptr;
  Label* _minusLabel = nullptr;
  Label* _plusLabel = nullptr;
};

}  // namespace kite::extension
