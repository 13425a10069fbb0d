#pragma once

#include "kite/platform/GLView.h"

namespace test {

// Makes the director draw headless into a new view of the size; its frame times come from
// the process clock, which the test sets with a TestClock. Null when this machine has no
// headless OpenGL ES 2.0 surface.
kite::GLView* startHeadlessDirector(const char* name, float width, float height);

}  // namespace test
