#pragma once

#include <cstdint>
#include <vector>

#include "kite/2d/actions/Action.h"
#include "kite/math/Color.h"

namespace kite {

class Animation;
class SpriteFrame;

// Timed actions that change how a node looks: blinking, opacity, colour and sprite-frame
// animation. `create` takes the duration first and returns an autoreleased action. Colour and
// opacity values are clamped to 0..255, so easing curves that overshoot never wrap them. Main
// thread only.

// Hides the node in the first half and shows it in the second half of each of `times`
// equal slices; `stop` restores the visibility it had at start. A count of 0 (or a
// negative one) keeps it hidden.
class Blink : public ActionInterval {
 public:
  static Blink* create(float duration, int blinks);

  Blink* clone() const override;
  Blink* reverse() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float time) override;

 protected:
  Blink() = default;
  bool initWithDuration(float duration, int blinks);

  int _times = 0;
  bool _originalState = false;
};

// Fades the opacity from its value at start to a given one. No reverse.
class FadeTo : public ActionInterval {
 public:
  static FadeTo* create(float duration, uint8_t opacity);

  FadeTo* clone() const override;
  FadeTo* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  FadeTo() = default;
  bool initWithDuration(float duration, uint8_t opacity);

  uint8_t _toOpacity = 0;
  uint8_t _fromOpacity = 0;

  friend class FadeIn;
  friend class FadeOut;
};

// Fades to 255, or to the start opacity of its linked reverse action when one is set.
// The link is not retained: the linked action must live until this one has started.
class FadeIn : public FadeTo {
 public:
  static FadeIn* create(float d);

  void setReverseAction(const FadeTo* ac) { _reverseAction = ac; }

  // The clone has no linked action.
  FadeIn* clone() const override;
  // A FadeOut linked to this action: it fades back to this action's start opacity.
  FadeTo* reverse() const override;
  void startWithTarget(Node* target) override;

 protected:
  FadeIn() = default;

  const FadeTo* _reverseAction = nullptr;
};

// Fades to 0, or to the start opacity of its linked reverse action when one is set.
class FadeOut : public FadeTo {
 public:
  static FadeOut* create(float d);

  void setReverseAction(const FadeTo* ac) { _reverseAction = ac; }

  FadeOut* clone() const override;
  FadeTo* reverse() const override;
  void startWithTarget(Node* target) override;

 protected:
  FadeOut() = default;

  const FadeTo* _reverseAction = nullptr;
};

// Tints the colour from its value at start to a given one. No reverse.
class TintTo : public ActionInterval {
 public:
  static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);

  TintTo* clone() const override;
  TintTo* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  TintTo() = default;
  bool initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue);

  Color3B _to;
  Color3B _from;
};

// Changes each colour channel by a signed amount; each channel stays within 0..255.
class TintBy : public ActionInterval {
 public:
  static TintBy* create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

  TintBy* clone() const override;
  TintBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  TintBy() = default;
  bool initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

  int16_t _deltaR = 0;
  int16_t _deltaG = 0;
  int16_t _deltaB = 0;
  int16_t _fromR = 0;
  int16_t _fromG = 0;
  int16_t _fromB = 0;
};

// Plays an animation on a sprite: each frame is shown from its share of the loop, the
// loops one after another over the action's duration. Retains the animation and, while it
// runs with the animation's restore flag set, the sprite's frame at start, which `stop`
// puts back. Does nothing on a node that is not a sprite.
class Animate : public ActionInterval {
 public:
  // Null for a null animation.
  static Animate* create(Animation* animation);

  ~Animate() override;

  Animation* getAnimation() const { return _animation; }
  // Retains the new animation and releases the old one; split times and duration stay.
  void setAnimation(Animation* animation);

  // Plays a clone of the animation.
  Animate* clone() const override;
  // The frames (cloned) in reverse order, same delay per unit, loops and restore flag.
  Animate* reverse() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float time) override;

 protected:
  Animate() = default;
  bool initWithAnimation(Animation* animation);

  // Fraction of one loop at which each frame falls due.
  std::vector<float> _splitTimes;
  int _nextFrame = 0;
  SpriteFrame* _origFrame = nullptr;
  unsigned int _executedLoops = 0;
  Animation* _animation = nullptr;
};

}  // namespace kite
