/*
 * Formats printf-style text into a std::string and splits zero-terminated UTF-8 text into
 * characters. utf8SequenceLength classifies one lead byte, utf8CharOffsets walks a whole text with
 * it, and StringUtils::utf8Length counts the offsets.
 */
#include "game/base/TextUtils.h"

#include <cstdio>
#include <cstring>

std::string formatText(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  va_list copy;
  // vsnprintf consumes its va_list, so a copy is kept for a second pass when the result does not
  // fit.
  va_copy(copy, args);
  // Answers the full length the result needs, without the terminator, even when the output was cut
  // to the buffer.
  int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  std::string text;
  if (length < 0) {
    va_end(copy);
    return text;
  }
  if (static_cast<size_t>(length) < sizeof(buffer)) {
    text.assign(buffer, static_cast<size_t>(length));
  } else {
    // Example: a 300-character result reports 300, so the text is sized to 300 and written again
    // with room for 301, the terminator landing in the string's own end slot.
    text.resize(static_cast<size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, copy);
  }
  va_end(copy);
  return text;
}

int utf8SequenceLength(const unsigned char* bytes, size_t remaining) {
  auto continued = [bytes](int count) {
    for (int i = 1; i <= count; ++i) {
      if ((bytes[i] & 0xC0) != 0x80) return false;
    }
    return true;
  };
  const unsigned char lead = bytes[0];
  struct Form {
    unsigned char mask;
    unsigned char value;
    int length;
  };
  static constexpr Form kForms[] = {
      {0xFE, 0xFC, 6}, {0xFC, 0xF8, 5}, {0xF8, 0xF0, 4}, {0xF0, 0xE0, 3}, {0xE0, 0xC0, 2}};
  // Forms are tried longest first, and each mask keeps one bit more than its pattern, so at most
  // one form matches. Example: 0xE4 masked by 0xF0 is 0xE0, so with at least 3 bytes left and two
  // following bytes of the form 10xxxxxx it answers 3. The length test comes before continued, so
  // no byte past the text is read, and only bit patterns are checked.
  for (const Form& form : kForms) {
    if ((lead & form.mask) == form.value && remaining >= static_cast<size_t>(form.length) &&
        continued(form.length - 1)) {
      return form.length;
    }
  }
  return 1;
}

std::vector<size_t> utf8CharOffsets(const char* text) {
  std::vector<size_t> offsets;
  if (text == nullptr) return offsets;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t length = std::strlen(text);
  size_t offset = 0;
  while (offset < length) {
    // Each step moves at least one byte, so the loop ends; "aé" (61 C3 A9) gives the offsets 1 and
    // 3.
    offset += static_cast<size_t>(utf8SequenceLength(bytes + offset, length - offset));
    offsets.push_back(offset);
  }
  return offsets;
}

namespace StringUtils {

int utf8Length(const char* text) { return static_cast<int>(utf8CharOffsets(text).size()); }

}  // namespace StringUtils
