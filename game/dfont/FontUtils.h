#pragma once

#include <cstdint>
#include <string>

// Registers the fonts of the rich-text labels in the glyph font catalog under aliases.
// Static operations, called by scripts (class FontUtils); GL thread.
class FontUtils {
 public:
  // Registers `alias` unless it is registered already (true, the existing font unchanged).
  // A file that is null, empty or missing is replaced by the default font file (see
  // setDefaultFontFile); the font catalog falls back further when that cannot be opened.
  // True when the alias was already registered or now uses the requested file; false when
  // the requested file was not used (the alias then draws with a fallback face, or, when
  // even that failed, with the default font).
  static bool createFont(const char* alias, const char* fontFile, uint32_t color, int size,
                         int style = 0, float strokeWidth = 1.0f,
                         uint32_t outlineColor = 0xff000000, int faceIndex = 0, int reserved = 96);
  // The file used when a requested font file is missing or empty; "" until set.
  static void setDefaultFontFile(const char* path);
  // Does nothing: registered fonts stay for the whole run.
  static void removeAllFontCache();
};
