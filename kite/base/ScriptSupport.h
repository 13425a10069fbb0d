#pragma once

#include <vector>

#include "kite/base/Ref.h"

namespace kite {

class Touch;
class Event;
class TimerScriptHandler;

enum ScriptType { kScriptTypeNone = 0, kScriptTypeLua = 1, kScriptTypeSecondKind = 2 };

enum ScriptEventType {
  kNodeEvent = 0,
  kMenuClickedEvent = 1,
  kCallFuncEvent = 2,
  kScheduleEvent = 3,
  kTouchEvent = 4,
  kTouchesEvent = 5,
  kKeypadEvent = 6,
  kAccelerometerEvent = 7,
  kControlEvent = 8,
  kCommonEvent = 9,
};

// Node event codes carried by kNodeEvent.
enum {
  kNodeOnEnter = 0,
  kNodeOnExit,
  kNodeOnEnterTransitionDidFinish,
  kNodeOnExitTransitionDidStart,
  kNodeOnCleanup
};

// Records of the events. They live on the sender's stack for the duration of sendEvent.
struct BasicScriptData {
  void* nativeObject;
  void* value;
  BasicScriptData(void* object, void* data = nullptr) : nativeObject(object), value(data) {}
};

struct SchedulerScriptData {
  int handler;
  float elapse;
  void* node = nullptr;
  SchedulerScriptData(int handlerId, float elapsed) : handler(handlerId), elapse(elapsed) {}
};

struct TouchScriptData {
  int actionType;
  void* nativeObject;
  Touch* touch;
  Event* event;
};

struct TouchesScriptData {
  int actionType;
  void* nativeObject;
  const std::vector<Touch*>& touches;
  Event* event;
};

struct KeypadScriptData {
  int actionType;
  void* nativeObject;
};

struct CommonScriptData {
  int handler;
  char eventName[64];
  Ref* eventSource;
  char eventSourceClassName[64];
  CommonScriptData(int handlerId, const char* name, Ref* source = nullptr,
                   const char* className = nullptr);
};

struct ScriptEvent {
  int type;
  void* data;
  ScriptEvent(int eventType, void* eventData) : type(eventType), data(eventData) {}
};

// The engine's one path to the scripts. The Lua engine is the only implementation.
class ScriptEngineProtocol {
 public:
  virtual ~ScriptEngineProtocol() = default;
  virtual int getScriptType() { return kScriptTypeNone; }
  // The object is being destroyed: drop its script-side entries.
  virtual void removeScriptObjectByObject(Ref* object) = 0;
  // An object outside the Ref family (of the C++ type whose run-time type name is given) is
  // being destroyed: scripts still holding it must find it empty.
  virtual void removePlainObject(void* /*object*/, const char* /*runtimeTypeName*/) {}
  // An object that may have script functions registered under its address (a node, a
  // widget's listener) is being destroyed, whether or not it ever reached the scripts: frees
  // them all.
  virtual void removeObjectAllHandlers(void* /*object*/) {}
  // Frees a script function held by the engine.
  virtual void removeScriptHandler(int handler) = 0;
  virtual int reallocateScriptHandler(int handler) = 0;
  virtual int executeString(const char* code) = 0;
  virtual int executeScriptFile(const char* filename) = 0;
  virtual int executeGlobalFunction(const char* functionName) = 0;
  virtual int sendEvent(ScriptEvent* event) = 0;
  virtual bool handleAssert(const char* message) = 0;
  virtual void setCalledFromScript(bool) {}
  virtual bool isCalledFromScript() { return false; }
  enum class ConfigType { NONE = 0, EDITOR_DATA = 1 };
  virtual bool parseConfig(ConfigType type, const char* text) = 0;
};

// Holds the installed script engine (null until the launch installs one).
class ScriptEngineManager {
 public:
  static ScriptEngineManager* getInstance();
  // Forgets the instance, then deletes it with its engine: what runs while the engine goes
  // (objects' destructors, finalizers) finds a manager without an engine, never the one dying.
  static void destroyInstance();

  ScriptEngineProtocol* getScriptEngine() const { return _scriptEngine; }
  // Deletes the engine installed before, unless it is the same one.
  void setScriptEngine(ScriptEngineProtocol* engine);
  void removeScriptEngine();

  // Frees the script functions registered under the object's address through the installed
  // engine; nothing when there is none (the engine's handlers went with it).
  static void removeObjectAllHandlers(void* object);

 private:
  ScriptEngineManager() = default;
  ~ScriptEngineManager();
  ScriptEngineProtocol* _scriptEngine = nullptr;
};

// A script function held by the engine; releasing the entry frees the function.
class ScriptHandlerEntry : public Ref {
 public:
  static ScriptHandlerEntry* create(int handler);
  ~ScriptHandlerEntry() override;

  int getHandler() const { return _handler; }
  int getEntryId() const { return _entryId; }

 protected:
  explicit ScriptHandlerEntry(int handler);
  int _handler;
  int _entryId;
};

// A script function scheduled with Scheduler::scheduleScriptFunc: the entry owns the timer
// that fires it, and the scheduler marks the entry for deletion to stop it.
class SchedulerScriptHandlerEntry : public ScriptHandlerEntry {
 public:
  // Autoreleased. The timer fires every interval seconds, starting its clock at the first
  // scheduler update.
  static SchedulerScriptHandlerEntry* create(int handler, float interval, bool paused);
  ~SchedulerScriptHandlerEntry() override;

  TimerScriptHandler* getTimer() const { return _timer; }
  bool isPaused() const { return _paused; }
  bool isMarkedForDeletion() const { return _markedForDeletion; }
  void markForDeletion() { _markedForDeletion = true; }

 private:
  SchedulerScriptHandlerEntry(int handler, float interval, bool paused);

  TimerScriptHandler* _timer;  // owned
  bool _paused;
  bool _markedForDeletion = false;
};

}  // namespace kite
