#pragma once

#include "extensions/controls/Control.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/actions/ActionTween.h"

namespace kite {
class ClippingNode;
class Label;
class Texture2D;
}  // namespace kite

namespace kite::extension {

// The drawing of a switch: the on image, the off image, the thumb and two optional labels
// slide as one strip inside a clipping node whose stencil is the mask image. The parts are
// retained. `create` returns an autoreleased sprite, or null when the init fails.
class ControlSwitchSprite : public Sprite, public ActionTweenDelegate {
 public:
  static ControlSwitchSprite* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                                     Sprite* thumbSprite, Label* onLabel, Label* offLabel);
  ControlSwitchSprite() = default;
  ~ControlSwitchSprite() override;

  bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                          Sprite* thumbSprite, Label* onLabel, Label* offLabel);
  // Limited to [off position, on position]; relayouts.
  virtual void setSliderXPosition(float x);
  float getSliderXPosition() const { return _sliderXPosition; }
  virtual float getOnPosition() const { return _onPosition; }
  virtual void setOnPosition(float position) { _onPosition = position; }
  virtual float getOffPosition() const { return _offPosition; }
  virtual void setOffPosition(float position) { _offPosition = position; }
  virtual Texture2D* getMaskTexture() const { return _maskTexture; }
  virtual void setMaskTexture(Texture2D* texture);
  virtual unsigned getTextureLocation() const { return _textureLocation; }
  virtual void setTextureLocation(unsigned location) { _textureLocation = location; }
  virtual unsigned getMaskLocation() const { return _maskLocation; }
  virtual void setMaskLocation(unsigned location) { _maskLocation = location; }
  virtual Sprite* getOnSprite() const { return _onSprite; }
  virtual void setOnSprite(Sprite* sprite);
  virtual Sprite* getOffSprite() const { return _offSprite; }
  virtual void setOffSprite(Sprite* sprite);
  virtual Sprite* getThumbSprite() const { return _thumbSprite; }
  virtual void setThumbSprite(Sprite* sprite);
  virtual Label* getOnLabel() const { return _onLabel; }
  virtual void setOnLabel(Label* label);
  virtual Label* getOffLabel() const { return _offLabel; }
  virtual void setOffLabel(Label* label);

  // Tweens of any key move the strip.
  void updateTweenAction(float value, const std::string& key) override;
  void needsLayout();

 private:
  float _sliderXPosition = 0;
  float _onPosition = 0;
  float _offPosition = 0;
  Texture2D* _maskTexture = nullptr;
  unsigned _textureLocation = 0;
  unsigned _maskLocation = 0;
  Sprite* _onSprite = nullptr;
  Sprite* _offSprite = nullptr;
  Sprite* _thumbSprite = nullptr;
  Label* _onLabel = nullptr;
  Label* _offLabel = nullptr;
  Sprite* _clipperStencil = nullptr;
};

// An on/off switch. A tap toggles it; a drag moves the strip and the switch snaps to the
// side the thumb is released on. Every `setOn` sends VALUE_CHANGED. `create` returns an
// autoreleased switch, or null when the init fails. Main thread only.
class ControlSwitch : public Control {
 public:
  static ControlSwitch* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                               Sprite* thumbSprite);
  static ControlSwitch* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                               Sprite* thumbSprite, Label* onLabel, Label* offLabel);
  ControlSwitch() = default;
  ~ControlSwitch() override;

  bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                          Sprite* thumbSprite);
  bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite,
                          Sprite* thumbSprite, Label* onLabel, Label* offLabel);
  void setOn(bool isOn);
  // Animated: a 0.2 s tween of the strip.
  void setOn(bool isOn, bool animated);
  bool isOn() const { return _on; }
  bool hasMoved() const { return _moved; }
  // Stores the flag only (no state change, no layout) and dims the drawing when disabled.
  void setEnabled(bool enabled) override;
  Point locationFromTouch(Touch* touch);
  ControlSwitchSprite* getSwitchSprite() const { return _switchSprite; }

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;

 private:
  ControlSwitchSprite* _switchSprite = nullptr;
  float _initialTouchXPosition = 0;
  bool _moved = false;
  bool _on = false;
};

}  // namespace kite::extension
