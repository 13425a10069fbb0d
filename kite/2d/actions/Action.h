#pragma once

#include <string>

#include "kite/base/Clonable.h"
#include "kite/base/Ref.h"

namespace kite {

class Node;

// Base of every action: something that changes one node over time. An action does not
// retain its target; the ActionManager retains the actions it runs and their targets.
// `create` functions return autoreleased actions. Main thread only.
class Action : public Ref, public Clonable {
 public:
  // Tag of an action that has none.
  static constexpr int INVALID_TAG = -1;

  // "<Action | Tag = %d", without a closing bracket.
  virtual std::string description() const;
  // A new autoreleased action of the same class and parameters, not started.
  Action* clone() const override = 0;
  // A new autoreleased action doing the opposite, or null when the class has none.
  virtual Action* reverse() const = 0;
  virtual bool isDone() const;
  // Called by the manager when the action starts running on target.
  virtual void startWithTarget(Node* target);
  // Called by the manager when the action is done; clears the target.
  virtual void stop();
  // Called once per frame with the frame time in seconds.
  virtual void step(float dt);
  // Applies the state at progress t, normally 0 to 1.
  virtual void update(float t);

  Node* getTarget() const { return _target; }
  void setTarget(Node* target) { _target = target; }
  // The node the action was last started on; `stop` keeps it.
  Node* getOriginalTarget() const { return _originalTarget; }
  void setOriginalTarget(Node* originalTarget) { _originalTarget = originalTarget; }
  int getTag() const { return _tag; }
  void setTag(int tag) { _tag = tag; }

 protected:
  Action() = default;

  Node* _originalTarget = nullptr;
  Node* _target = nullptr;  // null while the action is not running
  int _tag = INVALID_TAG;
};

// An action with a duration in seconds. Durations of 0 or less become FLT_EPSILON:
// such an action is updated at 0 on its first step and at 1 on its second.
class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return _duration; }
  void setDuration(float duration);

  FiniteTimeAction* clone() const override = 0;
  FiniteTimeAction* reverse() const override = 0;

 protected:
  FiniteTimeAction() = default;

  float _duration = 0;
};

// A timed action: each step advances its elapsed time and updates it at the elapsed share
// of its duration, clamped to 0..1. The first step after a start updates at 0 and does not
// count its frame time.
class ActionInterval : public FiniteTimeAction {
 public:
  // Every timed action's initialisation goes through here.
  bool initWithDuration(float d);

  float getElapsed() const { return _elapsed; }
  void setAmplitudeRate(float /*amp*/) {}
  float getAmplitudeRate() const { return 0; }

  bool isDone() const override;
  void step(float dt) override;
  void startWithTarget(Node* target) override;

  ActionInterval* clone() const override = 0;
  ActionInterval* reverse() const override = 0;

 protected:
  ActionInterval() = default;

  float _elapsed = 0;
  bool _firstTick = true;
};

// An action that acts at once: every step updates it at 1, and it is always done.
class ActionInstant : public FiniteTimeAction {
 public:
  bool isDone() const override;
  void step(float dt) override;
  void update(float t) override;

  ActionInstant* clone() const override = 0;
  ActionInstant* reverse() const override = 0;

 protected:
  ActionInstant() = default;
};

// Runs a timed action faster or slower: each step passes speed × dt on. It has no
// duration of its own. Retains the inner action.
class Speed : public Action {
 public:
  static Speed* create(ActionInterval* action, float speed);

  ~Speed() override;

  float getSpeed() const { return _speed; }
  void setSpeed(float speed) { _speed = speed; }
  ActionInterval* getInnerAction() const { return _innerAction; }
  // Retains the new action and releases the old one.
  void setInnerAction(ActionInterval* action);

  Speed* clone() const override;
  Speed* reverse() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  bool isDone() const override;

 protected:
  Speed() = default;
  bool initWithAction(ActionInterval* action, float speed);

  float _speed = 0;
  ActionInterval* _innerAction = nullptr;
};

}  // namespace kite
