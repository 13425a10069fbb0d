#include "game/scripting/LuaGameCore.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>

#include "game/dispatch/ActionEventDispatcher.h"
#include "game/dispatch/DataBundle.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"
#include "game/runtime/Game.h"
#include "game/runtime/LuaHandler.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace {

// A Lua number as a 64-bit integer, truncated toward zero and held to the 64-bit range (NaN
// gives 0); narrower fields then keep its low bits.
int64_t integerArgument(lua_State* L, int index) {
  const double number = luaL_checknumber(L, index);
  if (std::isnan(number)) return 0;
  if (number <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  if (number >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(number);
}

int intArgument(lua_State* L, int index) {
  return static_cast<int>(static_cast<uint32_t>(integerArgument(L, index)));
}

std::string stringArgument(lua_State* L, int index) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, index, &length);
  return std::string(text, length);
}

std::string optionalString(lua_State* L, int index, const char* fallback) {
  return lua_isnoneornil(L, index) ? std::string(fallback) : stringArgument(L, index);
}

// The first argument after the class table, for static functions called with ":".
int firstArgument(lua_State* L) { return lua_istable(L, 1) ? 2 : 1; }

// The engine object `self` of a method; a dead or missing object is an error.
template <class T>
T* refSelf(lua_State* L, const char* type, const char* function) {
  T* object = nullptr;
  if (!luaval_to_object(L, 1, type, &object) || object == nullptr) {
    luaL_error(L, "invalid 'cobj' in function '%s'", function);
  }
  return object;
}

template <class T>
T* plainSelf(lua_State* L, const char* type, const char* function) {
  tolua_Error error;
  if (!tolua_isusertype(L, 1, type, 0, &error)) {
    luaL_error(L, "invalid 'cobj' in function '%s'", function);
  }
  auto* object = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
  if (object == nullptr) luaL_error(L, "invalid 'cobj' in function '%s'", function);
  return object;
}

// The owner identity of any Lua value: the address of a table, userdata, function or thread;
// null for every other value.
const void* ownerIdentity(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TTABLE:
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
    case LUA_TFUNCTION:
    case LUA_TTHREAD:
      return lua_topointer(L, index);
    default:
      return nullptr;
  }
}

int functionArgument(lua_State* L, int index) {
  luaL_checktype(L, index, LUA_TFUNCTION);
  return toluafix_ref_function(L, index, 0);
}

// DataEncoder

DataEncoder* encoderSelf(lua_State* L, const char* function) {
  return refSelf<DataEncoder>(L, "DataEncoder", function);
}

int encoderNew(lua_State* L) {
  object_to_luaval(L, "DataEncoder", DataEncoder::create());
  return 1;
}

int encoderPutByte(lua_State* L) {
  encoderSelf(L, "putByte")->putByte(intArgument(L, 2));
  return 0;
}

int encoderPutShort(lua_State* L) {
  encoderSelf(L, "putShort")->putShort(intArgument(L, 2));
  return 0;
}

int encoderPutInt(lua_State* L) {
  encoderSelf(L, "putInt")->putInt(intArgument(L, 2));
  return 0;
}

int encoderPutBool(lua_State* L) {
  encoderSelf(L, "putBool")->putBool(lua_toboolean(L, 2) != 0);
  return 0;
}

int encoderPutLong(lua_State* L) {
  encoderSelf(L, "putLong")->putLong(stringArgument(L, 2).c_str());
  return 0;
}

int encoderPutFloat(lua_State* L) {
  encoderSelf(L, "putFloat")->putFloat(static_cast<float>(luaL_checknumber(L, 2)));
  return 0;
}

int encoderPutString(lua_State* L) {
  encoderSelf(L, "putString")->putString(stringArgument(L, 2));
  return 0;
}

int encoderGetData(lua_State* L) {
  object_to_luaval(L, "CFMessage", encoderSelf(L, "getData")->getData());
  return 1;
}

// DataDecoder

DataDecoder* decoderSelf(lua_State* L, const char* function) {
  return refSelf<DataDecoder>(L, "DataDecoder", function);
}

int decoderNew(lua_State* L) {
  CFMessage* message = nullptr;
  const int index = firstArgument(L);
  if (!luaval_to_object(L, index, "CFMessage", &message) || message == nullptr) {
    return luaL_error(L, "DataDecoder:new expects a CFMessage");
  }
  object_to_luaval(L, "DataDecoder", DataDecoder::create(message));
  return 1;
}

int decoderGetByte(lua_State* L) {
  lua_pushinteger(L, decoderSelf(L, "getByte")->getByte());
  return 1;
}

int decoderGetShort(lua_State* L) {
  lua_pushinteger(L, decoderSelf(L, "getShort")->getShort());
  return 1;
}

int decoderGetInt(lua_State* L) {
  lua_pushinteger(L, decoderSelf(L, "getInt")->getInt());
  return 1;
}

int decoderGetBool(lua_State* L) {
  lua_pushboolean(L, decoderSelf(L, "getBool")->getBool());
  return 1;
}

int decoderGetLong(lua_State* L) {
  const std::string text = decoderSelf(L, "getLong")->getLong();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int decoderGetFloat(lua_State* L) {
  lua_pushnumber(L, decoderSelf(L, "getFloat")->getFloat());
  return 1;
}

int decoderGetString(lua_State* L) {
  const std::string text = decoderSelf(L, "getString")->getString();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int decoderGetMsgId(lua_State* L) {
  lua_pushinteger(L, decoderSelf(L, "getMsgId")->getMsgId());
  return 1;
}

int decoderSetMsgId(lua_State* L) {
  decoderSelf(L, "setMsgId")->setMsgId(static_cast<int16_t>(intArgument(L, 2)));
  return 0;
}

int decoderRewind(lua_State* L) {
  decoderSelf(L, "rewind")->rewind();
  return 0;
}

// DataBundle

DataBundle* bundleSelf(lua_State* L, const char* function) {
  return refSelf<DataBundle>(L, "DataBundle", function);
}

int bundleNew(lua_State* L) {
  object_to_luaval(L, "DataBundle", DataBundle::create());
  return 1;
}

int bundleSetString(lua_State* L) {
  bundleSelf(L, "setString")->setString(stringArgument(L, 2), stringArgument(L, 3));
  return 0;
}

int bundleGetString(lua_State* L) {
  DataBundle* bundle = bundleSelf(L, "getString");
  const std::string text = bundle->getString(stringArgument(L, 2), optionalString(L, 3, ""));
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int bundleSetNumber(lua_State* L) {
  bundleSelf(L, "setNumber")->setNumber(stringArgument(L, 2), luaL_checknumber(L, 3));
  return 0;
}

int bundleGetNumber(lua_State* L) {
  DataBundle* bundle = bundleSelf(L, "getNumber");
  lua_pushnumber(L, bundle->getNumber(stringArgument(L, 2), luaL_optnumber(L, 3, 0)));
  return 1;
}

int bundleSetBoolean(lua_State* L) {
  bundleSelf(L, "setBoolean")->setBoolean(stringArgument(L, 2), lua_toboolean(L, 3) != 0);
  return 0;
}

int bundleGetBoolean(lua_State* L) {
  DataBundle* bundle = bundleSelf(L, "getBoolean");
  lua_pushboolean(L, bundle->getBoolean(stringArgument(L, 2), lua_toboolean(L, 3) != 0));
  return 1;
}

// ActionEventDispatcher

ActionEventDispatcher* dispatcherSelf(lua_State* L, const char* function) {
  return plainSelf<ActionEventDispatcher>(L, "ActionEventDispatcher", function);
}

int dispatcherAttachAction(lua_State* L) {
  ActionEventDispatcher* dispatcher = dispatcherSelf(L, "attachActionLua");
  const int msgId = intArgument(L, 3);
  dispatcher->attachActionLua(ownerIdentity(L, 2), msgId, functionArgument(L, 4));
  return 0;
}

int dispatcherAttachEvent(lua_State* L) {
  ActionEventDispatcher* dispatcher = dispatcherSelf(L, "attachEventLua");
  const int eventId = intArgument(L, 3);
  dispatcher->attachEventLua(ownerIdentity(L, 2), eventId, functionArgument(L, 4));
  return 0;
}

// (owner), (owner, id) or (owner, id, function), by the number of arguments given.
template <int (ActionEventDispatcher::*ByOwner)(const void*),
          int (ActionEventDispatcher::*ById)(const void*, int),
          int (ActionEventDispatcher::*ByFunction)(const void*, int, const void*)>
int dispatcherDetach(lua_State* L) {
  ActionEventDispatcher* dispatcher = dispatcherSelf(L, "detach");
  const void* owner = ownerIdentity(L, 2);
  int removed = 0;
  if (lua_gettop(L) <= 2) {
    removed = (dispatcher->*ByOwner)(owner);
  } else if (lua_gettop(L) == 3) {
    removed = (dispatcher->*ById)(owner, intArgument(L, 3));
  } else {
    const void* function = lua_isfunction(L, 4) ? lua_topointer(L, 4) : nullptr;
    removed = (dispatcher->*ByFunction)(owner, intArgument(L, 3), function);
  }
  lua_pushinteger(L, removed);
  return 1;
}

int dispatcherDetachAll(lua_State* L) {
  lua_pushinteger(
      L, dispatcherSelf(L, "detachActionEventLua")->detachActionEventLua(ownerIdentity(L, 2)));
  return 1;
}

int dispatcherDispatchAction(lua_State* L) {
  ActionEventDispatcher* dispatcher = dispatcherSelf(L, "dispatchActionLua");
  DataEncoder* encoder = nullptr;
  if (!luaval_to_object(L, 2, "DataEncoder", &encoder) || encoder == nullptr) {
    return luaL_error(L, "dispatchActionLua expects a DataEncoder");
  }
  lua_pushinteger(L, dispatcher->dispatchActionLua(encoder));
  return 1;
}

int dispatcherDispatchEvent(lua_State* L) {
  ActionEventDispatcher* dispatcher = dispatcherSelf(L, "dispatchEventLua");
  DataBundle* bundle = nullptr;
  if (!luaval_to_object(L, 2, "DataBundle", &bundle) || bundle == nullptr) {
    return luaL_error(L, "dispatchEventLua expects a DataBundle");
  }
  dispatcher->dispatchEventLua(bundle);
  return 0;
}

int dispatcherStartup(lua_State* L) {
  ActionEventDispatcher* dispatcher = dispatcherSelf(L, "startup");
  const std::string host = stringArgument(L, 2);
  dispatcher->startup(host.c_str(), static_cast<uint16_t>(intArgument(L, 3)));
  return 0;
}

int dispatcherShutdown(lua_State* L) {
  dispatcherSelf(L, "shutdown")->shutdown();
  return 0;
}

// Game

int gameStartup(lua_State*) {
  Game::startup();
  return 0;
}

int gameShutdown(lua_State*) {
  Game::shutdown();
  return 0;
}

int gameGetDispatcher(lua_State* L) {
  if (ActionEventDispatcher* dispatcher = Game::getDispatcher()) {
    tolua_pushusertype(L, dispatcher, "ActionEventDispatcher");
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int gameSetFirstSearchPath(lua_State* L) {
  Game::setFirstSearchPath(stringArgument(L, firstArgument(L)));
  return 0;
}

int gameEnterBackground(lua_State*) {
  Game::applicationDidEnterBackground();
  return 0;
}

int gameEnterForeground(lua_State*) {
  Game::applicationWillEnterForeground();
  return 0;
}

// LuaHandler

int luaHandlerCollect(lua_State* L) {
  delete static_cast<LuaHandler*>(tolua_tousertype(L, 1, nullptr));
  return 0;
}

int luaHandlerNew(lua_State* L) {
  tolua_pushusertype(L, new LuaHandler(), "LuaHandler");
  tolua_register_gc(L, lua_gettop(L));
  return 1;
}

int luaHandlerRegister(lua_State* L) {
  LuaHandler* handler = plainSelf<LuaHandler>(L, "LuaHandler", "registerLuaHandler");
  handler->registerLuaHandler(functionArgument(L, 2));
  return 0;
}

int luaHandlerUnregister(lua_State* L) {
  plainSelf<LuaHandler>(L, "LuaHandler", "unregisterLuaHandler")->unregisterLuaHandler();
  return 0;
}

int println(lua_State*) { return 0; }

template <class T>
void mapType(const char* name) {
  luaTypeByRuntimeType[typeid(T).name()] = name;
  luaTypeByClassName[name] = name;
}

void addFunctions(lua_State* L, std::initializer_list<luaL_Reg> functions) {
  for (const luaL_Reg& function : functions) tolua_function(L, function.name, function.func);
}

}  // namespace

int register_all_TavrinCoreLua(lua_State* L) {
  using kite::luaCFunction;
  tolua_open(L);
  for (const char* type : {"cc.Ref", "CFMessage", "DataEncoder", "DataDecoder", "DataBundle",
                           "ActionEventDispatcher", "Game", "LuaHandler"}) {
    tolua_usertype(L, type);
  }
  tolua_module(L, nullptr, 0);
  tolua_beginmodule(L, nullptr);

  tolua_cclass(L, "CFMessage", "CFMessage", "cc.Ref", nullptr);

  tolua_cclass(L, "DataEncoder", "DataEncoder", "cc.Ref", nullptr);
  tolua_beginmodule(L, "DataEncoder");
  addFunctions(L, {{"new", luaCFunction<encoderNew>},
                   {"create", luaCFunction<encoderNew>},
                   {"putByte", luaCFunction<encoderPutByte>},
                   {"putShort", luaCFunction<encoderPutShort>},
                   {"putInt", luaCFunction<encoderPutInt>},
                   {"putBool", luaCFunction<encoderPutBool>},
                   {"putLong", luaCFunction<encoderPutLong>},
                   {"putFloat", luaCFunction<encoderPutFloat>},
                   {"putString", luaCFunction<encoderPutString>},
                   {"getData", luaCFunction<encoderGetData>}});
  tolua_endmodule(L);

  tolua_cclass(L, "DataDecoder", "DataDecoder", "cc.Ref", nullptr);
  tolua_beginmodule(L, "DataDecoder");
  addFunctions(L, {{"new", luaCFunction<decoderNew>},
                   {"getByte", luaCFunction<decoderGetByte>},
                   {"getShort", luaCFunction<decoderGetShort>},
                   {"getInt", luaCFunction<decoderGetInt>},
                   {"getBool", luaCFunction<decoderGetBool>},
                   {"getLong", luaCFunction<decoderGetLong>},
                   {"getFloat", luaCFunction<decoderGetFloat>},
                   {"getString", luaCFunction<decoderGetString>},
                   {"getMsgId", luaCFunction<decoderGetMsgId>},
                   {"setMsgId", luaCFunction<decoderSetMsgId>},
                   {"rewind", luaCFunction<decoderRewind>}});
  tolua_endmodule(L);

  tolua_cclass(L, "DataBundle", "DataBundle", "cc.Ref", nullptr);
  tolua_beginmodule(L, "DataBundle");
  addFunctions(L, {{"new", luaCFunction<bundleNew>},
                   {"create", luaCFunction<bundleNew>},
                   {"setString", luaCFunction<bundleSetString>},
                   {"getString", luaCFunction<bundleGetString>},
                   {"setNumber", luaCFunction<bundleSetNumber>},
                   {"getNumber", luaCFunction<bundleGetNumber>},
                   {"setBoolean", luaCFunction<bundleSetBoolean>},
                   {"getBoolean", luaCFunction<bundleGetBoolean>}});
  tolua_endmodule(L);

  tolua_cclass(L, "ActionEventDispatcher", "ActionEventDispatcher", "", nullptr);
  tolua_beginmodule(L, "ActionEventDispatcher");
  addFunctions(
      L,
      {{"attachActionLua", luaCFunction<dispatcherAttachAction>},
       {"attachEventLua", luaCFunction<dispatcherAttachEvent>},
       {"detachActionLua", luaCFunction<dispatcherDetach<&ActionEventDispatcher::detachActionLua,
                                                         &ActionEventDispatcher::detachActionLua,
                                                         &ActionEventDispatcher::detachActionLua>>},
       {"detachEventLua", luaCFunction<dispatcherDetach<&ActionEventDispatcher::detachEventLua,
                                                        &ActionEventDispatcher::detachEventLua,
                                                        &ActionEventDispatcher::detachEventLua>>},
       {"detachActionEventLua", luaCFunction<dispatcherDetachAll>},
       {"dispatchActionLua", luaCFunction<dispatcherDispatchAction>},
       {"dispatchEventLua", luaCFunction<dispatcherDispatchEvent>},
       {"startup", luaCFunction<dispatcherStartup>},
       {"shutdown", luaCFunction<dispatcherShutdown>}});
  tolua_endmodule(L);

  tolua_cclass(L, "Game", "Game", "", nullptr);
  tolua_beginmodule(L, "Game");
  addFunctions(L, {{"startup", luaCFunction<gameStartup>},
                   {"shutdown", luaCFunction<gameShutdown>},
                   {"getDispatcher", luaCFunction<gameGetDispatcher>},
                   {"setFirstSearchPath", luaCFunction<gameSetFirstSearchPath>},
                   {"applicationDidEnterBackground", luaCFunction<gameEnterBackground>},
                   {"applicationWillEnterForeground", luaCFunction<gameEnterForeground>}});
  tolua_endmodule(L);

  tolua_cclass(L, "LuaHandler", "LuaHandler", "", luaHandlerCollect);
  tolua_beginmodule(L, "LuaHandler");
  addFunctions(L, {{"new", luaCFunction<luaHandlerNew>},
                   {"registerLuaHandler", luaCFunction<luaHandlerRegister>},
                   {"unregisterLuaHandler", luaCFunction<luaHandlerUnregister>}});
  tolua_endmodule(L);

  tolua_endmodule(L);
  lua_settop(L, 0);

  mapType<CFMessage>("CFMessage");
  mapType<DataEncoder>("DataEncoder");
  mapType<DataDecoder>("DataDecoder");
  mapType<DataBundle>("DataBundle");
  return 1;
}

int register_global_functions(lua_State* L) {
  lua_getglobal(L, "_G");
  lua_pushcfunction(L, println);
  lua_setfield(L, -2, "println");
  lua_pop(L, 1);
  return 0;
}
