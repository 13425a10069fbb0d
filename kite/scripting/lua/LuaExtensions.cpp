/*
 * Makes three native libraries loadable with require: their openers go into package.preload, so
 * each runs only when a script first requires it.
 */
#include "kite/scripting/lua/LuaModules.h"

extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_cjson(lua_State* L);
}

int luaopen_lua_extensions(lua_State* L) {
  static const luaL_Reg preloads[] = {
      {"socket.core", luaopen_socket_core},
      {"mime.core", luaopen_mime_core},
      {"cjson", luaopen_cjson},
  };
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  for (const luaL_Reg& entry : preloads) {
    lua_pushcfunction(L, entry.func);
    lua_setfield(L, -2, entry.name);
  }
  // Pops the package and preload tables, leaving the stack as it was.
  lua_pop(L, 2);
  return 0;
}
