// Font files as hot updates bring them, drawn by the rich-text glyph renderer in every
// style. Input: style, pixel size, stroke width in eighths of a pixel, then the font file.
// Every glyph bitmap stays within the box cap around the pen origin, whatever the font's own
// boxes claim, and every pixel write stays inside its bitmap (the sanitizers watch).
#include <ft2build.h>
#include FT_FREETYPE_H

#include "game/dfont/FontCatalog.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FT_Library library = [] {
    FT_Library created = nullptr;
    FT_Init_FreeType(&created);
    return created;
  }();
  fuzz::InputReader input(data, size);
  const int style = input.byte() % 5;
  const int pixels = input.byte();
  const float stroke = float(input.byte()) / 8.0f;
  const std::string path = fuzz::writeScratchFile("font", input.rest());
  std::unique_ptr<dfont::FontFace> face =
      dfont::FontFace::open(library, path, dfont::FontFace::Source::System, 0, pixels, pixels);
  if (!face) return 0;
  dfont::addStylePasses(face.get(), style, 0xFFFFFFFF, stroke, 0xFF000000);
  const int extent = face->getPassSet()->getMaxExtent();
  FT_Face ft = face->getFTFace();
  FT_UInt index = 0;
  FT_ULong code = FT_Get_First_Char(ft, &index);
  for (int i = 0; i < 16 && index != 0; ++i) {
    dfont::RenderedGlyph glyph;
    if (face->loadGlyph(code, glyph)) {
      FUZZ_CHECK(glyph.bitmap != nullptr);
      FUZZ_CHECK(glyph.bitmap->getStrideWidth() <= 3 * extent / 2 + 2);
      FUZZ_CHECK(glyph.bitmap->getStrideHeight() <= 3 * extent / 2 + 2);
      glyph.bitmap->release();
    }
    code = FT_Get_Next_Char(ft, code, &index);
  }
  return 0;
}
