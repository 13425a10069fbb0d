/*
 * Answers each query with null, a default-constructed Size or zero.
 */
#include "kite/renderer/DirectorLink.h"

namespace kite::directorlink {

Renderer* renderer() { return nullptr; }

Size winSize() { return Size(); }

double drawingTime() { return 0.0; }

}  // namespace kite::directorlink
