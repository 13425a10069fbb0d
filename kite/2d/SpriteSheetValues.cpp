/*
 * The pair and brace checks walk one position through the text with helpers that skip spaces,
 * match one character, or take one number ending at the next comma or closing brace. isBraceForm
 * then requires nothing but spaces after the last brace. The value checks accept numeric types
 * directly and hand text to the same whole-number test.
 */
#include "kite/2d/SpriteSheetValues.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "kite/math/NumberText.h"

namespace kite::sheet {

namespace {

void skipSpaces(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// Skips spaces first, so spaces are allowed before any brace or comma; the position moves past the
// spaces even when the character then does not match.
bool expect(std::string_view text, size_t& at, char wanted) {
  skipSpaces(text, at);
  if (at >= text.size() || text[at] != wanted) return false;
  ++at;
  return true;
}

// Works on a null-terminated copy because readNumber reads a C string. Leading and trailing spaces
// or tabs are allowed. An empty or all-space part, a partly numeric part such as "3x", and a
// non-finite result are all rejected.
bool wholeNumber(std::string_view text) {
  const std::string copy(text);
  const char* begin = copy.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  if (*begin == '\0') return false;
  const char* end = nullptr;
  const double parsed = readNumber(begin, &end);
  if (end == begin || !std::isfinite(parsed)) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0';
}

// The number runs up to the next ',' or '}', and the text is malformed when neither lies ahead.
// The position stops on that delimiter for the following expect: in "{2, 3}" starting at 1, the
// part "2" ends at 2.
bool number(std::string_view text, size_t& at) {
  const size_t end = text.find_first_of(",}", at);
  if (end == std::string_view::npos || !wholeNumber(text.substr(at, end - at))) return false;
  at = end;
  return true;
}

bool pair(std::string_view text, size_t& at) {
  return expect(text, at, '{') && number(text, at) && expect(text, at, ',') && number(text, at) &&
         expect(text, at, '}');
}

}  // namespace

// Any `pairs` other than 1 takes the two-pair form, for example "{ {0,0},{64,32} }".
bool isBraceForm(std::string_view text, int pairs) {
  size_t at = 0;
  bool good = pairs == 1 ? pair(text, at)
                         : expect(text, at, '{') && pair(text, at) && expect(text, at, ',') &&
                               pair(text, at) && expect(text, at, '}');
  if (!good) return false;
  skipSpaces(text, at);
  return at == text.size();
}

bool isNumber(const Value& value) {
  switch (value.getType()) {
    case Value::Type::BYTE:
    case Value::Type::INTEGER:
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
      return true;
    case Value::Type::STRING:
      return wholeNumber(value.asString());
    default:
      return false;
  }
}

// Text other than the four words falls through to isNumber, so "2.5" also counts as a flag, while
// "yes" does not.
bool isFlag(const Value& value) {
  if (value.getType() == Value::Type::BOOLEAN) return true;
  if (value.getType() == Value::Type::STRING) {
    const std::string text = value.asString();
    return text == "true" || text == "false" || text == "0" || text == "1";
  }
  return isNumber(value);
}

}  // namespace kite::sheet
