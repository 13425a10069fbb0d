#pragma once

#include <functional>
#include <string>

#include "kite/base/Value.h"
#include "lua.hpp"

namespace kite {

class LuaStack;

// A second registry of Lua functions held by native code, with retain counts: a function
// passed to a native method crosses as an integer id (the same function always gets the
// same id while it is retained), and native code calls it or releases it by that id.
// The ids come from a process-wide counter (the first is 1) and are never reused.
// Lives in the registry tables "lua_bridge_function_id" (function → id) and
// "lua_bridge_function_id_retain" (id → count) of the state given to luaopen_luaoc.
// Main thread only.
class LuaBridge {
 public:
  // The stack of the Lua engine (created on first use).
  static LuaStack* getStack();

  // Retains the function at `functionIndex` (any stack index) and answers its id; the new
  // retain count goes to `retainCountReturn` when it is set. The stack is left as it was.
  static int retainLuaFunction(lua_State* L, int functionIndex, int* retainCountReturn);
  // Releases the id once and answers the remaining count; at 0 the function is forgotten.
  // 0 also when the id is unknown.
  static int releaseLuaFunctionById(int functionId);
  // Found: pushes the id table and then the function, and answers -1; the caller pushes
  // the arguments, calls the function and empties the stack. Not found: answers 0 and
  // leaves the stack as it was.
  static int pushLuaFunctionById(int functionId);

  // The stack calls this when it closes its state, so that no id operation reaches it.
  static void forgetState(lua_State* L);

 protected:
  static lua_State* s_luaState;
  static int s_newFunctionId;
};

// The global "LuaObjcBridge" of the scripts: "callStaticMethod"(class name, method name,
// arguments) calls a native method by name and answers (true, result) or (false, code).
// Only methods registered here can be called: the bridge is an explicit allow-list of
// (class, method) pairs. The shell registers its own (IOSGameShellCom callShellFunction,
// callShellInMainThread, payInMainThread, registerScriptHandler, unregisterScriptHandler,
// getScriptHandler, getInstance, destroyInstance; GetVersionListener callHandleZ;
// IOSGameShellAPI destroyInstance). Main thread only.
class LuaObjcBridge : public LuaBridge {
 public:
  // Failure codes of "callStaticMethod".
  enum LuaBridgeError {
    kLuaBridgeErrorInvalidParameters = -1,
    kLuaBridgeErrorClassNotFound = -2,
    kLuaBridgeErrorMethodNotFound = -3,
    kLuaBridgeErrorExceptionOccurred = -4,
    kLuaBridgeErrorMethodSignature = -5,
  };

  // Whether the method is called with an argument table (the script passes a table as the
  // third argument) or with none (the script passes anything else).
  enum class Arguments { NONE, TABLE };

  // Receives the argument table as a map: keys as text; booleans, numbers (double), strings,
  // and functions as their bridge function ids (retained once per call). The answer goes
  // back to Lua: none → nil, booleans, integers, numbers, strings, maps and vectors as
  // tables. A std::exception thrown by the method makes the call fail with code -4.
  using NativeMethod = std::function<Value(const ValueMap& arguments)>;

  static void registerMethod(const std::string& className, const std::string& methodName,
                             Arguments arguments, NativeMethod method);
  // Forgets every method of the class.
  static void unregisterClass(const std::string& className);

  // Stores the state for LuaBridge and sets the global "LuaObjcBridge".
  static int luaopen_luaoc(lua_State* L);

 protected:
  static int callObjcStaticMethod(lua_State* L);
  // Pushes a method's answer as one Lua value.
  static void pushObjcValue(lua_State* L, const Value& value);
};

}  // namespace kite
