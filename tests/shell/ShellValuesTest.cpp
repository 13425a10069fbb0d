#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell/ShellValues.h"
#include "support/CommaLocale.h"
#include "support/SetUpPackages.h"

namespace {

// The numbers the shell writes into its messages and reports keep "." as their decimal point
// when the game has chosen a locale whose decimal point is a comma.
TEST(ShellValuesTest, NumbersKeepTheirPointInAnyLocale) {
  std::string why;
  const std::string comma = test::commaLocale(&why);
  if (comma.empty())
    TEST_SKIP_WITHOUT_PACKAGE("locales") << "no locale with a decimal comma: " << why;
  const test::ScopedLocale scoped(comma);
  ASSERT_TRUE(scoped.active()) << comma;
  const struct {
    double number;
    const char* text;
  } cases[] = {{0.5, "0.5"}, {2.5, "2.5"}, {0.1 + 0.2, "0.3"}, {-1e-300, "-1e-300"}, {12, "12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shell::textOf(kite::Value(c.number)), c.text);
    EXPECT_EQ(shell::toJson(kite::ValueMap{{"n", kite::Value(c.number)}}).find(','),
              std::string::npos);
  }
  const auto parsed = shell::parseJsonObject(R"({"n":0.25})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->at("n").asDouble(), 0.25);
}

}  // namespace
