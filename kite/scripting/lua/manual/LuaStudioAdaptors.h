#pragma once

#include "kite/base/Ref.h"

// Targets through which widgets and armatures, which report to a target and selector or to a
// callback, reach script handlers. The bindings create them and keep them alive; they are
// never handed to scripts. Each removes its handlers from the handler registry when it dies,
// so no entry outlives its object. Main thread only.

// Forwards widget events to its handler of type STUDIO_EVENT_LISTENER.
class LuaStudioEventListener : public kite::Ref {
 public:
  // Autoreleased.
  static LuaStudioEventListener* create();
  ~LuaStudioEventListener() override;

  virtual void onWidgetEvent(kite::Ref* sender, int eventType);

  // The selector of one widget listener kind: the event code as a plain number.
  template <class EventType>
  void onEvent(kite::Ref* sender, EventType eventType) {
    onWidgetEvent(sender, int(eventType));
  }
};

// Holds an armature handler of type ARMATURE_EVENT; forwards asynchronous loading progress.
class LuaArmatureWrapper : public kite::Ref {
 public:
  // Autoreleased.
  static LuaArmatureWrapper* create();
  ~LuaArmatureWrapper() override;

  virtual void onAsyncLoadProgress(float percent);
};
