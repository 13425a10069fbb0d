/*
 * Gathers the extension's hand-written Lua methods into one registration and hands it, together
 * with the generated class registration, to the scripting host.
 */
#include "extensions/scripting/LuaExtensionModules.h"

#include "extensions/scripting/LuaAssetsManagerManual.h"
#include "extensions/scripting/LuaExtensionHandlers.h"
#include "kite/scripting/lua/LuaModules.h"

int register_all_kite_extension_manual(lua_State* L) {
  registerExtensionControlAndViewHandlers(L);
  registerAssetsManagerManual(L);
  return 0;
}

void installExtensionLuaModules() {
  setExtensionModules(register_all_kite_extension, register_all_kite_extension_manual);
}
