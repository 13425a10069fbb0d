#pragma once

#include <cstdarg>

#include "kite/2d/actions/Action.h"
#include "kite/base/Vector.h"

namespace kite {

// Composite and time actions: they run other actions one after the other, together, a
// number of times, forever, backwards or on another node, or just wait. Composites retain
// their children and drive them through startWithTarget, update and stop only (except
// RepeatForever, which steps its child). `create` functions return autoreleased actions,
// or null for a null child. Main thread only.

// The empty action that completes a one-element sequence or spawn. Duration 0.
class ExtraAction : public FiniteTimeAction {
 public:
  static ExtraAction* create();

  ExtraAction* clone() const override;
  ExtraAction* reverse() const override;
  void update(float t) override;
  void step(float dt) override;
};

// Runs its first child, then its second. Longer lists fold from the left into a tree.
class Sequence : public ActionInterval {
 public:
  // A null-terminated list of actions; null when the first is null. A single action is
  // paired with an ExtraAction.
  static Sequence* create(FiniteTimeAction* action1, ...);
  static Sequence* createWithVariableList(FiniteTimeAction* action1, va_list args);
  // Null for an empty vector.
  static Sequence* create(const Vector<FiniteTimeAction*>& arrayOfActions);
  static Sequence* createWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo);

  ~Sequence() override;

  // Null when a child has no reverse.
  Sequence* reverse() const override;
  Sequence* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  // The first child always ends (updated to 1, stopped) before the second starts.
  void update(float t) override;

 protected:
  Sequence() = default;
  bool initWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo);

  FiniteTimeAction* _actions[2] = {nullptr, nullptr};
  float _split = 0;
  int _last = -1;  // the child updated last: -1 none, 0 or 1
};

// Runs its two children together. The shorter one is followed by a delay so both end
// together. An instant child acts once per run.
class Spawn : public ActionInterval {
 public:
  static Spawn* create(FiniteTimeAction* action1, ...);
  static Spawn* createWithVariableList(FiniteTimeAction* action1, va_list args);
  static Spawn* create(const Vector<FiniteTimeAction*>& arrayOfActions);
  static Spawn* createWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2);

  ~Spawn() override;

  Spawn* reverse() const override;
  Spawn* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 protected:
  Spawn() = default;
  bool initWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2);

  FiniteTimeAction* _one = nullptr;
  FiniteTimeAction* _two = nullptr;
  bool _oneInstant = false;
  bool _twoInstant = false;
  bool _oneActed = false;  // an instant child has acted in this run
  bool _twoActed = false;
};

// Runs its inner action `times` times in a row; an instant inner action runs exactly
// `times` times, all on the repeat's first update past 0.
class Repeat : public ActionInterval {
 public:
  static Repeat* create(FiniteTimeAction* action, unsigned int times);

  ~Repeat() override;

  FiniteTimeAction* getInnerAction() const { return _innerAction; }
  // Retains the new action and releases the old one; duration and count stay.
  void setInnerAction(FiniteTimeAction* action);

  Repeat* clone() const override;
  Repeat* reverse() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  bool isDone() const override;

 protected:
  Repeat() = default;
  bool initWithAction(FiniteTimeAction* action, unsigned int times);

  unsigned int _times = 0;
  unsigned int _total = 0;
  float _nextDt = 0;  // normalised time at which the current repetition ends
  bool _actionInstant = false;
  FiniteTimeAction* _innerAction = nullptr;
};

// Repeats its inner action until removed; the time run past each end carries over into
// the next repetition. Never done; its duration is 0.
class RepeatForever : public ActionInterval {
 public:
  static RepeatForever* create(ActionInterval* action);

  ~RepeatForever() override;

  ActionInterval* getInnerAction() const { return _innerAction; }
  void setInnerAction(ActionInterval* action);

  RepeatForever* clone() const override;
  RepeatForever* reverse() const override;
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override;

 protected:
  RepeatForever() = default;
  bool initWithAction(ActionInterval* action);

  ActionInterval* _innerAction = nullptr;
};

// Waits for its duration.
class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float d);

  void update(float t) override;
  DelayTime* reverse() const override;
  DelayTime* clone() const override;

 protected:
  DelayTime() = default;
};

// Plays a clone of an action backwards (updates it with 1 − t). An instant action acts
// once per run.
class ReverseTime : public ActionInterval {
 public:
  static ReverseTime* create(const FiniteTimeAction* action);

  ~ReverseTime() override;

  // The action played forward again (a clone of it).
  ActionInterval* reverse() const override;
  ReverseTime* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 protected:
  ReverseTime() = default;
  bool initWithAction(FiniteTimeAction* action);

  FiniteTimeAction* _other = nullptr;
  bool _otherInstant = false;
  bool _otherActed = false;
};

// Runs an action on another node (the forced target, retained) while itself running on
// its own target. An instant action acts once per run.
class TargetedAction : public ActionInterval {
 public:
  static TargetedAction* create(Node* target, FiniteTimeAction* action);

  ~TargetedAction() override;

  Node* getForcedTarget() const { return _forcedTarget; }
  void setForcedTarget(Node* forcedTarget);

  TargetedAction* clone() const override;
  TargetedAction* reverse() const override;
  void startWithTarget(Node* target) override;
  // Stops the inner action only; its own target stays set.
  void stop() override;
  void update(float t) override;

 protected:
  TargetedAction() = default;
  bool initWithTarget(Node* target, FiniteTimeAction* action);

  FiniteTimeAction* _action = nullptr;
  Node* _forcedTarget = nullptr;
  bool _actionInstant = false;
  bool _actionActed = false;
};

}  // namespace kite
