#pragma once

#include <string_view>

#include "kite/base/Value.h"

namespace kite::sheet {

// Shape checks for values read from sprite-sheet and animation property lists, so that a
// malformed file is reported instead of being read as zeros.

// "{a,b}" when `pairs` is 1, "{{a,b},{c,d}}" when it is 2; spaces allowed around the parts,
// each part a whole finite number.
bool isBraceForm(std::string_view text, int pairs);
// An integer, float or double, or text holding one whole finite number.
bool isNumber(const Value& value);
// A boolean, a number, or one of the texts "true", "false", "0", "1".
bool isFlag(const Value& value);
// Text of any content.
inline bool isText(const Value& value) { return value.getType() == Value::Type::STRING; }
inline bool isMap(const Value& value) { return value.getType() == Value::Type::MAP; }
inline bool isVector(const Value& value) { return value.getType() == Value::Type::VECTOR; }

}  // namespace kite::sheet
