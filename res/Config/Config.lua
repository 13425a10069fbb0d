-- The demo game's configuration, read by the client at start-up (and shipped enciphered and
-- scrambled in the built bundle). The client compares Cpp_Versions with the version stored
-- by the previous run to decide whether the hot-update folder is still valid.
GameConfig = {
  Cpp_Versions = "1.0.0",
  Test_Versions = "1.0.0.1",

  -- The demo game server (tools/game-server), started by ./run.sh on a free loopback port.
  Server_Host = "127.0.0.1",
  Server_Port = tonumber(os.getenv("TAVRIN_GAME_PORT") or ""),

  Log_Show = false,
  Log_Limit_Level = "INFO",
}
