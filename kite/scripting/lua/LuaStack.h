#pragma once

#include <functional>
#include <span>
#include <string>

#include "kite/base/Ref.h"
#include "kite/scripting/lua/LuaValue.h"
#include "lua.hpp"

namespace kite {

class __Array;

// Owns the application's one Lua 5.1 state and everything that touches it directly: the
// native modules registered in a fixed order, the silent global "print", the module loader
// that finds scripts through the file layer, running code, global functions and stored
// handler functions under the scripts' "__G__TRACKBACK__", and pushing native values.
//
// A script error never leaves the host: it goes to "__G__TRACKBACK__" when the scripts
// define it, and is otherwise logged with its traceback; the call then answers 0.
// Created by the Lua engine, which owns it (retained). Main thread only.
class LuaStack : public Ref {
 public:
  // One native module registration, run by `init` in the order of `moduleRegistrations`.
  struct ModuleRegistration {
    const char* name;
    int (*function)(lua_State*);
  };
  static std::span<const ModuleRegistration> moduleRegistrations();

  // Autoreleased, initialised.
  static LuaStack* create();
  ~LuaStack() override;

  // Creates the state and registers every module. False only when no state can be made.
  virtual bool init();
  lua_State* getLuaState() const { return _state; }

  // Appends "<path>/?.lua" to "package.path".
  virtual void addSearchPath(const char* path);
  // Makes the loader entry 2 of "package.loaders" (after the preload searcher).
  virtual void addLuaLoader(lua_CFunction func);
  // Forgets the loaded module and requires it again; answers like executeFunction, 1 for a
  // null or empty name.
  virtual int reload(const char* moduleFileName);

  virtual void removeScriptObjectByObject(Ref* object);
  virtual void removeScriptHandler(int handler);
  // The function of `handler` under a new handler id (-1 when there is none). The function
  // stays pushed; the caller cleans the stack.
  virtual int reallocateScriptHandler(int handler);

  // Each answers the chunk's or function's result as executeFunction converts it, 0 on any
  // failure.
  virtual int executeString(const char* code);
  // The file through the file layer (deciphered when enciphered). A missing or unreadable
  // file logs "can not get file data of <name>" and answers 0.
  virtual int executeScriptFile(const char* filename);
  virtual int executeGlobalFunction(const char* functionName);

  // Empties the Lua stack.
  virtual void clean();

  virtual void pushInt(int intValue);
  virtual void pushFloat(float floatValue);
  virtual void pushLong(long longValue);
  virtual void pushBoolean(bool boolValue);
  virtual void pushString(const char* stringValue);
  virtual void pushString(const char* stringValue, int length);
  virtual void pushNil();
  // The object's userdata under its registered dynamic class, else `typeName`; nil for null.
  virtual void pushObject(Ref* objectValue, const char* typeName);
  virtual void pushLuaValue(const LuaValue& value);
  virtual void pushLuaValueDict(const LuaValueDict& dict);
  virtual void pushLuaValueArray(const LuaValueArray& array);
  // Pushes the function of the handler id and answers true; nothing and false when the id
  // holds no function.
  virtual bool pushFunctionByHandler(int handler);

  // Calls the function below its `numArgs` arguments with one result and pops everything
  // it used. The result: a number (or numeric string) truncated to int, a boolean as 1 or 0,
  // anything else 0; 0 on error.
  virtual int executeFunction(int numArgs);
  // Calls the handler's function with the arguments already pushed, then empties the stack.
  virtual int executeFunctionByHandler(int handler, int numArgs);
  // Calls with `numResults` results and appends them to `resultArray`, last result first,
  // boxed (__Bool, __Double, __String, or the native object). Needs at least one argument;
  // empties the stack and answers 1 unless the call fails.
  virtual int executeFunctionReturnArray(int handler, int numArgs, int numResults,
                                         __Array& resultArray);
  // Calls with `numResults` results and hands them to `func` (state, result count), which
  // pops them. 1 after a call, also when the id holds no function; 0 on error.
  virtual int executeFunction(int handler, int numArgs, int numResults,
                              const std::function<void(lua_State*, int)>& func);

  // Inside a script call raises the Lua error "ASSERT FAILED ON LUA EXECUTE: <message>";
  // outside one answers false.
  virtual bool handleAssert(const char* msg);

 protected:
  LuaStack() = default;

  // Calls the function below the `numArgs` arguments under the message handler, which it
  // puts below the function. On success the results sit above the handler; on error both
  // are gone and an error that no script handler took is logged.
  bool protectedCall(int numArgs, int numResults);

  lua_State* _state = nullptr;
  int _callFromLua = 0;
};

// Renders print's arguments as one line: tab-separated, tables as "table", nil as "nil",
// booleans, functions, light userdata and threads by their kind, anything else by its string
// form (or type name). The host's "print" renders and drops it.
std::string luaPrintLine(lua_State* L);

// The module loader that `require` asks after the preload searcher (see LuaStack.cpp).
int kite_lua_loader(lua_State* L);

}  // namespace kite
