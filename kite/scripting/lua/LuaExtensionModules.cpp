/*
 * Keeps the two registrations that setExtensionModules hands over; until then each register entry
 * runs nothing and answers 0.
 */
#include "kite/scripting/lua/LuaModules.h"

namespace {

lua_CFunction gExtensionClasses = nullptr;
lua_CFunction gExtensionHandlers = nullptr;

}  // namespace

void setExtensionModules(lua_CFunction classes, lua_CFunction handlers) {
  gExtensionClasses = classes;
  gExtensionHandlers = handlers;
}

int registerExtensionClasses(lua_State* L) { return gExtensionClasses ? gExtensionClasses(L) : 0; }

int registerExtensionHandlers(lua_State* L) {
  return gExtensionHandlers ? gExtensionHandlers(L) : 0;
}
