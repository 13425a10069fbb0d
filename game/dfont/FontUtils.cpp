/*
 * Registers script-requested rich-text fonts in the glyph catalog. It picks between the requested
 * file and a process-wide default file, and reports whether the requested file ended up in use.
 */
#include "game/dfont/FontUtils.h"

#include "game/dfont/FontCatalog.h"
#include "kite/base/Log.h"

namespace {

// A function-local static, so it exists before any call; it stays empty until setDefaultFontFile
// runs.
std::string& defaultFontFile() {
  static std::string file;
  return file;
}

}  // namespace

bool FontUtils::createFont(const char* alias, const char* fontFile, uint32_t color, int size,
                           int style, float strokeWidth, uint32_t outlineColor, int faceIndex,
                           int reserved) {
  dfont::FontCatalog* catalog = dfont::FontCatalog::getInstance();
  if (!alias) return false;
  if (catalog->findFont(alias, false)) return true;
  // The device font names count as present: they stand for the system's Chinese face.
  std::string path;
  dfont::FontFace::Source source;
  const bool useRequested =
      fontFile && *fontFile && catalog->resolveFontFile(fontFile, path, source);
  if (!useRequested) {
    kite::log("FontUtils: font file \"%s\" not found; \"%s\" uses the default font file",
              kite::loggedText(fontFile ? fontFile : "").c_str(), kite::loggedText(alias).c_str());
  }
  const std::string file = useRequested ? fontFile : defaultFontFile();
  dfont::GlyphFont* font = catalog->addFont(alias, file.c_str(), color, size, style, strokeWidth,
                                            outlineColor, faceIndex, reserved);
  // True only when the requested file resolved, the alias now maps to the returned font, and that
  // font's face opened exactly the resolved path; addFont's fallback to a device font changes the
  // path and so yields false.
  return useRequested && font && catalog->findFont(alias, false) == font &&
         font->getFace()->getPath() == path;
}

void FontUtils::setDefaultFontFile(const char* path) { defaultFontFile() = path ? path : ""; }

void FontUtils::removeAllFontCache() {}
