/*
 * Builds and drives the engine's Lua state. init opens the standard libraries, swaps in the host's
 * os.exit and print, runs each native module registration in table order, and puts kite_lua_loader
 * into package.loaders. Every script entry point (strings, files, globals, handler ids, and
 * require through reload) ends in protectedCall. protectedCall slips a message handler below the
 * function and counts nesting in _callFromLua, the counter that handleAssert reads. The
 * executeFunction variants then read the results off the stack and reset it to the height it had
 * below the function. Values reach Lua through the push methods, and LuaValue trees are pushed
 * recursively as tables.
 */
#include "kite/scripting/lua/LuaStack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/LegacyArray.h"
#include "kite/base/LegacyBoxedValues.h"
#include "kite/base/LegacyString.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaBridge.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaClassLookup.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace kite {

namespace {

// This global is looked up afresh on every protected call. When the scripts define it as a
// function, it receives each error message and the host logs nothing itself.
constexpr const char* kTracebackFunction = "__G__TRACKBACK__";

//: _G print(any...) -> nothing | writes nothing in a game run (a --script run prints)
int silentPrint(lua_State* L) {
  // The rendered line is built and then discarded, so every argument is still converted, including
  // through __tostring metamethods.
  luaPrintLine(L);
  return 0;
}

// The message handler used when the scripts define no "__G__TRACKBACK__": the message with
// its traceback, which protectedCall then logs.
int tracebackMessage(lua_State* L) {
  // Calls debug.traceback(message, 2); level 2 starts the trace at the function that failed rather
  // than at this handler. Without a debug table or its traceback function, only the message at
  // index 1 is returned.
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "traceback");
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushinteger(L, 2);
      lua_call(L, 2, 1);
      return 1;
    }
  }
  lua_settop(L, 1);
  return 1;
}

// Truncates toward zero, saturating at int's range; NaN gives 0.
int toIntSaturated(double value) {
  // Worked: 3.9 gives 3, -3.9 gives -3, 1e12 gives INT_MAX and -1e12 gives INT_MIN. The
  // comparisons run before the cast, which would otherwise overflow.
  if (std::isnan(value)) return 0;
  if (value <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return int(value);
}

int convertResult(lua_State* L, int index) {
  // lua_isnumber also accepts numeric strings, so a result "42" answers 42. true answers 1 and
  // false 0; nil, tables and functions answer 0.
  if (lua_isnumber(L, index)) return toIntSaturated(lua_tonumber(L, index));
  if (lua_isboolean(L, index)) return lua_toboolean(L, index);
  return 0;
}

int loadModule(lua_State* L) {
  // luaL_checkstring raises a Lua error for a non-string name. The settop keeps only the name at
  // index 1, so the not-found return below hands it back.
  std::string name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  // Worked: "app.views.Main" and "app.views.Main.lua" both become "app/views/Main.lua". The suffix
  // is cut before dots turn into slashes, so ".lua" never becomes "/lua". A name containing
  // "/data/" gets no suffix.
  std::string::size_type suffix = name.rfind(".lua");
  if (suffix != std::string::npos) name.resize(suffix);
  std::replace(name.begin(), name.end(), '.', '/');
  if (name.find("/data/") == std::string::npos) name += ".lua";

  FileUtils* files = FileUtils::getInstance();
  Data data;
  if (files) data = files->getDataFromFile(files->fullPathForFilename(name));
  if (data.isNull()) {
    log("can not get file data of %s", loggedText(name).c_str());
    return 1;  // the module name: require's "not found" note for this searcher
  }
  // On success the compiled chunk sits on top and is returned as the function require calls. On a
  // compile error, the message at -1 is raised naming both the requested and the resolved name.
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()),
                      name.c_str()) != 0) {
    return luaL_error(L, "error loading module %s from file %s :\n\t%s", lua_tostring(L, 1),
                      name.c_str(), lua_tostring(L, -1));
  }
  return 1;
}

// init runs these in array order, emptying the stack after each one. The names are used only by
// moduleRegistrations, which exposes the table as it is.
const LuaStack::ModuleRegistration kModuleRegistrations[] = {
    {"register_all_kite", register_all_kite},
    {"register_all_kite_extension", registerExtensionClasses},
    {"register_all_kite_deprecated", register_all_kite_deprecated},
    {"tolua_opengl_open", tolua_opengl_open},
    {"register_all_kite_ui", register_all_kite_ui},
    {"register_all_kite_studio", register_all_kite_studio},
    {"register_all_kite_manual", register_all_kite_manual},
    {"register_all_kite_extension_manual", registerExtensionHandlers},
    {"register_all_kite_manual_deprecated", register_all_kite_manual_deprecated},
    {"register_all_kite_studio_manual", register_all_kite_studio_manual},
    {"register_all_kite_ui_manual", register_all_kite_ui_manual},
    {"register_glnode_manual", register_glnode_manual},
    {"register_all_kite_physics", register_all_kite_physics},
    {"register_all_kite_physics_manual", register_all_kite_physics_manual},
    {"LuaObjcBridge::luaopen_luaoc", LuaObjcBridge::luaopen_luaoc},
    {"register_xml_http_request", register_xml_http_request},
    {"tolua_script_handler_mgr_open", tolua_script_handler_mgr_open},
};

// os.exit(code): the program ends as a quit ends it, but for the game's teardown: every step
// of the program's end in its order, then the Lua state is closed (its finalizers run and what
// only the state held is released) and the settings are written; then the process ends with
// the code. (The engine's state is the one closed: a script's state is the engine's.) An
// os.exit during that end (a finalizer's) is named and returns: the first code stands.
int exitAfterTheProgramsEnd(lua_State* L) {
  // With no argument, the process exits with EXIT_SUCCESS.
  const int status = luaL_optint(L, 1, EXIT_SUCCESS);
  static std::optional<int> s_ending;  // the code of the os.exit under way
  if (s_ending) {
    log("os.exit(%d) during the end of os.exit(%d) changes nothing: the status stays %d", status,
        *s_ending, *s_ending);
    return 0;
  }
  s_ending = status;
  // Output buffered by scripts is flushed before the end steps run. It is flushed again before
  // exit, because the teardown may write more.
  std::fflush(nullptr);
  endProgram();
  // During the launch the engine's Lua stack is still in the autorelease pool as well.
  PoolManager::getInstance()->getCurrentPool()->clear();
  closeScriptsAndWriteSettings();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace

int kite_lua_loader(lua_State* L) { return luaCFunction<loadModule>(L); }

std::string luaPrintLine(lua_State* L) {
  std::string line;
  int count = lua_gettop(L);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) line += '\t';
    switch (lua_type(L, i)) {
      case LUA_TTABLE:
        line += "table";
        break;
      case LUA_TNONE:
        line += "none";
        break;
      case LUA_TNIL:
        line += "nil";
        break;
      case LUA_TBOOLEAN:
        line += lua_toboolean(L, i) ? "true" : "false";
        break;
      case LUA_TFUNCTION:
        line += "function";
        break;
      case LUA_TLIGHTUSERDATA:
        line += "lightuserdata";
        break;
      case LUA_TTHREAD:
        line += "thread";
        break;
      default:
        if (lua_isstring(L, i)) {
          lua_pushvalue(L, i);  // converting a copy leaves a number argument a number
          line += lua_tostring(L, -1);
          lua_pop(L, 1);
        } else if (luaL_callmeta(L, i, "__tostring") && lua_isstring(L, -1)) {
          line += lua_tostring(L, -1);
          lua_pop(L, 1);
        } else {
          line += luaL_typename(L, i);
        }
    }
  }
  return line;
}

std::span<const LuaStack::ModuleRegistration> LuaStack::moduleRegistrations() {
  return kModuleRegistrations;
}

LuaStack* LuaStack::create() {
  // The result is autoreleased, so the caller retains it to keep it beyond the current pool.
  auto* stack = new LuaStack();
  stack->init();
  stack->autorelease();
  return stack;
}

LuaStack::~LuaStack() {
  // A stack whose init could not make a state has nothing to forget or close.
  if (_state) {
    LuaBridge::forgetState(_state);
    lua_close(_state);
  }
}

bool LuaStack::init() {
  // After one failed luaL_newstate this tries once more. A second failure leaves _state null and
  // init answers false.
  _state = luaL_newstate();
  if (!_state) _state = luaL_newstate();
  if (!_state) {
    log("can not create the Lua state");
    return false;
  }
  luaL_openlibs(_state);
  // Replaces os.exit after luaL_openlibs has created the os table, so scripts reach
  // exitAfterTheProgramsEnd rather than the library's plain exit.
  lua_getglobal(_state, "os");
  lua_pushcfunction(_state, exitAfterTheProgramsEnd);
  lua_setfield(_state, -2, "exit");
  lua_pop(_state, 1);
  tolua_open(_state);
  toluafix_open(_state);

  // Because this is registered into _G after openlibs, it overrides the base library's print.
  static const luaL_Reg globalFunctions[] = {{"print", silentPrint}, {nullptr, nullptr}};
  lua_getglobal(_state, "_G");
  luaL_register(_state, nullptr, globalFunctions);
  lua_pop(_state, 1);

  luaopen_lua_extensions(_state);
  luaTypeByRuntimeType.clear();
  // Each registration runs against an emptied stack, so values one registration leaves behind
  // cannot shift the indices the next relies on. The class lookups are cached only once all of
  // them have run.
  for (const ModuleRegistration& registration : kModuleRegistrations) {
    registration.function(_state);
    lua_settop(_state, 0);
  }
  lua::cacheClassLookups(_state);
  // From here on, require searches the preload table, then kite_lua_loader, then the standard
  // searchers.
  addLuaLoader(kite_lua_loader);
  return true;
}

void LuaStack::addSearchPath(const char* path) {
  lua_getglobal(_state, "package");
  lua_getfield(_state, -1, "path");
  const char* current = lua_tostring(_state, -1);
  // Worked: with package.path "./?.lua" and path "res", the result is "./?.lua;res/?.lua". A
  // non-string path counts as empty and gives ";res/?.lua". After the push, package sits at -3.
  lua_pushfstring(_state, "%s;%s/?.lua", current ? current : "", path);
  lua_setfield(_state, -3, "path");
  lua_pop(_state, 2);
}

void LuaStack::addLuaLoader(lua_CFunction func) {
  if (!func) return;
  lua_getglobal(_state, "package");
  lua_getfield(_state, -1, "loaders");
  lua_pushcfunction(_state, func);
  // Shifts entries 2..n up by one, starting from the end, and then stores func at 2. With four
  // loaders, i runs 5, 4, 3, copying 4 to 5, 3 to 4 and 2 to 3.
  for (int i = int(lua_objlen(_state, -2)) + 1; i > 2; --i) {
    lua_rawgeti(_state, -2, i - 1);
    lua_rawseti(_state, -3, i);
  }
  lua_rawseti(_state, -2, 2);
  // Stores the same table back as package.loaders (package is now at -2), then pops package.
  lua_setfield(_state, -2, "loaders");
  lua_pop(_state, 1);
}

int LuaStack::reload(const char* moduleFileName) {
  if (!moduleFileName || !*moduleFileName) return 1;
  lua_getglobal(_state, "package");
  lua_getfield(_state, -1, "loaded");
  lua_getfield(_state, -1, moduleFileName);
  bool loaded = !lua_isnil(_state, -1);
  lua_pop(_state, 1);
  // Clearing package.loaded[name] makes require run the module's file again instead of answering
  // the cached value. The answer is require's result converted by executeFunction, so it is 0 when
  // the module fails.
  if (loaded) {
    lua_pushnil(_state);
    lua_setfield(_state, -2, moduleFileName);
  }
  lua_pop(_state, 2);
  lua_getglobal(_state, "require");
  lua_pushstring(_state, moduleFileName);
  return executeFunction(1);
}

void LuaStack::removeScriptObjectByObject(Ref* object) {
  toluafix_remove_ccobject_by_refid(_state, object->_luaID);
}

void LuaStack::removeScriptHandler(int handler) {
  toluafix_remove_function_by_refid(_state, handler);
}

int LuaStack::reallocateScriptHandler(int handler) {
  if (!pushFunctionByHandler(handler)) return -1;
  // Passes the index of the function just pushed, so the new reference names the same function.
  // This method leaves the old id in place.
  return toluafix_ref_function(_state, lua_gettop(_state), 0);
}

int LuaStack::executeString(const char* code) {
  if (!code) return 0;
  // The chunk name is empty. On a compile error the message string stays on top; executeFunction
  // finds no function there, pops it and answers 0.
  if (luaL_loadbuffer(_state, code, std::strlen(code), "") != 0) {
    log("[LUA ERROR] %s", lua_tostring(_state, -1));
  }
  return executeFunction(0);
}

int LuaStack::executeScriptFile(const char* filename) {
  if (!filename) return 0;
  FileUtils* files = FileUtils::getInstance();
  // Without a FileUtils instance no data is read, so the call logs and answers 0.
  std::string fullPath = files ? files->fullPathForFilename(filename) : filename;
  Data data;
  if (files) data = files->getDataFromFile(fullPath);
  if (data.isNull()) {
    log("can not get file data of %s", loggedText(filename).c_str());
    return 0;
  }
  // "@" marks the chunk as a file, whose name Lua shortens from the left in its messages, so
  // that an error names the file however deep the bundle lies.
  const std::string chunkName = "@" + fullPath;
  if (luaL_loadbuffer(_state, reinterpret_cast<const char*>(data.getBytes()),
                      size_t(data.getSize()), chunkName.c_str()) != 0) {
    log("[LUA ERROR] %s", lua_tostring(_state, -1));
    lua_pop(_state, 1);
    return 0;
  }
  return executeFunction(0);
}

int LuaStack::executeGlobalFunction(const char* functionName) {
  if (!functionName) return 0;
  lua_getglobal(_state, functionName);
  // A missing global, or one that is not a function, is popped and answers 0 without any call.
  if (!lua_isfunction(_state, -1)) {
    lua_pop(_state, 1);
    return 0;
  }
  return executeFunction(0);
}

void LuaStack::clean() { lua_settop(_state, 0); }

void LuaStack::pushInt(int intValue) { lua_pushinteger(_state, intValue); }

void LuaStack::pushFloat(float floatValue) { lua_pushnumber(_state, floatValue); }

// The long becomes a Lua double, which is exact only up to 2^53 in magnitude.
void LuaStack::pushLong(long longValue) { lua_pushnumber(_state, lua_Number(longValue)); }

void LuaStack::pushBoolean(bool boolValue) { lua_pushboolean(_state, boolValue); }

void LuaStack::pushString(const char* stringValue) { lua_pushstring(_state, stringValue); }

void LuaStack::pushString(const char* stringValue, int length) {
  // A negative length is clamped to 0, which pushes the empty string.
  lua_pushlstring(_state, stringValue, size_t(std::max(length, 0)));
}

void LuaStack::pushNil() { lua_pushnil(_state); }

void LuaStack::pushObject(Ref* objectValue, const char* typeName) {
  if (!objectValue) {
    lua_pushnil(_state);
    return;
  }
  toluafix_pushusertype_ccobject(_state, int(objectValue->_ID), &objectValue->_luaID, objectValue,
                                 typeName);
}

void LuaStack::pushLuaValue(const LuaValue& value) {
  switch (value.getType()) {
    case LuaValueType::INTEGER:
      pushInt(value.intValue());
      break;
    case LuaValueType::FLOAT:
      pushFloat(value.floatValue());
      break;
    case LuaValueType::BOOLEAN:
      pushBoolean(value.booleanValue());
      break;
    case LuaValueType::STRING:
      lua_pushlstring(_state, value.stringValue().data(), value.stringValue().size());
      break;
    case LuaValueType::DICT:
      pushLuaValueDict(value.dictValue());
      break;
    case LuaValueType::ARRAY:
      pushLuaValueArray(value.arrayValue());
      break;
    case LuaValueType::OBJECT:
      pushObject(value.ccobjectValue(), value.getObjectTypename().c_str());
      break;
  }
}

void LuaStack::pushLuaValueDict(const LuaValueDict& dict) {
  lua_newtable(_state);
  for (const auto& [key, value] : dict) {
    lua_pushlstring(_state, key.data(), key.size());
    pushLuaValue(value);
    // rawset stores into the table without metamethods. Nested values build their own tables on
    // top and finish them first, so -3 still names this table.
    lua_rawset(_state, -3);
  }
}

void LuaStack::pushLuaValueArray(const LuaValueArray& array) {
  lua_newtable(_state);
  int index = 1;
  for (const LuaValue& value : array) {
    pushLuaValue(value);
    // Indices start at 1, as Lua arrays do.
    lua_rawseti(_state, -2, index++);
  }
}

bool LuaStack::pushFunctionByHandler(int handler) {
  toluafix_get_function_by_refid(_state, handler);
  if (!lua_isfunction(_state, -1)) {
    // Pops whatever the id gave that is not a function, so a false answer leaves the stack as it
    // was.
    lua_pop(_state, 1);
    return false;
  }
  return true;
}

bool LuaStack::protectedCall(int numArgs, int numResults) {
  // Worked: with [f, a, b] and numArgs 2, top is 3 and handlerIndex is 1. The handler is pushed
  // and inserted there to give [h, f, a, b], and lua_pcall uses index 1 as its message handler.
  int handlerIndex = lua_gettop(_state) - numArgs;
  // Lua 5.1 refuses C calls nested deeper than 200; LuaJIT's limit lies beyond what the
  // thread's stack holds. A script that re-enters the engine without end stops here on both.
  constexpr int kMostNestedCalls = 200;
  // At the limit, the function and its arguments are dropped without a call, leaving the stack
  // where a failed call would.
  if (_callFromLua >= kMostNestedCalls) {
    lua_settop(_state, handlerIndex - 1);
    log("[LUA ERROR] C stack overflow: script calls nested deeper than %d", kMostNestedCalls);
    return false;
  }
  lua_getglobal(_state, kTracebackFunction);
  bool scriptsHandle = lua_isfunction(_state, -1);
  if (!scriptsHandle) {
    lua_pop(_state, 1);
    lua_pushcfunction(_state, tracebackMessage);
  }
  lua_insert(_state, handlerIndex);
  // The count is raised around the call, so handleAssert can tell that a script is running and
  // re-entry from Lua into the host grows the count.
  ++_callFromLua;
  int error = lua_pcall(_state, numArgs, numResults, handlerIndex);
  --_callFromLua;
  if (error) {
    // A script handler reports its own errors. Only the built-in traceback's result is logged
    // here, or the type name when the error value is not a string.
    if (!scriptsHandle) {
      const char* message = lua_tostring(_state, -1);
      log("[LUA ERROR] %s", message ? message : luaL_typename(_state, -1));
    }
    // handlerIndex - 1 is the height below the function, so both the error value and the handler
    // go.
    lua_settop(_state, handlerIndex - 1);
    return false;
  }
  return true;
}

int LuaStack::executeFunction(int numArgs) {
  // Needs the function plus numArgs values. A negative count or too few values empties the whole
  // stack and answers 0.
  if (numArgs < 0 || lua_gettop(_state) < numArgs + 1) {
    lua_settop(_state, 0);
    return 0;
  }
  if (!lua_isfunction(_state, -(numArgs + 1))) {
    lua_pop(_state, numArgs + 1);
    return 0;
  }
  // This is the height below the function. After the call the handler sits at base + 1 and the
  // single result is on top, and settop(base) removes both.
  int base = lua_gettop(_state) - numArgs - 1;
  if (!protectedCall(numArgs, 1)) return 0;
  int result = convertResult(_state, -1);
  lua_settop(_state, base);
  return result;
}

int LuaStack::executeFunctionByHandler(int handler, int numArgs) {
  int result = 0;
  if (pushFunctionByHandler(handler)) {
    // pushFunctionByHandler put the function above the arguments; the insert moves it below them.
    // With no arguments it is already in place.
    if (numArgs > 0) lua_insert(_state, -(numArgs + 1));
    result = executeFunction(numArgs);
  }
  // The stack is emptied in every case, which also drops the arguments when the id held no
  // function.
  lua_settop(_state, 0);
  return result;
}

int LuaStack::executeFunctionReturnArray(int handler, int numArgs, int numResults,
                                         __Array& resultArray) {
  // With no arguments nothing is called, but the stack is still emptied and 1 is answered.
  if (numArgs > 0 && pushFunctionByHandler(handler)) {
    lua_insert(_state, -(numArgs + 1));
    int base = lua_gettop(_state) - numArgs - 1;
    if (!protectedCall(numArgs, numResults)) return 0;
    // Results are read from the top, so a function returning 1, "a" appends "a" and then the
    // double 1. A nil, or any other value that is not a cc.Ref usertype, is popped without being
    // appended, so the array can get fewer than numResults entries.
    for (int i = 0; i < numResults; ++i) {
      switch (lua_type(_state, -1)) {
        case LUA_TBOOLEAN:
          resultArray.addObject(__Bool::create(lua_toboolean(_state, -1)));
          break;
        case LUA_TNUMBER:
          resultArray.addObject(__Double::create(lua_tonumber(_state, -1)));
          break;
        case LUA_TSTRING: {
          size_t length = 0;
          const char* text = lua_tolstring(_state, -1, &length);
          resultArray.addObject(
              __String::createWithData(reinterpret_cast<const unsigned char*>(text), length));
          break;
        }
        default: {
          tolua_Error error;
          if (lua_isuserdata(_state, -1) && tolua_isusertype(_state, -1, "cc.Ref", 0, &error)) {
            if (auto* object = static_cast<Ref*>(tolua_tousertype(_state, -1, nullptr))) {
              resultArray.addObject(object);
            }
          }
        }
      }
      lua_pop(_state, 1);
    }
    lua_settop(_state, base);
  }
  lua_settop(_state, 0);
  return 1;
}

int LuaStack::executeFunction(int handler, int numArgs, int numResults,
                              const std::function<void(lua_State*, int)>& func) {
  // When the id holds no function, the arguments stay on the stack and 1 is answered.
  if (!pushFunctionByHandler(handler)) return 1;
  if (numArgs > 0) lua_insert(_state, -(numArgs + 1));
  int base = lua_gettop(_state) - numArgs - 1;
  if (!protectedCall(numArgs, numResults)) return 0;
  // func sees the results at -numResults through -1. With no results or no func, they are only
  // dropped below.
  if (numResults >= 1 && func) func(_state, numResults);
  // Drops the message handler and whatever results the reader left.
  lua_settop(_state, base);
  return 1;
}

bool LuaStack::handleAssert(const char* msg) {
  // _callFromLua counts only calls made through protectedCall; at 0 no protected call is there to
  // catch luaL_error, so none is raised.
  if (_callFromLua == 0) return false;
  luaL_error(_state, "ASSERT FAILED ON LUA EXECUTE: %s", msg ? msg : "unknown");
  return true;
}

}  // namespace kite
