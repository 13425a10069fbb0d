#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A picture as 8-bit RGBA pixels, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// PNG files for reference images and failure reports.
bool readPng(const std::string& path, RgbaImage& image, std::string* error = nullptr);
bool writePng(const std::string& path, const RgbaImage& image);

}  // namespace test
