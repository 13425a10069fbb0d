// The rule for a test that cannot run without a Debian package: a skip on a machine set up by
// hand, a failure under CI (where scripts/setup.sh has installed every package it lists), and
// always a failure for a package the set-up does not install.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/PrivateSessionBus.h"
#include "support/SetUpPackages.h"

namespace {

using ::testing::HasSubstr;
using ::testing::TestPartResult;

void endForWant(const std::string& package) {
  TEST_SKIP_WITHOUT_PACKAGE(package) << "it is missing";
}

TEST(SetUpPackagesTest, AMissingPackageFailsUnderCIAndSkipsOnAMachineSetUpByHand) {
  const struct {
    const char* ci;  // CI's value, or null for none
    const char* package;
    TestPartResult::Type ends;
    const char* says;
  } cases[] = {
      {"true", "locales", TestPartResult::kFatalFailure,
       "needs locales, which scripts/setup.sh installs before every CI run"},
      {"true", "xvfb xdotool", TestPartResult::kFatalFailure,
       "needs xvfb xdotool, which scripts/setup.sh installs before every CI run"},
      {nullptr, "locales", TestPartResult::kSkip, "needs locales (scripts/setup.sh installs it)"},
      {"false", "xvfb xdotool", TestPartResult::kSkip,
       "needs xvfb xdotool (scripts/setup.sh installs it)"},
      {nullptr, "tavrin-no-such-package", TestPartResult::kFatalFailure,
       "needs tavrin-no-such-package, which scripts/setup.sh does not install"},
      {nullptr, "locales tavrin-no-such-package", TestPartResult::kFatalFailure,
       "which scripts/setup.sh does not install"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("CI=") + (c.ci ? c.ci : "(none)") + ", " + c.package);
    test::ScopedVariable ci("CI", c.ci);
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      endForWant(c.package);
    }
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.GetTestPartResult(0).type(), c.ends);
    EXPECT_THAT(results.GetTestPartResult(0).message(), HasSubstr(c.says));
    EXPECT_THAT(results.GetTestPartResult(0).message(), HasSubstr("it is missing"));
  }
}

}  // namespace
