#pragma once

#include <string>

#include "kite/math/BlendFunc.h"
#include "kite/math/Color.h"
#include "kite/math/VertexTypes.h"

namespace kite {

// Returned by reference by getters that have no text to give.
inline const std::string STD_STRING_EMPTY;

}  // namespace kite
