-- Read by the client before LuaScript/Main.lua.
GameConfig = {
  Cpp_Versions = "1.0.0",
}
