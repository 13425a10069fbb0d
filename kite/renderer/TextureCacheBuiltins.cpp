// The built-in textures of the texture cache, all drawn here at first use.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kite/base/FontDefinition.h"
#include "kite/base/Log.h"
#include "kite/platform/Device.h"
#include "kite/platform/Image.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite {

namespace {

// The statistics labels' character sheet: one row of 12 × 32 cells from '.' on.
constexpr int kFPSImageWidth = 999;
// The sheet is 999 pixels wide, which gives 999 / 12 = 83 cells with 3 columns spare. It is 54
// high, but only the top 32 rows receive glyphs and the rest stay transparent.
constexpr int kFPSImageHeight = 54;
constexpr int kFPSCellWidth = 12;
constexpr int kFPSCellHeight = 32;
constexpr char kFPSFirstCharacter = '.';

constexpr int kFireSize = 32;
constexpr int kFireCentreAlpha = 239;

// Wraps 8-bit RGBA bytes in an Image and passes it to addImage(Image*, key), which caches the
// texture under key; the result is null when the Image cannot be made. The Image's own reference
// is dropped once the texture has been made from it.
Texture2D* addRawImage(TextureCache* cache, const std::vector<uint8_t>& rgba, int width, int height,
                       bool premultiplied, const char* key) {
  auto* image = new Image();
  Texture2D* texture = nullptr;
  if (image->initWithRawData(rgba.data(), ssize_t(rgba.size()), width, height, 8, premultiplied)) {
    texture = cache->addImage(image, key);
  }
  image->release();
  return texture;
}

// Copies a rendered glyph into its cell, centred, clipping what does not fit.
void blitCentred(const Data& glyph, int glyphWidth, int glyphHeight, std::vector<uint8_t>& sheet,
                 int cellX) {
  // Negative margins are clipped. A 16-pixel-wide glyph starts at cellX − 2 and loses its columns
  // 0, 1, 14 and 15, while a 22-pixel-high glyph starts at row 5.
  const int offsetX = cellX + (kFPSCellWidth - glyphWidth) / 2;
  const int offsetY = (kFPSCellHeight - glyphHeight) / 2;
  for (int y = 0; y < glyphHeight; ++y) {
    const int sheetY = offsetY + y;
    if (sheetY < 0 || sheetY >= kFPSCellHeight) continue;
    for (int x = 0; x < glyphWidth; ++x) {
      const int sheetX = offsetX + x;
      if (sheetX < cellX || sheetX >= cellX + kFPSCellWidth) continue;
      // The glyph is read as RGBA rows of glyphWidth pixels, four bytes each.
      const uint8_t* from = glyph.getBytes() + (size_t(y) * size_t(glyphWidth) + size_t(x)) * 4;
      uint8_t* to = &sheet[(size_t(sheetY) * kFPSImageWidth + size_t(sheetX)) * 4];
      std::copy(from, from + 4, to);
    }
  }
}

}  // namespace

Texture2D* TextureCache::getWhiteTexture() {
  if (Texture2D* cached = getTextureForKey(WHITE_IMAGE_KEY)) return cached;
  // 16 bytes of 0xFF make four opaque white pixels.
  return addRawImage(this, std::vector<uint8_t>(2 * 2 * 4, 0xFF), 2, 2, false, WHITE_IMAGE_KEY);
}

Texture2D* TextureCache::getFireTexture() {
  if (Texture2D* cached = getTextureForKey(FIRE_IMAGE_KEY)) return cached;
  // White, with an alpha that falls smoothly from the centre to nothing at the edge.
  std::vector<uint8_t> rgba(size_t(kFireSize) * kFireSize * 4);
  const float centre = (kFireSize - 1) / 2.0f;
  for (int y = 0; y < kFireSize; ++y) {
    for (int x = 0; x < kFireSize; ++x) {
      const float dx = (float(x) - centre) / centre;
      const float dy = (float(y) - centre) / centre;
      const float falloff = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
      uint8_t* pixel = &rgba[(size_t(y) * kFireSize + size_t(x)) * 4];
      pixel[0] = pixel[1] = pixel[2] = 255;
      pixel[3] = static_cast<uint8_t>(std::lround(kFireCentreAlpha * falloff * falloff));
    }
  }
  return addRawImage(this, rgba, kFireSize, kFireSize, false, FIRE_IMAGE_KEY);
}

Texture2D* TextureCache::getFPSImagesTexture() {
  if (Texture2D* cached = getTextureForKey(FPS_IMAGES_KEY)) return cached;

  // White characters with a black outline, in a monospaced system font.
  FontDefinition font;
  font.fontName = "DejaVu Sans Mono";
  font.fontSize = 18;
  font.fontFillColor = Color3B::WHITE;
  font.strokeEnabled = true;
  font.strokeSize = 1;

  std::vector<uint8_t> sheet(size_t(kFPSImageWidth) * kFPSImageHeight * 4, 0);
  // Cell n holds the character '.' + n. Cells 81 and 82 reach 127 and above and are skipped, so
  // the drawn characters run from '.' to '~'.
  const int cells = kFPSImageWidth / kFPSCellWidth;
  for (int cell = 0; cell < cells; ++cell) {
    const char text[2] = {static_cast<char>(kFPSFirstCharacter + cell), '\0'};
    if (text[0] == ' ' || static_cast<unsigned char>(text[0]) >= 0x7F) continue;
    int width = 0;
    int height = 0;
    const Data glyph =
        Device::getTextureDataForText(text, font, Device::TextAlign::CENTER, width, height);
    // A glyph that cannot be drawn leaves its cell transparent; the sheet is still made and
    // cached.
    if (glyph.isNull()) {
      log("TextureCache: cannot draw '%s' for the statistics labels", text);
      continue;
    }
    blitCentred(glyph, width, height, sheet, cell * kFPSCellWidth);
  }
  // Only this sheet is passed as premultiplied; the white and fire images are not.
  return addRawImage(this, sheet, kFPSImageWidth, kFPSImageHeight, true, FPS_IMAGES_KEY);
}

}  // namespace kite
