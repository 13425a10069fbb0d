#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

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

}  // namespace
