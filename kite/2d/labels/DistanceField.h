#pragma once

#include <vector>

namespace kite {

// Turns a glyph's coverage image (w × h bytes, rows top to bottom, 0 outside, 255
// inside) into a signed distance field 3 pixels larger on each side: (w + 6) × (h + 6)
// bytes, 128 on the edge, 16 steps per pixel of distance (higher inside). The distance
// is the anti-aliased Euclidean distance transform, which measures the distance to the
// edge inside an anti-aliased edge pixel from its coverage and the local gradient.
// Pure; any thread.
std::vector<unsigned char> makeDistanceMap(const unsigned char* img, long width, long height);

}  // namespace kite
