// Registrations of modules whose bindings are not written yet. Each leaves this file for its
// module's own source when the module's bindings land.
#include "kite/scripting/lua/LuaModules.h"

int register_all_kite_studio(lua_State*) { return 0; }
int register_all_kite_studio_manual(lua_State*) { return 0; }
int register_all_kite_ui_manual(lua_State*) { return 0; }
