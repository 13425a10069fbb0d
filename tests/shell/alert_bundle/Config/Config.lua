-- The alert test's configuration: no game server.
GameConfig = {
  Cpp_Versions = "1.0.0",
  Test_Versions = "1.0.0.1",
}
