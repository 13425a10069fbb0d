#include "extensions/scripting/LuaExtensionModules.h"

#include "extensions/scripting/LuaAssetsManagerManual.h"
#include "kite/scripting/lua/LuaModules.h"

int register_all_kite_extension_manual(lua_State* L) {
  registerAssetsManagerManual(L);
  return 0;
}

void installExtensionLuaModules() {
  setExtensionModules(register_all_kite_extension, register_all_kite_extension_manual);
}
