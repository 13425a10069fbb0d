#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text helpers: printf-style formatting, and conversion between UTF-8 (the engine's string
// encoding) and 16-bit units (the unit in which labels lay out glyphs). Characters above
// U+FFFF take two units (a surrogate pair). Pure functions; any thread may call them.

namespace kite {

namespace StringUtils {

// Formats like printf through a 102400-byte heap buffer; output longer than 102399 bytes
// is cut. Empty when the buffer cannot be allocated.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The code points of 0-terminated UTF-8 text; each malformed or cut character becomes
// U+FFFD. Null gives an empty text.
std::u32string utf8ToCodePoints(const char* text);

// The UTF-8 character that starts at `text[at]` in its shortest form and at most U+10FFFF: its
// length in bytes (1 to 4), with its code point in `value`; 0 when none starts there (a stray,
// cut or overlong sequence, or a lead byte where a following byte belongs). Surrogates (U+D800
// to U+DFFF) decode too: callers that take only well-formed text refuse them. Every strict
// reading of UTF-8 in the engine goes through this one.
std::size_t utf8CharacterAt(std::string_view text, std::size_t at, char32_t& value);

// A key or text as a log line shows it: each control character (U+0000 to U+001F, DEL and
// U+0080 to U+009F), each byte that starts no well-formed character and an encoded surrogate
// as decimal escapes of its bytes (\10, \194\155, \233; three digits when a digit follows:
// \0015), and a backslash as \\, as Lua writes them, so that the line stays one line of UTF-8
// text a terminal shows as it is. A text longer than `maxBytes` is cut at a character boundary
// and followed by "..." and its length in bytes.
std::string printableText(std::string_view text, std::size_t maxBytes = 64);

// Whether `text` starts with `lowerPrefix` (lower-case ASCII), ASCII letters compared in
// either case whatever the C library's locale.
bool startsWithAsciiFolded(std::string_view text, std::string_view lowerPrefix);

}  // namespace StringUtils

// Number of units before the first 0 unit; 0 for a null text.
int cc_wcslen(const unsigned short* str);

// Number of whole characters in `p`. A negative `max` reads up to the 0 byte; otherwise the
// text ends at `max` bytes or at a 0 byte, whichever comes first, and nothing past that end
// is read. A character cut by the end is not counted; a malformed one counts as one. A
// null text has 0 characters.
long cc_utf8_strlen(const char* p, int max);

// Converts UTF-8 to a 0-terminated array of units, allocated with new[] and owned by the
// caller (delete[]). `length` is in bytes, -1 for up to the 0 byte; the text also ends at
// a 0 byte. Every malformed character (bad lead or following byte, overlong form, encoded
// surrogate, value above U+10FFFF, sequence cut by the end) becomes the unit 0xFFFF.
// `rUtf16Size`, when given, receives the number of units without the terminator.
unsigned short* cc_utf8_to_utf16(const char* str, int length = -1, int* rUtf16Size = nullptr);

// Converts units to a 0-terminated UTF-8 array, allocated with new[] and owned by the
// caller (delete[]). A negative `len` reads up to the 0 unit; otherwise the text ends at
// `len` units or a 0 unit. Null for a null text and for a surrogate out of a pair; then
// `items_read` (when given) receives the index of the unit at fault. A high surrogate left
// at the end fails when `items_read` is not given; otherwise it is left unconverted and
// `items_read` tells where the conversion stopped. On success `items_read` receives the
// units consumed and `items_written` the bytes without the terminator.
char* cc_utf16_to_utf8(const unsigned short* str, int len, long* items_read = nullptr,
                       long* items_written = nullptr);

// Writes the UTF-8 form of `c` (1 to 6 bytes, values above U+10FFFF in the old 5- and
// 6-byte forms) to `outbuf` and answers its length; with a null `outbuf` only the length.
int cc_utf8_encode_char(std::uint32_t c, char* outbuf);

// White space for trimming and line breaking.
bool isspace_unicode(unsigned short ch);
// Ideographs, kana, hangul and CJK forms: characters a line may break after.
bool iscjk_unicode(unsigned short ch);

// Removes the run of white-space units at the end of `str`.
void cc_utf8_trim_ws(std::vector<unsigned short>& str);
// Index of the last unit other than `c`; -1 when there is none.
int cc_utf8_find_last_not_char(const std::vector<unsigned short>& str, unsigned short c);

}  // namespace kite
