#pragma once

#include "kite/math/Geometry.h"

// What the renderer reads from the director: its renderer, its window size and how long
// it has been drawing. Main thread only.

namespace kite {

class Renderer;

namespace directorlink {

// The director's renderer.
Renderer* renderer();
// The director's window size in design units.
Size winSize();
// Frames drawn × the animation interval, in seconds.
double drawingTime();

}  // namespace directorlink

}  // namespace kite
