#pragma once

#include <vector>

#include "kite/base/Ref.h"
#include "kite/math/Color.h"
#include "kite/math/Geometry.h"

namespace kite {
class ActionInterval;
}

namespace studio {

// The property a key frame of a UI animation sets.
enum FrameType {
  kKeyframeMove = 0,
  kKeyframeScale,
  kKeyframeRotate,
  kKeyframeTint,
  kKeyframeFade,
  kKeyframeMax
};

// One key frame of one widget property in a UI animation made with the UI editor: where it
// lies on the time line (in frames), its value, and the ease of the move that ends at it.
// `getAction` builds the move from wherever the widget stands to this frame's value over a
// duration, as an autoreleased engine action (null from the base class). Main thread only.
class ActionFrame : public kite::Ref {
 public:
  ActionFrame() = default;
  ~ActionFrame() override = default;

  void setFrameIndex(int index) { _frameIndex = index; }
  int getFrameIndex() const { return _frameIndex; }
  void setFrameType(int frameType) { _frameType = frameType; }
  int getFrameType() const { return _frameType; }
  // Easing types: -1 a cubic Bézier curve through the four easing parameters (linear when
  // fewer are given), 0 linear, 1 to 30 the engine's eases in sets of in, out and in-out
  // (sine, quadratic, cubic, quartic, quintic, exponential, circle, elastic, back, bounce);
  // any other value is linear.
  void setEasingType(int easingType) { _easingType = easingType; }
  int getEasingType() const { return _easingType; }

  virtual kite::ActionInterval* getAction(float duration);
  // The move from `source` to this frame; only the rotation frame reads the source.
  virtual kite::ActionInterval* getAction(float duration, ActionFrame* source);
  virtual void setEasingParameter(const std::vector<float>& parameters);
  // The action wrapped in the frame's ease; null for a null action.
  virtual kite::ActionInterval* getEasingAction(kite::ActionInterval* action);

 protected:
  int _frameType = 0;
  int _frameIndex = 0;
  int _easingType = 0;
  std::vector<float> _parameters;
};

class ActionMoveFrame : public ActionFrame {
 public:
  ActionMoveFrame() { _frameType = kKeyframeMove; }
  void setPosition(const kite::Point& position) { _position = position; }
  kite::Point getPosition() const { return _position; }
  kite::ActionInterval* getAction(float duration) override;
  using ActionFrame::getAction;

 private:
  kite::Point _position;
};

class ActionScaleFrame : public ActionFrame {
 public:
  ActionScaleFrame() { _frameType = kKeyframeScale; }
  void setScaleX(float scaleX) { _scaleX = scaleX; }
  float getScaleX() const { return _scaleX; }
  void setScaleY(float scaleY) { _scaleY = scaleY; }
  float getScaleY() const { return _scaleY; }
  kite::ActionInterval* getAction(float duration) override;
  using ActionFrame::getAction;

 private:
  float _scaleX = 1.0f;
  float _scaleY = 1.0f;
};

class ActionRotationFrame : public ActionFrame {
 public:
  ActionRotationFrame() { _frameType = kKeyframeRotate; }
  void setRotation(float rotation) { _rotation = rotation; }
  float getRotation() const { return _rotation; }
  kite::ActionInterval* getAction(float duration) override;
  // With a source frame: a turn by the difference of the two angles, so the widget turns
  // the way the editor showed, also past 180 degrees.
  kite::ActionInterval* getAction(float duration, ActionFrame* source) override;

 private:
  float _rotation = 0.0f;
};

class ActionFadeFrame : public ActionFrame {
 public:
  ActionFadeFrame() { _frameType = kKeyframeFade; }
  void setOpacity(int opacity) { _opacity = static_cast<float>(opacity); }
  int getOpacity() const { return static_cast<int>(_opacity); }
  kite::ActionInterval* getAction(float duration) override;
  using ActionFrame::getAction;

 private:
  float _opacity = 255.0f;
};

class ActionTintFrame : public ActionFrame {
 public:
  ActionTintFrame() { _frameType = kKeyframeTint; }
  void setColor(const kite::Color3B& color) { _color = color; }
  kite::Color3B getColor() const { return _color; }
  kite::ActionInterval* getAction(float duration) override;
  using ActionFrame::getAction;

 private:
  kite::Color3B _color = kite::Color3B(255, 255, 255);
};

}  // namespace studio
