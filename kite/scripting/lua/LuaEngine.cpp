/*
 * Turns native script events into calls of Lua functions through one LuaStack created and retained
 * by `init`. `sendEvent` and the two `handleEvent` overloads pick a handler by event kind. Most
 * handlers cast the untyped record to that kind's data type, ask ScriptHandlerMgr for the function
 * registered for the native object and handler type, push that kind's arguments, call it by
 * handler id and then call `clean` on the stack. `getInstance` creates the shared engine on first
 * use, and the destructor clears it and destroys the handler manager along with it.
 */
#include "kite/scripting/lua/LuaEngine.h"

#include "kite/2d/Node.h"
#include "kite/base/EventCustom.h"
#include "kite/base/Touch.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/scripting/lua/LuaEventData.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace kite {

namespace {

// The engine `getInstance` hands out; only the destructor of that same engine sets it back to
// null.
LuaEngine* defaultEngine = nullptr;

// Objects travel through the event records as their Ref address.
Ref* asRef(void* object) { return static_cast<Ref*>(object); }

// Touch action codes 0 to 3 name the phase passed to Lua; any other code gives null, and both
// touch handlers then return 0 without calling anything.
const char* touchPhaseName(int action) {
  switch (action) {
    case 0:
      return "began";
    case 1:
      return "moved";
    case 2:
      return "ended";
    case 3:
      return "cancelled";
    default:
      return nullptr;
  }
}

// An action not in this list gives null, so `handleNodeEvent` returns 0 and calls no function for
// it.
const char* nodeEventName(int action) {
  switch (action) {
    case kNodeOnEnter:
      return "enter";
    case kNodeOnExit:
      return "exit";
    case kNodeOnEnterTransitionDidFinish:
      return "enterTransitionFinish";
    case kNodeOnExitTransitionDidStart:
      return "exitTransitionStart";
    case kNodeOnCleanup:
      return "cleanup";
    default:
      return nullptr;
  }
}

// Only items that are Nodes have a tag; any other Ref sends 0 as the tag.
int menuItemTag(Ref* item) {
  auto* node = dynamic_cast<Node*>(item);
  return node ? node->getTag() : 0;
}

// Answers 0 when the object has no function registered for that type; every caller treats 0 as
// "nothing to call".
int handlerOf(void* object, ScriptHandlerMgr::HandlerType type) {
  return ScriptHandlerMgr::getInstance()->getObjectHandler(object, type);
}

}  // namespace

// The engine is created and initialised on the first call only; later calls return the same one
// until it is destroyed.
LuaEngine* LuaEngine::getInstance() {
  if (!defaultEngine) {
    defaultEngine = new LuaEngine();
    defaultEngine->init();
  }
  return defaultEngine;
}

LuaEngine::~LuaEngine() {
  // Balances the retain in `init`; the check covers an engine whose `init` never ran.
  if (_stack) _stack->release();
  // Destroying an engine other than the shared one leaves `getInstance` pointing at the shared
  // one.
  if (defaultEngine == this) defaultEngine = nullptr;
  // The handler table names functions of this engine's state, and objects that die from now
  // on find no engine to remove their entries through: it goes with the engine.
  ScriptHandlerMgr::destroyInstance();
}

bool LuaEngine::init() {
  // Retained so the stack lives as long as the engine; the destructor releases it.
  _stack = LuaStack::create();
  _stack->retain();
  // The compatibility scripts are optional: a game that ships none runs each as an empty
  // chunk, which does nothing and is not worth a log line.
  FileUtils* files = FileUtils::getInstance();
  for (const char* script : {"DeprecatedEnum.lua", "DeprecatedClass.lua", "Deprecated.lua"}) {
    // Without a FileUtils instance the check is skipped and each script is run anyway.
    if (files && !files->isFileExist(files->fullPathForFilename(script))) continue;
    executeScriptFile(script);
  }
  return true;
}

// Drops the object's script-side entry and then every handler registered for it, so no later event
// reaches a function for a dead object.
void LuaEngine::removeScriptObjectByObject(Ref* object) {
  _stack->removeScriptObjectByObject(object);
  removeObjectAllHandlers(object);
}

void LuaEngine::removeObjectAllHandlers(void* object) {
  ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(object);
}

void LuaEngine::removePlainObject(void* object, const char* runtimeTypeName) {
  // A null runtime type name is looked up as the empty string; an unknown runtime type passes an
  // empty Lua type name to toluafix.
  auto found = luaTypeByRuntimeType.find(runtimeTypeName ? runtimeTypeName : "");
  const char* type = found != luaTypeByRuntimeType.end() ? found->second.c_str() : "";
  toluafix_remove_plain_object(_stack->getLuaState(), object, type);
}

void LuaEngine::removeScriptHandler(int handler) { _stack->removeScriptHandler(handler); }

// This and the other forwarding calls below return the stack's own result and call `clean` after
// it, so each leaves the stack the same way a handled event does.
int LuaEngine::reallocateScriptHandler(int handler) {
  int result = _stack->reallocateScriptHandler(handler);
  _stack->clean();
  return result;
}

int LuaEngine::executeString(const char* code) {
  int result = _stack->executeString(code);
  _stack->clean();
  return result;
}

int LuaEngine::executeScriptFile(const char* filename) {
  int result = _stack->executeScriptFile(filename);
  _stack->clean();
  return result;
}

int LuaEngine::executeGlobalFunction(const char* functionName) {
  int result = _stack->executeGlobalFunction(functionName);
  _stack->clean();
  return result;
}

bool LuaEngine::handleAssert(const char* msg) {
  bool result = _stack->handleAssert(msg);
  _stack->clean();
  return result;
}

// Scripts opt in by defining the global `__onParseConfig`; without it the value just fetched is
// popped and the answer is false with nothing called.
bool LuaEngine::parseConfig(ConfigType type, const char* text) {
  lua_State* L = _stack->getLuaState();
  lua_getglobal(L, "__onParseConfig");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  // The function gets the config type as an integer and the text; the answer is true when the
  // call's result is non-zero.
  _stack->pushInt(int(type));
  _stack->pushString(text);
  bool result = _stack->executeFunction(2) != 0;
  _stack->clean();
  return result;
}

void LuaEngine::addSearchPath(const char* path) { _stack->addSearchPath(path); }

void LuaEngine::addLuaLoader(lua_CFunction func) { _stack->addLuaLoader(func); }

int LuaEngine::reload(const char* moduleFileName) {
  int result = _stack->reload(moduleFileName);
  _stack->clean();
  return result;
}

// A zero handler returns 0 before anything is pushed. The Ref argument is unused, and `clean` is
// left to the caller, as `handleScheduler` does.
int LuaEngine::executeSchedule(int handler, float dt, Ref*) {
  if (handler == 0) return 0;
  _stack->pushFloat(dt);
  return _stack->executeFunctionByHandler(handler, 1);
}

// Arguments are the event name and, only when there is a source, the source under its class name;
// a null or empty class name falls back to "cc.Ref", and the argument count follows (2 with a
// source, 1 without).
int LuaEngine::executeEvent(int handler, const char* eventName, Ref* eventSource,
                            const char* eventSourceClassName) {
  _stack->pushString(eventName);
  if (eventSource) {
    _stack->pushObject(eventSource, eventSourceClassName && *eventSourceClassName
                                        ? eventSourceClassName
                                        : "cc.Ref");
  }
  int result = _stack->executeFunctionByHandler(handler, eventSource ? 2 : 1);
  _stack->clean();
  return result;
}

int LuaEngine::sendEvent(ScriptEvent* event) {
  // A null event and any type not listed answer 0; each case passes `event->data` untyped, and its
  // handler casts it to the record type of that event kind.
  if (!event) return 0;
  switch (event->type) {
    case kNodeEvent:
      return handleNodeEvent(event->data);
    case kMenuClickedEvent:
      return handleMenuClickedEvent(event->data);
    case kCallFuncEvent:
      return handleCallFuncActionEvent(event->data);
    case kScheduleEvent:
      return handleScheduler(event->data);
    case kTouchEvent:
      return handleTouchEvent(event->data);
    case kTouchesEvent:
      return handleTouchesEvent(event->data);
    case kKeypadEvent:
      return handleKeypadEvent(event->data);
    case kAccelerometerEvent:
      return handleAccelerometerEvent(event->data);
    case kControlEvent:
      return handleControlEvent(event->data);
    case kCommonEvent:
      return handleCommonEvent(event->data);
    default:
      return 0;
  }
}

// Node events: the action's name, one argument.
int LuaEngine::handleNodeEvent(void* data) {
  auto* record = static_cast<BasicScriptData*>(data);
  // `value` must point to an int action code; a record lacking it, the object or a handler calls
  // nothing.
  if (!record || !record->nativeObject || !record->value) return 0;
  int handler = handlerOf(record->nativeObject, HandlerType::NODE);
  const char* name = nodeEventName(*static_cast<int*>(record->value));
  if (!handler || !name) return 0;
  _stack->pushString(name);
  int result = _stack->executeFunctionByHandler(handler, 1);
  _stack->clean();
  return result;
}

// Menu item taps: the item's tag and the item.
int LuaEngine::handleMenuClickedEvent(void* data) {
  auto* record = static_cast<BasicScriptData*>(data);
  if (!record || !record->nativeObject) return 0;
  int handler = handlerOf(record->nativeObject, HandlerType::MENU_CLICKED);
  if (!handler) return 0;
  Ref* item = asRef(record->nativeObject);
  // Pushed in order, the tag first and the item second, so the function receives (tag, item).
  _stack->pushInt(menuItemTag(item));
  _stack->pushObject(item, "cc.MenuItem");
  int result = _stack->executeFunctionByHandler(handler, 2);
  _stack->clean();
  return result;
}

// Call-function actions: the target node when there is one.
int LuaEngine::handleCallFuncActionEvent(void* data) {
  auto* record = static_cast<BasicScriptData*>(data);
  if (!record || !record->nativeObject) return 0;
  int handler = handlerOf(record->nativeObject, HandlerType::CALLFUNC);
  if (!handler) return 0;
  int numArgs = 0;
  // The target is optional: with no value the function is called with no arguments.
  if (record->value) {
    _stack->pushObject(asRef(record->value), "cc.Node");
    numArgs = 1;
  }
  int result = _stack->executeFunctionByHandler(handler, numArgs);
  _stack->clean();
  return result;
}

// Script timers: the elapsed seconds.
int LuaEngine::handleScheduler(void* data) {
  auto* record = static_cast<SchedulerScriptData*>(data);
  if (!record) return 0;
  // A zero handler is caught inside `executeSchedule`, which then returns 0 without a call.
  int result = executeSchedule(record->handler, record->elapse, asRef(record->node));
  _stack->clean();
  return result;
}

// Layer touches: the phase's name and the touch's GL location x, y.
int LuaEngine::handleTouchEvent(void* data) {
  auto* record = static_cast<TouchScriptData*>(data);
  // Only the touch's location is passed on, so a record without a touch is skipped.
  if (!record || !record->nativeObject || !record->touch) return 0;
  int handler = handlerOf(record->nativeObject, HandlerType::TOUCHES);
  const char* phase = touchPhaseName(record->actionType);
  if (!handler || !phase) return 0;
  Point location = record->touch->getLocation();
  _stack->pushString(phase);
  _stack->pushFloat(location.x);
  _stack->pushFloat(location.y);
  int result = _stack->executeFunctionByHandler(handler, 3);
  _stack->clean();
  return result;
}

// Layer multi-touches: the phase's name and one flat table x1, y1, id1, x2, y2, id2, ...
int LuaEngine::handleTouchesEvent(void* data) {
  auto* record = static_cast<TouchesScriptData*>(data);
  if (!record || !record->nativeObject || record->touches.empty()) return 0;
  int handler = handlerOf(record->nativeObject, HandlerType::TOUCHES);
  const char* phase = touchPhaseName(record->actionType);
  if (!handler || !phase) return 0;
  lua_State* L = _stack->getLuaState();
  _stack->pushString(phase);
  // Preallocated for three entries per touch: with two touches the table holds indexes 1 to 6, as
  // x1, y1, id1, x2, y2, id2.
  lua_createtable(L, int(record->touches.size() * 3), 0);
  int index = 1;
  for (Touch* touch : record->touches) {
    Point location = touch->getLocation();
    lua_pushnumber(L, location.x);
    lua_rawseti(L, -2, index++);
    lua_pushnumber(L, location.y);
    lua_rawseti(L, -2, index++);
    lua_pushinteger(L, touch->getId());
    lua_rawseti(L, -2, index++);
  }
  // Two arguments: the phase name pushed first and the table built last.
  int result = _stack->executeFunctionByHandler(handler, 2);
  _stack->clean();
  return result;
}

// Layer keys: "backClicked" for 8, "menuClicked" for 4199, nil for any other key.
int LuaEngine::handleKeypadEvent(void* data) {
  auto* record = static_cast<KeypadScriptData*>(data);
  if (!record || !record->nativeObject) return 0;
  int handler = handlerOf(record->nativeObject, HandlerType::KEYPAD);
  if (!handler) return 0;
  // A key other than those two still calls the function, with nil as its only argument.
  switch (record->actionType) {
    case 8:
      _stack->pushString("backClicked");
      break;
    case 4199:
      _stack->pushString("menuClicked");
      break;
    default:
      _stack->pushNil();
  }
  int result = _stack->executeFunctionByHandler(handler, 1);
  _stack->clean();
  return result;
}

// Layer accelerometer: x, y, z and the timestamp at full precision (a float's would make
// readings a quarter second apart equal once the clock is a few days past its zero).
int LuaEngine::handleAccelerometerEvent(void* data) {
  auto* record = static_cast<BasicScriptData*>(data);
  if (!record || !record->nativeObject || !record->value) return 0;
  int handler = handlerOf(record->nativeObject, HandlerType::ACCELEROMETER);
  if (!handler) return 0;
  // `value` points to the Acceleration reading; each of the four numbers is pushed as a
  // lua_Number.
  const auto* acceleration = static_cast<const Acceleration*>(record->value);
  lua_State* L = _stack->getLuaState();
  lua_pushnumber(L, acceleration->x);
  lua_pushnumber(L, acceleration->y);
  lua_pushnumber(L, acceleration->z);
  lua_pushnumber(L, acceleration->timestamp);
  int result = _stack->executeFunctionByHandler(handler, 4);
  _stack->clean();
  return result;
}

// Control events: for each set bit k of the mask, the handler of type 7 + k gets the
// control and the whole mask; the answer is the last call's.
int LuaEngine::handleControlEvent(void* data) {
  auto* record = static_cast<BasicScriptData*>(data);
  if (!record || !record->nativeObject || !record->value) return 0;
  // Bit k selects handler type CONTROL_TOUCH_DOWN + k: a mask of 5 (bits 0 and 2) calls the
  // handlers of CONTROL_TOUCH_DOWN and of CONTROL_TOUCH_DOWN + 2 when they exist.
  int mask = *static_cast<int*>(record->value);
  int result = 0;
  for (int type = int(HandlerType::CONTROL_TOUCH_DOWN);
       type <= int(HandlerType::CONTROL_VALUE_CHANGED); ++type) {
    if (!(mask & (1 << (type - int(HandlerType::CONTROL_TOUCH_DOWN))))) continue;
    int handler = handlerOf(record->nativeObject, HandlerType(type));
    if (!handler) continue;
    // The control and mask are pushed again for each handler called; when no set bit has a
    // handler, the answer stays 0.
    _stack->pushObject(asRef(record->nativeObject), "cc.Ref");
    _stack->pushInt(mask);
    result = _stack->executeFunctionByHandler(handler, 2);
  }
  // Cleaned once, after all the calls of the loop.
  _stack->clean();
  return result;
}

// Common events: the event name, then the source under its class (or "cc.Ref").
int LuaEngine::handleCommonEvent(void* data) {
  auto* record = static_cast<CommonScriptData*>(data);
  if (!record || record->handler == 0) return 0;
  return executeEvent(record->handler, record->eventName, record->eventSource,
                      record->eventSourceClassName);
}

// Routes each listener and widget handler type to its handler; any type not listed answers 0 with
// nothing called.
int LuaEngine::handleEvent(HandlerType type, void* data) {
  switch (type) {
    case HandlerType::SCROLLVIEW_SCROLL:
    case HandlerType::SCROLLVIEW_ZOOM:
    case HandlerType::TABLECELL_TOUCHED:
    case HandlerType::TABLECELL_HIGHLIGHT:
    case HandlerType::TABLECELL_UNHIGHLIGHT:
    case HandlerType::TABLECELL_WILL_RECYCLE:
      return handleTableViewEvent(type, data);
    case HandlerType::ASSETSMANAGER_PROGRESS:
    case HandlerType::ASSETSMANAGER_SUCCESS:
    case HandlerType::ASSETSMANAGER_ERROR:
      return handleAssetsManagerEvent(type, data);
    case HandlerType::STUDIO_EVENT_LISTENER:
      return handleStudioEventListener(type, data);
    case HandlerType::ARMATURE_EVENT:
      return handleArmatureWrapper(type, data);
    case HandlerType::EVENT_ACC:
      return handleEventAcc(data);
    case HandlerType::EVENT_CUSTIOM:
      return handleEventCustom(data);
    case HandlerType::EVENT_KEYBOARD_PRESSED:
    case HandlerType::EVENT_KEYBOARD_RELEASED:
      return handleEventKeyboard(type, data);
    case HandlerType::EVENT_TOUCH_BEGAN:
    case HandlerType::EVENT_TOUCH_MOVED:
    case HandlerType::EVENT_TOUCH_ENDED:
    case HandlerType::EVENT_TOUCH_CANCELLED:
      return handleEventTouch(type, data);
    case HandlerType::EVENT_TOUCHES_BEGAN:
    case HandlerType::EVENT_TOUCHES_MOVED:
    case HandlerType::EVENT_TOUCHES_ENDED:
    case HandlerType::EVENT_TOUCHES_CANCELLED:
      return handleEventTouches(type, data);
    case HandlerType::EVENT_MOUSE_DOWN:
    case HandlerType::EVENT_MOUSE_UP:
    case HandlerType::EVENT_MOUSE_MOVE:
    case HandlerType::EVENT_MOUSE_SCROLL:
      return handleEventMouse(type, data);
    default:
      return 0;
  }
}

namespace {

// The record of a handleEvent call and the handler of its object, when both are there.
struct EventCall {
  // The record cast from the untyped data; null in an empty call.
  BasicScriptData* record = nullptr;
  // Zero means no call: the record or its parts were missing, or no function is registered.
  int handler = 0;
  explicit operator bool() const { return handler != 0; }
};

EventCall findEventCall(void* data, ScriptHandlerMgr::HandlerType type) {
  auto* record = static_cast<BasicScriptData*>(data);
  // A missing record, object or value gives an empty call, so the handlers below may read
  // `record->value` once the call converts to true.
  if (!record || !record->nativeObject || !record->value) return {};
  return {record, handlerOf(record->nativeObject, type)};
}

}  // namespace

// Scroll and table view events: the view, then the cell for the cell events.
int LuaEngine::handleTableViewEvent(HandlerType type, void* data) {
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  Ref* cell = nullptr;
  // Every type from TABLECELL_TOUCHED on is taken as a cell event; a cell event with no cell calls
  // nothing, while scroll and zoom pass the view alone.
  if (type >= HandlerType::TABLECELL_TOUCHED) {
    cell = static_cast<LuaTableViewCellData*>(call.record->value)->cell;
    if (!cell) return 0;
  }
  _stack->pushObject(asRef(call.record->nativeObject), "cc.TableView");
  if (cell) _stack->pushObject(cell, "cc.TableViewCell");
  int result = _stack->executeFunctionByHandler(call.handler, cell ? 2 : 1);
  _stack->clean();
  return result;
}

// The table view data source: 29 the view (one result); 28 and 27 the view and the cell
// index (one result; two for 27, height then width).
int LuaEngine::handleEvent(HandlerType type, void* data, int numResults,
                           const std::function<void(lua_State*, int)>& func) {
  // Only the three data-source types are served here; any other type, or a request for no results,
  // answers 0 before the lookup.
  if (type != HandlerType::TABLECELL_SIZE_FOR_INDEX && type != HandlerType::TABLECELL_AT_INDEX &&
      type != HandlerType::TABLEVIEW_NUMS_OF_CELLS) {
    return 0;
  }
  if (numResults <= 0) return 0;
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  _stack->pushObject(asRef(call.record->nativeObject), "cc.TableView");
  int numArgs = 1;
  if (type != HandlerType::TABLEVIEW_NUMS_OF_CELLS) {
    // A null index is sent as 0.
    const ssize_t* index = static_cast<LuaTableViewDataSourceData*>(call.record->value)->index;
    _stack->pushLong(index ? long(*index) : 0);
    numArgs = 2;
  }
  // Unlike the other handlers, this goes through `executeFunction` with the expected result count
  // and `func`, rather than the by-handler call.
  int result = _stack->executeFunction(call.handler, numArgs, numResults, func);
  _stack->clean();
  return result;
}

// Assets manager: the percentage or error code; nothing for success.
int LuaEngine::handleAssetsManagerEvent(HandlerType type, void* data) {
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  int numArgs = 0;
  // Progress and error push the int that `value` points to; success calls with no arguments.
  if (type != HandlerType::ASSETSMANAGER_SUCCESS) {
    _stack->pushInt(*static_cast<int*>(call.record->value));
    numArgs = 1;
  }
  int result = _stack->executeFunctionByHandler(call.handler, numArgs);
  _stack->clean();
  return result;
}

// Widget events: the sender and the event type. Always answers 0.
int LuaEngine::handleStudioEventListener(HandlerType type, void* data) {
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  auto* widgetEvent = static_cast<LuaWidgetEventData*>(call.record->value);
  _stack->pushObject(widgetEvent->sender, "cc.Ref");
  _stack->pushInt(widgetEvent->eventType);
  // The function's result is dropped; this handler answers 0 whatever it returns.
  _stack->executeFunctionByHandler(call.handler, 2);
  _stack->clean();
  return 0;
}

// Armature events: movement (armature, movement type, movement id), frame (bone, event
// name, origin frame, current frame) or load progress (a float). Always answers 0.
int LuaEngine::handleArmatureWrapper(HandlerType type, void* data) {
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  auto* wrapper = static_cast<LuaArmatureWrapperEventData*>(call.record->value);
  // A wrapper without event data calls nothing; an unknown event type calls nothing either but
  // still reaches `clean`.
  if (!wrapper->eventData) return 0;
  switch (wrapper->eventType) {
    case LuaArmatureWrapperEventData::MOVEMENT_EVENT: {
      auto* movement = static_cast<LuaArmatureMovementEventData*>(wrapper->eventData);
      _stack->pushObject(movement->armature, "ccs.Armature");
      _stack->pushInt(movement->movementType);
      _stack->pushString(movement->movementID.c_str());
      _stack->executeFunctionByHandler(call.handler, 3);
      break;
    }
    case LuaArmatureWrapperEventData::FRAME_EVENT: {
      auto* frame = static_cast<LuaArmatureFrameEventData*>(wrapper->eventData);
      _stack->pushObject(frame->bone, "ccs.Bone");
      _stack->pushString(frame->frameEventName.c_str());
      _stack->pushInt(frame->originFrameIndex);
      _stack->pushInt(frame->currentFrameIndex);
      _stack->executeFunctionByHandler(call.handler, 4);
      break;
    }
    case LuaArmatureWrapperEventData::FILE_ASYNC:
      // For load progress the event data points to a single float.
      _stack->pushFloat(*static_cast<float*>(wrapper->eventData));
      _stack->executeFunctionByHandler(call.handler, 1);
      break;
    default:
      break;
  }
  _stack->clean();
  return 0;
}

// Acceleration listeners: the event, then x, y, z and the timestamp at full precision.
int LuaEngine::handleEventAcc(void* data) {
  EventCall call = findEventCall(data, HandlerType::EVENT_ACC);
  if (!call) return 0;
  auto* record = static_cast<LuaEventAccelerationData*>(call.record->value);
  // A record without a reading is skipped; the event itself may be null when pushed.
  if (!record->acc) return 0;
  lua_State* L = _stack->getLuaState();
  _stack->pushObject(record->event, "cc.Event");
  lua_pushnumber(L, record->acc->x);
  lua_pushnumber(L, record->acc->y);
  lua_pushnumber(L, record->acc->z);
  lua_pushnumber(L, record->acc->timestamp);
  int result = _stack->executeFunctionByHandler(call.handler, 5);
  _stack->clean();
  return result;
}

// Custom event listeners: the event.
int LuaEngine::handleEventCustom(void* data) {
  EventCall call = findEventCall(data, HandlerType::EVENT_CUSTIOM);
  if (!call) return 0;
  // Here `value` is the EventCustom itself, not a record wrapping it.
  _stack->pushObject(static_cast<EventCustom*>(call.record->value), "cc.EventCustom");
  int result = _stack->executeFunctionByHandler(call.handler, 1);
  _stack->clean();
  return result;
}

// Keyboard listeners: the key code and the event.
int LuaEngine::handleEventKeyboard(HandlerType type, void* data) {
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  auto* record = static_cast<LuaEventKeyboarData*>(call.record->value);
  // Key code first, event second, so the function receives (keyCode, event).
  _stack->pushInt(record->keyCode);
  _stack->pushObject(record->event, "cc.Event");
  int result = _stack->executeFunctionByHandler(call.handler, 2);
  _stack->clean();
  return result;
}

// One-by-one touch listeners: the touch and the event.
int LuaEngine::handleEventTouch(HandlerType type, void* data) {
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  auto* record = static_cast<LuaEventTouchData*>(call.record->value);
  // Both the touch and the event are required; a missing one calls nothing.
  if (!record->touch || !record->event) return 0;
  _stack->pushObject(record->touch, "cc.Touch");
  _stack->pushObject(record->event, "cc.Event");
  int result = _stack->executeFunctionByHandler(call.handler, 2);
  _stack->clean();
  return result;
}

// All-at-once touch listeners: a table of the touches, then the event.
int LuaEngine::handleEventTouches(HandlerType type, void* data) {
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  auto* record = static_cast<LuaEventTouchesData*>(call.record->value);
  // No touches or no event calls nothing; otherwise the touches fill the table from index 1 in
  // record order.
  if (record->touches.empty() || !record->event) return 0;
  lua_State* L = _stack->getLuaState();
  lua_createtable(L, int(record->touches.size()), 0);
  int index = 1;
  for (Touch* touch : record->touches) {
    _stack->pushObject(touch, "cc.Touch");
    lua_rawseti(L, -2, index++);
  }
  _stack->pushObject(record->event, "cc.Event");
  int result = _stack->executeFunctionByHandler(call.handler, 2);
  _stack->clean();
  return result;
}

// Mouse listeners: the event.
int LuaEngine::handleEventMouse(HandlerType type, void* data) {
  EventCall call = findEventCall(data, type);
  if (!call) return 0;
  auto* record = static_cast<LuaEventMouseData*>(call.record->value);
  // The mouse record holds only the event, and without it nothing is called.
  if (!record->event) return 0;
  _stack->pushObject(record->event, "cc.Event");
  int result = _stack->executeFunctionByHandler(call.handler, 1);
  _stack->clean();
  return result;
}

// Destroys the script engine manager first and the platform user defaults second.
void closeScriptsAndWriteSettings() {
  ScriptEngineManager::destroyInstance();
  PlatformUserDefaults::destroyInstance();
}

}  // namespace kite
