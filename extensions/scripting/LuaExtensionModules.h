#pragma once

struct lua_State;

// The extension classes of module "cc" (generated from extensions/scripting/bindings/*.json)
// and their hand-written handler methods, which must run after them.
int register_all_kite_extension(lua_State* L);
int register_all_kite_extension_manual(lua_State* L);

// Hands the two registrations above to the scripting host. Start-up calls it before the Lua
// engine is made, so that every Lua state the engine opens has the extension classes.
void installExtensionLuaModules();
