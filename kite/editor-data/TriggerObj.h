#pragma once

#include <rapidjson/document.h>

#include "kite/base/Ref.h"
#include "kite/base/Vector.h"

namespace kite {
class EventListenerCustom;
}

namespace studio {

// What a game registers with the editor class registry to give scene triggers their
// conditions: `serialize` reads the condition's own keys of its trigger entry, then `init`
// runs; `check` says whether the condition holds. `clearAll` drops what the condition holds
// when its trigger is cleared.
class BaseTriggerCondition : public kite::Ref {
 public:
  ~BaseTriggerCondition() override = default;
  virtual bool init() { return true; }
  virtual bool check() { return true; }
  virtual void serialize(const rapidjson::Value& value);
  virtual void clearAll() {}

 protected:
  BaseTriggerCondition() = default;
};

// The same for actions: `run` does the action.
class BaseTriggerAction : public kite::Ref {
 public:
  ~BaseTriggerAction() override = default;
  virtual bool init() { return true; }
  virtual void run() {}
  virtual void serialize(const rapidjson::Value& value);
  virtual void clearAll() {}

 protected:
  BaseTriggerAction() = default;
};

// One trigger of a scene file: when any of its events is raised as a custom event (named by
// the event's decimal number) and `check` passes, `run` runs its actions. Conditions and
// actions are made by class name through the editor class registry; entries whose class is
// unknown or of another kind are skipped with a log line. The listeners are registered
// through the trigger manager at fixed priority 1 from `serialize` until `clearAll`; a
// trigger released without `clearAll` disables its listeners, so none calls it once it is
// gone. `create` returns an autoreleased trigger. Main thread only.
class TriggerObj : public kite::Ref {
 public:
  static TriggerObj* create();

  ~TriggerObj() override;

  virtual bool init() { return true; }
  // True without conditions; otherwise whether any condition holds (asked in order, up to
  // the first that does).
  virtual bool check();
  // Every action's `run`, in order.
  virtual void run();
  // Clears every condition and action, unregisters the listeners and empties the lists.
  virtual void clearAll();
  // Reads a trigger entry: "id", "conditions", "actions" and "events".
  virtual void serialize(const rapidjson::Value& value);

  // 4294967295 until `serialize` reads the id.
  unsigned int getId() const { return _id; }

 protected:
  TriggerObj() = default;

 private:
  kite::Vector<BaseTriggerCondition*> _cons;
  kite::Vector<BaseTriggerAction*> _acts;
  unsigned int _id = 0xFFFFFFFFu;
  kite::Vector<kite::EventListenerCustom*> _listeners;
};

}  // namespace studio
