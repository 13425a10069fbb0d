#pragma once

#include <cstdarg>
#include <string>
#include <vector>

// Small text helpers of the game core: printf-style formatting to a text and counting the
// characters of UTF-8 text. Pure functions; any thread may call them.

// Formats like printf and returns the result.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Length in bytes of the UTF-8 sequence starting at `bytes` when `remaining` bytes are left
// in the text: 2 to 6 for a complete lead byte with its continuation bytes, 1 for anything
// else (ASCII, a stray continuation byte, a cut or broken sequence).
int utf8SequenceLength(const unsigned char* bytes, size_t remaining);

// The byte offset at which each character of a zero-terminated text ends; empty for null.
std::vector<size_t> utf8CharOffsets(const char* text);

namespace StringUtils {

// Number of characters of a zero-terminated UTF-8 text, counted as utf8CharOffsets does;
// 0 for null or empty text.
int utf8Length(const char* text);

}  // namespace StringUtils
