-- The guide's game in several files, which quits by itself (tests/samples/SamplesTest.cpp).
GameConfig = {
  Cpp_Versions = "1.0.0",
}
