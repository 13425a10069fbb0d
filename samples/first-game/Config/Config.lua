-- Read by the client before LuaScript/Main.lua. The version decides when files that an
-- earlier version downloaded as hot updates are thrown away.
GameConfig = {
  Cpp_Versions = "1.0.0",
}
