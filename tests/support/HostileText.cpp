/*
 * Checks captured log output in three steps: there must be no escape byte at all, no line that
 * starts with the forged prefix (after a line break or at the very start of the capture), and the
 * escaped form that kite::loggedText gives for the text must be present.
 */
#include "support/HostileText.h"

namespace test {

::testing::AssertionResult logShowsEscaped(const std::string& captured, std::string_view text,
                                           std::size_t cut) {
  if (captured.find('\x1B') != std::string::npos) {
    return ::testing::AssertionFailure() << "an escape character reached the log";
  }
  if (captured.find("\nkite: forged line") != std::string::npos ||
      captured.rfind("kite: forged line", 0) == 0) {
    return ::testing::AssertionFailure() << "the text forged a log line of its own";
  }
  const std::string shown = kite::loggedText(text, cut);
  if (captured.find(shown) == std::string::npos) {
    return ::testing::AssertionFailure() << "the log does not show \"" << shown << "\"";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test
