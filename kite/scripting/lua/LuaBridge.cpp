/*
 * Keeps Lua functions that native code holds as retain-counted integer ids, and lets scripts call
 * native methods registered by class and method name. retainLuaFunction stores each function in
 * two registry tables, function to id and id to count; releaseLuaFunctionById and
 * pushLuaFunctionById find it again by id in the state stored by luaopen_luaoc.
 * callObjcStaticMethod looks up (class, method, argument kind) in a process-wide map, turns the
 * argument table into a ValueMap, runs the method and pushes (true, answer) or (false, code).
 */
#include "kite/scripting/lua/LuaBridge.h"

#include <exception>
#include <map>
#include <utility>

#include "kite/base/Log.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaEngine.h"

namespace kite {

// Set by luaopen_luaoc and cleared by forgetState; the id operations that take no state use it and
// do nothing while it is null.
lua_State* LuaBridge::s_luaState = nullptr;
// Pre-incremented before use, so the first id handed out is 1 and 0 never names a function.
int LuaBridge::s_newFunctionId = 0;

namespace {

constexpr const char* kFunctionIdTable = "lua_bridge_function_id";
constexpr const char* kRetainTable = "lua_bridge_function_id_retain";

// The defaulted <=> orders keys by class, then method, then argument kind, so one method name
// registered with NONE and with TABLE gives two separate entries.
struct MethodKey {
  std::string className;
  std::string methodName;
  LuaObjcBridge::Arguments arguments;
  auto operator<=>(const MethodKey&) const = default;
};

std::map<MethodKey, LuaObjcBridge::NativeMethod>& nativeMethods() {
  static std::map<MethodKey, LuaObjcBridge::NativeMethod> methods;
  return methods;
}

// A linear scan: a class counts as known only while at least one of its methods is registered.
bool hasClass(const std::string& className) {
  for (const auto& [key, method] : nativeMethods()) {
    if (key.className == className) return true;
  }
  return false;
}

// Pushes registry[name]; answers false (nil pushed) when it is not a table.
bool pushRegistryTable(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_REGISTRYINDEX);
  return lua_istable(L, -1);
}

// Leaves the stack as it was, because the value first pushed is popped on both paths; a non-table
// value under the name is replaced by a new table.
void ensureRegistryTable(lua_State* L, const char* name) {
  if (!pushRegistryTable(L, name)) {
    lua_pushstring(L, name);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pop(L, 1);
}

// Keys of the function-id table whose value is the id; pushes the first such function and
// answers true, or pushes nothing and answers false. The table is at `table`.
bool pushFunctionWithId(lua_State* L, int table, int functionId) {
  // `table` must be an absolute index because the nil key shifts the top. On a match the value is
  // popped and the key, the function, stays pushed. The scan covers the whole table.
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    if (lua_isnumber(L, -1) && lua_tointeger(L, -1) == functionId) {
      lua_pop(L, 1);
      return true;
    }
    lua_pop(L, 1);
  }
  return false;
}

// The argument table at `lo` as the native method sees it.
ValueMap argumentsFromTable(lua_State* L, int lo) {
  ValueMap arguments;
  lua_pushnil(L);
  // Numeric keys become text (1 gives "1"), so 1 and "1" land on the same entry and the one
  // visited later wins; values of any other type are dropped.
  while (lua_next(L, lo) != 0) {
    int keyType = lua_type(L, -2);
    if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
      // A copy of the key is turned into text, so the traversal key stays what it was.
      lua_pushvalue(L, -2);
      std::string key = lua_tostring(L, -1);
      lua_pop(L, 1);
      switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN:
          arguments[key] = Value(bool(lua_toboolean(L, -1)));
          break;
        case LUA_TNUMBER:
          arguments[key] = Value(double(lua_tonumber(L, -1)));
          break;
        case LUA_TSTRING: {
          size_t length = 0;
          const char* text = lua_tolstring(L, -1, &length);
          arguments[key] = Value(std::string(text, length));
          break;
        }
        case LUA_TFUNCTION:
          // Each call retains the function once more, so one function passed in two calls has a
          // count of 2.
          arguments[key] = Value(LuaBridge::retainLuaFunction(L, -1, nullptr));
          break;
        default:
          break;
      }
    }
    lua_pop(L, 1);
  }
  return arguments;
}

int answerFailure(lua_State* L, int code) {
  // The whole stack is cleared so that the two pushed values are the only results.
  lua_settop(L, 0);
  lua_pushboolean(L, 0);
  lua_pushinteger(L, code);
  return 2;
}

}  // namespace

LuaStack* LuaBridge::getStack() { return LuaEngine::getInstance()->getLuaStack(); }

int LuaBridge::retainLuaFunction(lua_State* L, int functionIndex, int* retainCountReturn) {
  // Relative indices are made absolute because the pushes below shift them; pseudo-indices at or
  // below LUA_REGISTRYINDEX are kept as they are.
  if (functionIndex < 0 && functionIndex > LUA_REGISTRYINDEX) {
    functionIndex = lua_gettop(L) + functionIndex + 1;
  }
  ensureRegistryTable(L, kFunctionIdTable);
  ensureRegistryTable(L, kRetainTable);
  pushRegistryTable(L, kFunctionIdTable);
  pushRegistryTable(L, kRetainTable);
  // stack: ... idTable retainTable

  lua_pushvalue(L, functionIndex);
  lua_rawget(L, -3);
  int functionId = 0;
  if (lua_isnumber(L, -1)) {
    functionId = int(lua_tointeger(L, -1));
  } else {
    functionId = ++s_newFunctionId;
    lua_pushvalue(L, functionIndex);
    lua_pushinteger(L, functionId);
    // Stack is idTable, retainTable, nil, function, id here, so -5 is the id table.
    lua_rawset(L, -5);
  }
  lua_pop(L, 1);

  lua_rawgeti(L, -1, functionId);
  // A missing count reads as 0, so the first retain stores 1.
  int retainCount = int(lua_tointeger(L, -1)) + 1;
  lua_pop(L, 1);
  lua_pushinteger(L, retainCount);
  lua_rawseti(L, -2, functionId);
  if (retainCountReturn) *retainCountReturn = retainCount;

  lua_pop(L, 2);
  return functionId;
}

int LuaBridge::releaseLuaFunctionById(int functionId) {
  lua_State* L = s_luaState;
  if (!L) return 0;
  int top = lua_gettop(L);
  if (!pushRegistryTable(L, kFunctionIdTable) || !pushRegistryTable(L, kRetainTable)) {
    lua_settop(L, top);
    return 0;
  }
  // Absolute indices stay valid as values are pushed; every exit restores `top`.
  int idTable = top + 1;
  int retainTable = top + 2;
  lua_rawgeti(L, retainTable, functionId);
  if (!lua_isnumber(L, -1)) {
    lua_settop(L, top);
    return 0;
  }
  int retainCount = int(lua_tointeger(L, -1)) - 1;
  lua_pop(L, 1);
  // Example: a function retained twice answers 1 on its first release and 0 on its second, which
  // removes both of its entries.
  if (retainCount > 0) {
    lua_pushinteger(L, retainCount);
    lua_rawseti(L, retainTable, functionId);
    lua_settop(L, top);
    return retainCount;
  }
  lua_pushnil(L);
  lua_rawseti(L, retainTable, functionId);
  if (pushFunctionWithId(L, idTable, functionId)) {
    lua_pushnil(L);
    lua_rawset(L, idTable);
  }
  lua_settop(L, top);
  return 0;
}

int LuaBridge::pushLuaFunctionById(int functionId) {
  lua_State* L = s_luaState;
  if (!L) return 0;
  int top = lua_gettop(L);
  if (!pushRegistryTable(L, kFunctionIdTable)) {
    lua_settop(L, top);
    return 0;
  }
  if (!pushFunctionWithId(L, top + 1, functionId)) {
    lua_settop(L, top);
    return 0;
  }
  // Both the id table and the function stay on the stack for the caller.
  return -1;
}

void LuaBridge::forgetState(lua_State* L) {
  if (s_luaState == L) s_luaState = nullptr;
}

void LuaObjcBridge::registerMethod(const std::string& className, const std::string& methodName,
                                   Arguments arguments, NativeMethod method) {
  // A second registration under the same key replaces the first.
  nativeMethods()[{className, methodName, arguments}] = std::move(method);
}

void LuaObjcBridge::unregisterClass(const std::string& className) {
  std::erase_if(nativeMethods(),
                [&](const auto& entry) { return entry.first.className == className; });
}

//: LuaObjcBridge LuaObjcBridge.callStaticMethod(string className, string methodName [, table
//: arguments]) -> boolean ok, value answer | ok false and an error code when no such method;
//: the shell's calls: ("IOSGameShellCom", "callShellFunction", {callType=, jsonParams=})
int LuaObjcBridge::luaopen_luaoc(lua_State* L) {
  s_luaState = L;
  lua_newtable(L);
  lua_pushstring(L, "callStaticMethod");
  // Wrapped in luaCFunction, so a C++ exception escaping the body becomes a Lua error.
  lua_pushcfunction(L, luaCFunction<callObjcStaticMethod>);
  lua_rawset(L, -3);
  lua_setglobal(L, "LuaObjcBridge");
  return 0;
}

int LuaObjcBridge::callObjcStaticMethod(lua_State* L) {
  // Exactly three arguments are required, so a method without a table still needs a third value
  // such as nil.
  if (lua_gettop(L) != 3 || !lua_isstring(L, 1) || !lua_isstring(L, 2)) {
    return answerFailure(L, kLuaBridgeErrorInvalidParameters);
  }
  // Copies are converted so that a number passed as argument 1 or 2 is not turned into a string in
  // place.
  lua_pushvalue(L, 1);
  std::string className = lua_tostring(L, -1);
  lua_pushvalue(L, 2);
  std::string methodName = lua_tostring(L, -1);
  lua_pop(L, 2);

  if (!hasClass(className)) return answerFailure(L, kLuaBridgeErrorClassNotFound);
  // With the class known, a non-empty method name that is not found for this argument kind answers
  // the signature code, -5, rather than -3.
  if (methodName.empty()) return answerFailure(L, kLuaBridgeErrorMethodNotFound);
  Arguments arguments = lua_istable(L, 3) ? Arguments::TABLE : Arguments::NONE;
  auto found = nativeMethods().find({className, methodName, arguments});
  if (found == nativeMethods().end()) return answerFailure(L, kLuaBridgeErrorMethodSignature);

  // A copy: the method may register or unregister methods while it runs.
  NativeMethod method = found->second;
  ValueMap argumentMap;
  if (arguments == Arguments::TABLE) argumentMap = argumentsFromTable(L, 3);
  Value result;
  try {
    result = method(argumentMap);
  } catch (const std::exception& error) {
    log("EXCEPTION THROW: %s", error.what());
    return answerFailure(L, kLuaBridgeErrorExceptionOccurred);
  }
  lua_settop(L, 0);
  lua_pushboolean(L, 1);
  pushObjcValue(L, result);
  return 2;
}

void LuaObjcBridge::pushObjcValue(lua_State* L, const Value& value) { ccvalue_to_luaval(L, value); }

}  // namespace kite
