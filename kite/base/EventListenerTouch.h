#pragma once

#include <functional>
#include <vector>

#include "kite/base/EventListener.h"

namespace kite {

class Touch;

// Receives each touch on its own. Answering true from `onTouchBegan` claims the touch:
// its moves, end and cancel then come to this listener, and, when the listener swallows
// touches, listeners after it no longer see it. The dispatcher calls the touch callbacks
// itself; the event callback stays empty.
class EventListenerTouchOneByOne : public EventListener {
 public:
  static const std::string LISTENER_ID;  // "__cc_touch_one_by_one"

  static EventListenerTouchOneByOne* create();

  void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
  bool isSwallowTouches() const { return _needSwallow; }

  // The listener is available when `onTouchBegan` is set.
  bool checkAvailable() override;
  // The clone also claims the touches this listener claims and swallows like it.
  EventListenerTouchOneByOne* clone() override;

  // The touches claimed and not yet ended or cancelled; kept by the dispatcher.
  std::vector<Touch*>& getClaimedTouches() { return _claimedTouches; }

  std::function<bool(Touch*, Event*)> onTouchBegan;
  std::function<void(Touch*, Event*)> onTouchMoved;
  std::function<void(Touch*, Event*)> onTouchEnded;
  std::function<void(Touch*, Event*)> onTouchCancelled;

 protected:
  EventListenerTouchOneByOne() = default;
  bool init();

 private:
  std::vector<Touch*> _claimedTouches;
  bool _needSwallow = false;
};

// Receives all the touches of one phase together: those no one-by-one listener swallowed.
class EventListenerTouchAllAtOnce : public EventListener {
 public:
  static const std::string LISTENER_ID;  // "__cc_touch_all_at_once"

  static EventListenerTouchAllAtOnce* create();

  // The listener is available when at least one of the four callbacks is set.
  bool checkAvailable() override;
  EventListenerTouchAllAtOnce* clone() override;

  std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
  std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
  std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
  std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

 protected:
  EventListenerTouchAllAtOnce() = default;
  bool init();
};

// A one-by-one listener that hands each phase to `target`'s onTouchBegan, onTouchMoved,
// onTouchEnded and onTouchCancelled; autoreleased, it must not outlive `target`.
template <class Target>
EventListenerTouchOneByOne* touchListenerFor(Target* target) {
  auto* listener = EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [target](Touch* touch, Event* event) {
    return target->onTouchBegan(touch, event);
  };
  listener->onTouchMoved = [target](Touch* touch, Event* event) {
    target->onTouchMoved(touch, event);
  };
  listener->onTouchEnded = [target](Touch* touch, Event* event) {
    target->onTouchEnded(touch, event);
  };
  listener->onTouchCancelled = [target](Touch* touch, Event* event) {
    target->onTouchCancelled(touch, event);
  };
  return listener;
}

// An all-at-once listener that hands each phase to `target`'s onTouchesBegan, onTouchesMoved,
// onTouchesEnded and onTouchesCancelled; autoreleased, it must not outlive `target`.
template <class Target>
EventListenerTouchAllAtOnce* touchesListenerFor(Target* target) {
  auto* listener = EventListenerTouchAllAtOnce::create();
  listener->onTouchesBegan = [target](const std::vector<Touch*>& touches, Event* event) {
    target->onTouchesBegan(touches, event);
  };
  listener->onTouchesMoved = [target](const std::vector<Touch*>& touches, Event* event) {
    target->onTouchesMoved(touches, event);
  };
  listener->onTouchesEnded = [target](const std::vector<Touch*>& touches, Event* event) {
    target->onTouchesEnded(touches, event);
  };
  listener->onTouchesCancelled = [target](const std::vector<Touch*>& touches, Event* event) {
    target->onTouchesCancelled(touches, event);
  };
  return listener;
}

}  // namespace kite
