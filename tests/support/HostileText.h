#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "kite/base/Log.h"

namespace test {

// Text from outside the program that tries to forge a log line: a line break followed by a
// line of its own, an escape sequence that colours a terminal, and a C1 control (U+009B, the
// one-character escape sequence introducer) as UTF-8.
inline constexpr std::string_view kHostileText = "x\nkite: forged line\x1B[31m\xC2\x9B";

// Whether `captured` (standard output while the code logged) shows `text`, a text holding
// kHostileText, as kite::loggedText cut at `cut` shows it, with neither its escape character
// nor the line it tried to forge reaching the output as they are.
::testing::AssertionResult logShowsEscaped(const std::string& captured, std::string_view text,
                                           std::size_t cut = kite::kLoggedTextBytes);

}  // namespace test
