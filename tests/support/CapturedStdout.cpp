/*
 * Wraps GoogleTest's standard-output capture so that the captured text is shown again whenever the
 * test has failed at take() or the capture ends without take().
 */
#include "support/CapturedStdout.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace test {

namespace {

void printAgain(const std::string& captured) {
  std::fputs("--- standard output captured by the test ---\n", stdout);
  std::fwrite(captured.data(), 1, captured.size(), stdout);
  if (!captured.empty() && captured.back() != '\n') std::fputc('\n', stdout);
  std::fputs("--- end of the captured output ---\n", stdout);
  std::fflush(stdout);
}

}  // namespace

CapturedStdout::CapturedStdout() { ::testing::internal::CaptureStdout(); }

CapturedStdout::~CapturedStdout() {
  // _running is still true only when take() never ran, so the capture is ended here and its text
  // is printed without checking for a failure.
  if (_running) printAgain(::testing::internal::GetCapturedStdout());
}

std::string CapturedStdout::take() {
  _running = false;
  std::string captured = ::testing::internal::GetCapturedStdout();
  // Only a failed test sees the captured text again; a passing one keeps the output quiet.
  if (::testing::Test::HasFailure()) printAgain(captured);
  return captured;
}

}  // namespace test
