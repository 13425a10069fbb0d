#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kite {

// The bytes of one font file, shared by everything that opens faces from it.
using FontFileBytes = std::shared_ptr<const std::vector<unsigned char>>;

// The one reader of font files: reads a file through the file layer once and hands the
// same bytes to every caller while any of them still holds them (FreeType fonts of the
// labels, the system-font renderer). Null for a file that cannot be read or is empty.
// Main thread (the file layer's thread); the table itself is locked.
FontFileBytes loadFontFile(const std::string& fullPath);

// Whether the bytes of the file are held by somebody (for tests).
bool isFontFileLoaded(const std::string& fullPath);

}  // namespace kite
