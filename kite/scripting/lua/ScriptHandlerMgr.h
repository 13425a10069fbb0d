#pragma once

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lua.hpp"

namespace kite {

// Which Lua function an engine object calls for which kind of event. Bindings that take a
// Lua callback store its handler id (a function id of tolua_fix.h) under the object's
// address and a handler type; the script engine and the bindings look it up when the event
// happens. Handler ids belong to the registry once added: an id is released (its function
// freed) when no (object, type) pair names it any more. Entries are keyed by address only,
// so objects that hold handlers remove them all when they die.
// One instance, created on first use. Main thread only.
class ScriptHandlerMgr {
 public:
  // Shared with the scripts, which pass these numbers to their "registerScriptHandler"
  // functions. Types from 10000 up are handed out per object by addCustomHandler.
  enum class HandlerType : int {
    NODE = 0,
    MENU_CLICKED,
    CALLFUNC,
    SCHEDULE,
    TOUCHES,
    KEYPAD,
    ACCELEROMETER,

    CONTROL_TOUCH_DOWN,  // control event bit k is type 7 + k
    CONTROL_TOUCH_DRAG_INSIDE,
    CONTROL_TOUCH_DRAG_OUTSIDE,
    CONTROL_TOUCH_DRAG_ENTER,
    CONTROL_TOUCH_DRAG_EXIT,
    CONTROL_TOUCH_UP_INSIDE,
    CONTROL_TOUCH_UP_OUTSIDE,
    CONTROL_TOUCH_UP_CANCEL,
    CONTROL_VALUE_CHANGED,

    GL_NODE_DRAW = 20,

    SCROLLVIEW_SCROLL,
    SCROLLVIEW_ZOOM,
    TABLECELL_TOUCHED,
    TABLECELL_HIGHLIGHT,
    TABLECELL_UNHIGHLIGHT,
    TABLECELL_WILL_RECYCLE,
    TABLECELL_SIZE_FOR_INDEX,
    TABLECELL_AT_INDEX,
    TABLEVIEW_NUMS_OF_CELLS,

    XMLHTTPREQUEST_READY_STATE_CHANGE,

    ASSETSMANAGER_PROGRESS,
    ASSETSMANAGER_SUCCESS,
    ASSETSMANAGER_ERROR,

    STUDIO_EVENT_LISTENER,
    ARMATURE_EVENT,

    EVENT_ACC,
    EVENT_CUSTIOM,

    EVENT_KEYBOARD_PRESSED,
    EVENT_KEYBOARD_RELEASED,

    EVENT_TOUCH_BEGAN,
    EVENT_TOUCH_MOVED,
    EVENT_TOUCH_ENDED,
    EVENT_TOUCH_CANCELLED,

    EVENT_TOUCHES_BEGAN,
    EVENT_TOUCHES_MOVED,
    EVENT_TOUCHES_ENDED,
    EVENT_TOUCHES_CANCELLED,

    EVENT_MOUSE_DOWN,
    EVENT_MOUSE_UP,
    EVENT_MOUSE_MOVE,
    EVENT_MOUSE_SCROLL,

    EVENT_PHYSICS_CONTACT_BEGIN = 53,
    EVENT_PHYSICS_CONTACT_PRESOLVE,
    EVENT_PHYSICS_CONTACT_POSTSOLVE,
    EVENT_PHYSICS_CONTACT_SEPERATE,

    CUSTOM_FIRST = 10000,
  };

  using HandlerPair = std::pair<HandlerType, int>;  // (type, handler id)
  using VecHandlerPairs = std::vector<HandlerPair>;

  static ScriptHandlerMgr* getInstance();
  // Drops the instance and its table without releasing any handler: the Lua engine's end
  // (its state's functions go with it), and tests.
  static void destroyInstance();
  virtual ~ScriptHandlerMgr() = default;

  // Replaces the object's handler of that type (releasing the earlier one) and appends the
  // new pair. A null object does nothing.
  void addObjectHandler(void* object, int handler, HandlerType handlerType);
  // Removes the object's first pair of that type. The object keeps its (maybe empty) entry.
  void removeObjectHandler(void* object, HandlerType handlerType);
  // The handler id of the object's first pair of that type; 0 when there is none.
  int getObjectHandler(void* object, HandlerType handlerType);
  // Removes every pair of the object and its entry.
  void removeObjectAllHandlers(void* object);
  // Appends a pair of a new custom type (one above the object's last custom type, or
  // 10000) and answers the type.
  HandlerType addCustomHandler(void* object, int handler);

  // Number of objects with an entry (tests watch the table return to its size).
  size_t getObjectCount() const { return _mapObjectHandlers.size(); }

 private:
  ScriptHandlerMgr() = default;

  void retainHandler(int handler);
  // Releases the function through the script engine once no pair names the id.
  void releaseHandler(int handler);

  std::map<void*, VecHandlerPairs> _mapObjectHandlers;
  std::unordered_map<int, int> _handlerUseCounts;  // handler id → pairs naming it
};

}  // namespace kite

// Registers the Lua class "ScriptHandlerMgr" with "getInstance", "registerScriptHandler",
// "unregisterScriptHandler" and "removeObjectAllHandlers".
int tolua_script_handler_mgr_open(lua_State* L);
