// Hand-written "cc" event listeners whose callbacks call script handlers (keyboard, touch
// one by one and all at once, mouse, custom events, acceleration), their clones with the
// handlers copied, and the console's wait, send and script commands.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "kite/base/Console.h"
#include "kite/base/Director.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerMouse.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/Scheduler.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaEventData.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace kite::lua {

LuaEngine* currentLuaEngine() {
  return dynamic_cast<LuaEngine*>(ScriptEngineManager::getInstance()->getScriptEngine());
}

int callHandlerOnMainState(int handler, const std::function<int(lua_State*)>& push) {
  LuaEngine* engine = currentLuaEngine();
  if (!engine || !handler) return 0;
  LuaStack* stack = engine->getLuaStack();
  lua_State* main = stack->getLuaState();
  const int top = lua_gettop(main);
  const int numArgs = push(main);
  int result = 0;
  if (stack->pushFunctionByHandler(handler)) {
    lua_insert(main, -(numArgs + 1));
    result = stack->executeFunction(numArgs);
  }
  lua_settop(main, top);
  return result;
}

int copyHandler(int handler) {
  LuaEngine* engine = currentLuaEngine();
  if (!engine || !handler) return 0;
  lua_State* main = engine->getLuaStack()->getLuaState();
  const int top = lua_gettop(main);
  toluafix_get_function_by_refid(main, handler);
  const int copy = toluafix_ref_function(main, -1, 0);
  lua_settop(main, top);
  return copy;
}

}  // namespace kite::lua

namespace {

using kite::Event;
using kite::EventListenerKeyboard;
using kite::EventListenerMouse;
using kite::EventListenerTouchAllAtOnce;
using kite::EventListenerTouchOneByOne;
using kite::Touch;
using Type = kite::ScriptHandlerMgr::HandlerType;

// Sends the payload to the listener's handler of `type`; 0 without an engine or handler.
int listenerSend(void* listener, Type type, void* payload) {
  kite::LuaEngine* engine = kite::lua::currentLuaEngine();
  if (!engine) return 0;
  kite::BasicScriptData record(listener, payload);
  return engine->handleEvent(type, &record);
}

// Each callback captures its own listener and type, and looks the handler up on every call.
void setKeyboardCallback(EventListenerKeyboard* listener, Type type) {
  auto callback = [listener, type](kite::EventKeyboard::KeyCode code, Event* event) {
    kite::LuaEventKeyboarData data{int(code), event};
    listenerSend(listener, type, &data);
  };
  if (type == Type::EVENT_KEYBOARD_PRESSED) {
    listener->onKeyPressed = callback;
  } else {
    listener->onKeyReleased = callback;
  }
}

void setTouchCallback(EventListenerTouchOneByOne* listener, Type type) {
  if (type == Type::EVENT_TOUCH_BEGAN) {
    listener->onTouchBegan = [listener](Touch* touch, Event* event) {
      kite::LuaEventTouchData data{touch, event};
      return listenerSend(listener, Type::EVENT_TOUCH_BEGAN, &data) != 0;
    };
    return;
  }
  auto callback = [listener, type](Touch* touch, Event* event) {
    kite::LuaEventTouchData data{touch, event};
    listenerSend(listener, type, &data);
  };
  if (type == Type::EVENT_TOUCH_MOVED) listener->onTouchMoved = callback;
  if (type == Type::EVENT_TOUCH_ENDED) listener->onTouchEnded = callback;
  if (type == Type::EVENT_TOUCH_CANCELLED) listener->onTouchCancelled = callback;
}

void setTouchesCallback(EventListenerTouchAllAtOnce* listener, Type type) {
  auto callback = [listener, type](const std::vector<Touch*>& touches, Event* event) {
    kite::LuaEventTouchesData data{touches, event};
    listenerSend(listener, type, &data);
  };
  if (type == Type::EVENT_TOUCHES_BEGAN) listener->onTouchesBegan = callback;
  if (type == Type::EVENT_TOUCHES_MOVED) listener->onTouchesMoved = callback;
  if (type == Type::EVENT_TOUCHES_ENDED) listener->onTouchesEnded = callback;
  if (type == Type::EVENT_TOUCHES_CANCELLED) listener->onTouchesCancelled = callback;
}

void setMouseCallback(EventListenerMouse* listener, Type type) {
  auto callback = [listener, type](Event* event) {
    kite::LuaEventMouseData data{event};
    listenerSend(listener, type, &data);
  };
  if (type == Type::EVENT_MOUSE_DOWN) listener->onMouseDown = callback;
  if (type == Type::EVENT_MOUSE_UP) listener->onMouseUp = callback;
  if (type == Type::EVENT_MOUSE_MOVE) listener->onMouseMove = callback;
  if (type == Type::EVENT_MOUSE_SCROLL) listener->onMouseScroll = callback;
}

// What the three methods need to know of one listener class.
template <class Listener>
struct ListenerKind;

template <>
struct ListenerKind<EventListenerKeyboard> {
  static constexpr const char* luaType = "cc.EventListenerKeyboard";
  static constexpr Type types[] = {Type::EVENT_KEYBOARD_PRESSED, Type::EVENT_KEYBOARD_RELEASED};
  static void setCallback(EventListenerKeyboard* l, Type t) { setKeyboardCallback(l, t); }
  static void copyFlags(const EventListenerKeyboard*, EventListenerKeyboard*) {}
};

template <>
struct ListenerKind<EventListenerTouchOneByOne> {
  static constexpr const char* luaType = "cc.EventListenerTouchOneByOne";
  static constexpr Type types[] = {Type::EVENT_TOUCH_BEGAN, Type::EVENT_TOUCH_MOVED,
                                   Type::EVENT_TOUCH_ENDED, Type::EVENT_TOUCH_CANCELLED};
  static void setCallback(EventListenerTouchOneByOne* l, Type t) { setTouchCallback(l, t); }
  static void copyFlags(const EventListenerTouchOneByOne* from, EventListenerTouchOneByOne* to) {
    to->setSwallowTouches(from->isSwallowTouches());
  }
};

template <>
struct ListenerKind<EventListenerTouchAllAtOnce> {
  static constexpr const char* luaType = "cc.EventListenerTouchAllAtOnce";
  static constexpr Type types[] = {Type::EVENT_TOUCHES_BEGAN, Type::EVENT_TOUCHES_MOVED,
                                   Type::EVENT_TOUCHES_ENDED, Type::EVENT_TOUCHES_CANCELLED};
  static void setCallback(EventListenerTouchAllAtOnce* l, Type t) { setTouchesCallback(l, t); }
  static void copyFlags(const EventListenerTouchAllAtOnce*, EventListenerTouchAllAtOnce*) {}
};

template <>
struct ListenerKind<EventListenerMouse> {
  static constexpr const char* luaType = "cc.EventListenerMouse";
  // Cloned in this order: down, move, scroll, up.
  static constexpr Type types[] = {Type::EVENT_MOUSE_DOWN, Type::EVENT_MOUSE_MOVE,
                                   Type::EVENT_MOUSE_SCROLL, Type::EVENT_MOUSE_UP};
  static void setCallback(EventListenerMouse* l, Type t) { setMouseCallback(l, t); }
  static void copyFlags(const EventListenerMouse*, EventListenerMouse*) {}
};

//: cc.EventListenerTouchOneByOne cc.EventListenerTouchOneByOne:create() ->
//: cc.EventListenerTouchOneByOne
//: cc.EventListenerTouchAllAtOnce cc.EventListenerTouchAllAtOnce:create() ->
//: cc.EventListenerTouchAllAtOnce
//: cc.EventListenerKeyboard cc.EventListenerKeyboard:create() -> cc.EventListenerKeyboard
//: cc.EventListenerMouse cc.EventListenerMouse:create(any) -> cc.EventListenerMouse
// create: no argument; the mouse listener's takes one, which it ignores.
template <class Listener>
int listenerCreate(lua_State* L) {
  const int wanted = std::is_same_v<Listener, EventListenerMouse> ? 2 : 1;
  if (lua_gettop(L) != wanted) return 0;
  Listener* listener = Listener::create();
  if (!listener) return 0;
  kite::lua::pushObject(L, ListenerKind<Listener>::luaType, listener);
  return 1;
}

//: cc.EventListenerTouchOneByOne obj:registerScriptHandler(function handler, integer kind) ->
//: nothing | kinds 40 began (answer true to follow the touch), 41 moved, 42 ended, 43
//: cancelled; handler(touch, event)
//: cc.EventListenerTouchAllAtOnce obj:registerScriptHandler(function handler, integer kind) ->
//: nothing | kinds 44 to 47; handler({touch...}, event)
//: cc.EventListenerKeyboard obj:registerScriptHandler(function handler, integer kind) ->
//: nothing | kinds 38 pressed, 39 released; handler(keyCode, event)
//: cc.EventListenerMouse obj:registerScriptHandler(function handler, integer kind) -> nothing |
//: kinds 48 to 51; handler(event)
// registerScriptHandler (handler, type): only the listener's own types register anything.
template <class Listener>
int listenerRegisterScriptHandler(lua_State* L) {
  using Kind = ListenerKind<Listener>;
  Listener* self = nullptr;
  if (!kite::lua::toSelf(L, Kind::luaType, "registerScriptHandler", &self)) return 0;
  if (lua_gettop(L) != 3) return 0;
  const int number = int(tolua_tonumber(L, 3, 0));
  for (Type type : Kind::types) {
    if (int(type) != number) continue;
    const int handler = toluafix_ref_function(L, 2, 0);
    kite::ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, type);
    Kind::setCallback(self, type);
  }
  return 0;
}

//: cc.EventListenerTouchOneByOne obj:clone() -> cc.EventListenerTouchOneByOne | a new listener
//: with the same handlers
//: cc.EventListenerTouchAllAtOnce obj:clone() -> cc.EventListenerTouchAllAtOnce | a new
//: listener with the same handlers
//: cc.EventListenerKeyboard obj:clone() -> cc.EventListenerKeyboard | a new listener with the
//: same handlers
//: cc.EventListenerMouse obj:clone() -> cc.EventListenerMouse | a new listener with the same
//: handlers
// clone: a new listener with a handler id of its own for each handler of the source.
template <class Listener>
int listenerClone(lua_State* L) {
  using Kind = ListenerKind<Listener>;
  Listener* self = nullptr;
  if (!kite::lua::toSelf(L, Kind::luaType, "clone", &self)) return 0;
  if (lua_gettop(L) != 1) return 0;
  Listener* copy = Listener::create();
  if (!copy) return 0;
  kite::ScriptHandlerMgr* handlers = kite::ScriptHandlerMgr::getInstance();
  for (Type type : Kind::types) {
    const int handler = handlers->getObjectHandler(self, type);
    const int second = handler ? kite::lua::copyHandler(handler) : 0;
    if (second <= 0) continue;
    handlers->addObjectHandler(copy, second, type);
    Kind::setCallback(copy, type);
  }
  Kind::copyFlags(self, copy);
  kite::lua::pushObject(L, Kind::luaType, copy);
  return 1;
}

//: cc.EventListenerCustom cc.EventListenerCustom:create(string name, function handler) ->
//: cc.EventListenerCustom | handler(event) with the cc.EventCustom
int eventListenerCustomCreate(lua_State* L) {
  if (lua_gettop(L) != 3) return 0;
  std::string name;
  if (!luaval_to_std_string(L, 2, &name)) return 0;
  auto self = std::make_shared<kite::EventListener*>(nullptr);
  kite::EventListenerCustom* listener = kite::EventListenerCustom::create(
      name, [self](kite::EventCustom* event) { listenerSend(*self, Type::EVENT_CUSTIOM, event); });
  if (!listener) return 0;
  *self = listener;
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(listener, toluafix_ref_function(L, 3, 0),
                                                          Type::EVENT_CUSTIOM);
  kite::lua::pushObject(L, "cc.EventListenerCustom", listener);
  return 1;
}

//: cc.EventListenerAcceleration cc.EventListenerAcceleration:create(function handler) ->
//: cc.EventListenerAcceleration | handler(event, x, y, z, timestamp)
int eventListenerAccelerationCreate(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  auto self = std::make_shared<kite::EventListener*>(nullptr);
  kite::EventListenerAcceleration* listener = kite::EventListenerAcceleration::create(
      [self](kite::Acceleration* acceleration, Event* event) {
        kite::LuaEventAccelerationData data{acceleration, event};
        listenerSend(*self, Type::EVENT_ACC, &data);
      });
  if (!listener) return 0;
  *self = listener;
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(listener, toluafix_ref_function(L, 2, 0),
                                                          Type::EVENT_ACC);
  kite::lua::pushObject(L, "cc.EventListenerAcceleration", listener);
  return 1;
}

//: cc.Console obj:wait(integer seconds) -> nothing
// wait (seconds): blocks the calling thread for whole seconds.
int consoleWait(lua_State* L) {
  kite::Console* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Console", "wait", &self)) return 0;
  if (lua_gettop(L) != 2) return 0;
  int seconds = 0;
  if (!luaval_to_int32(L, 2, &seconds)) return 0;
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}

//: cc.Console obj:send(integer client, string text) -> nothing
//: cc.Console obj:send(integer client, string text, integer connection) -> nothing | only
//: while that connection (a command handler's third argument) holds the descriptor
// send (descriptor, text[, connection]): only to a client connected to this console now, and,
// given a connection's identity, only while that connection holds the descriptor.
int consoleSend(lua_State* L) {
  kite::Console* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Console", "send", &self)) return 0;
  const int arguments = lua_gettop(L);
  if (arguments != 3 && arguments != 4) return 0;
  int fd = 0;
  std::string text;
  if (!luaval_to_int32(L, 2, &fd) || !luaval_to_std_string(L, 3, &text)) return 0;
  std::optional<uint64_t> connection;
  if (arguments == 4) {
    long identity = 0;
    if (!luaval_to_long(L, 4, &identity)) return 0;
    // Identities start at 1: a smaller number names no connection.
    connection = uint64_t(std::max(identity, 0L));
  }
  switch (self->sendToClient(fd, text, connection)) {
    case kite::Console::Sent::QUEUED:
      break;
    case kite::Console::Sent::NOT_A_CLIENT:
      kite::log("cc.Console:send: %d is not a client of this console", fd);
      break;
    case kite::Console::Sent::ANOTHER_CONNECTION:
      kite::log("cc.Console:send: client %d is no longer connection %llu; text dropped", fd,
                static_cast<unsigned long long>(*connection));
      break;
  }
  return 0;
}

//: cc.Console obj:addCommand({name=, help=}, function handler) -> nothing | handler(client,
//: argumentText, connection) on the main thread
// addCommand ({name =, help =}, handler): the handler runs on the main thread with the
// client's descriptor, the argument text and the connection's identity, which a later answer
// gives to send.
int consoleAddCommand(lua_State* L) {
  kite::Console* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Console", "addCommand", &self)) return 0;
  if (lua_gettop(L) != 3) return 0;
  kite::ValueMap description;
  if (!luaval_to_ccvaluemap(L, 2, &description)) return 0;
  const kite::Value* name = kite::findValue(description, "name");
  const kite::Value* help = kite::findValue(description, "help");
  const int handler = toluafix_ref_function(L, 3, 0);
  const Type type = kite::ScriptHandlerMgr::getInstance()->addCustomHandler(self, handler);
  kite::Console::Command command;
  command.name = name ? name->asString() : "";
  command.help = help ? help->asString() : "";
  command.callback = [console = self, type](int fd, const std::string& line) {
    // On the console's thread: the script runs on the main thread, given the words after
    // the command's name joined by single spaces.
    std::string args;
    std::istringstream words(line);
    for (std::string word; words >> word;) args += (args.empty() ? "" : " ") + word;
    console->performInMainThread([console, type, fd, args] {
      const uint64_t connection = kite::Console::answeredConnection();
      kite::LuaEngine* engine = kite::lua::currentLuaEngine();
      if (!engine) return;
      const int id = kite::ScriptHandlerMgr::getInstance()->getObjectHandler(console, type);
      if (!id) return;
      kite::LuaStack* stack = engine->getLuaStack();
      lua_State* state = stack->getLuaState();
      lua_pushnumber(state, fd);
      lua_pushlstring(state, args.data(), args.size());
      lua_pushnumber(state, lua_Number(connection));
      stack->executeFunctionByHandler(id, 3);
      stack->clean();
    });
  };
  self->addCommand(command);
  return 0;
}

}  // namespace

void registerListenerManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method keyboard[] = {
      {"create", luaCFunction<listenerCreate<EventListenerKeyboard>>},
      {"registerScriptHandler", luaCFunction<listenerRegisterScriptHandler<EventListenerKeyboard>>},
      {"clone", luaCFunction<listenerClone<EventListenerKeyboard>>},
  };
  static const kite::lua::Method touch[] = {
      {"create", luaCFunction<listenerCreate<EventListenerTouchOneByOne>>},
      {"registerScriptHandler",
       luaCFunction<listenerRegisterScriptHandler<EventListenerTouchOneByOne>>},
      {"clone", luaCFunction<listenerClone<EventListenerTouchOneByOne>>},
  };
  static const kite::lua::Method touches[] = {
      {"create", luaCFunction<listenerCreate<EventListenerTouchAllAtOnce>>},
      {"registerScriptHandler",
       luaCFunction<listenerRegisterScriptHandler<EventListenerTouchAllAtOnce>>},
      {"clone", luaCFunction<listenerClone<EventListenerTouchAllAtOnce>>},
  };
  static const kite::lua::Method mouse[] = {
      {"create", luaCFunction<listenerCreate<EventListenerMouse>>},
      {"registerScriptHandler", luaCFunction<listenerRegisterScriptHandler<EventListenerMouse>>},
      {"clone", luaCFunction<listenerClone<EventListenerMouse>>},
  };
  static const kite::lua::Method custom[] = {{"create", luaCFunction<eventListenerCustomCreate>}};
  static const kite::lua::Method acceleration[] = {
      {"create", luaCFunction<eventListenerAccelerationCreate>}};
  kite::lua::addMethods(L, "cc.EventListenerKeyboard", keyboard);
  kite::lua::addMethods(L, "cc.EventListenerTouchOneByOne", touch);
  kite::lua::addMethods(L, "cc.EventListenerTouchAllAtOnce", touches);
  kite::lua::addMethods(L, "cc.EventListenerMouse", mouse);
  kite::lua::addMethods(L, "cc.EventListenerCustom", custom);
  kite::lua::addMethods(L, "cc.EventListenerAcceleration", acceleration);
}

void registerConsoleManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method console[] = {
      {"wait", luaCFunction<consoleWait>},
      {"send", luaCFunction<consoleSend>},
      {"addCommand", luaCFunction<consoleAddCommand>},
  };
  kite::lua::addMethods(L, "cc.Console", console);
}
