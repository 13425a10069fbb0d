#pragma once

#include <functional>

#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace kite {

class CallFunc;
class Layer;
class MenuItem;
class Node;
struct Acceleration;

// The engine's script engine: runs scripts, forgets objects and handlers, and delivers
// engine events to the Lua functions registered for them (ScriptHandlerMgr). The values a
// Lua function receives for each kind of event, and their order, are a contract with the
// scripts (see LuaEngine.cpp). Objects in event records are passed as their Ref address.
// One instance (getInstance); the start-up installs it with
// ScriptEngineManager::setScriptEngine, which owns it from then on. Main thread only.
class LuaEngine : public ScriptEngineProtocol {
 public:
  using HandlerType = ScriptHandlerMgr::HandlerType;

  // Created and initialised on first use.
  static LuaEngine* getInstance();
  ~LuaEngine() override;

  LuaStack* getLuaStack() const { return _stack; }

  int getScriptType() override { return kScriptTypeLua; }
  // Forgets the object's userdata and all its handlers.
  void removeScriptObjectByObject(Ref* object) override;
  // Frees every handler registered under the object's address (ScriptHandlerMgr).
  void removeObjectAllHandlers(void* object) override;
  // Empties and forgets the plain userdata of the object.
  void removePlainObject(void* object, const char* runtimeTypeName) override;
  void removeScriptHandler(int handler) override;
  int reallocateScriptHandler(int handler) override;
  int executeString(const char* code) override;
  int executeScriptFile(const char* filename) override;
  int executeGlobalFunction(const char* functionName) override;
  int sendEvent(ScriptEvent* event) override;
  bool handleAssert(const char* msg) override;
  void setCalledFromScript(bool) override {}
  bool isCalledFromScript() override { return false; }
  // Calls the scripts' "__onParseConfig"(type, text); true when it answers non-zero.
  bool parseConfig(ConfigType type, const char* text) override;

  virtual void addSearchPath(const char* path);
  virtual void addLuaLoader(lua_CFunction func);
  virtual int reload(const char* moduleFileName);
  // Older entry points that the engine no longer uses: each answers 0 and does nothing
  // (the events arrive through sendEvent).
  virtual int executeNodeEvent(Node*, int) { return 0; }
  virtual int executeMenuItemEvent(MenuItem*) { return 0; }
  virtual int executeCallFuncActionEvent(CallFunc*, Ref* = nullptr) { return 0; }
  virtual int executeLayerTouchesEvent(Layer*, int, const std::vector<Touch*>&) { return 0; }
  virtual int executeLayerTouchEvent(Layer*, int, Touch*) { return 0; }
  virtual int executeLayerKeypadEvent(Layer*, int) { return 0; }
  virtual int executeAccelerometerEvent(Layer*, Acceleration*) { return 0; }
  virtual int executeSchedule(int handler, float dt, Ref* node = nullptr);
  virtual int executeEvent(int handler, const char* eventName, Ref* eventSource = nullptr,
                           const char* eventSourceClassName = nullptr);
  // Calls the object's handler of the type with the arguments of that type (see the .cpp);
  // `data` is a BasicScriptData.
  virtual int handleEvent(HandlerType type, void* data);
  // The table view data source (types 27 to 29): the reader takes and pops the results.
  virtual int handleEvent(HandlerType type, void* data, int numResults,
                          const std::function<void(lua_State*, int)>& func);

 private:
  LuaEngine() = default;
  bool init();

  int handleNodeEvent(void* data);
  int handleMenuClickedEvent(void* data);
  int handleCallFuncActionEvent(void* data);
  int handleScheduler(void* data);
  int handleTouchEvent(void* data);
  int handleTouchesEvent(void* data);
  int handleKeypadEvent(void* data);
  int handleAccelerometerEvent(void* data);
  int handleControlEvent(void* data);
  int handleCommonEvent(void* data);

  int handleTableViewEvent(HandlerType type, void* data);
  int handleAssetsManagerEvent(HandlerType type, void* data);
  int handleStudioEventListener(HandlerType type, void* data);
  int handleArmatureWrapper(HandlerType type, void* data);
  int handleEventAcc(void* data);
  int handleEventCustom(void* data);
  int handleEventKeyboard(HandlerType type, void* data);
  int handleEventTouch(HandlerType type, void* data);
  int handleEventTouches(HandlerType type, void* data);
  int handleEventMouse(HandlerType type, void* data);

  LuaStack* _stack = nullptr;  // retained
};

// The very end of the program (kite/base/ProgramEnd.h), once nothing can call into the scripts any
// more: the Lua state is closed (its finalizers run) and the settings set since the last flush are
// written. The normal quit calls it after its last steps, a script's os.exit before the process
// exits; a test program's exit does not. Main thread.
void closeScriptsAndWriteSettings();

}  // namespace kite
