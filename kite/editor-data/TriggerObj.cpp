/*
 * Builds a trigger from its JSON entry and connects it to custom events. `serialize` reads the id
 * and makes each condition and action through the class registry. Each part then reads its entry
 * and runs `init`, and one custom listener is registered through the manager per non-negative
 * event id. A listener's callback retains the trigger, runs `check` and, when it passes, `run`,
 * then releases. `clearAll` undoes the registrations, and the destructor disables any listeners
 * left.
 */
#include "kite/editor-data/TriggerObj.h"

#include <string>

#include "kite/base/EventListenerCustom.h"
#include "kite/base/Log.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/ObjectFactory.h"
#include "kite/editor-data/TriggerMng.h"

namespace studio {

namespace {
// The object the registry makes for a trigger entry's "classname", when it is of kind T.
template <typename T>
T* triggerPartOf(const rapidjson::Value& entry, const char* what) {
  // An entry without a class name is skipped silently; an object that is missing or not of kind T
  // is logged.
  const char* className = DictionaryHelper::getInstance()->getStringValue(entry, "classname");
  if (!className) return nullptr;
  kite::Ref* object = ObjectFactory::getInstance()->createObject(className);
  // `dynamic_cast` gives null both for a name the registry could not make and for an object of the
  // other kind, so both reach the same log line.
  auto* part = dynamic_cast<T*>(object);
  if (!part)
    kite::log("TriggerObj: skipped the %s of unknown class %s", what,
              kite::loggedText(className).c_str());
  return part;
}
}  // namespace

// The base classes read nothing; subclasses override these to read their own keys.
void BaseTriggerCondition::serialize(const rapidjson::Value&) {}
void BaseTriggerAction::serialize(const rapidjson::Value&) {}

TriggerObj* TriggerObj::create() {
  auto* trigger = new TriggerObj();
  trigger->autorelease();
  return trigger;
}

TriggerObj::~TriggerObj() {
  // Listeners still registered stay with the dispatcher; they must not call this trigger.
  for (kite::EventListenerCustom* listener : _listeners) listener->setEnabled(false);
}

bool TriggerObj::check() {
  // With no conditions the trigger always fires; otherwise any single condition is enough. For
  // example, conditions false, true, false stop at the second and return true.
  if (_cons.empty()) return true;
  // A condition may clear this trigger: walk a copy of the list.
  const kite::Vector<BaseTriggerCondition*> conditions = _cons;
  for (BaseTriggerCondition* condition : conditions) {
    if (condition->check()) return true;
  }
  return false;
}

void TriggerObj::run() {
  // The list is copied for the same reason as in `check`: an action may clear the lists during the
  // walk.
  const kite::Vector<BaseTriggerAction*> actions = _acts;
  for (BaseTriggerAction* action : actions) action->run();
}

void TriggerObj::clearAll() {
  // Conditions and actions clear themselves before the lists drop them.
  for (BaseTriggerCondition* condition : _cons) condition->clearAll();
  for (BaseTriggerAction* action : _acts) action->clearAll();
  if (!_listeners.empty()) {
    // The manager is fetched only when there is something to unregister.
    TriggerMng* manager = TriggerMng::getInstance();
    for (kite::EventListenerCustom* listener : _listeners) manager->removeEventListener(listener);
  }
  _cons.clear();
  _acts.clear();
  _listeners.clear();
}

void TriggerObj::serialize(const rapidjson::Value& value) {
  DictionaryHelper* json = DictionaryHelper::getInstance();
  // The cast maps negative ids to large unsigned values: -1 becomes 4294967295.
  _id = static_cast<unsigned int>(json->getIntValue(value, "id"));

  const int conditionCount = json->getArrayCount(value, "conditions");
  for (int i = 0; i < conditionCount; ++i) {
    const rapidjson::Value& entry = json->getDictionaryAt(value, "conditions", i);
    auto* condition = triggerPartOf<BaseTriggerCondition>(entry, "condition");
    // Skipped parts leave no gap; the kept parts stay in file order.
    if (!condition) continue;
    condition->serialize(entry);
    condition->init();
    _cons.pushBack(condition);
  }

  const int actionCount = json->getArrayCount(value, "actions");
  for (int i = 0; i < actionCount; ++i) {
    const rapidjson::Value& entry = json->getDictionaryAt(value, "actions", i);
    auto* action = triggerPartOf<BaseTriggerAction>(entry, "action");
    if (!action) continue;
    action->serialize(entry);
    action->init();
    _acts.pushBack(action);
  }

  const int eventCount = json->getArrayCount(value, "events");
  for (int i = 0; i < eventCount; ++i) {
    const int event = json->getIntValue(json->getDictionaryAt(value, "events", i), "id");
    // Negative ids register nothing. The event name is the decimal text of the id, so id 12
    // listens for "12".
    if (event < 0) continue;
    auto* listener = kite::EventListenerCustom::create(std::to_string(event), [this](auto*) {
      // The actions may clear or release this trigger.
      retain();
      if (check()) run();
      release();
    });
    _listeners.pushBack(listener);
    // Registered through the manager, which is where `clearAll` removes it.
    TriggerMng::getInstance()->addEventListenerWithFixedPriority(listener, 1);
  }
}

}  // namespace studio
