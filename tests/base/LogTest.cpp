// The log sink: what it hears beside standard output, and a console that installs itself as
// the sink and goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kite/base/Console.h"
#include "kite/base/Log.h"

namespace {

class LogSinkTest : public ::testing::Test {
 protected:
  void TearDown() override { kite::setLogSink(nullptr); }
};

TEST_F(LogSinkTest, TheSinkHearsEachLineWithItsNewlineAndStandardOutputStillGetsIt) {
  std::vector<std::string> first, second;
  kite::setLogSink([&first](const char* line) { first.emplace_back(line); });
  testing::internal::CaptureStdout();
  kite::log("score %d", 7);
  kite::setLogSink([&second](const char* line) { second.emplace_back(line); });
  kite::log("level %s", "two");
  kite::setLogSink(nullptr);
  kite::log("unheard");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "kite: score 7\nkite: level two\nkite: unheard\n");
  EXPECT_EQ(first, std::vector<std::string>{"score 7\n"});
  EXPECT_EQ(second, std::vector<std::string>{"level two\n"});
}

// The sink a console installed goes with it: a line logged afterwards reaches no freed
// console (the address sanitizer would stop the test there).
TEST_F(LogSinkTest, AConsoleThatGoesAwayTakesItsSinkWithIt) {
  auto* console = new kite::Console();
  kite::Console::setLogTarget(console);
  console->setSendDebugStrings(true);
  kite::log("while the console is there");
  delete console;
  testing::internal::CaptureStdout();
  kite::log("after the console");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "kite: after the console\n");
}

}  // namespace
