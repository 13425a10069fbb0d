#pragma once

#include <exception>

#include "lua.hpp"

namespace kite {

// Runs a C++ body as a Lua C function. Lua's own errors pass through untouched (the program
// links the C++ build of Lua, where they unwind as exceptions of Lua's private type and run
// our destructors); a C++ exception from the body becomes a Lua error with its text, so no
// C++ exception ever leaves a function called from Lua.
template <int (*Body)(lua_State*)>
int luaCFunction(lua_State* L) {
  try {
    return Body(L);
  } catch (const std::exception& error) {
    lua_pushstring(L, error.what());
  }
  return lua_error(L);
}

}  // namespace kite
