#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/SourcePath.h"

namespace test {

using Bytes = std::vector<unsigned char>;

// Bytes of a file in tests/fixtures/images (see its README for how each was made).
inline Bytes readImageFixture(const std::string& name) {
  std::ifstream file(test::sourcePath("tests/fixtures/images/") + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The pictures of tools/fixtures/make_image_fixtures.py: 13 x 9 pixels.
constexpr int kPatternWidth = 13;
constexpr int kPatternHeight = 9;

inline std::array<int, 4> rgbaPattern(int x, int y) {
  return {x * 19, y * 28, 200 - x * 8 - y * 6, 255 - x * 9 - y * 12};
}

inline int greyPattern(int x, int y) { return (x * 17 + y * 9) & 0xFF; }

// The solid colour of mipmap level i in the container fixtures, as RGB565 words.
constexpr uint16_t kLevelColours[] = {0xF800, 0x07E0, 0x001F, 0xFFE0,
                                      0xF81F, 0x07FF, 0x8410, 0xFFFF};

}  // namespace test
