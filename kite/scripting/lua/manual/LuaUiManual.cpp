// Hand-written "ccui" methods: widget event listeners that call Lua functions, and the
// margins of layout parameters as tables with named fields. Written by hand because they
// take Lua functions and tables that descriptions cannot express.
#include "kite/base/LegacyDictionary.h"
#include "kite/base/ScriptSupport.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaEventData.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/manual/LuaManual.h"
#include "kite/scripting/lua/manual/LuaStudioAdaptors.h"
#include "kite/ui/CheckBox.h"
#include "kite/ui/LayoutParameter.h"
#include "kite/ui/ListView.h"
#include "kite/ui/PageView.h"
#include "kite/ui/ScrollView.h"
#include "kite/ui/Slider.h"
#include "kite/ui/TextField.h"
#include "kite/ui/Widget.h"

namespace {

using HandlerType = kite::ScriptHandlerMgr::HandlerType;
using kite::__Dictionary;
using kite::ui::Widget;

// Keeps the adaptor under `key` in the widget's own slot of script objects, which lives as
// long as the widget, and in its settings (the user object when that is a dictionary or
// absent; a user object of another class is left alone). Either store releases the adaptor
// it held under that key before.
void keepAdaptor(Widget* widget, LuaStudioEventListener* adaptor, const char* key) {
  auto* kept = dynamic_cast<__Dictionary*>(widget->getScriptObjects());
  if (!kept) {
    kept = __Dictionary::create();
    widget->setScriptObjects(kept);
  }
  kite::Ref* userObject = widget->getUserObject();
  auto* settings = dynamic_cast<__Dictionary*>(userObject);
  if (!userObject) {
    settings = __Dictionary::create();
    widget->setUserObject(settings);
  }
  if (settings) settings->setObject(adaptor, key);
  kept->setObject(adaptor, key);
}

// The shape of every widget listener method: argument 2 is the handler; the widget reports
// to a new adaptor from now on.
template <class W, class EventType>
int addWidgetListener(lua_State* L, const char* type, const char* name, const char* key,
                      void (W::*registration)(kite::Ref*,
                                              void (kite::Ref::*)(kite::Ref*, EventType))) {
  if (lua_gettop(L) != 2) return 0;
  W* self = nullptr;
  if (!kite::lua::toSelf(L, type, name, &self)) return 0;
  LuaStudioEventListener* adaptor = LuaStudioEventListener::create();
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(adaptor, toluafix_ref_function(L, 2, 0),
                                                          HandlerType::STUDIO_EVENT_LISTENER);
  (self->*registration)(adaptor, static_cast<void (kite::Ref::*)(kite::Ref*, EventType)>(
                                     &LuaStudioEventListener::onEvent<EventType>));
  keepAdaptor(self, adaptor, key);
  return 0;
}

//: ccui.Widget obj:addTouchEventListener(function handler) -> nothing | handler(sender, kind):
//: 0 began, 1 moved, 2 ended, 3 cancelled
int widgetAddTouchEventListener(lua_State* L) {
  return addWidgetListener(L, "ccui.Widget", "addTouchEventListener", "widgetTouchEvent",
                           &Widget::addTouchEventListener);
}

//: ccui.CheckBox obj:addEventListenerCheckBox(function handler) -> nothing | handler(sender,
//: kind): 0 selected, 1 unselected
int checkBoxAddEventListener(lua_State* L) {
  return addWidgetListener(L, "ccui.CheckBox", "addEventListenerCheckBox", "checkBoxEventListener",
                           &kite::ui::CheckBox::addEventListenerCheckBox);
}

//: ccui.Slider obj:addEventListenerSlider(function handler) -> nothing | handler(sender, 0)
//: when the percent changed; a slider takes a touch only when it begins on the ball (one on
//: the rest of the bar is not taken), then the ball follows the touch along the bar
int sliderAddEventListener(lua_State* L) {
  return addWidgetListener(L, "ccui.Slider", "addEventListenerSlider", "sliderEventListener",
                           &kite::ui::Slider::addEventListenerSlider);
}

//: ccui.TextField obj:addEventListenerTextField(function handler) -> nothing | handler(sender,
//: kind): 0 attach, 1 detach, 2 insert, 3 delete, on the next frame
int textFieldAddEventListener(lua_State* L) {
  return addWidgetListener(L, "ccui.TextField", "addEventListenerTextField",
                           "textfieldEventListener",
                           &kite::ui::TextField::addEventListenerTextField);
}

//: ccui.PageView obj:addEventListenerPageView(function handler) -> nothing | handler(sender, 0)
//: when the page turned
int pageViewAddEventListener(lua_State* L) {
  return addWidgetListener(L, "ccui.PageView", "addEventListenerPageView", "pageViewEventListener",
                           &kite::ui::PageView::addEventListenerPageView);
}

//: ccui.ScrollView obj:addEventListenerScrollView(function handler) -> nothing |
//: handler(sender, kind): 0 to 3 scrolled to top, bottom, left, right; 4 scrolling; 5 and up
//: bouncing
int scrollViewAddEventListener(lua_State* L) {
  return addWidgetListener(L, "ccui.ScrollView", "addEventListenerScrollView",
                           "scrollViewEventListener",
                           &kite::ui::ScrollView::addEventListenerScrollView);
}

//: ccui.ListView obj:addEventListenerListView(function handler) -> nothing | handler(sender,
//: kind): 0 selection started, 1 ended
int listViewAddEventListener(lua_State* L) {
  return addWidgetListener(L, "ccui.ListView", "addEventListenerListView", "listViewEventListener",
                           &kite::ui::ListView::addEventListenerListView);
}

// A named number field of the table at `lo`; missing or not a number counts 0.
float marginField(lua_State* L, int lo, const char* field) {
  lua_getfield(L, lo, field);
  const float value = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f;
  lua_pop(L, 1);
  return value;
}

// A value that is not a table is refused without a change.
//: ccui.LayoutParameter obj:setMargin({left=, top=, right=, bottom=}) -> nothing | missing
//: fields count 0
int layoutParameterSetMargin(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  kite::ui::LayoutParameter* self = nullptr;
  if (!kite::lua::toSelf(L, "ccui.LayoutParameter", "setMargin", &self)) return 0;
  if (!lua_istable(L, 2)) return 0;
  self->setMargin(kite::ui::Margin(marginField(L, 2, "left"), marginField(L, 2, "top"),
                                   marginField(L, 2, "right"), marginField(L, 2, "bottom")));
  return 0;
}

//: ccui.LayoutParameter obj:getMargin() -> {left=, top=, right=, bottom=}
int layoutParameterGetMargin(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  kite::ui::LayoutParameter* self = nullptr;
  if (!kite::lua::toSelf(L, "ccui.LayoutParameter", "getMargin", &self)) return 0;
  const kite::ui::Margin& margin = self->getMargin();
  lua_newtable(L);
  const std::pair<const char*, float> fields[] = {{"left", margin.left},
                                                  {"top", margin.top},
                                                  {"right", margin.right},
                                                  {"bottom", margin.bottom}};
  for (const auto& [name, value] : fields) {
    lua_pushstring(L, name);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
  }
  return 1;
}

}  // namespace

LuaStudioEventListener* LuaStudioEventListener::create() {
  auto* listener = new LuaStudioEventListener();
  listener->autorelease();
  return listener;
}

LuaStudioEventListener::~LuaStudioEventListener() {
  kite::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
}

void LuaStudioEventListener::onWidgetEvent(kite::Ref* sender, int eventType) {
  kite::LuaEngine* engine = kite::lua::currentLuaEngine();
  if (!engine || !kite::ScriptHandlerMgr::getInstance()->getObjectHandler(
                     this, HandlerType::STUDIO_EVENT_LISTENER)) {
    return;
  }
  // The handler may replace this adaptor; it stays alive until the call is over.
  retain();
  kite::LuaWidgetEventData event{sender, eventType};
  kite::BasicScriptData record(this, &event);
  engine->handleEvent(HandlerType::STUDIO_EVENT_LISTENER, &record);
  release();
}

int register_all_kite_ui_manual(lua_State* L) {
  if (!L) return 0;
  using kite::luaCFunction;
  static const kite::lua::Method widget[] = {
      {"addTouchEventListener", luaCFunction<widgetAddTouchEventListener>}};
  static const kite::lua::Method checkBox[] = {
      {"addEventListenerCheckBox", luaCFunction<checkBoxAddEventListener>}};
  static const kite::lua::Method slider[] = {
      {"addEventListenerSlider", luaCFunction<sliderAddEventListener>}};
  static const kite::lua::Method textField[] = {
      {"addEventListenerTextField", luaCFunction<textFieldAddEventListener>}};
  static const kite::lua::Method pageView[] = {
      {"addEventListenerPageView", luaCFunction<pageViewAddEventListener>}};
  static const kite::lua::Method scrollView[] = {
      {"addEventListenerScrollView", luaCFunction<scrollViewAddEventListener>}};
  static const kite::lua::Method listView[] = {
      {"addEventListenerListView", luaCFunction<listViewAddEventListener>}};
  static const kite::lua::Method layoutParameter[] = {
      {"setMargin", luaCFunction<layoutParameterSetMargin>},
      {"getMargin", luaCFunction<layoutParameterGetMargin>}};
  kite::lua::addMethods(L, "ccui.Widget", widget);
  kite::lua::addMethods(L, "ccui.CheckBox", checkBox);
  kite::lua::addMethods(L, "ccui.Slider", slider);
  kite::lua::addMethods(L, "ccui.TextField", textField);
  kite::lua::addMethods(L, "ccui.PageView", pageView);
  kite::lua::addMethods(L, "ccui.ScrollView", scrollView);
  kite::lua::addMethods(L, "ccui.ListView", listView);
  kite::lua::addMethods(L, "ccui.LayoutParameter", layoutParameter);
  return 0;
}
