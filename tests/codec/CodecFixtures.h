#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/SourcePath.h"

namespace test {

using Bytes = std::vector<unsigned char>;

// Bytes of a file in tests/fixtures/codec (see its README for how they were made).
inline Bytes readCodecFixture(const std::string& name) {
  std::ifstream file(test::sourcePath("tests/fixtures/codec/") + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The byte pattern tools/fixtures/make_codec_fixtures.py packs into pattern.cczp.
inline Bytes codecPattern(size_t length) {
  Bytes out;
  uint32_t x = 1;
  for (size_t i = 0; i < length; ++i) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    out.push_back(static_cast<unsigned char>(x >> 16));
  }
  return out;
}

// Owns a buffer handed out by the engine for freeing with free.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

}  // namespace test
