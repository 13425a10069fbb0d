#pragma once

#include <functional>

#include "kite/2d/actions/Action.h"
#include "kite/math/Geometry.h"

namespace kite {

// Instant actions: each does its whole work on every update it receives (run by the
// manager: once, on its first step). `create` functions return autoreleased actions.
// Main thread only.

class Show : public ActionInstant {
 public:
  static Show* create();

  void update(float time) override;
  ActionInstant* reverse() const override;
  Show* clone() const override;

 protected:
  Show() = default;
};

class Hide : public ActionInstant {
 public:
  static Hide* create();

  void update(float time) override;
  ActionInstant* reverse() const override;
  Hide* clone() const override;

 protected:
  Hide() = default;
};

// Flips the target's visibility.
class ToggleVisibility : public ActionInstant {
 public:
  static ToggleVisibility* create();

  void update(float time) override;
  ToggleVisibility* reverse() const override;
  ToggleVisibility* clone() const override;

 protected:
  ToggleVisibility() = default;
};

// Removes the target from its parent, with cleanup (its actions and schedules) when asked.
class RemoveSelf : public ActionInstant {
 public:
  static RemoveSelf* create(bool isNeedCleanUp = true);

  void update(float time) override;
  RemoveSelf* reverse() const override;
  RemoveSelf* clone() const override;

 protected:
  RemoveSelf() = default;

  bool _isNeedCleanUp = true;
};

// Sets the target sprite's horizontal flip; does nothing on a node that is not a sprite.
class FlipX : public ActionInstant {
 public:
  static FlipX* create(bool x);

  void update(float time) override;
  // Flips the other way.
  FlipX* reverse() const override;
  FlipX* clone() const override;

 protected:
  FlipX() = default;

  bool _flipX = false;
};

// Sets the target sprite's vertical flip; does nothing on a node that is not a sprite.
class FlipY : public ActionInstant {
 public:
  static FlipY* create(bool y);

  void update(float time) override;
  FlipY* reverse() const override;
  FlipY* clone() const override;

 protected:
  FlipY() = default;

  bool _flipY = false;
};

// Moves the target to a position.
class Place : public ActionInstant {
 public:
  static Place* create(const Point& pos);

  void update(float time) override;
  Place* reverse() const override;
  Place* clone() const override;

 protected:
  Place() = default;

  Point _position;
};

// Calls a function. Optionally keeps an object alive (retained) for its own lifetime.
class CallFunc : public ActionInstant {
 public:
  // Stores a copy of the callback; an empty callback does nothing.
  static CallFunc* create(const std::function<void()>& func);

  ~CallFunc() override;

  // Calls the callback; subclasses call their own.
  virtual void execute();

  Ref* getTargetCallback() const { return _selectorTarget; }
  // Retains the new object and releases the old one. The object is never called.
  void setTargetCallback(Ref* sel);

  void update(float time) override;
  CallFunc* reverse() const override;
  // Copies the callback and the target callback object.
  CallFunc* clone() const override;

 protected:
  CallFunc() = default;

  Ref* _selectorTarget = nullptr;
  std::function<void()> _function;
};

// Calls a function with the node the action runs on.
class CallFuncN : public CallFunc {
 public:
  static CallFuncN* create(const std::function<void(Node*)>& func);

  void execute() override;
  CallFuncN* clone() const override;

 protected:
  CallFuncN() = default;

  std::function<void(Node*)> _functionN;
};

}  // namespace kite
