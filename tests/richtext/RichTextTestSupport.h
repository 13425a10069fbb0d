#pragma once

#include <string>

#include "support/RgbaImage.h"

namespace kite {
class Texture2D;
}

namespace test {

// Debian's font files the rich-text tests use.
extern const char* const kDejaVuSansFile;
extern const char* const kTerminusFile;
extern const char* const kMicroHeiFile;

// The glyph catalog lives for the whole process, and so do its page textures: the rich-text
// tests share one headless GL context for the whole program. False (with the reason) when
// the machine has none.
bool richTextGLReady(std::string* why = nullptr);

// Rows [0, height) of a texture, read back through a framebuffer, top row first.
RgbaImage readTextureRows(kite::Texture2D* texture, int width, int height);

}  // namespace test
