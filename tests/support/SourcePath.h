#pragma once

#include <string>
#include <string_view>

namespace test {

// The path of `relative` (no leading "/") inside the source tree, e.g.
// sourcePath("tests/fixtures/ui/") for the folder of the UI fixtures; a trailing "/" is kept.
std::string sourcePath(std::string_view relative);

}  // namespace test
