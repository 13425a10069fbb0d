// The log: its sink, which hears each line beside standard output, a console that installs
// itself as the sink and goes away, and standard output thrown away around a call.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "kite/base/Console.h"
#include "kite/base/Log.h"

namespace {

// What a call prints is thrown away; standard output comes back when the call ends, also when
// it throws, for printf and for the engine log alike.
TEST(LogTest, StandardOutputComesBackWhenTheDiscardingCallThrows) {
  FILE* const before = stdout;
  testing::internal::CaptureStdout();
  kite::runWithStandardOutputDiscarded([] { std::printf("discarded\n"); });
  EXPECT_THROW(kite::runWithStandardOutputDiscarded([] {
                 std::printf("discarded too\n");
                 throw std::runtime_error("the call failed");
               }),
               std::runtime_error);
  std::printf("after the calls\n");
  kite::log("a log line");
  const bool givenBack = stdout == before;
  // Put back by hand when it was not, so that the test's own report can be read.
  stdout = before;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(givenBack);
  EXPECT_EQ(out, "after the calls\nkite: a log line\n");
}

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
