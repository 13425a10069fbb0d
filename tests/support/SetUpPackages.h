#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test {

// Whether this is CI's run (CI=true), where scripts/setup.sh has installed every package it
// lists: a test that finds one of them missing then fails instead of skipping.
bool setUpPackagesInstalled();

// What a test that cannot run without the Debian package `package` (or packages, parted by
// spaces) says of it. A package that scripts/setup.sh does not list is named as such, and its
// lack is always a failure.
std::string missingPackageText(const std::string& package);

// Whether a missing `package` ends the test as a failure rather than a skip.
bool missingPackageFails(const std::string& package);

}  // namespace test

// Ends the test for want of `package`, a Debian package that scripts/setup.sh installs, with
// what is streamed after it as the reason: skipped, saying so, on a machine set up by hand, a
// failure under CI. What a machine may truly lack (a GL surface, a sound device, a program the
// set-up does not install) is skipped with GTEST_SKIP instead.
#define TEST_SKIP_WITHOUT_PACKAGE(package)                             \
  return GTEST_MESSAGE_(::test::missingPackageText(package).c_str(),   \
                        ::test::missingPackageFails(package)           \
                            ? ::testing::TestPartResult::kFatalFailure \
                            : ::testing::TestPartResult::kSkip)
