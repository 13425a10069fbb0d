// Hand-written "cc" menu methods: items and menus from a variable list of objects, the tap
// handler of an item, and the row and column layouts that take one count per argument.
// Written by hand because the count of arguments is open or a Lua function is kept.
#include <string>

#include "kite/2d/Menu.h"
#include "kite/2d/MenuItem.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"

namespace {

using kite::Menu;
using kite::MenuItem;
using HandlerType = kite::ScriptHandlerMgr::HandlerType;

// The menu item held by the value at `index`; null for nil, other values, dead objects and
// objects of other classes.
MenuItem* menuItemAt(lua_State* L, int index) {
  if (!lua_isuserdata(L, index)) return nullptr;
  MenuItem* item = nullptr;
  return kite::lua::toObject(L, index, "cc.MenuItem", &item, false) ? item : nullptr;
}

// The menu items among arguments 2..n, in order; anything else is skipped.
kite::Vector<MenuItem*> itemList(lua_State* L) {
  kite::Vector<MenuItem*> items;
  const int n = lua_gettop(L);
  for (int index = 2; index <= n; ++index) {
    if (MenuItem* item = menuItemAt(L, index)) items.pushBack(item);
  }
  return items;
}

// A missing or nil argument gives an empty name.
std::string optionalName(lua_State* L, int index) {
  std::string name;
  if (lua_gettop(L) >= index && !lua_isnil(L, index)) luaval_to_std_string(L, index, &name);
  return name;
}

//: cc.MenuItem obj:registerScriptTapHandler(function handler) -> nothing | handler(tag, item)
//: on every tap
int menuItemRegisterScriptTapHandler(lua_State* L) {
  MenuItem* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.MenuItem", "registerScriptTapHandler", &self)) return 0;
  if (lua_gettop(L) != 2 || !lua_isfunction(L, 2)) return 0;
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(self, toluafix_ref_function(L, 2, 0),
                                                          HandlerType::MENU_CLICKED);
  return 0;
}

//: cc.MenuItem obj:unregisterScriptTapHandler() -> nothing
int menuItemUnregisterScriptTapHandler(lua_State* L) {
  MenuItem* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.MenuItem", "unregisterScriptTapHandler", &self)) return 0;
  if (lua_gettop(L) != 1) return 0;
  kite::ScriptHandlerMgr::getInstance()->removeObjectHandler(self, HandlerType::MENU_CLICKED);
  return 0;
}

//: cc.MenuItemImage cc.MenuItemImage:create() -> cc.MenuItemImage
//: cc.MenuItemImage cc.MenuItemImage:create(string normalImage, string selectedImage) ->
//: cc.MenuItemImage
int menuItemImageCreate(lua_State* L) {
  if (lua_gettop(L) == 1) {
    kite::lua::pushObject(L, "cc.MenuItemImage", kite::MenuItemImage::create());
    return 1;
  }
  kite::lua::pushObject(L, "cc.MenuItemImage",
                        kite::MenuItemImage::create(optionalName(L, 2), optionalName(L, 3)));
  return 1;
}

//: cc.MenuItemLabel cc.MenuItemLabel:create(cc.Node label) -> cc.MenuItemLabel
// The normal node is required: an item without one has no size to show.
int menuItemLabelCreate(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  kite::Node* label = nullptr;
  if (!kite::lua::toObject(L, 2, "cc.Node", &label, false)) return 0;
  kite::lua::pushObject(L, "cc.MenuItemLabel", kite::MenuItemLabel::create(label));
  return 1;
}

//: cc.MenuItemFont cc.MenuItemFont:create(string text) -> cc.MenuItemFont
int menuItemFontCreate(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  kite::lua::pushObject(L, "cc.MenuItemFont", kite::MenuItemFont::create(optionalName(L, 2)));
  return 1;
}

//: cc.MenuItemSprite cc.MenuItemSprite:create(cc.Node normal, cc.Node selected or nil [,
//: cc.Node disabled or nil]) -> cc.MenuItemSprite
int menuItemSpriteCreate(lua_State* L) {
  const int n = lua_gettop(L);
  if (n != 3 && n != 4) return 0;
  kite::Node* normal = nullptr;
  kite::Node* selected = nullptr;
  kite::Node* disabled = nullptr;
  if (!kite::lua::toObject(L, 2, "cc.Node", &normal, false) ||
      !kite::lua::toObject(L, 3, "cc.Node", &selected, true) ||
      (n == 4 && !kite::lua::toObject(L, 4, "cc.Node", &disabled, true))) {
    return 0;
  }
  kite::lua::pushObject(L, "cc.MenuItemSprite",
                        kite::MenuItemSprite::create(normal, selected, disabled));
  return 1;
}

//: cc.MenuItemToggle cc.MenuItemToggle:create(cc.MenuItem...) -> cc.MenuItemToggle | the first
//: item selected
int menuItemToggleCreate(lua_State* L) {
  const int n = lua_gettop(L);
  if (n < 2) return 0;
  kite::MenuItemToggle* toggle = kite::MenuItemToggle::create();
  if (!toggle) return 0;
  for (int index = 2; index <= n; ++index) {
    if (MenuItem* item = menuItemAt(L, index)) toggle->addSubItem(item);
  }
  toggle->setSelectedIndex(0);
  kite::lua::pushObject(L, "cc.MenuItemToggle", toggle);
  return 1;
}

//: cc.Menu cc.Menu:create(cc.MenuItem...) -> cc.Menu | any number of items; other values are
//: skipped
int menuCreate(lua_State* L) {
  const int n = lua_gettop(L);
  if (n < 1) return 0;
  Menu* menu = n == 1 ? Menu::create() : Menu::createWithArray(itemList(L));
  kite::lua::pushObject(L, "cc.Menu", menu);
  return 1;
}

template <void (Menu::*align)(const kite::ValueVector&)>
int menuAlign(lua_State* L, const char* function) {
  Menu* self = nullptr;
  if (!kite::lua::toSelf(L, "cc.Menu", function, &self)) return 0;
  const int n = lua_gettop(L);
  if (n < 2) return 0;
  kite::ValueVector counts;
  if (luavals_variadic_to_ccvaluevector(L, n - 1, &counts)) (self->*align)(counts);
  return 0;
}

//: cc.Menu obj:alignItemsInRows(integer...) -> nothing | one count of items per row
int menuAlignItemsInRows(lua_State* L) {
  return menuAlign<&Menu::alignItemsInRowsWithArray>(L, "alignItemsInRows");
}
//: cc.Menu obj:alignItemsInColumns(integer...) -> nothing | one count of items per column
int menuAlignItemsInColumns(lua_State* L) {
  return menuAlign<&Menu::alignItemsInColumnsWithArray>(L, "alignItemsInColumns");
}

}  // namespace

void registerMenuManual(lua_State* L) {
  using kite::luaCFunction;
  static const kite::lua::Method item[] = {
      {"registerScriptTapHandler", luaCFunction<menuItemRegisterScriptTapHandler>},
      {"unregisterScriptTapHandler", luaCFunction<menuItemUnregisterScriptTapHandler>},
  };
  static const kite::lua::Method image[] = {{"create", luaCFunction<menuItemImageCreate>}};
  static const kite::lua::Method sprite[] = {{"create", luaCFunction<menuItemSpriteCreate>}};
  static const kite::lua::Method labelItem[] = {{"create", luaCFunction<menuItemLabelCreate>}};
  static const kite::lua::Method fontItem[] = {{"create", luaCFunction<menuItemFontCreate>}};
  static const kite::lua::Method toggle[] = {{"create", luaCFunction<menuItemToggleCreate>}};
  static const kite::lua::Method menu[] = {
      {"create", luaCFunction<menuCreate>},
      {"alignItemsInRows", luaCFunction<menuAlignItemsInRows>},
      {"alignItemsInColumns", luaCFunction<menuAlignItemsInColumns>},
  };
  kite::lua::addMethods(L, "cc.MenuItem", item);
  kite::lua::addMethods(L, "cc.MenuItemImage", image);
  kite::lua::addMethods(L, "cc.MenuItemSprite", sprite);
  kite::lua::addMethods(L, "cc.MenuItemLabel", labelItem);
  kite::lua::addMethods(L, "cc.MenuItemFont", fontItem);
  kite::lua::addMethods(L, "cc.MenuItemToggle", toggle);
  kite::lua::addMethods(L, "cc.Menu", menu);
}
