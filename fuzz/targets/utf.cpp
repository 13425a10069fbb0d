// The UTF-8 and UTF-16 helpers over arbitrary bytes. They must agree with each other:
// the number of characters, of code points and of 16-bit units of one text; valid UTF-8
// goes to units and back unchanged, and units (read as arbitrary 16-bit text) go to UTF-8
// and back unchanged whenever the conversion succeeds. A text as a log line shows it is
// well-formed UTF-8 without a control character, and its escapes give back the bytes shown,
// the whole text or, cut, a start of it that ends at a character's end.
#include <cstring>
#include <string>
#include <vector>

#include "kite/base/StringUtils.h"
#include "support/FuzzSupport.h"

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF), by the table of the Unicode standard.
bool wellFormed(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = uint8_t(text[i]);
    int need = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF)
      need = 1;
    else if (b == 0xE0)
      need = 2, low = 0xA0;
    else if (b == 0xED)
      need = 2, high = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF)
      need = 2;
    else if (b == 0xF0)
      need = 3, low = 0x90;
    else if (b == 0xF4)
      need = 3, high = 0x8F;
    else if (b >= 0xF1 && b <= 0xF3)
      need = 3;
    else
      return false;
    if (i + size_t(need) >= text.size()) return false;
    for (int k = 1; k <= need; ++k) {
      const auto c = uint8_t(text[i + size_t(k)]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += size_t(need) + 1;
  }
  return true;
}

// The bytes a log line's escapes (\\ and decimal \ddd) stand for.
std::string unescaped(const std::string& shown) {
  std::string bytes;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      bytes += shown[i];
    } else if (i + 1 < shown.size() && shown[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else {
      size_t end = i + 1;
      while (end < shown.size() && end < i + 4 && shown[end] >= '0' && shown[end] <= '9') ++end;
      FUZZ_CHECK(end > i + 1);
      const int value = std::stoi(shown.substr(i + 1, end - i - 1));
      FUZZ_CHECK(value < 256);
      bytes += char(value);
      i = end - 1;
    }
  }
  return bytes;
}

// Checks printableText over the raw bytes, whole and cut at `cut`.
void checkPrintable(const std::string& raw, size_t cut) {
  for (const size_t maxBytes : {raw.size(), cut}) {
    std::string shown = kite::StringUtils::printableText(raw, maxBytes);
    const std::string tail = "...(" + std::to_string(raw.size()) + " bytes)";
    const bool wasCut = maxBytes < raw.size();
    if (wasCut) {
      FUZZ_CHECK(shown.ends_with(tail));
      shown.resize(shown.size() - tail.size());
    }
    FUZZ_CHECK(wellFormed(shown));
    for (size_t i = 0; i < shown.size(); ++i) {
      const auto byte = uint8_t(shown[i]);
      FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
      FUZZ_CHECK(!(byte == 0xC2 && uint8_t(shown[i + 1]) < 0xA0));
    }
    const std::string bytes = unescaped(shown);
    FUZZ_CHECK(raw.compare(0, bytes.size(), bytes) == 0);
    // Cut, it keeps every character that fits whole; a longer one, or a stray byte, follows.
    FUZZ_CHECK(wasCut ? bytes.size() <= maxBytes && bytes.size() + 4 > maxBytes
                      : bytes.size() == raw.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::AllocationBudget budget(size, 64 * 1024);
  // The engine's texts end at a zero byte.
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  checkPrintable(std::string(reinterpret_cast<const char*>(data), size),
                 size > 0 ? data[size - 1] % (size + 1) : 0);

  const std::u32string points = kite::StringUtils::utf8ToCodePoints(text.c_str());
  int unitCount = -1;
  unsigned short* units = kite::cc_utf8_to_utf16(text.c_str(), -1, &unitCount);
  FUZZ_CHECK(units != nullptr && unitCount >= 0 && size_t(unitCount) <= text.size());
  FUZZ_CHECK(units[unitCount] == 0 && kite::cc_wcslen(units) == unitCount);
  // Bounded by `max`: the same text cut anywhere must not read past the cut.
  const long characters = kite::cc_utf8_strlen(text.c_str(), -1);
  FUZZ_CHECK(characters >= 0 && size_t(characters) <= text.size());
  if (!text.empty()) {
    const int cut = int(data[0] % (text.size() + 1));
    const std::string head = text.substr(0, size_t(cut));
    const long partial = kite::cc_utf8_strlen(head.data(), cut);
    FUZZ_CHECK(partial >= 0 && partial <= characters);
    int cutUnits = 0;
    delete[] kite::cc_utf8_to_utf16(head.data(), cut, &cutUnits);
    FUZZ_CHECK(cutUnits <= unitCount);
  }

  if (wellFormed(text)) {
    size_t expectedUnits = 0;
    for (char32_t c : points) expectedUnits += c > 0xFFFF ? 2 : 1;
    FUZZ_CHECK(size_t(characters) == points.size());
    FUZZ_CHECK(size_t(unitCount) == expectedUnits);
    long read = 0, written = 0;
    char* back = kite::cc_utf16_to_utf8(units, unitCount, &read, &written);
    FUZZ_CHECK(back != nullptr && read == unitCount && size_t(written) == text.size());
    FUZZ_CHECK(std::memcmp(back, text.data(), text.size()) == 0);
    delete[] back;
    // Each code point encodes to the bytes it came from.
    std::string encoded;
    for (char32_t c : points) {
      char buffer[8];
      const int length = kite::cc_utf8_encode_char(uint32_t(c), buffer);
      FUZZ_CHECK(length >= 1 && length <= 4 &&
                 kite::cc_utf8_encode_char(uint32_t(c), nullptr) == length);
      encoded.append(buffer, size_t(length));
    }
    FUZZ_CHECK(encoded == text);
  }
  delete[] units;

  // The input as arbitrary 16-bit units, up to the first 0 unit.
  std::vector<unsigned short> wide(size / 2 + 1, 0);
  std::memcpy(wide.data(), data, size / 2 * 2);
  long read = 0, written = 0;
  char* utf8 = kite::cc_utf16_to_utf8(wide.data(), -1, &read, &written);
  if (utf8 != nullptr) {
    FUZZ_CHECK(size_t(written) == std::strlen(utf8));
    int again = 0;
    unsigned short* roundTrip = kite::cc_utf8_to_utf16(utf8, int(written), &again);
    FUZZ_CHECK(again == read && std::memcmp(roundTrip, wide.data(), size_t(read) * 2) == 0);
    delete[] roundTrip;
    delete[] utf8;
  }
  std::vector<unsigned short> trimmed(wide.begin(),
                                      wide.begin() + long(kite::cc_wcslen(wide.data())));
  const size_t before = trimmed.size();
  kite::cc_utf8_trim_ws(trimmed);
  FUZZ_CHECK(trimmed.size() <= before);
  if (!trimmed.empty()) FUZZ_CHECK(!kite::isspace_unicode(trimmed.back()));
  const int last = kite::cc_utf8_find_last_not_char(trimmed, 0x20);
  FUZZ_CHECK(last >= -1 && last < int(trimmed.size()));
  return 0;
}
