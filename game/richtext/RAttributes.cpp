/*
 * Turns attribute text from markup into numbers, colours, alignments and style maps. Each parser
 * is lenient: malformed input yields 0, false or an empty map rather than an error, and numbers
 * saturate at their type's bounds.
 */
#include "game/richtext/RAttributes.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "kite/math/NumberText.h"

namespace kite::extension {

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int parseInteger(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && isBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  int64_t number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    number = number * 10 + (value[i] - '0');
    // Saturating at INT_MAX + 1 lets "-2147483648" reach INT_MIN, while "2147483648" is clamped to
    // INT_MAX.
    if (number > int64_t(INT_MAX) + 1) number = int64_t(INT_MAX) + 1;
  }
  if (negative) number = -number;
  return int(std::clamp<int64_t>(number, INT_MIN, INT_MAX));
}

int16_t parseLength(const std::string& value) {
  size_t end = value.size();
  // Trailing spaces, 'p' and 'x' are stripped in any mix, so "12px" and "12 " both give 12.
  while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == 'p' || value[end - 1] == 'x')) {
    --end;
  }
  return clampToInt16(parseInteger(value.substr(0, end)));
}

float parsePercentage(const std::string& value) {
  // Only a value ending in '%' counts; the number before it is scaled by 0.01.
  if (value.empty() || value.back() != '%') return 0.0f;
  const std::string number = value.substr(0, value.size() - 1);
  return float(kite::readNumber(number.c_str())) * 0.01f;
}

RLengthOrPercent parseLengthOrPercent(const std::string& value) {
  RLengthOrPercent result;
  result.percent = parsePercentage(value);
  // A zero percentage falls back to the length; "0%" then parses as 0.
  result.absolute = result.percent != 0.0f ? 0 : parseLength(value);
  return result;
}

int16_t scalePercent(float percent, int64_t available) {
  const double product = double(percent) * double(available);
  if (std::isnan(product)) return 0;
  // Truncates toward zero and clamps. For example, 0.5 of 301 gives 150, and 2.0 of 40000 gives
  // 32767.
  return int16_t(std::clamp(std::trunc(product), double(INT16_MIN), double(INT16_MAX)));
}

uint32_t parseColor(const std::string& value) {
  if (value.empty() || value[0] != '#' || (value.size() != 7 && value.size() != 9)) return 0;
  // "#RRGGBB" gets opacity 255, and pairs are read from the last one down, so red ends in the low
  // byte. For example, "#FF0000" gives 0xFF0000FF, and "#RRGGBBAA" puts AA in the top byte.
  uint32_t result = value.size() == 7 ? 255 : 0;
  for (int pair = int(value.size()) - 2; pair >= 1; pair -= 2) {
    result = result * 256 +
             uint32_t(16 * hexDigit(value[size_t(pair)]) + hexDigit(value[size_t(pair) + 1]));
  }
  return result;
}

bool parseAlignment(const std::string& value, int* target) {
  static const struct {
    const char* word;
    int align;
  } kWords[] = {{"left", 0}, {"right", 1}, {"center", 2}, {"top", 1}, {"bottom", 0}, {"middle", 2}};
  for (const auto& entry : kWords) {
    if (value == entry.word) {
      if (target) *target = entry.align;
      return true;
    }
  }
  return false;
}

void parseFourNumbers(const std::string& value, int16_t out[4]) {
  size_t i = 0;
  for (int n = 0; n < 4; ++n) {
    while (i < value.size() && value[i] == ' ') ++i;
    const size_t start = i;
    while (i < value.size() && value[i] != ' ') ++i;
    out[n] = parseLength(value.substr(start, i - start));
  }
}

RAttributeMap parseStyle(const std::string& value) {
  RAttributeMap declarations;
  size_t start = 0;
  while (start < value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    const std::string declaration = value.substr(start, end - start);
    const size_t colon = declaration.find(':');
    if (colon != std::string::npos) {
      // The value loses leading spaces and colons and trailing spaces; the key is kept as written
      // before the first colon.
      size_t first = colon + 1;
      while (first < declaration.size() &&
             (declaration[first] == ' ' || declaration[first] == ':')) {
        ++first;
      }
      size_t last = declaration.size();
      while (last > first && declaration[last - 1] == ' ') --last;
      // Declarations with an empty value are dropped; a repeated key keeps its last value.
      if (last > first) {
        declarations[declaration.substr(0, colon)] = declaration.substr(first, last - first);
      }
    }
    start = end;
    while (start < value.size() && (value[start] == ';' || value[start] == ' ')) ++start;
  }
  return declarations;
}

}  // namespace kite::extension
