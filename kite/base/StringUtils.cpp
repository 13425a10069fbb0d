/*
 * Decodes and encodes UTF-8, 16-bit units and log-safe text, with utf8CharacterAt as the single
 * strict decoder. Utf8Reader takes as many bytes as the lead byte announces, never past the limit
 * or a 0 byte, then hands that whole sequence to utf8CharacterAt and counts a failure or a
 * surrogate as one invalid character. The UTF-8 to 16-bit conversion and the 16-bit to UTF-8
 * conversion each make two passes over the same input, one to size the output and one to fill it,
 * so both passes must take the same steps. printableText uses the same decoder to choose which
 * bytes to escape.
 */
#include "kite/base/StringUtils.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace kite {

namespace {

// C0 and C1 controls and DEL: bytes a terminal acts on rather than shows.
bool isControl(char32_t value) { return value < 0x20 || (value >= 0x7F && value < 0xA0); }

bool isSurrogate(char32_t value) { return value >= 0xD800 && value < 0xE000; }

}  // namespace

namespace StringUtils {

std::string format(const char* format, ...) {
  constexpr size_t kBufferSize = 100 * 1024;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
  if (!buffer || !format) return {};
  // If vsnprintf writes nothing, the preset terminator makes the result empty instead of reading
  // uninitialized bytes.
  buffer[0] = '\0';
  va_list args;
  va_start(args, format);
  // vsnprintf writes at most kBufferSize - 1 characters plus a terminator; longer output is cut
  // and its return value is ignored.
  std::vsnprintf(buffer.get(), kBufferSize, format, args);
  va_end(args);
  return buffer.get();
}

std::string printableText(std::string_view text, std::size_t maxBytes) {
  std::string shown;
  shown.reserve(std::min(text.size(), maxBytes) + 16);
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t value = 0;
    const std::size_t length = utf8CharacterAt(text, at, value);
    // A byte that starts no character (length 0) advances by one, so each stray byte gets its own
    // escape.
    const std::size_t step = length > 0 ? length : 1;
    // maxBytes counts input bytes: with 64 and a 3-byte character at 62, 62 + 3 = 65 > 64 stops
    // before it, on a character boundary.
    if (at + step > maxBytes) break;
    if (length > 0 && value == '\\') {
      shown += "\\\\";
    } else if (length > 0 && !isControl(value) && !isSurrogate(value)) {
      shown.append(text.substr(at, length));
    } else {
      // Escapes every byte of the step: a decoded C1 control such as U+0085 (C2 85) gives
      // \194\133.
      for (std::size_t i = at; i < at + step; ++i) {
        // Three digits when a digit follows, so that "\1" and "5" do not read as "\15".
        const bool digitFollows = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
        char escape[8];
        std::snprintf(escape, sizeof escape, digitFollows ? "\\%03u" : "\\%u",
                      unsigned(static_cast<unsigned char>(text[i])));
        shown += escape;
      }
    }
    at += step;
  }
  // The suffix gives the whole input length, e.g. a 100-byte text cut at 64 ends in "...(100
  // bytes)".
  if (at < text.size()) shown += "...(" + std::to_string(text.size()) + " bytes)";
  return shown;
}

bool startsWithAsciiFolded(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    const char c = text[i];
    // Only `text` is folded, so an upper-case letter in lowerPrefix never matches.
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lowerPrefix[i]) return false;
  }
  return true;
}

}  // namespace StringUtils

namespace {

constexpr unsigned short kInvalidUnit = 0xFFFF;
constexpr std::uint32_t kInvalidChar = 0xFFFFFFFF;

// The step of a UTF-8 sequence by its first byte, whatever the bytes after it are.
int sequenceLength(unsigned char lead) {
  // Bytes below 0xC0 (ASCII, stray continuation bytes) and 0xFE, 0xFF step one byte; leads C0, C1
  // and F5 to FD still take their full span and are then rejected whole by utf8CharacterAt.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 1;
}

// Steps through UTF-8 text that ends at its byte limit (when not negative) or at its first
// 0 byte, whichever comes first. No byte past that end is read.
class Utf8Reader {
 public:
  struct Character {
    std::uint32_t value;  // kInvalidChar when malformed
    bool cut;             // the end came before the sequence was whole
  };

  Utf8Reader(const char* text, int limit)
      : _text(reinterpret_cast<const unsigned char*>(text)), _limit(limit) {}

  bool atEnd() const { return isEnd(_position); }

  Character next() {
    const unsigned char* start = _text + _position;
    int length = sequenceLength(*start);
    // Starts at 1 because the caller checked atEnd, so the lead byte is in the text; next must not
    // be called at the end.
    int available = 1;
    while (available < length && !isEnd(_position + available)) ++available;
    _position += available;
    // A cut sequence still consumes what was left: limit 2 over E2 82 AC consumes two bytes and
    // reports cut.
    if (available < length) return {kInvalidChar, true};
    char32_t value = 0;
    const std::string_view sequence(reinterpret_cast<const char*>(start), std::size_t(length));
    // The view spans exactly the announced length, so a bad following byte spoils the whole span:
    // E2 41 42 is one invalid character and swallows both ASCII bytes.
    if (StringUtils::utf8CharacterAt(sequence, 0, value) != std::size_t(length) ||
        isSurrogate(value)) {
      return {kInvalidChar, false};
    }
    return {value, false};
  }

 private:
  // The limit is tested before the byte is read, so a byte at or past the limit is never touched.
  bool isEnd(long index) const { return (_limit >= 0 && index >= _limit) || _text[index] == 0; }

  const unsigned char* _text;
  int _limit;
  long _position = 0;
};

bool isHighSurrogate(unsigned short unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned short unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u32string StringUtils::utf8ToCodePoints(const char* text) {
  std::u32string result;
  if (!text) return result;
  Utf8Reader reader(text, -1);
  while (!reader.atEnd()) {
    const std::uint32_t value = reader.next().value;
    result.push_back(value == kInvalidChar ? U'\uFFFD' : char32_t(value));
  }
  return result;
}

std::size_t StringUtils::utf8CharacterAt(std::string_view text, std::size_t at, char32_t& value) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // `at` must lie inside text; only the following bytes are bounds-checked.
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  // Lead bytes C0 and C1 could only form overlong 2-byte forms and F5 upward exceed U+10FFFF, so
  // they, like continuation bytes, give 0 here.
  const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // 0x7F >> length keeps the lead's payload bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  char32_t decoded = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    decoded = (decoded << 6) | (byte(at + k) & 0x3F);
  }
  // Rejects overlong 3- and 4-byte forms and values above U+10FFFF, e.g. F4 90 80 80.
  if ((length == 3 && decoded < 0x800) || (length == 4 && decoded < 0x10000) ||
      decoded > 0x10FFFF) {
    return 0;
  }
  value = decoded;
  return length;
}

int cc_wcslen(const unsigned short* str) {
  if (!str) return 0;
  int length = 0;
  while (str[length] != 0) ++length;
  return length;
}

long cc_utf8_strlen(const char* p, int max) {
  if (!p) return 0;
  Utf8Reader reader(p, max);
  long count = 0;
  while (!reader.atEnd() && !reader.next().cut) ++count;
  return count;
}

unsigned short* cc_utf8_to_utf16(const char* str, int length, int* rUtf16Size) {
  // First pass: counts units, two for a value above U+FFFF, one for an invalid character; a null
  // str gives an array holding only the terminator.
  int size = 0;
  if (str) {
    Utf8Reader reader(str, length);
    while (!reader.atEnd()) {
      std::uint32_t value = reader.next().value;
      size += value != kInvalidChar && value > 0xFFFF ? 2 : 1;
    }
  }
  auto* units = new unsigned short[size + 1];
  int written = 0;
  if (str) {
    Utf8Reader reader(str, length);
    while (!reader.atEnd()) {
      std::uint32_t value = reader.next().value;
      if (value == kInvalidChar) {
        units[written++] = kInvalidUnit;
      } else if (value > 0xFFFF) {
        // U+1F600 leaves 0xF600: high 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
        value -= 0x10000;
        units[written++] = static_cast<unsigned short>(0xD800 + (value >> 10));
        units[written++] = static_cast<unsigned short>(0xDC00 + (value & 0x3FF));
      } else {
        units[written++] = static_cast<unsigned short>(value);
      }
    }
  }
  units[size] = 0;
  if (rUtf16Size) *rUtf16Size = size;
  return units;
}

char* cc_utf16_to_utf8(const unsigned short* str, int len, long* items_read, long* items_written) {
  if (!str) return nullptr;
  // Stops at `len` units or at the first 0 unit.
  auto inText = [&](long index) { return (len < 0 || index < len) && str[index] != 0; };
  auto fail = [&](long index) -> char* {
    if (items_read) *items_read = index;
    if (items_written) *items_written = 0;
    return nullptr;
  };

  long bytes = 0;
  long index = 0;
  unsigned short high = 0;
  for (; inText(index); ++index) {
    unsigned short unit = str[index];
    std::uint32_t value = unit;
    if (isLowSurrogate(unit)) {
      // A low surrogate with no high one before it fails at its own index.
      if (!high) return fail(index);
      value = (std::uint32_t(high - 0xD800) << 10) + (unit - 0xDC00) + 0x10000;
      high = 0;
    } else if (high) {
      // A high surrogate followed by anything but a low one fails at the index of that following
      // unit.
      return fail(index);
    } else if (isHighSurrogate(unit)) {
      high = unit;
      continue;
    }
    // With a null buffer cc_utf8_encode_char only answers the byte count.
    bytes += cc_utf8_encode_char(value, nullptr);
  }
  long consumed = index;
  if (high) {
    // index - 1 is the index of the trailing high surrogate.
    if (!items_read) return fail(index - 1);
    --consumed;  // the unpaired high surrogate stays for the caller
  }

  auto* text = new char[bytes + 1];
  long written = 0;
  // Only the consumed units, all checked in the first pass, so each high surrogate here has its
  // low surrogate next.
  for (index = 0; index < consumed; ++index) {
    std::uint32_t value = str[index];
    if (isHighSurrogate(str[index])) {
      ++index;
      value = (std::uint32_t(value - 0xD800) << 10) + (str[index] - 0xDC00) + 0x10000;
    }
    written += cc_utf8_encode_char(value, text + written);
  }
  text[written] = '\0';
  if (items_read) *items_read = consumed;
  if (items_written) *items_written = written;
  return text;
}

int cc_utf8_encode_char(std::uint32_t c, char* outbuf) {
  int length;
  unsigned char first;
  if (c < 0x80) {
    length = 1, first = 0x00;
  } else if (c < 0x800) {
    length = 2, first = 0xC0;
  } else if (c < 0x10000) {
    length = 3, first = 0xE0;
  } else if (c < 0x200000) {
    length = 4, first = 0xF0;
  } else if (c < 0x4000000) {
    length = 5, first = 0xF8;
  } else {
    length = 6, first = 0xFC;
  }
  if (outbuf) {
    // Fills from the last byte backward, six bits each, and puts the rest in the lead: U+20AC
    // gives AC, 82, then E0 | 2 = E2.
    for (int i = length - 1; i > 0; --i) {
      outbuf[i] = static_cast<char>(0x80 | (c & 0x3F));
      c >>= 6;
    }
    outbuf[0] = static_cast<char>(first | c);
  }
  return length;
}

bool isspace_unicode(unsigned short ch) {
  return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 ||
         ch == 0x1680 || (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 ||
         ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

bool iscjk_unicode(unsigned short ch) {
  return (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x9FBF) ||
         (ch >= 0xAC00 && ch <= 0xD7AF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
         (ch >= 0xFE30 && ch <= 0xFE4F);
}

void cc_utf8_trim_ws(std::vector<unsigned short>& str) {
  size_t end = str.size();
  while (end > 0 && isspace_unicode(str[end - 1])) --end;
  str.resize(end);
}

int cc_utf8_find_last_not_char(const std::vector<unsigned short>& str, unsigned short c) {
  // Scans from the end, so a string made only of `c` or an empty one gives -1.
  for (size_t i = str.size(); i > 0; --i) {
    if (str[i - 1] != c) return static_cast<int>(i - 1);
  }
  return -1;
}

}  // namespace kite
