#pragma once

#include "extensions/controls/Control.h"
#include "extensions/controls/ControlUtils.h"

namespace kite::extension {

// A ring on which a knob picks the hue. Its two images are children of the target given to
// `initWithTargetAndPos`, not of the picker; the picker retains them. Main thread only.
class ControlHuePicker : public Control {
 public:
  static ControlHuePicker* create(Node* target, const Point& position);
  ControlHuePicker() = default;
  ~ControlHuePicker() override;

  virtual bool initWithTargetAndPos(Node* target, const Point& position);
  virtual float getHue() const { return _hue; }
  virtual void setHue(float hueValue);
  virtual float getHuePercentage() const { return _huePercentage; }
  virtual void setHuePercentage(float hueValueInPercent);
  virtual Sprite* getBackground() const { return _background; }
  virtual void setBackground(Sprite* sprite);
  virtual Sprite* getSlider() const { return _slider; }
  virtual void setSlider(Sprite* sprite);
  virtual const Point& getStartPos() const { return _startPos; }

  void setEnabled(bool enabled) override;
  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;

 protected:
  void updateSliderPosition(const Point& location);
  // Only a location 59 < d < 80 from (−10, 0) moves the knob.
  bool checkSliderPosition(const Point& location);

  float _hue = 0;
  float _huePercentage = 0;
  Sprite* _background = nullptr;
  Sprite* _slider = nullptr;
  Point _startPos;
};

// A square on which a knob picks saturation (horizontal) and brightness (vertical). Its four
// images are children of the target; the picker retains them. Main thread only.
class ControlSaturationBrightnessPicker : public Control {
 public:
  static ControlSaturationBrightnessPicker* create(Node* target, const Point& position);
  ControlSaturationBrightnessPicker() = default;
  ~ControlSaturationBrightnessPicker() override;

  virtual float getSaturation() const { return _saturation; }
  virtual float getBrightness() const { return _brightness; }
  virtual Sprite* getBackground() const { return _background; }
  virtual Sprite* getOverlay() const { return _overlay; }
  virtual Sprite* getShadow() const { return _shadow; }
  virtual Sprite* getSlider() const { return _slider; }
  virtual const Point& getStartPos() const { return _startPos; }
  virtual bool initWithTargetAndPos(Node* target, const Point& position);
  // Tints the square with the hue at full saturation and brightness.
  virtual void updateWithHSV(HSV hsv);
  virtual void updateDraggerWithHSV(HSV hsv);

  void setEnabled(bool enabled) override;
  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;

 protected:
  void updateSliderPosition(Point location);
  bool checkSliderPosition(const Point& location);

  float _saturation = 0;
  float _brightness = 0;
  Sprite* _background = nullptr;
  Sprite* _overlay = nullptr;
  Sprite* _shadow = nullptr;
  Sprite* _slider = nullptr;
  Point _startPos;
  int _boxPos = 0;
  int _boxSize = 0;
};

// The hue ring and the saturation square on one panel, from the sheet
// "extensions/CCControlColourPickerSpriteSheet.plist". Keeps the colour as HSV and shows
// it as its own node colour. Owns both pickers and removes its actions from them when it
// goes away. `create` returns an autoreleased picker or null. Main thread only.
class ControlColourPicker : public Control {
 public:
  static ControlColourPicker* create();
  ControlColourPicker() = default;
  ~ControlColourPicker() override;

  bool init() override;
  // Moves both knobs; sends nothing.
  void setColor(const Color3B& colorValue) override;
  void setEnabled(bool enabled) override;
  bool onTouchBegan(Touch*, Event*) override { return false; }

  virtual ControlSaturationBrightnessPicker* getcolourPicker() const { return _colourPicker; }
  virtual void setcolourPicker(ControlSaturationBrightnessPicker* picker);
  virtual ControlHuePicker* getHuePicker() const { return _huePicker; }
  virtual void setHuePicker(ControlHuePicker* picker);
  virtual Sprite* getBackground() const { return _background; }
  virtual void setBackground(Sprite* sprite);

  void hueSliderValueChanged(Ref* sender, int controlEvent);
  void colourSliderValueChanged(Ref* sender, int controlEvent);

 protected:
  void updateControlPicker();
  void updateHueAndControlPicker();

  HSV _hsv;
  ControlSaturationBrightnessPicker* _colourPicker = nullptr;
  ControlHuePicker* _huePicker = nullptr;
  Sprite* _background = nullptr;
};

}  // namespace kite::extension
