-- The launch test's configuration: the versions come from the test's environment.
GameConfig = {
  Cpp_Versions = os.getenv("LAUNCH_TEST_CPP_VERSION") or "",
  Test_Versions = os.getenv("LAUNCH_TEST_TEST_VERSION"),
}
