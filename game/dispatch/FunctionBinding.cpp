/*
 * Implements the callbacks the dispatcher stores. MemberCallBack compares by owner only, while
 * LuaFunctionCallBack also compares the Lua function's identity, the pointer lua_topointer gives
 * for the function stored under the handler id. Invoking a LuaFunctionCallBack pushes the action's
 * decoder or the event's bundle onto the engine's Lua stack and calls the handler with that one
 * argument.
 */
#include "game/dispatch/FunctionBinding.h"

#include <cstdint>

#include "game/base/TextUtils.h"
#include "game/dispatch/DataBundle.h"
#include "game/net/DataDecoder.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace FunctionBinding {

bool MemberCallBack::equals(const CallBack* other) const {
  // A member pattern compared with a Lua callback defers to the Lua callback's equals, so the
  // result is the same whichever side the map calls it on.
  if (other->getKind() != kMember) return other->equals(this);
  return static_cast<const MemberCallBack*>(other)->getOwner() == _owner;
}

std::string MemberCallBack::toString() const {
  return formatText("MemberCallBack:_owner=%x",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(getOwner())));
}

namespace {

kite::LuaStack* luaStack() { return kite::LuaEngine::getInstance()->getLuaStack(); }

const void* functionIdentity(int handler) {
  lua_State* L = luaStack()->getLuaState();
  toluafix_get_function_by_refid(L, handler);
  // A handler id that names no function gives a null identity.
  const void* identity = lua_isfunction(L, -1) ? lua_topointer(L, -1) : nullptr;
  lua_pop(L, 1);
  return identity;
}

}  // namespace

LuaFunctionCallBack::LuaFunctionCallBack(const void* owner, int handler)
    : LuaFunctionCallBack(owner, handler, functionIdentity(handler)) {}

LuaFunctionCallBack::LuaFunctionCallBack(const void* owner, int handler, const void* function)
    : MemberCallBack(kLuaFunction, owner), _handler(handler), _function(function) {}

LuaFunctionCallBack::~LuaFunctionCallBack() {
  // Patterns are built with handler 0 and own no function id, so only real callbacks hand theirs
  // back to the script engine.
  if (_handler == 0) return;
  if (kite::ScriptEngineProtocol* engine =
          kite::ScriptEngineManager::getInstance()->getScriptEngine()) {
    engine->removeScriptHandler(_handler);
  }
}

LuaFunctionCallBack LuaFunctionCallBack::pattern(const void* owner, const void* function) {
  return LuaFunctionCallBack(owner, 0, function);
}

bool LuaFunctionCallBack::equals(const CallBack* other) const {
  switch (other->getKind()) {
    case kLuaFunction: {
      const auto* lua = static_cast<const LuaFunctionCallBack*>(other);
      return lua->getOwner() == getOwner() && lua->getFunction() == _function;
    }
    case kMember:
      return static_cast<const MemberCallBack*>(other)->getOwner() == getOwner();
    default:
      return false;
  }
}

std::string LuaFunctionCallBack::toString() const {
  return formatText("LuaFunctionCallBack:_owner=%x _luaFunction=%d _function=%x",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(getOwner())), _handler,
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(_function)));
}

void LuaFunctionCallBack::invoke(IBindableArg* argument) {
  kite::LuaStack* stack = luaStack();
  switch (argument->getArgType()) {
    case IBindableArg::kAction: {
      DataDecoder* decoder = static_cast<IAction*>(argument)->getDecoder();
      if (decoder != nullptr) {
        // The decoder is rewound and its 2-byte message id skipped on every call, so each callback
        // of an action reads the body from its first field, even after an earlier callback
        // consumed it.
        decoder->rewind();
        decoder->getShort();
      }
      stack->pushObject(decoder, "DataDecoder");
      break;
    }
    case IBindableArg::kEvent:
      stack->pushObject(static_cast<IEvent*>(argument)->getDataBundle(), "DataBundle");
      break;
    default:
      return;
  }
  stack->executeFunctionByHandler(_handler, 1);
  stack->clean();
}

}  // namespace FunctionBinding
