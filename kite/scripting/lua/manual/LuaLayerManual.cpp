// Hand-written "cc.Layer" methods: touch, key and accelerometer handlers of scripts, built on
// the event dispatcher with the settings kept in the layer's user object. Written by hand
// because they take Lua functions and keep per-object state.
#include "kite/2d/Layer.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/LegacyBoxedValues.h"
#include "kite/base/LegacyDictionary.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/Device.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace {

using kite::__Bool;
using kite::__Dictionary;
using kite::__Integer;
using kite::Layer;
using HandlerType = kite::ScriptHandlerMgr::HandlerType;

// The layer's settings: its user object when that is a dictionary. With `create`, a layer
// without a user object gets a new one; a user object of another class is never replaced.
__Dictionary* settings(Layer* layer, bool create) {
  // A user object that is not a dictionary makes the dynamic_cast below give null, so every caller
  // stops at its null check and that object is never replaced or touched.
  kite::Ref* userObject = layer->getUserObject();
  if (userObject) return dynamic_cast<__Dictionary*>(userObject);
  if (!create) return nullptr;
  // Only reached with `create` and no user object at all: the new dictionary becomes the layer's
  // user object, and later calls find it there.
  __Dictionary* dictionary = __Dictionary::create();
  layer->setUserObject(dictionary);
  return dictionary;
}

template <class T>
T* setting(__Dictionary* dictionary, const char* key) {
  // Null when there is no dictionary, the key is missing, or the stored object is of another
  // class, so callers only need one null test.
  return dictionary ? dynamic_cast<T*>(dictionary->objectForKey(key)) : nullptr;
}

int intSetting(__Dictionary* dictionary, const char* key) {
  __Integer* value = setting<__Integer>(dictionary, key);
  // A missing value reads as 0, which sets the defaults: touchMode 0 (all at once), priority 0
  // (scene-graph priority) and swallowTouches 0.
  return value ? value->getValue() : 0;
}

bool boolSetting(__Dictionary* dictionary, const char* key) {
  __Bool* value = setting<__Bool>(dictionary, key);
  // Missing or non-boolean values read as false.
  return value && value->getValue();
}

// Fire and forget: without a script engine nothing is sent, and the engine's answer is dropped.
void send(int type, void* data) {
  if (auto* engine = kite::ScriptEngineManager::getInstance()->getScriptEngine()) {
    kite::ScriptEvent event(type, data);
    engine->sendEvent(&event);
  }
}

// Unlike send, this returns the engine's answer; onTouchBegan turns it into the listener's
// decision to follow the touch. With no engine the answer is 0, so the touch is not followed.
int sendTouch(Layer* layer, int action, kite::Touch* touch, kite::Event* event) {
  auto* engine = kite::ScriptEngineManager::getInstance()->getScriptEngine();
  if (!engine) return 0;
  kite::TouchScriptData data{action, layer, touch, event};
  kite::ScriptEvent scriptEvent(kite::kTouchEvent, &data);
  return engine->sendEvent(&scriptEvent);
}

void sendTouches(Layer* layer, int action, const std::vector<kite::Touch*>& touches,
                 kite::Event* event) {
  kite::TouchesScriptData data{action, layer, touches, event};
  send(kite::kTouchesEvent, &data);
}

// The flag is stored before any listener work, so isTouchEnabled reports it even when the layer
// has no dispatcher and no listener gets built.
void setTouchEnabledForLayer(Layer* layer, bool enabled) {
  if (!layer) return;
  __Dictionary* dictionary = settings(layer, true);
  if (!dictionary) return;
  dictionary->setObject(__Bool::create(enabled), "touchEnabled");
  auto* allAtOnce =
      setting<kite::EventListenerTouchAllAtOnce>(dictionary, "touchListenerAllAtOnce");
  auto* oneByOne = setting<kite::EventListenerTouchOneByOne>(dictionary, "touchListenerOneByOne");
  kite::EventDispatcher* dispatcher = layer->getEventDispatcher();
  // Both listener kinds are removed and forgotten before anything is built, so switching mode,
  // priority or swallowing never leaves two listeners on one layer.
  if (dispatcher && (allAtOnce || oneByOne)) {
    if (allAtOnce) dispatcher->removeEventListener(allAtOnce);
    if (oneByOne) dispatcher->removeEventListener(oneByOne);
    dictionary->removeObjectForKey("touchListenerAllAtOnce");
    dictionary->removeObjectForKey("touchListenerOneByOne");
  }
  // Disabling ends here with the flag stored and no listener; a missing dispatcher also ends here,
  // with the flag as asked.
  if (!enabled || !dispatcher) return;

  const int priority = intSetting(dictionary, "priority");
  auto add = [&](kite::EventListener* listener) {
    // Priority 0 ties the listener to the layer's place in the scene graph; any other value is a
    // fixed priority, e.g. priority -128 gives addEventListenerWithFixedPriority(listener, -128).
    if (priority != 0) {
      dispatcher->addEventListenerWithFixedPriority(listener, priority);
    } else {
      dispatcher->addEventListenerWithSceneGraphPriority(listener, layer);
    }
  };
  // Any non-zero touchMode selects one-by-one handling; 0 or no value selects all-at-once.
  if (intSetting(dictionary, "touchMode") != 0) {
    auto* listener = kite::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(intSetting(dictionary, "swallowTouches") != 0);
    // Action codes passed to the script: 0 began, 1 moved, 2 ended, 3 cancelled; the same codes
    // are used for the all-at-once listener below.
    listener->onTouchBegan = [layer](kite::Touch* t, kite::Event* e) {
      return sendTouch(layer, 0, t, e) != 0;
    };
    listener->onTouchMoved = [layer](kite::Touch* t, kite::Event* e) { sendTouch(layer, 1, t, e); };
    listener->onTouchEnded = [layer](kite::Touch* t, kite::Event* e) { sendTouch(layer, 2, t, e); };
    listener->onTouchCancelled = [layer](kite::Touch* t, kite::Event* e) {
      sendTouch(layer, 3, t, e);
    };
    add(listener);
    // The listener is kept under its key so the next rebuild, or unregisterScriptTouchHandler, can
    // find and remove it.
    dictionary->setObject(listener, "touchListenerOneByOne");
  } else {
    auto* listener = kite::EventListenerTouchAllAtOnce::create();
    using Touches = std::vector<kite::Touch*>;
    listener->onTouchesBegan = [layer](const Touches& t, kite::Event* e) {
      sendTouches(layer, 0, t, e);
    };
    listener->onTouchesMoved = [layer](const Touches& t, kite::Event* e) {
      sendTouches(layer, 1, t, e);
    };
    listener->onTouchesEnded = [layer](const Touches& t, kite::Event* e) {
      sendTouches(layer, 2, t, e);
    };
    listener->onTouchesCancelled = [layer](const Touches& t, kite::Event* e) {
      sendTouches(layer, 3, t, e);
    };
    add(listener);
    dictionary->setObject(listener, "touchListenerAllAtOnce");
  }
}

// Rebuilds the touch listener when touches are on, so new settings apply at once.
void rebuild(Layer* layer, __Dictionary* dictionary) {
  // When touches are off nothing is built; the stored settings take effect the next time
  // setTouchEnabled(true) is called.
  if (boolSetting(dictionary, "touchEnabled")) {
    // Disabling first removes the current listener; enabling then builds one from the settings as
    // they are now.
    setTouchEnabledForLayer(layer, false);
    setTouchEnabledForLayer(layer, true);
  }
}

Layer* receiver(lua_State* L, const char* name) {
  Layer* self = nullptr;
  // The result of toSelf is not checked: on failure self stays null, and every caller tests for
  // null.
  kite::lua::toSelf(L, "cc.Layer", name, &self);
  return self;
}

//: cc.Layer obj:registerScriptTouchHandler(function handler [, boolean multiTouches [, integer
//: priority [, boolean swallow]]]) -> nothing | one touch:
//: handler("began"/"moved"/"ended"/"cancelled", x, y), answering true from "began" to follow
//: the touch; multiTouches: handler(name, {x1, y1, id1, x2, ...})
int registerScriptTouchHandler(lua_State* L) {
  const int n = lua_gettop(L);
  // Arguments are self, handler, and up to three options: multiTouches, priority, swallow.
  if (n < 2 || n > 5) return 0;
  Layer* self = receiver(L, "registerScriptTouchHandler");
  if (!self) return 0;
  __Dictionary* dictionary = settings(self, true);
  if (!dictionary) return 0;
  const int handler = toluafix_ref_function(L, 2, 0);
  // multiTouches is false unless the third argument is given and truthy.
  const bool multiTouches = n >= 3 && lua_toboolean(L, 3);
  const int priority = n >= 4 ? int(tolua_tonumber(L, 4, 0)) : 0;
  // Swallowing defaults to true when no fifth argument is given, so on a fresh layer the
  // comparison below stores 1.
  const bool swallow = n == 5 ? lua_toboolean(L, 5) != 0 : true;

  // The flag maps the other way round from touchMode: multiTouches true gives mode 0 (all at
  // once), false gives mode 1 (one by one).
  const int mode = multiTouches ? 0 : 1;
  // Each setting is compared with the stored one and rebuilds only when it changed, so one call
  // may rebuild up to three times and an unchanged call rebuilds none.
  if (mode != intSetting(dictionary, "touchMode")) {
    dictionary->setObject(__Integer::create(mode), "touchMode");
    rebuild(self, dictionary);
  }
  if (priority != intSetting(dictionary, "priority")) {
    dictionary->setObject(__Integer::create(priority), "priority");
    rebuild(self, dictionary);
  }
  if (swallow != (intSetting(dictionary, "swallowTouches") != 0)) {
    dictionary->setObject(__Integer::create(swallow ? 1 : 0), "swallowTouches");
    rebuild(self, dictionary);
  }
  // The handler is added after the listener settings; the listener looks handlers up through the
  // script engine on each touch, so the order of these steps does not change which handler is
  // reached.
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, HandlerType::TOUCHES);
  return 0;
}

template <class T>
void removeStoredListener(Layer* layer, __Dictionary* dictionary, const char* key) {
  // A null dictionary or a missing entry makes this a no-op; the entry itself stays in the
  // dictionary.
  T* listener = setting<T>(dictionary, key);
  if (listener && layer->getEventDispatcher()) {
    layer->getEventDispatcher()->removeEventListener(listener);
  }
}

//: cc.Layer obj:unregisterScriptTouchHandler() -> nothing
int unregisterScriptTouchHandler(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  Layer* self = receiver(L, "unregisterScriptTouchHandler");
  if (!self) return 0;
  // settings(self, false) never creates a dictionary, so a layer that never had settings only
  // loses its script handler.
  __Dictionary* dictionary = settings(self, false);
  removeStoredListener<kite::EventListenerTouchAllAtOnce>(self, dictionary,
                                                          "touchListenerAllAtOnce");
  removeStoredListener<kite::EventListenerTouchOneByOne>(self, dictionary, "touchListenerOneByOne");
  kite::ScriptHandlerMgr::getInstance()->removeObjectHandler(self, HandlerType::TOUCHES);
  return 0;
}

//: cc.Layer obj:registerScriptKeypadHandler(function handler) -> nothing |
//: handler("backClicked") or handler("menuClicked")
//: cc.Layer obj:registerScriptAccelerateHandler(function handler) -> nothing | handler(x, y, z,
//: timestamp)
template <HandlerType Type>
int registerHandler(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  // The same method name is used for reporting the keypad and accelerometer variants. Registering
  // only stores the handler; setKeyboardEnabled or setAccelerometerEnabled builds the listener
  // that feeds it.
  Layer* self = receiver(L, "registerScriptHandler");
  if (!self) return 0;
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(self, toluafix_ref_function(L, 2, 0),
                                                          Type);
  return 0;
}

//: cc.Layer obj:unregisterScriptKeypadHandler() -> nothing
int unregisterScriptKeypadHandler(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  Layer* self = receiver(L, "unregisterScriptKeypadHandler");
  if (!self) return 0;
  removeStoredListener<kite::EventListenerKeyboard>(self, settings(self, false),
                                                    "keyboardListener");
  kite::ScriptHandlerMgr::getInstance()->removeObjectHandler(self, HandlerType::KEYPAD);
  return 0;
}

//: cc.Layer obj:unregisterScriptAccelerateHandler() -> nothing
int unregisterScriptAccelerateHandler(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  Layer* self = receiver(L, "unregisterScriptAccelerateHandler");
  if (!self) return 0;
  removeStoredListener<kite::EventListenerAcceleration>(self, settings(self, false), "accListener");
  kite::ScriptHandlerMgr::getInstance()->removeObjectHandler(self, HandlerType::ACCELEROMETER);
  return 0;
}

//: cc.Layer obj:setTouchEnabled(boolean) -> nothing | the touch handler hears touches only
//: while enabled
int setTouchEnabled(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  Layer* self = receiver(L, "setTouchEnabled");
  // Any truthy Lua value enables touches; nil and false disable them.
  if (self) setTouchEnabledForLayer(self, lua_toboolean(L, 2) != 0);
  return 0;
}

// Getters answer nothing for a layer that never had a setting.
//: cc.Layer obj:isTouchEnabled() -> boolean
int isTouchEnabled(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  Layer* self = receiver(L, "isTouchEnabled");
  // A layer with no dictionary, or with a user object of another class, gives no return value
  // rather than false.
  __Dictionary* dictionary = self ? settings(self, false) : nullptr;
  if (!dictionary) return 0;
  tolua_pushboolean(L, boolSetting(dictionary, "touchEnabled"));
  return 1;
}

//: cc.Layer obj:setTouchMode(integer mode) -> nothing | 0 all at once, 1 one by one
int setTouchMode(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  Layer* self = receiver(L, "setTouchMode");
  __Dictionary* dictionary = self ? settings(self, true) : nullptr;
  if (!dictionary) return 0;
  // The number is stored as given; any non-zero value behaves as one-by-one in
  // setTouchEnabledForLayer.
  const int mode = int(tolua_tonumber(L, 2, 0));
  if (mode != intSetting(dictionary, "touchMode")) {
    dictionary->setObject(__Integer::create(mode), "touchMode");
    rebuild(self, dictionary);
  }
  return 0;
}

//: cc.Layer obj:getTouchMode() -> integer
int getTouchMode(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  Layer* self = receiver(L, "getTouchMode");
  __Dictionary* dictionary = self ? settings(self, false) : nullptr;
  if (!dictionary) return 0;
  tolua_pushnumber(L, intSetting(dictionary, "touchMode"));
  return 1;
}

//: cc.Layer obj:setSwallowsTouches(boolean) -> nothing
int setSwallowsTouches(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  Layer* self = receiver(L, "setSwallowsTouches");
  __Dictionary* dictionary = self ? settings(self, true) : nullptr;
  if (!dictionary) return 0;
  const bool swallow = lua_toboolean(L, 2) != 0;
  // The flag is stored as 1 or 0 and compared as non-zero, matching how setTouchEnabledForLayer
  // reads it.
  if (swallow != (intSetting(dictionary, "swallowTouches") != 0)) {
    dictionary->setObject(__Integer::create(swallow ? 1 : 0), "swallowTouches");
    rebuild(self, dictionary);
  }
  return 0;
}

//: cc.Layer obj:isSwallowsTouches() -> boolean
int isSwallowsTouches(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  Layer* self = receiver(L, "isSwallowsTouches");
  __Dictionary* dictionary = self ? settings(self, false) : nullptr;
  if (!dictionary) return 0;
  // Reports the stored setting, which registerScriptTouchHandler also writes (true by default),
  // not what a listener currently does.
  tolua_pushboolean(L, intSetting(dictionary, "swallowTouches") != 0);
  return 1;
}

//: cc.Layer obj:setKeyboardEnabled(boolean) -> nothing
int setKeyboardEnabled(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  Layer* self = receiver(L, "setKeyboardEnabled");
  __Dictionary* dictionary = self ? settings(self, true) : nullptr;
  if (!dictionary) return 0;
  const bool enabled = lua_toboolean(L, 2) != 0;
  // The flag is stored even without a dispatcher, so isKeyboardEnabled can report true while no
  // listener exists.
  dictionary->setObject(__Bool::create(enabled), "keyboardEnabled");
  // The old listener is always removed first, so enabling twice does not stack two keyboard
  // listeners.
  removeStoredListener<kite::EventListenerKeyboard>(self, dictionary, "keyboardListener");
  if (enabled && self->getEventDispatcher()) {
    auto* listener = kite::EventListenerKeyboard::create();
    // Presses are accepted and ignored; only key releases reach the script, with the key code and
    // the layer.
    listener->onKeyPressed = [](kite::EventKeyboard::KeyCode, kite::Event*) {};
    listener->onKeyReleased = [self](kite::EventKeyboard::KeyCode code, kite::Event*) {
      kite::KeypadScriptData data{int(code), self};
      send(kite::kKeypadEvent, &data);
    };
    // Scene-graph priority ties delivery to the layer's place in the tree, with no fixed-priority
    // option here.
    self->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, self);
    dictionary->setObject(listener, "keyboardListener");
  }
  return 0;
}

//: cc.Layer obj:isKeyboardEnabled() -> boolean
int isKeyboardEnabled(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  Layer* self = receiver(L, "isKeyboardEnabled");
  __Dictionary* dictionary = self ? settings(self, false) : nullptr;
  if (!dictionary) return 0;
  tolua_pushboolean(L, boolSetting(dictionary, "keyboardEnabled"));
  return 1;
}

//: cc.Layer obj:setAccelerometerEnabled(boolean) -> nothing
int setAccelerometerEnabled(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  Layer* self = receiver(L, "setAccelerometerEnabled");
  __Dictionary* dictionary = self ? settings(self, true) : nullptr;
  if (!dictionary) return 0;
  const bool enabled = lua_toboolean(L, 2) != 0;
  dictionary->setObject(__Bool::create(enabled), "accelerometerEnabled");
  removeStoredListener<kite::EventListenerAcceleration>(self, dictionary, "accListener");
  // The device call is a static Device function and is not tied to this layer; disabling here
  // switches the device off regardless of other layers.
  kite::Device::setAccelerometerEnabled(enabled);
  // As with the keyboard, a missing dispatcher leaves the flag stored but builds no listener.
  if (enabled && self->getEventDispatcher()) {
    auto* listener =
        kite::EventListenerAcceleration::create([self](kite::Acceleration* value, kite::Event*) {
          kite::BasicScriptData data(self, value);
          send(kite::kAccelerometerEvent, &data);
        });
    self->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, self);
    dictionary->setObject(listener, "accListener");
  }
  return 0;
}

//: cc.Layer obj:isAccelerometerEnabled() -> boolean
int isAccelerometerEnabled(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  Layer* self = receiver(L, "isAccelerometerEnabled");
  __Dictionary* dictionary = self ? settings(self, false) : nullptr;
  if (!dictionary) return 0;
  tolua_pushboolean(L, boolSetting(dictionary, "accelerometerEnabled"));
  return 1;
}

//: cc.Layer obj:setAccelerometerInterval(number seconds) -> nothing
int setAccelerometerInterval(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  Layer* self = receiver(L, "setAccelerometerInterval");
  double interval = 0;
  // A layer receiver and a numeric argument are both required, though only the device-wide
  // interval is set, narrowed from double to float.
  if (!self || !luaval_to_number(L, 2, &interval)) return 0;
  kite::Device::setAccelerometerInterval(float(interval));
  return 0;
}

}  // namespace

void registerLayerManual(lua_State* L) {
  using kite::luaCFunction;
  // Built once on first call and kept for the program's life, since the table is static.
  static const kite::lua::Method methods[] = {
      {"registerScriptTouchHandler", luaCFunction<registerScriptTouchHandler>},
      {"unregisterScriptTouchHandler", luaCFunction<unregisterScriptTouchHandler>},
      {"registerScriptKeypadHandler", luaCFunction<registerHandler<HandlerType::KEYPAD>>},
      {"unregisterScriptKeypadHandler", luaCFunction<unregisterScriptKeypadHandler>},
      {"registerScriptAccelerateHandler",
       luaCFunction<registerHandler<HandlerType::ACCELEROMETER>>},
      {"unregisterScriptAccelerateHandler", luaCFunction<unregisterScriptAccelerateHandler>},
      {"setTouchEnabled", luaCFunction<setTouchEnabled>},
      {"isTouchEnabled", luaCFunction<isTouchEnabled>},
      {"setTouchMode", luaCFunction<setTouchMode>},
      {"getTouchMode", luaCFunction<getTouchMode>},
      {"setSwallowsTouches", luaCFunction<setSwallowsTouches>},
      {"isSwallowsTouches", luaCFunction<isSwallowsTouches>},
      {"setKeyboardEnabled", luaCFunction<setKeyboardEnabled>},
      {"isKeyboardEnabled", luaCFunction<isKeyboardEnabled>},
      {"setAccelerometerEnabled", luaCFunction<setAccelerometerEnabled>},
      {"isAccelerometerEnabled", luaCFunction<isAccelerometerEnabled>},
      {"setAccelerometerInterval", luaCFunction<setAccelerometerInterval>},
  };
  // Adds these methods to the "cc.Layer" type in this Lua state.
  kite::lua::addMethods(L, "cc.Layer", methods);
}
