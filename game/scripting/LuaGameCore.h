#pragma once

struct lua_State;

// The game core's Lua classes, under their bare names: DataEncoder, DataDecoder, CFMessage
// and DataBundle (engine objects, never owned by Lua), ActionEventDispatcher, Game (static
// functions) and LuaHandler (owned by Lua when made with "new"). Static functions may be
// called with "." or ":". Run after the Lua stack's own modules.
int register_all_TavrinCoreLua(lua_State* L);

// The global "println": takes any arguments, writes nothing, returns nothing.
int register_global_functions(lua_State* L);
