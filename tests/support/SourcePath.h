#pragma once

#include <string>
#include <string_view>

namespace test {

// The path of `relative` (no leading "/") inside the source tree, e.g.
// sourcePath("tests/fixtures/ui/") for the folder of the UI fixtures; a trailing "/" is kept.
std::string sourcePath(std::string_view relative);

// The path of `relative` inside the build tree, e.g. buildPath("tools/tavrin-pack").
std::string buildPath(std::string_view relative);

// The program `tavrin` of this build.
std::string programPath();

// The Python 3 interpreter the build found (the demo game server and fixture scripts).
std::string python3Path();

}  // namespace test
