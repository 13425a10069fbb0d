#pragma once

#include <string>

#include "kite/base/Data.h"

namespace kite {

// Renders text into an RGBA bitmap with FreeType; fontconfig finds system fonts.
// This is the Linux half of Device::getTextureDataForText.
//
// Fonts: an empty name is the default font, "DejaVu Sans". A name ending in ".ttf",
// ".otf" or ".ttc" is a font file, found and read through FileUtils (bundle folder and
// search paths); any other name is a family, full or PostScript name looked up with
// fontconfig ("sans-serif", "serif" and "monospace" are accepted as they are); a family the
// machine lacks ("Helvetica") quietly stands for fontconfig's substitute, as in any other
// program. A font file that cannot be found or read is logged once and replaced by the
// default font; a machine without any usable font logs that once.
//
// Any thread for system fonts; font files, like the file layer, want the main thread.
// Found fonts are cached process-wide under a lock.

// The default font family.
extern const char* const kDefaultFontFamily;

struct TextRasterRequest {
  std::string fontName;
  // Pixels per em.
  int fontSize = 0;
  // The box; 0 leaves that side fitted to the text.
  float boxWidth = 0;
  float boxHeight = 0;
  unsigned char fillRed = 255;
  unsigned char fillGreen = 255;
  unsigned char fillBlue = 255;
  // A black outline of a tenth of the font size; the stroke size sets the margin kept
  // free around the text.
  bool strokeEnabled = false;
  float strokeSize = 0;
  // Low four bits horizontal (1 left, 2 right, 3 centre), high four bits vertical
  // (1 top, 2 bottom, 3 centre); other values act as left and bottom.
  unsigned char alignment = 0x33;
  // A bitmap wider or higher than this fails.
  int maxTextureSize = 4096;
};

// Fills `pixels` with width × height RGBA pixels (premultiplied alpha, top row first)
// and answers true. A null text, a font size outside 1 .. maxTextureSize, no usable font,
// an empty bitmap (empty text) or one above the maximum size answer false with `pixels`,
// `width` and `height` unchanged; the last three and the font size log one line.
bool rasterizeText(const char* text, const TextRasterRequest& request, Data& pixels, int& width,
                   int& height);

// The text as rasterizeText lays it out for `request` (its font, size and box width), cut to
// at most `maxLines` lines and, when the box has a height, to the lines that fit in it (at
// least one). When anything is left out the last line kept ends with `ellipsis`, that line
// shortened (and stripped of trailing spaces) until both fit in the box width. Text that
// fits, and any text when the font cannot be used, is answered unchanged. Same threads as
// rasterizeText.
std::string cutTextToLines(const std::string& text, const TextRasterRequest& request, int maxLines,
                           const std::string& ellipsis);

// The font file and face index fontconfig answers for a pattern such as
// "sans-serif:lang=zh-cn" (its best match, as an absolute path); false when fontconfig
// cannot answer. Any thread.
bool findSystemFontFile(const std::string& pattern, std::string& path, int& faceIndex);

}  // namespace kite
