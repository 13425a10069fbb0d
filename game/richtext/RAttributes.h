#pragma once

#include <cstdint>
#include <string>

#include "game/richtext/RichInterfaces.h"

// The syntax of attribute values shared by every rich-text tag. Each reader takes the value
// as the markup gave it (a missing attribute is the empty string) and never reads past it.
namespace kite::extension {

// Trailing spaces, 'p' and 'x' removed, then the leading decimal number (blanks and a
// sign allowed, 0 when there is none), cut into the 16-bit range: "12px", "12 px", "12"
// read 12; "", "px" and "x10" read 0.
int16_t parseLength(const std::string& value);

// "50%" reads 0.5; a value not ending in '%' reads 0.
float parsePercentage(const std::string& value);

// A length or a percentage: `absolute` is 0 when `percent` is not.
struct RLengthOrPercent {
  int16_t absolute = 0;
  float percent = 0.0f;
};
RLengthOrPercent parseLengthOrPercent(const std::string& value);

// A percentage of an available size, truncated toward zero and held to the 16-bit range. The
// percentage comes from markup and may be huge, infinite or not a number: a product that is
// not a number reads 0.
int16_t scalePercent(float percent, int64_t available);

// "#RRGGBB" (alpha 255) or "#RRGGBBAA" as a colour word 0xAABBGGRR; anything else reads 0,
// a character that is not a hex digit counts as -1.
uint32_t parseColor(const std::string& value);

// "left" 0, "right" 1, "center" 2, "top" 1, "bottom" 0, "middle" 2 into *target; any
// other value leaves *target unchanged and answers false.
bool parseAlignment(const std::string& value, int* target);

// Up to four lengths separated by runs of spaces; missing numbers read 0.
void parseFourNumbers(const std::string& value, int16_t out[4]);

// "name: value; name2: value2": each declaration cut at its first ':', the name as written
// (not trimmed), the value without leading spaces and colons or trailing spaces. A
// declaration without ':' or with an empty value is ignored; a later one replaces an
// earlier one of the same name.
RAttributeMap parseStyle(const std::string& value);

// The C library's atoi over a bounded text: leading blanks and a sign, then digits;
// saturates at the int range instead of overflowing.
int parseInteger(const std::string& value);

}  // namespace kite::extension
