-- Read by the client before LuaScript/Main.lua. Game:startup() reads this table too: a run
-- without it (a --script run) must set GameConfig itself.
GameConfig = {
  Cpp_Versions = "1.0.0",
  Server_Host = "127.0.0.1",
  Server_Port = 7000,
}
