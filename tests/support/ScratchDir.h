#pragma once

#include <filesystem>
#include <string_view>

namespace test {

// The running test's own folder, made on first use and empty when the test starts:
// <test output>/scratch-<process id>/<suite>.<test>[/<name>]. The process id keeps two runs of
// one build, and two programs, out of each other's folders. When every test of the program
// passed, the program's scratch folder goes at exit; after a failure it stays, to be looked at.
std::filesystem::path scratchDir(std::string_view name = {});

}  // namespace test
