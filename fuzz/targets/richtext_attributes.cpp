// Attribute values of rich-text markup: colours, lengths, percentages, alignments, number
// lists and style declarations. Input: values separated by NUL bytes. No reader looks past
// its value, and each result keeps the shape its syntax promises.
#include <string>

#include "game/richtext/RAttributes.h"
#include "support/FuzzSupport.h"

using namespace kite::extension;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    // An exact-size copy, so that a read past the value is a read past the allocation.
    const std::string value = input.substr(start, end - start);
    const uint32_t color = parseColor(value);
    if (value.size() != 7 && value.size() != 9) FUZZ_CHECK(color == 0);
    parseLength(value);
    const RLengthOrPercent both = parseLengthOrPercent(value);
    FUZZ_CHECK(both.percent == 0.0f || both.absolute == 0);
    int align = -1;
    if (parseAlignment(value, &align)) {
      FUZZ_CHECK(align >= 0 && align <= 2);
    } else {
      FUZZ_CHECK(align == -1);
    }
    int16_t numbers[4];
    parseFourNumbers(value, numbers);
    for (const auto& [name, declared] : parseStyle(value)) {
      FUZZ_CHECK(name.find(';') == std::string::npos && name.find(':') == std::string::npos);
      FUZZ_CHECK(!declared.empty() && declared.front() != ' ' && declared.front() != ':' &&
                 declared.back() != ' ' && declared.find(';') == std::string::npos);
    }
    start = end + 1;
  }
  return 0;
}
