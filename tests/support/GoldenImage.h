#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/RgbaImage.h"

namespace test {

// Compares a rendered picture with the reference tests/golden/<name>.png. Every channel
// of every pixel may differ by at most `tolerance`. On a mismatch, and only then, the rendered
// picture and a difference map (changed pixels red) are written as <name>.actual.png and
// <name>.diff.png to `outputDir` (empty: the test output folder); a match removes the two
// files of an earlier mismatch.
// With TAVRIN_UPDATE_GOLDEN=1 in the environment a missing reference is written instead
// of failing, to be looked at and committed.
::testing::AssertionResult matchesGolden(const RgbaImage& actual, const std::string& name,
                                         int tolerance = 2, const std::string& outputDir = "");

// Where tests write their files (created on demand).
std::string testOutputDir();

}  // namespace test
