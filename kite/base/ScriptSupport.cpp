/*
 * Keeps the one ScriptEngineManager, created on first use, and the entries that hold script
 * functions. The manager owns at most one engine and clears its pointer before deleting it, so
 * code run by the deletion finds no engine rather than one half destroyed. Each ScriptHandlerEntry
 * takes an id from a counter shared by all entries. When an entry dies, it frees its script
 * function through whatever engine is installed at that moment. SchedulerScriptHandlerEntry adds
 * the timer that fires that function.
 */
#include "kite/base/ScriptSupport.h"

#include <cstring>
#include <utility>

#include "kite/base/Scheduler.h"

namespace kite {

namespace {
ScriptEngineManager* managerInstance = nullptr;
// Ids handed out so far; the first entry gets 1.
int entryCount = 0;

void copyName(char (&target)[64], const char* source) {
  // The name is cut to 63 bytes and always 0-terminated; a null source leaves an empty name.
  target[0] = '\0';
  if (source) {
    std::strncpy(target, source, sizeof target - 1);
    target[sizeof target - 1] = '\0';
  }
}
}  // namespace

CommonScriptData::CommonScriptData(int handlerId, const char* name, Ref* source,
                                   const char* className)
    : handler(handlerId), eventSource(source) {
  copyName(eventName, name);
  copyName(eventSourceClassName, className);
}

ScriptEngineManager* ScriptEngineManager::getInstance() {
  if (!managerInstance) managerInstance = new ScriptEngineManager();
  return managerInstance;
}

void ScriptEngineManager::destroyInstance() {
  // Cleared first: what dies with the engine (a finalizer's os.exit) may come back here.
  delete std::exchange(managerInstance, nullptr);
}

ScriptEngineManager::~ScriptEngineManager() { removeScriptEngine(); }

void ScriptEngineManager::setScriptEngine(ScriptEngineProtocol* engine) {
  // Installing the same engine again returns here, so it is never deleted while it is still
  // installed.
  if (engine == _scriptEngine) return;
  removeScriptEngine();
  _scriptEngine = engine;
}

void ScriptEngineManager::removeScriptEngine() {
  // Objects dying with the engine must already see no engine.
  ScriptEngineProtocol* engine = _scriptEngine;
  _scriptEngine = nullptr;
  delete engine;
}

void ScriptEngineManager::removeObjectAllHandlers(void* object) {
  if (ScriptEngineProtocol* engine = getInstance()->getScriptEngine()) {
    engine->removeObjectAllHandlers(object);
  }
}

ScriptHandlerEntry* ScriptHandlerEntry::create(int handler) {
  auto* entry = new ScriptHandlerEntry(handler);
  entry->autorelease();
  return entry;
}

ScriptHandlerEntry::ScriptHandlerEntry(int handler) : _handler(handler), _entryId(++entryCount) {}

ScriptHandlerEntry::~ScriptHandlerEntry() {
  // A handler of 0 has nothing to free and is skipped.
  if (_handler != 0) {
    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
      engine->removeScriptHandler(_handler);
    }
    _handler = 0;
  }
}

SchedulerScriptHandlerEntry* SchedulerScriptHandlerEntry::create(int handler, float interval,
                                                                 bool paused) {
  auto* entry = new SchedulerScriptHandlerEntry(handler, interval, paused);
  entry->autorelease();
  return entry;
}

SchedulerScriptHandlerEntry::SchedulerScriptHandlerEntry(int handler, float interval, bool paused)
    : ScriptHandlerEntry(handler), _timer(new TimerScriptHandler()), _paused(paused) {
  _timer->initWithScriptHandler(handler, interval);
}

// Releases the timer that the constructor created with new.
SchedulerScriptHandlerEntry::~SchedulerScriptHandlerEntry() { _timer->release(); }

}  // namespace kite
