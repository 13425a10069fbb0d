#include "extensions/scripting/LuaExtensionHandlers.h"

#include <cmath>

#include "extensions/controls/Control.h"
#include "extensions/editbox/EditBox.h"
#include "kite/base/LegacyDictionary.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaEventData.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace {

using kite::ScriptHandlerMgr;
using kite::extension::Control;
using kite::extension::EditBox;
using kite::extension::ScrollView;
using kite::extension::TableView;
using kite::extension::TableViewCell;
using HandlerType = ScriptHandlerMgr::HandlerType;

constexpr int kScrollHandlerBase = int(HandlerType::SCROLLVIEW_SCROLL);
constexpr int kScrollHandlerKinds = 9;

kite::LuaEngine* luaEngine() {
  return dynamic_cast<kite::LuaEngine*>(
      kite::ScriptEngineManager::getInstance()->getScriptEngine());
}

int handlerOn(void* object, HandlerType type) {
  return ScriptHandlerMgr::getInstance()->getObjectHandler(object, type);
}

void sendTableEvent(TableView* table, HandlerType type, TableViewCell* cell) {
  if (!table || !handlerOn(table, type)) return;
  kite::LuaEngine* engine = luaEngine();
  if (!engine) return;
  kite::LuaTableViewCellData cellData{cell};
  kite::BasicScriptData data(table, &cellData);
  engine->handleEvent(type, &data);
}

void sendViewEvent(ScrollView* view, HandlerType type) {
  if (!view) return;
  const int handler = handlerOn(view, type);
  if (!handler) return;
  kite::ScriptEngineProtocol* engine = kite::ScriptEngineManager::getInstance()->getScriptEngine();
  if (!engine) return;
  kite::CommonScriptData data(handler, "");
  kite::ScriptEvent event(kite::kCommonEvent, &data);
  engine->sendEvent(&event);
}

// The table's dictionary of script objects: its user object when that is a dictionary;
// anything else there is replaced.
kite::__Dictionary* scriptObjects(TableView* table) {
  if (auto* dictionary = dynamic_cast<kite::__Dictionary*>(table->getUserObject())) {
    return dictionary;
  }
  kite::__Dictionary* dictionary = kite::__Dictionary::create();
  table->setUserObject(dictionary);
  return dictionary;
}

template <class T>
T* receiver(lua_State* L, const char* type, const char* name) {
  T* self = nullptr;
  kite::lua::toSelf(L, type, name, &self);
  return self;
}

//: cc.Control obj:registerControlEventHandler(function handler, integer events) -> nothing |
//: events: a mask, bit k for kind 7 + k (touch down, drag inside, drag outside, drag enter,
//: drag exit, up inside, up outside, cancel, value changed); handler(control, events)
int lua_Control_registerControlEventHandler(lua_State* L) {
  if (lua_gettop(L) != 3) return 0;
  auto* self = receiver<Control>(L, "cc.Control", "registerControlEventHandler");
  if (!self || !lua_isfunction(L, 2)) return 0;
  const int events = int(tolua_tonumber(L, 3, 0));
  for (int k = 0; k < Control::kEventCount; ++k) {
    if (!(events & (1 << k))) continue;
    // A reference of its own per event: replacing one event's function frees only that one.
    ScriptHandlerMgr::getInstance()->addObjectHandler(
        self, toluafix_ref_function(L, 2, 0),
        HandlerType(int(HandlerType::CONTROL_TOUCH_DOWN) + k));
  }
  return 0;
}

//: cc.Control obj:unregisterControlEventHandler(integer events) -> nothing
int lua_Control_unregisterControlEventHandler(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  auto* self = receiver<Control>(L, "cc.Control", "unregisterControlEventHandler");
  if (!self) return 0;
  const int events = int(tolua_tonumber(L, 2, 0));
  for (int k = 0; k < Control::kEventCount; ++k) {
    if (!(events & (1 << k))) continue;
    ScriptHandlerMgr::getInstance()->removeObjectHandler(
        self, HandlerType(int(HandlerType::CONTROL_TOUCH_DOWN) + k));
  }
  return 0;
}

//: cc.EditBox obj:registerScriptEditBoxHandler(function handler) -> nothing | handler(name,
//: editBox), name "began", "changed", "ended" or "return"
int lua_EditBox_registerScriptEditBoxHandler(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  auto* self = receiver<EditBox>(L, "cc.EditBox", "registerScriptEditBoxHandler");
  if (!self || !lua_isfunction(L, 2)) return 0;
  self->registerScriptEditBoxHandler(toluafix_ref_function(L, 2, 0));
  return 0;
}

//: cc.EditBox obj:unregisterScriptEditBoxHandler() -> nothing
int lua_EditBox_unregisterScriptEditBoxHandler(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  auto* self = receiver<EditBox>(L, "cc.EditBox", "unregisterScriptEditBoxHandler");
  if (self) self->unregisterScriptEditBoxHandler();
  return 0;
}

//: cc.ScrollView obj:setDelegate() -> nothing | the view then reports to its
//: registerScriptHandler functions
int lua_ScrollView_setDelegate(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  auto* self = receiver<ScrollView>(L, "cc.ScrollView", "setDelegate");
  if (!self) return 0;
  auto* delegate = new LuaScrollViewDelegate();
  self->setUserObject(delegate);
  self->retainDelegateObject(delegate);
  self->setDelegate(delegate);
  delegate->release();
  return 0;
}

// Whether `kind` is one of a scroll or table view's handler kinds, 0 to 8; a line names the
// kind when it is not.
bool knownViewKind(int kind, const char* type, const char* function) {
  if (kind >= 0 && kind < kScrollHandlerKinds) return true;
  kite::log("%s:%s: %d is no handler kind (0 to %d); nothing done", type, function, kind,
            kScrollHandlerKinds - 1);
  return false;
}

template <class T>
int registerViewHandler(lua_State* L, const char* type) {
  if (lua_gettop(L) != 3) return 0;
  auto* self = receiver<T>(L, type, "registerScriptHandler");
  if (!self || !lua_isfunction(L, 2)) return 0;
  const int kind = int(tolua_tonumber(L, 3, -1));
  if (!knownViewKind(kind, type, "registerScriptHandler")) return 0;
  ScriptHandlerMgr::getInstance()->addObjectHandler(self, toluafix_ref_function(L, 2, 0),
                                                    HandlerType(kScrollHandlerBase + kind));
  return 0;
}

template <class T>
int unregisterViewHandler(lua_State* L, const char* type) {
  if (lua_gettop(L) != 2) return 0;
  auto* self = receiver<T>(L, type, "unregisterScriptHandler");
  if (!self) return 0;
  const int kind = int(tolua_tonumber(L, 2, -1));
  if (!knownViewKind(kind, type, "unregisterScriptHandler")) return 0;
  ScriptHandlerMgr::getInstance()->removeObjectHandler(self,
                                                       HandlerType(kScrollHandlerBase + kind));
  return 0;
}

//: cc.ScrollView obj:registerScriptHandler(function handler, integer kind) -> nothing | kinds 0
//: scroll, 1 zoom; handler(view); a kind outside 0 to 8 registers nothing and is named in a
//: log line
int lua_ScrollView_registerScriptHandler(lua_State* L) {
  return registerViewHandler<ScrollView>(L, "cc.ScrollView");
}
//: cc.ScrollView obj:unregisterScriptHandler(integer kind) -> nothing
int lua_ScrollView_unregisterScriptHandler(lua_State* L) {
  return unregisterViewHandler<ScrollView>(L, "cc.ScrollView");
}
//: cc.TableView obj:registerScriptHandler(function handler, integer kind) -> nothing | kinds 0
//: scroll, 1 zoom: handler(table); 2 cell touched, 3 highlighted, 4 unhighlighted, 5 will
//: recycle: handler(table, cell); 6 cell size: handler(table, index) answers height, width; 7
//: cell at index: answers the cell; 8 number of cells: handler(table) answers the count; a
//: kind outside 0 to 8 registers nothing and is named in a log line
int lua_TableView_registerScriptHandler(lua_State* L) {
  return registerViewHandler<TableView>(L, "cc.TableView");
}
//: cc.TableView obj:unregisterScriptHandler(integer kind) -> nothing
int lua_TableView_unregisterScriptHandler(lua_State* L) {
  return unregisterViewHandler<TableView>(L, "cc.TableView");
}

//: cc.TableView obj:setDelegate() -> nothing | the table then reports touches and scrolling to
//: its handlers
int lua_TableView_setDelegate(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  auto* self = receiver<TableView>(L, "cc.TableView", "setDelegate");
  if (!self) return 0;
  auto* delegate = new LUA_TableViewDelegate();
  scriptObjects(self)->setObject(delegate, "TableViewDelegate");
  self->retainDelegateObject(delegate);
  self->setDelegate(delegate);
  delegate->release();
  return 0;
}

//: cc.TableView obj:setDataSource() -> nothing | the table then asks its handlers 6 to 8 for
//: its cells
int lua_TableView_setDataSource(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  auto* self = receiver<TableView>(L, "cc.TableView", "setDataSource");
  if (!self) return 0;
  auto* dataSource = new LUA_TableViewDataSource();
  scriptObjects(self)->setObject(dataSource, "TableViewDataSource");
  self->retainDataSourceObject(dataSource);
  self->setDataSource(dataSource);
  dataSource->release();
  return 0;
}

//: cc.TableView cc.TableView:create(size [, cc.Node container]) -> cc.TableView | fed by the
//: handlers 6 to 8
int lua_TableView_create(lua_State* L) {
  const int argc = lua_gettop(L) - 1;
  if (argc != 1 && argc != 2) return 0;
  kite::Size size;
  if (!luaval_to_size(L, 2, &size)) return 0;
  kite::Node* container = nullptr;
  if (argc == 2 && !kite::lua::toObject(L, 3, "cc.Node", &container, true)) return 0;
  auto* dataSource = new LUA_TableViewDataSource();
  TableView* table = argc == 2 ? TableView::create(dataSource, size, container)
                               : TableView::create(dataSource, size);
  if (!table) {
    dataSource->release();
    return 0;
  }
  table->retainDataSourceObject(dataSource);
  table->reloadData();
  kite::__Dictionary* dictionary = kite::__Dictionary::create();
  dictionary->setObject(dataSource, "TableViewDataSource");
  table->setUserObject(dictionary);
  dataSource->release();
  kite::lua::pushObject(L, "cc.TableView", table);
  return 1;
}

}  // namespace

// --- The Lua delegates ---

void LuaScrollViewDelegate::scrollViewDidScroll(ScrollView* view) {
  sendViewEvent(view, HandlerType::SCROLLVIEW_SCROLL);
}

void LuaScrollViewDelegate::scrollViewDidZoom(ScrollView* view) {
  sendViewEvent(view, HandlerType::SCROLLVIEW_ZOOM);
}

void LUA_TableViewDelegate::scrollViewDidScroll(ScrollView* view) {
  sendTableEvent(dynamic_cast<TableView*>(view), HandlerType::SCROLLVIEW_SCROLL, nullptr);
}

void LUA_TableViewDelegate::scrollViewDidZoom(ScrollView* view) {
  sendTableEvent(dynamic_cast<TableView*>(view), HandlerType::SCROLLVIEW_ZOOM, nullptr);
}

void LUA_TableViewDelegate::tableCellTouched(TableView* table, TableViewCell* cell) {
  if (cell) sendTableEvent(table, HandlerType::TABLECELL_TOUCHED, cell);
}

void LUA_TableViewDelegate::tableCellHighlight(TableView* table, TableViewCell* cell) {
  if (cell) sendTableEvent(table, HandlerType::TABLECELL_HIGHLIGHT, cell);
}

void LUA_TableViewDelegate::tableCellUnhighlight(TableView* table, TableViewCell* cell) {
  if (cell) sendTableEvent(table, HandlerType::TABLECELL_UNHIGHLIGHT, cell);
}

void LUA_TableViewDelegate::tableCellWillRecycle(TableView* table, TableViewCell* cell) {
  if (cell) sendTableEvent(table, HandlerType::TABLECELL_WILL_RECYCLE, cell);
}

kite::Size LUA_TableViewDataSource::tableCellSizeForIndex(TableView* table, ssize_t idx) {
  kite::Size size;
  if (!table || !handlerOn(table, HandlerType::TABLECELL_SIZE_FOR_INDEX)) return size;
  kite::LuaEngine* engine = luaEngine();
  if (!engine) return size;
  kite::LuaTableViewDataSourceData record{&idx};
  kite::BasicScriptData data(table, &record);
  engine->handleEvent(HandlerType::TABLECELL_SIZE_FOR_INDEX, &data, 2, [&size](lua_State* L, int) {
    // height, width: the last value is the width.
    size.width = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
    size.height = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
  });
  return size;
}

TableViewCell* LUA_TableViewDataSource::tableCellAtIndex(TableView* table, ssize_t idx) {
  if (!table || !handlerOn(table, HandlerType::TABLECELL_AT_INDEX)) return nullptr;
  kite::LuaEngine* engine = luaEngine();
  if (!engine) return nullptr;
  TableViewCell* cell = nullptr;
  kite::LuaTableViewDataSourceData record{&idx};
  kite::BasicScriptData data(table, &record);
  engine->handleEvent(HandlerType::TABLECELL_AT_INDEX, &data, 1, [&cell](lua_State* L, int) {
    if (!kite::lua::toObject(L, lua_gettop(L), "cc.TableViewCell", &cell, false)) cell = nullptr;
  });
  if (!cell) kite::log("TableView: the data source gave no cell for index %zd", idx);
  return cell;
}

ssize_t LUA_TableViewDataSource::numberOfCellsInTableView(TableView* table) {
  if (!table || !handlerOn(table, HandlerType::TABLEVIEW_NUMS_OF_CELLS)) return 0;
  kite::LuaEngine* engine = luaEngine();
  if (!engine) return 0;
  double count = 0;
  kite::BasicScriptData data(table, &count);
  engine->handleEvent(HandlerType::TABLEVIEW_NUMS_OF_CELLS, &data, 1,
                      [&count](lua_State* L, int) { count = lua_tonumber(L, -1); });
  // Truncated toward zero; the table caps what it shows.
  if (!(count > 0)) return 0;
  return count >= 1e15 ? ssize_t(1e15) : ssize_t(count);
}

void registerExtensionControlAndViewHandlers(lua_State* L) {
  static const kite::lua::Method controlMethods[] = {
      {"registerControlEventHandler", lua_Control_registerControlEventHandler},
      {"unregisterControlEventHandler", lua_Control_unregisterControlEventHandler},
  };
  kite::lua::addMethods(L, "cc.Control", controlMethods);
  static const kite::lua::Method editBoxMethods[] = {
      {"registerScriptEditBoxHandler", lua_EditBox_registerScriptEditBoxHandler},
      {"unregisterScriptEditBoxHandler", lua_EditBox_unregisterScriptEditBoxHandler},
  };
  kite::lua::addMethods(L, "cc.EditBox", editBoxMethods);
  static const kite::lua::Method scrollViewMethods[] = {
      {"setDelegate", lua_ScrollView_setDelegate},
      {"registerScriptHandler", lua_ScrollView_registerScriptHandler},
      {"unregisterScriptHandler", lua_ScrollView_unregisterScriptHandler},
  };
  kite::lua::addMethods(L, "cc.ScrollView", scrollViewMethods);
  static const kite::lua::Method tableViewMethods[] = {
      {"setDelegate", lua_TableView_setDelegate},
      {"setDataSource", lua_TableView_setDataSource},
      {"create", lua_TableView_create},
      {"registerScriptHandler", lua_TableView_registerScriptHandler},
      {"unregisterScriptHandler", lua_TableView_unregisterScriptHandler},
  };
  kite::lua::addMethods(L, "cc.TableView", tableViewMethods);
}
