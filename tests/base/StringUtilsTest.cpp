/*
 * Tests the text helpers: UTF-8 to UTF-16 and back, character counting and encoding, a strict
 * single-character decoder, escaping for display, Unicode classes and printf-style formatting.
 * Inputs are built as exact byte vectors so that, under the address sanitizer, any read past the
 * given length stops the test. Most tables run twice, once with an explicit length and once with a
 * 0 terminator and length -1. Malformed UTF-8 becomes 0xFFFF units in the converter and U+FFFD in
 * utf8ToCodePoints, while the UTF-16 to UTF-8 direction fails on unpaired surrogates. One test
 * compares the converter with iconv on seeded random input.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kite/base/StringUtils.h"

namespace {

using Bytes = std::vector<char>;
using Units = std::vector<unsigned short>;

// Each value is narrowed to char, so tables can spell bytes as hex numbers such as 0xC3.
Bytes bytesOf(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Copies the string's bytes without its terminator, so "A" gives one byte.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Hex dump for SCOPED_TRACE, so a failing case names its input: {0xC3, 0xA9} shows as "C3 A9 ".
std::string describe(const Bytes& bytes) {
  std::string text;
  for (char c : bytes) text += kite::StringUtils::format("%02X ", static_cast<unsigned char>(c));
  return text;
}

// The same bytes followed by a 0 byte and nothing else.
Bytes terminated(Bytes bytes) {
  bytes.push_back('\0');
  return bytes;
}

// Converts exactly `bytes`, without any terminator after them, and checks the array's shape.
Units toUnits(const Bytes& bytes, int length) {
  // Starts at a value no conversion would report, so what follows depends on what cc_utf8_to_utf16
  // writes back.
  int size = -7;
  // The returned array is owned here and freed with delete[]; length is either the exact byte
  // count or -1 for a 0-terminated input.
  std::unique_ptr<unsigned short[]> units(kite::cc_utf8_to_utf16(bytes.data(), length, &size));
  EXPECT_NE(units, nullptr);
  if (!units) return {};
  // The array carries a 0 unit right after the size units it reports; the returned list leaves
  // that unit out.
  EXPECT_EQ(units[size], 0);
  return Units(units.get(), units.get() + size);
}

// A null text fails, so an empty list is passed as a real (empty) array.
std::unique_ptr<char[]> toUtf8(const Units& units, int length, long* read, long* written) {
  static const unsigned short kEmpty[1] = {0};
  // An empty vector's data() may be null, which the conversion refuses, so an empty list passes
  // kEmpty, whose only unit is 0.
  const unsigned short* text = units.empty() ? kEmpty : units.data();
  // read and written are passed straight through and either may be null; the tests below show a
  // null read changes the outcome for a trailing high surrogate.
  return std::unique_ptr<char[]>(kite::cc_utf16_to_utf8(text, length, read, written));
}

struct Utf8Case {
  Bytes bytes;
  Units units;
  // Expected cc_utf8_strlen result, which can be lower than the unit count: a 4-byte character
  // gives two units but counts once.
  long characters;
};

TEST(Utf8ToUtf16, ConvertsValidTextAndSplitsCharactersAboveFFFF) {
  // Characters above U+FFFF become surrogate pairs: for F0 9F 98 80, U+1F600 minus 0x10000 is
  // 0xF600, whose top ten bits 0x3D give 0xD800 + 0x3D = 0xD83D and whose low ten bits 0x200 give
  // 0xDC00 + 0x200 = 0xDE00.
  const std::vector<Utf8Case> cases = {
      {{}, {}, 0},
      {bytesOf("A"), {0x41}, 1},
      {bytesOf({0xC3, 0xA9}), {0x00E9}, 1},
      {bytesOf({0xE2, 0x82, 0xAC}), {0x20AC}, 1},
      {bytesOf({0xEF, 0xBF, 0xBF}), {0xFFFF}, 1},
      {bytesOf({0xF0, 0x9F, 0x98, 0x80}), {0xD83D, 0xDE00}, 1},
      {bytesOf({0xF0, 0x90, 0x80, 0x80}), {0xD800, 0xDC00}, 1},
      {bytesOf({0xF4, 0x8F, 0xBF, 0xBF}), {0xDBFF, 0xDFFF}, 1},
      {bytesOf("a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80z"),
       {0x61, 0xE9, 0x6F22, 0xD83D, 0xDE00, 0x7A},
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.bytes));
    // Each case runs four ways: converted with its exact length and, once terminated, with -1,
    // then counted the same two ways; both forms must agree.
    EXPECT_EQ(toUnits(c.bytes, int(c.bytes.size())), c.units);
    EXPECT_EQ(toUnits(terminated(c.bytes), -1), c.units);
    EXPECT_EQ(kite::cc_utf8_strlen(c.bytes.data(), int(c.bytes.size())), c.characters);
    EXPECT_EQ(kite::cc_utf8_strlen(terminated(c.bytes).data(), -1), c.characters);
  }
}

// Every input ends exactly where its buffer ends, so a read past the end trips the
// address sanitizer; the terminated form ends with its 0 byte.
TEST(Utf8ToUtf16, MalformedCharactersBecomeFFFFWithoutReadingPastTheEnd) {
  // Each bad sequence becomes one 0xFFFF, and cc_utf8_strlen counts it as a character unless the
  // text ends inside it. For E2 41 82 42 the lead E2 has length 3, so E2 41 82 are skipped as one
  // bad character and decoding resumes at 42, giving {FFFF, 42}.
  const std::vector<Utf8Case> cases = {
      // A bad following byte is skipped with its lead byte, by the lead byte's length.
      {bytesOf({0xC3, 0x28}), {0xFFFF}, 1},
      {bytesOf({0xC3, 0x28, 0x41}), {0xFFFF, 0x41}, 2},
      {bytesOf({0xE2, 0x41, 0x82, 0x42}), {0xFFFF, 0x42}, 2},
      // Stray following bytes and lead bytes that start nothing take one byte.
      {bytesOf({0x80, 0x41}), {0xFFFF, 0x41}, 2},
      {bytesOf({0xBF}), {0xFFFF}, 1},
      {bytesOf({0xFE, 0x41}), {0xFFFF, 0x41}, 2},
      {bytesOf({0xFF, 0x41}), {0xFFFF, 0x41}, 2},
      // Overlong forms.
      {bytesOf({0xC0, 0x80}), {0xFFFF}, 1},
      {bytesOf({0xC1, 0xBF}), {0xFFFF}, 1},
      {bytesOf({0xE0, 0x80, 0x80}), {0xFFFF}, 1},
      {bytesOf({0xE0, 0x9F, 0xBF}), {0xFFFF}, 1},
      {bytesOf({0xF0, 0x8F, 0xBF, 0xBF}), {0xFFFF}, 1},
      // Encoded surrogates.
      {bytesOf({0xED, 0xA0, 0x80}), {0xFFFF}, 1},
      {bytesOf({0xED, 0xBF, 0xBF, 0x41}), {0xFFFF, 0x41}, 2},
      // Above U+10FFFF, bytes F5 to F7 and the old 5- and 6-byte forms.
      {bytesOf({0xF4, 0x90, 0x80, 0x80}), {0xFFFF}, 1},
      {bytesOf({0xF5, 0x80, 0x80, 0x80}), {0xFFFF}, 1},
      {bytesOf({0xF7, 0xBF, 0xBF, 0xBF}), {0xFFFF}, 1},
      {bytesOf({0xF8, 0x88, 0x80, 0x80, 0x80}), {0xFFFF}, 1},
      {bytesOf({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80, 0x41}), {0xFFFF, 0x41}, 2},
      // Sequences cut by the end of the text: converted to FFFF, not counted as characters.
      {bytesOf({0xC3}), {0xFFFF}, 0},
      {bytesOf({0x41, 0xC3}), {0x41, 0xFFFF}, 1},
      {bytesOf({0x41, 0xE2, 0x82}), {0x41, 0xFFFF}, 1},
      {bytesOf({0xF0, 0x9F, 0x98}), {0xFFFF}, 0},
      {bytesOf({0xF8}), {0xFFFF}, 0},
      {bytesOf({0xFC, 0x80, 0x80}), {0xFFFF}, 0},
      // A 0 byte ends the text even inside a sequence.
      {bytesOf({0xE2, 0x00, 0x41}), {0xFFFF}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.bytes));
    // The explicit-length form checks the 0-byte rule too: E2 00 41 with length 3 still stops at
    // the 0, giving one 0xFFFF and a count of 0.
    EXPECT_EQ(toUnits(c.bytes, int(c.bytes.size())), c.units);
    EXPECT_EQ(toUnits(terminated(c.bytes), -1), c.units);
    EXPECT_EQ(kite::cc_utf8_strlen(c.bytes.data(), int(c.bytes.size())), c.characters);
    EXPECT_EQ(kite::cc_utf8_strlen(terminated(c.bytes).data(), -1), c.characters);
  }
}

// The one strict decoder every reader of UTF-8 text goes through (the web page's check, the
// reminders' texts, the log's escapes).
TEST(Utf8CharacterAt, TakesOnlyShortestWellFormedCharacters) {
  struct Case {
    Bytes bytes;
    std::size_t at;
    // For example, "\xC3\xA9" at 1 lands on the following byte A9, which starts nothing, so the
    // expected length is 0.
    std::size_t length;  // 0: no character starts there
    char32_t value;
  };
  const std::vector<Case> cases = {
      {bytesOf("A"), 0, 1, U'A'},
      {bytesOf({0x7F}), 0, 1, 0x7F},
      {bytesOf({0xC2, 0x80}), 0, 2, 0x80},
      {bytesOf({0xDF, 0xBF}), 0, 2, 0x7FF},
      {bytesOf({0xE0, 0xA0, 0x80}), 0, 3, 0x800},
      {bytesOf({0xED, 0x9F, 0xBF}), 0, 3, 0xD7FF},
      {bytesOf({0xED, 0xA0, 0x80}), 0, 3, 0xD800},  // surrogates decode; callers refuse them
      {bytesOf({0xEF, 0xBF, 0xBF}), 0, 3, 0xFFFF},
      {bytesOf({0xF0, 0x90, 0x80, 0x80}), 0, 4, 0x10000},
      {bytesOf({0xF4, 0x8F, 0xBF, 0xBF}), 0, 4, 0x10FFFF},
      {bytesOf("a\xC3\xA9"), 1, 2, 0xE9},
      // Stray following bytes and bytes that start nothing.
      {bytesOf({0x80}), 0, 0, 0},
      {bytesOf({0xBF}), 0, 0, 0},
      {bytesOf("\xC3\xA9"), 1, 0, 0},
      {bytesOf({0xF5, 0x80, 0x80, 0x80}), 0, 0, 0},
      {bytesOf({0xF8, 0x88, 0x80, 0x80, 0x80}), 0, 0, 0},
      {bytesOf({0xFF}), 0, 0, 0},
      // Overlong forms and values above U+10FFFF.
      {bytesOf({0xC0, 0x80}), 0, 0, 0},
      {bytesOf({0xC1, 0xBF}), 0, 0, 0},
      {bytesOf({0xE0, 0x9F, 0xBF}), 0, 0, 0},
      {bytesOf({0xF0, 0x8F, 0xBF, 0xBF}), 0, 0, 0},
      {bytesOf({0xF4, 0x90, 0x80, 0x80}), 0, 0, 0},
      // A lead byte or an ASCII byte where a following byte belongs (Latin-1 "ÃÃ", "Ã(").
      {bytesOf({0xC3, 0xC3}), 0, 0, 0},
      {bytesOf({0xC3, 0x28}), 0, 0, 0},
      {bytesOf({0xE2, 0x82, 0xC3}), 0, 0, 0},
      {bytesOf({0xE2, 0xC3, 0xA9}), 0, 0, 0},
      {bytesOf({0xF0, 0x9F, 0x98, 0xF0}), 0, 0, 0},
      // Sequences cut by the end of the text.
      {bytesOf({0xC3}), 0, 0, 0},
      {bytesOf({0xE2, 0x82}), 0, 0, 0},
      {bytesOf({0xF0, 0x9F, 0x98}), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.bytes) + "at " + std::to_string(c.at));
    char32_t value = 0;
    // Exactly the bytes, so that a read past the end trips the address sanitizer.
    const auto text = std::make_unique<char[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), text.get());
    // The braced pointer and size hand the decoder exactly c.bytes.size() bytes with no terminator
    // after them.
    EXPECT_EQ(kite::StringUtils::utf8CharacterAt({text.get(), c.bytes.size()}, c.at, value),
              c.length);
    // value is compared only when a character was found.
    if (c.length > 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(PrintableText, EscapesEveryControlAndEveryByteOfNoCharacter) {
  // An escape is a backslash and the byte's decimal value, in shortest form unless a digit
  // follows, when three digits are written: byte 1 before '5' shows as \001 so it cannot be read
  // as \15. A backslash is doubled so it cannot start an escape. A newline in the text therefore
  // cannot start a line that reads like a log line, and ESC (27) never reaches the terminal.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain é 世界 \xF0\x9F\x98\x80", "plain é 世界 \xF0\x9F\x98\x80"},
      {"a\nb\tc\r", "a\\10b\\9c\\13"},
      {"\0015\n12", "\\0015\\01012"},  // a digit after an escape: three digits
      {"x\\y", "x\\\\y"},
      {"x\nkite: forged\x1B[31m", "x\\10kite: forged\\27[31m"},
      {"del\x7F", "del\\127"},
      // C1 controls: U+009B is a terminal's CSI; U+00A0 is a letter's neighbour, shown.
      {"\xC2\x9B[1m", "\\194\\155[1m"},
      {"\xC2\x80 \xC2\x9F \xC2\xA0", "\\194\\128 \\194\\159 \xC2\xA0"},
      // Bytes that start no character, raw C1 bytes among them, and an encoded surrogate.
      {"caf\xE9", "caf\\233"},
      {"\x9B[1m", "\\155[1m"},
      {"\xC3\xC3", "\\195\\195"},
      {"\xE2\x82", "\\226\\130"},
      {"\xED\xA0\x80", "\\237\\160\\128"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(kite::StringUtils::printableText(text), shown) << describe(bytesOf(text));
  }
}

TEST(PrintableText, CutsAtACharacterBoundaryAndSaysHowLongTheTextWas) {
  struct Case {
    std::string text;
    std::size_t maxBytes;
    std::string shown;
  };
  // maxBytes limits the source bytes kept; a character that would end past it is dropped whole,
  // and the suffix gives the full byte count. For "ab€" with 4, € takes bytes 2 to 4 and ends at
  // 5, so only "ab" is kept and 5 bytes are reported. Text that fits gets no suffix.
  const std::vector<Case> cases = {
      {"abcd", 4, "abcd"},
      {"abcdef", 4, "abcd...(6 bytes)"},
      {"ab\xE2\x82\xAC", 4, "ab...(5 bytes)"},  // "€" does not fit whole
      {"ab\xE2\x82\xAC", 5, "ab\xE2\x82\xAC"},
      {"a\nbc", 2, "a\\10...(4 bytes)"},  // the cut counts the text's bytes, not the escapes
      // Stray following bytes are characters of their own: the cut does not run back over them.
      {std::string(10, '\x80'), 3, "\\128\\128\\128...(10 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kite::StringUtils::printableText(c.text, c.maxBytes), c.shown)
        << describe(bytesOf(c.text)) << c.maxBytes;
  }
}

// A null text with length -1 gives an allocated one-unit array holding only its terminator, with
// size 0; cc_utf16_to_utf8 returns null for null text instead.
TEST(Utf8ToUtf16, NullTextGivesAnEmptyArray) {
  int size = -1;
  std::unique_ptr<unsigned short[]> units(kite::cc_utf8_to_utf16(nullptr, -1, &size));
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(units[0], 0);
}

TEST(Utf8Strlen, CountsOnlyCharactersThatEndWithinTheLimit) {
  const Bytes text = bytesOf("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // 1 + 2 + 3 + 4 bytes
  // Each pair is a limit and the number of characters ending at or before it: they end at bytes 1,
  // 3, 6 and 10, so a limit of 5 counts 2 and 9 counts 3.
  const std::vector<std::pair<int, long>> limits = {{0, 0}, {1, 1}, {2, 1}, {3, 2},
                                                    {5, 2}, {6, 3}, {9, 3}, {10, 4}};
  for (auto [limit, count] : limits) {
    Bytes cut(text.begin(), text.begin() + limit);  // nothing readable past the limit
    EXPECT_EQ(kite::cc_utf8_strlen(cut.data(), limit), count) << "limit " << limit;
  }
  EXPECT_EQ(kite::cc_utf8_strlen(terminated(text).data(), -1), 4);
  // An explicit length still stops at a 0 byte: "ab\0cd" with length 5 counts 2.
  EXPECT_EQ(kite::cc_utf8_strlen("ab\0cd", 5), 2);
  EXPECT_EQ(kite::cc_utf8_strlen("", -1), 0);
  // Null text counts 0 whatever the length.
  EXPECT_EQ(kite::cc_utf8_strlen(nullptr, 5), 0);
  EXPECT_EQ(kite::cc_utf8_strlen(nullptr, -1), 0);
}

struct Utf16Case {
  Units units;
  Bytes bytes;
};

TEST(Utf16ToUtf8, EncodesUnitsAndJoinsSurrogatePairs) {
  // D83D DE00 joins to U+1F600; units from 0x800 take three bytes, so 0x0800 becomes E0 A0 80.
  const std::vector<Utf16Case> cases = {
      {{}, {}},
      {{0x41}, bytesOf("A")},
      {{0x00E9}, bytesOf({0xC3, 0xA9})},
      {{0x07FF, 0x0800}, bytesOf({0xDF, 0xBF, 0xE0, 0xA0, 0x80})},
      {{0xFFFF}, bytesOf({0xEF, 0xBF, 0xBF})},
      {{0xD83D, 0xDE00}, bytesOf({0xF0, 0x9F, 0x98, 0x80})},
      {{0xDBFF, 0xDFFF, 0x41}, bytesOf({0xF4, 0x8F, 0xBF, 0xBF, 0x41})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.bytes));
    // Runs once with the exact unit count and once with a 0 unit and -1. read counts units
    // consumed without the terminator and written counts bytes without the final 0, so both forms
    // must report the same numbers.
    for (bool withTerminator : {false, true}) {
      Units units = c.units;
      if (withTerminator) units.push_back(0);
      long read = -1, written = -1;
      auto text = toUtf8(units, withTerminator ? -1 : int(units.size()), &read, &written);
      ASSERT_NE(text, nullptr);
      // strlen finds the end, so the output must be 0-terminated.
      EXPECT_EQ(Bytes(text.get(), text.get() + std::strlen(text.get())), c.bytes);
      EXPECT_EQ(read, long(c.units.size()));
      EXPECT_EQ(written, long(c.bytes.size()));
    }
  }
}

TEST(Utf16ToUtf8, StopsAtTheLengthOrAZeroUnit) {
  long read = -1, written = -1;
  // The 0 unit ends the text inside the explicit length of 4: "AB" comes out and read is 2.
  auto text = toUtf8({0x41, 0x42, 0, 0x43}, 4, &read, &written);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text.get(), "AB");
  EXPECT_EQ(read, 2);

  const Units pair = {0xD83D, 0xDE00};
  text = toUtf8(pair, 1, &read, &written);  // the length splits the pair
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text.get(), "");
  // With read requested, a high surrogate cut off at the end is left unconverted instead of
  // failing: nothing is written and read stays 0.
  EXPECT_EQ(read, 0);
  EXPECT_EQ(written, 0);

  // Null text gives null, unlike cc_utf8_to_utf16, which gives an empty array.
  EXPECT_EQ(kite::cc_utf16_to_utf8(nullptr, -1, &read, &written), nullptr);
}

TEST(Utf16ToUtf8, UnpairedSurrogatesFailAndReportTheUnitAtFault) {
  // Each pair holds the units and the index read must report, which is the unit where pairing
  // breaks. For D83D D83D DE00 that is 1, the second high surrogate, because the first is followed
  // by a unit that is not low; for D83D DE00 DE00 it is 2, the low surrogate left after the pair.
  const std::vector<std::pair<Units, long>> cases = {
      {{0xDE00}, 0},
      {{0x41, 0xDE00, 0x42}, 1},
      {{0xD83D, 0x41}, 1},
      {{0xD83D, 0xD83D, 0xDE00}, 1},
      {{0xD83D, 0xDE00, 0xDE00}, 2},
  };
  for (const auto& [units, fault] : cases) {
    for (bool withTerminator : {false, true}) {
      Units input = units;
      if (withTerminator) input.push_back(0);
      long read = -1;
      // read is set even when the result is null, and a null read still gives null.
      EXPECT_EQ(toUtf8(input, withTerminator ? -1 : int(input.size()), &read, nullptr), nullptr);
      EXPECT_EQ(read, fault) << "unit 0x" << std::hex << units[0] << ", " << units.size();
      EXPECT_EQ(toUtf8(input, withTerminator ? -1 : int(input.size()), nullptr, nullptr), nullptr);
    }
  }
}

TEST(Utf16ToUtf8, TrailingHighSurrogateFailsUnlessTheCallerAsksWhereItStopped) {
  for (bool withTerminator : {false, true}) {
    Units units = {0x41, 0xD83D};
    if (withTerminator) units.push_back(0);
    const int length = withTerminator ? -1 : 2;
    long written = -1;
    // Without read, a trailing high surrogate fails like any unpaired one.
    EXPECT_EQ(toUtf8(units, length, nullptr, &written), nullptr);

    long read = -1;
    // With read, the conversion stops just before it and reports 1 unit read and 1 byte written,
    // so the caller learns where it stopped.
    auto text = toUtf8(units, length, &read, &written);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "A");
    EXPECT_EQ(read, 1);
    EXPECT_EQ(written, 1);
  }
}

TEST(Utf16, TextRoundTrips) {
  const std::string text =
      "Tavrin \xC3\xA9 \xE2\x82\xAC \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80"
      "\xF0\x90\x8D\x88!";
  int size = 0;
  std::unique_ptr<unsigned short[]> units(kite::cc_utf8_to_utf16(text.c_str(), -1, &size));
  // 19 units: 15 characters below U+10000 and two above, each of those taking a pair.
  EXPECT_EQ(size, 19);
  // cc_wcslen agreeing with size shows no 0 unit appears inside the converted text.
  EXPECT_EQ(kite::cc_wcslen(units.get()), size);
  long read = 0, written = 0;
  std::unique_ptr<char[]> back(kite::cc_utf16_to_utf8(units.get(), -1, &read, &written));
  ASSERT_NE(back, nullptr);
  // The bytes must come back unchanged, with read equal to the unit count and written equal to the
  // byte length.
  EXPECT_EQ(back.get(), text);
  EXPECT_EQ(read, size);
  EXPECT_EQ(written, long(text.size()));
}

// Random byte strings rich in lead and following bytes, compared with the C library's
// strict decoder: valid text must convert the same, anything else must show 0xFFFF.
TEST(Utf8ToUtf16, AgreesWithTheCLibraryOnRandomBytes) {
  // iconv_close runs as the deleter; iconv_open reports failure as iconv_t(-1), which is checked
  // next.
  std::unique_ptr<void, int (*)(iconv_t)> decoder(iconv_open("UTF-16LE", "UTF-8"), iconv_close);
  ASSERT_NE(decoder.get(), iconv_t(-1));
  // Bytes at the edges of each byte class: ASCII, following bytes across their range, leads C0 and
  // C2, E0, ED and F0/F4 with their narrower second-byte ranges, and leads F5 and above. No 0 byte
  // is included, so no input is cut short by a terminator.
  const unsigned char alphabet[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                    0xC0, 0xC2, 0xC3, 0xDF, 0xE0, 0xE2, 0xED, 0xEE,
                                    0xF0, 0xF4, 0xF5, 0xF8, 0xFC, 0xFE, 0xFF};
  // A fixed seed draws the same 20000 inputs on every run, so any failure repeats.
  std::mt19937 rng(1234);
  int validSeen = 0;
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 8 bytes, giving at most 8 units, 16 bytes of UTF-16, well within the
    // 64-byte output.
    Bytes input(rng() % 9);
    for (char& c : input) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
    SCOPED_TRACE(describe(input));

    Units units = toUnits(input, int(input.size()));

    char output[64];
    char* in = input.data();
    char* out = output;
    size_t inLeft = input.size(), outLeft = sizeof output;
    // Calling iconv with null buffers resets the decoder's state, so one input cannot affect the
    // next.
    iconv(decoder.get(), nullptr, nullptr, nullptr, nullptr);
    // iconv returns (size_t)-1 on an invalid or incomplete sequence; with the whole input passed
    // in one call, success means every byte formed well-formed UTF-8.
    bool valid = iconv(decoder.get(), &in, &inLeft, &out, &outLeft) != size_t(-1);
    if (valid) {
      ++validSeen;
      Units expected;
      // UTF-16LE puts the low byte first, so each unit is p[0] | p[1] << 8.
      for (char* p = output; p < out; p += 2) {
        expected.push_back(static_cast<unsigned short>(static_cast<unsigned char>(p[0]) |
                                                       static_cast<unsigned char>(p[1]) << 8));
      }
      ASSERT_EQ(units, expected);
    } else {
      // Invalid input only has to show some 0xFFFF; how many and where are not compared with
      // iconv.
      ASSERT_NE(std::find(units.begin(), units.end(), 0xFFFF), units.end());
    }

    // What the conversion produces is always well-formed and comes back unchanged.
    long read = 0, written = 0;
    // Converting back must succeed even with 0xFFFF units, and converting that UTF-8 again must
    // give the same units.
    auto back = toUtf8(units, int(units.size()), &read, &written);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(toUnits(Bytes(back.get(), back.get() + written), int(written)), units);
  }
  // At least 1000 of the 20000 inputs must be valid, so the comparison branch really runs.
  EXPECT_GT(validSeen, 1000);
}

TEST(Utf8EncodeChar, ChoosesTheLengthByThresholdsAndWritesMostSignificantBitsFirst) {
  // The length follows the code point's size: up to 0x7F one byte, 0x7FF two, 0xFFFF three,
  // 0x1FFFFF four, 0x3FFFFFF five, beyond that six. For 0x800 the bits split 4-6-6 into 0, 0x20
  // and 0, giving E0, 0x80|0x20 = A0 and 80.
  const std::vector<std::pair<std::uint32_t, Bytes>> cases = {
      {0x00, bytesOf({0x00})},
      {0x7F, bytesOf({0x7F})},
      {0x80, bytesOf({0xC2, 0x80})},
      {0x7FF, bytesOf({0xDF, 0xBF})},
      {0x800, bytesOf({0xE0, 0xA0, 0x80})},
      {0xFFFF, bytesOf({0xEF, 0xBF, 0xBF})},
      {0x10000, bytesOf({0xF0, 0x90, 0x80, 0x80})},
      {0x1F600, bytesOf({0xF0, 0x9F, 0x98, 0x80})},
      {0x1FFFFF, bytesOf({0xF7, 0xBF, 0xBF, 0xBF})},
      {0x200000, bytesOf({0xF8, 0x88, 0x80, 0x80, 0x80})},
      {0x3FFFFFF, bytesOf({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
      {0x4000000, bytesOf({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
      {0x7FFFFFFF, bytesOf({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
  };
  for (const auto& [codePoint, expected] : cases) {
    SCOPED_TRACE(codePoint);
    // A null buffer only returns the length, so a caller can size the buffer first.
    EXPECT_EQ(kite::cc_utf8_encode_char(codePoint, nullptr), int(expected.size()));
    Bytes buffer(expected.size());  // exactly as large as the count asked for
    EXPECT_EQ(kite::cc_utf8_encode_char(codePoint, buffer.data()), int(expected.size()));
    EXPECT_EQ(buffer, expected);
  }
}

TEST(UnicodeClasses, SpaceAndCjkRangesIncludeTheirBoundsOnly) {
  // Each list holds values at both ends of a range and just outside it, so an off-by-one at either
  // bound fails; 0x200B and 0xFEFF are not spaces here.
  const std::vector<unsigned short> spaces = {
      0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const std::vector<unsigned short> notSpaces = {0x00,   0x08,   0x0E,   0x1F,   0x21,   0x84,
                                                 0x86,   0x9F,   0x1FFF, 0x200B, 0x202E, 0x2030,
                                                 0x205E, 0x2060, 0x3001, 0xFEFF};
  for (unsigned short ch : spaces) EXPECT_TRUE(kite::isspace_unicode(ch)) << std::hex << ch;
  for (unsigned short ch : notSpaces) EXPECT_FALSE(kite::isspace_unicode(ch)) << std::hex << ch;

  // Same pattern for the CJK ranges; the high surrogate 0xD83D is not counted as CJK.
  const std::vector<unsigned short> cjk = {0x2E80, 0x2FDF, 0x2FF0, 0x3042, 0x6F22, 0x9FBF,
                                           0xAC00, 0xD7AF, 0xF900, 0xFAFF, 0xFE30, 0xFE4F};
  const std::vector<unsigned short> notCjk = {0x41,   0x2E7F, 0x2FE0, 0x2FEF, 0x9FC0, 0xABFF,
                                              0xD7B0, 0xD83D, 0xF8FF, 0xFB00, 0xFE2F, 0xFE50};
  for (unsigned short ch : cjk) EXPECT_TRUE(kite::iscjk_unicode(ch)) << std::hex << ch;
  for (unsigned short ch : notCjk) EXPECT_FALSE(kite::iscjk_unicode(ch)) << std::hex << ch;
}

TEST(UnitLists, TrimWhiteSpaceAtTheEndOnly) {
  // Any unit isspace_unicode accepts is trimmed, so 0x3000, '\n' and 0x00A0 at the end all go
  // while the leading space stays.
  const std::vector<std::pair<Units, Units>> cases = {
      {{'a', 'b', ' ', ' '}, {'a', 'b'}},
      {{'a', ' ', 'b'}, {'a', ' ', 'b'}},
      {{' ', 'a', 0x3000, '\n', 0x00A0}, {' ', 'a'}},
      {{' ', '\t'}, {}},
      {{}, {}},
  };
  // The pair is copied out of the table because the trim changes the list in place.
  for (auto [units, expected] : cases) {
    kite::cc_utf8_trim_ws(units);
    EXPECT_EQ(units, expected);
  }
}

TEST(UnitLists, FindLastNotChar) {
  // Gives the index of the last unit that differs from the character, or -1 when none does,
  // including for an empty list.
  EXPECT_EQ(kite::cc_utf8_find_last_not_char({'a', 'b', ' ', ' '}, ' '), 1);
  EXPECT_EQ(kite::cc_utf8_find_last_not_char({'a', 'b'}, ' '), 1);
  EXPECT_EQ(kite::cc_utf8_find_last_not_char({' ', ' '}, ' '), -1);
  EXPECT_EQ(kite::cc_utf8_find_last_not_char({}, ' '), -1);
}

TEST(Utf16Length, CountsUnitsBeforeTheZero) {
  // Counts units, not characters: the surrogate pair counts 2, so the length before the 0 is 3,
  // and the unit after the 0 is never reached.
  const unsigned short text[] = {0x41, 0xD83D, 0xDE00, 0, 0x42};
  EXPECT_EQ(kite::cc_wcslen(text), 3);
  EXPECT_EQ(kite::cc_wcslen(text + 3), 0);
  EXPECT_EQ(kite::cc_wcslen(nullptr), 0);
}

TEST(StringUtilsFormat, FormatsLikePrintfAndCutsAtTheBuffer) {
  EXPECT_EQ(kite::StringUtils::format("<Layer | Tag = %d>", -3), "<Layer | Tag = -3>");
  // %05x pads 255 to five hex digits: 000ff.
  EXPECT_EQ(kite::StringUtils::format("%s %.2f %05x", "pi", 3.14159, 255u), "pi 3.14 000ff");
  EXPECT_EQ(kite::StringUtils::format("%s", ""), "");

  const std::string longText(200000, 'x');
  std::string cut = kite::StringUtils::format("ab%s", longText.c_str());
  // The result is cut however long the argument is: 2 + 200000 bytes come back as 102399.
  ASSERT_EQ(cut.size(), 102399u);
  EXPECT_EQ(cut.substr(0, 3), "abx");
}

}  // namespace

TEST(Utf8ToCodePoints, DecodesWholeCharactersAndMarksBadOnes) {
  // Each bad or cut sequence gives one U+FFFD: C0 AF is overlong and E2 82 ends early, so two
  // U+FFFD follow a, é and U+1F600. Null text gives an empty string.
  EXPECT_EQ(kite::StringUtils::utf8ToCodePoints("a\xC3\xA9\xF0\x9F\x98\x80\xC0\xAF\xE2\x82"),
            (std::u32string{U'a', U'\u00E9', U'\U0001F600', U'\uFFFD', U'\uFFFD'}));
  EXPECT_TRUE(kite::StringUtils::utf8ToCodePoints(nullptr).empty());
}
