/*
 * Keeps the scene triggers and serializes JSON for the script engine. `parse` either passes the
 * compact text of a document's "Triggers" array to an installed script engine, or builds one
 * TriggerObj per entry. Built triggers all go into `_allTriggerObjs`, and the first trigger for
 * each id also goes into `_triggerObjs`. Triggers unregister their listeners through the
 * singleton, which is why the destructor briefly makes itself reachable again while clearing them.
 * `compactJsonText` walks the value with an explicit stack of open containers, so deep nesting
 * uses heap memory rather than call stack.
 */
#include "kite/editor-data/TriggerMng.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <vector>

#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/ScriptSupport.h"
#include "kite/editor-data/DictionaryHelper.h"
#include "kite/editor-data/TriggerObj.h"

namespace studio {

namespace {
// `destroyInstance` clears this before the delete, so only the destructor's own swap makes the
// dying manager reachable again.
TriggerMng* s_triggerMng = nullptr;

// One value as the writer takes it; containers are opened and left for the caller to walk.
template <typename Writer>
bool triggerWriteOpening(Writer& writer, const rapidjson::Value& value) {
  // The writer's result is returned so that a failed write stops the caller's walk; a type not
  // matched by the switch gives false.
  switch (value.GetType()) {
    case rapidjson::kNullType:
      return writer.Null();
    case rapidjson::kFalseType:
      return writer.Bool(false);
    case rapidjson::kTrueType:
      return writer.Bool(true);
    case rapidjson::kObjectType:
      return writer.StartObject();
    case rapidjson::kArrayType:
      return writer.StartArray();
    case rapidjson::kStringType:
      return writer.String(value.GetString(), value.GetStringLength());
    case rapidjson::kNumberType:
      // Doubles are checked first, so 1.5 keeps its fraction. Among integers the first fitting
      // form wins: 3000000000 is not an Int but is a Uint, and values beyond Int64 fall through to
      // Uint64.
      if (value.IsDouble()) return writer.Double(value.GetDouble());
      if (value.IsInt()) return writer.Int(value.GetInt());
      if (value.IsUint()) return writer.Uint(value.GetUint());
      if (value.IsInt64()) return writer.Int64(value.GetInt64());
      return writer.Uint64(value.GetUint64());
  }
  return false;
}
}  // namespace

TriggerMng* TriggerMng::getInstance() {
  if (!s_triggerMng) s_triggerMng = new TriggerMng();
  return s_triggerMng;
}

void TriggerMng::destroyInstance() {
  TriggerMng* manager = s_triggerMng;
  // The global is cleared before the delete; the destructor restores it itself while clearing
  // triggers.
  s_triggerMng = nullptr;
  delete manager;
}

TriggerMng::TriggerMng() {
  // The id table rehashes once it holds more entries than buckets.
  _triggerObjs.max_load_factor(1.0f);
  _eventDispatcher = kite::Director::getInstance()->getEventDispatcher();
  // The dispatcher is retained because trigger listeners stay on it until the destructor, which
  // releases it last.
  _eventDispatcher->retain();
}

TriggerMng::~TriggerMng() {
  // Clearing unregisters through the manager: keep it reachable meanwhile.
  TriggerMng* previous = s_triggerMng;
  s_triggerMng = this;
  // `clearAll` calls `getInstance`; with the global left null, that call would construct a fresh
  // manager in the middle of destruction.
  for (TriggerObj* trigger : _allTriggerObjs) trigger->clearAll();
  s_triggerMng = previous;
  // The lists are emptied only after every trigger has been cleared.
  _allTriggerObjs.clear();
  _triggerObjs.clear();
  _eventDispatcher->release();
}

void TriggerMng::parse(const rapidjson::Value& root) {
  DictionaryHelper* json = DictionaryHelper::getInstance();
  const int count = json->getArrayCount(root, "Triggers");
  kite::ScriptEngineProtocol* engine = kite::ScriptEngineManager::getInstance()->getScriptEngine();
  if (engine) {
    // With a script engine the scripts own the triggers: nothing is built here, and an empty or
    // missing array sends nothing.
    if (count < 1) return;
    const std::string text = compactJsonText(json->getSubDictionary(root, "Triggers"));
    engine->parseConfig(kite::ScriptEngineProtocol::ConfigType::EDITOR_DATA, text.c_str());
    return;
  }
  for (int i = 0; i < count; ++i) {
    TriggerObj* trigger = TriggerObj::create();
    trigger->serialize(json->getDictionaryAt(root, "Triggers", i));
    _allTriggerObjs.pushBack(trigger);
    // `try_emplace` leaves an existing id's trigger in the table. The newer trigger stays in
    // `_allTriggerObjs`, so it is still cleared on destruction.
    _triggerObjs.try_emplace(trigger->getId(), trigger);
  }
}

TriggerObj* TriggerMng::getTriggerObj(unsigned int id) const {
  auto found = _triggerObjs.find(id);
  return found == _triggerObjs.end() ? nullptr : found->second;
}

void TriggerMng::addEventListenerWithFixedPriority(kite::EventListener* listener,
                                                   int fixedPriority) {
  _eventDispatcher->addEventListenerWithFixedPriority(listener, fixedPriority);
}

void TriggerMng::removeEventListener(kite::EventListener* listener) {
  _eventDispatcher->removeEventListener(listener);
}

std::string TriggerMng::compactJsonText(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // Each open container remembers the index of its next child; for objects the index counts
  // members.
  struct Open {
    const rapidjson::Value* container;
    rapidjson::SizeType next;
  };
  std::vector<Open> open;
  // A container is pushed only after its opening token was written, so the stack holds only
  // started containers.
  auto write = [&](const rapidjson::Value& item) {
    if (!triggerWriteOpening(writer, item)) return false;
    if (item.IsObject() || item.IsArray()) open.push_back({&item, 0});
    return true;
  };
  // A scalar root is written completely here, and the loop never runs.
  if (!write(value)) return std::string();
  while (!open.empty()) {
    const rapidjson::Value& container = *open.back().container;
    // The index is read and advanced in one step. Reaching the child count closes the container
    // with that count: an array of 2 closes on its third visit with EndArray(2).
    const rapidjson::SizeType index = open.back().next++;
    bool written = true;
    if (container.IsObject()) {
      if (index == container.MemberCount()) {
        writer.EndObject(index);
        open.pop_back();
        continue;
      }
      // Members are visited by position in document order, so duplicate keys are all written.
      const auto& member = container.MemberBegin()[index];
      written =
          writer.Key(member.name.GetString(), member.name.GetStringLength()) && write(member.value);
    } else {
      if (index == container.Size()) {
        writer.EndArray(index);
        open.pop_back();
        continue;
      }
      written = write(container[index]);
    }
    // Any writer failure discards the partial text, and the result is an empty string.
    if (!written) return std::string();
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace studio
