#pragma once

#include <cstdint>

#include "kite/platform/GLView.h"

namespace test {

// Makes the director draw headless into a new view of the size, reading its clock from
// `nowMicroseconds`, which the test advances. Null when this machine has no headless
// OpenGL ES 2.0 surface; the director then has only its clock.
kite::GLView* startHeadlessDirector(const char* name, float width, float height,
                                    const int64_t* nowMicroseconds);

}  // namespace test
