/*
 * Holds the preset glyph texts and the glyph-set choice shared by every Font kind, plus UTF-16
 * helpers. A held custom text, kept only for DYNAMIC and CUSTOM, takes precedence over the preset.
 */
#include "kite/2d/labels/Font.h"

#include <memory>

#include "kite/base/StringUtils.h"

namespace kite {

const char* const Font::kGlyphNEHE =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~ ";

// The double quote stands before the exclamation mark.
const char* const Font::kGlyphASCII =
    "\"!#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "¡¢£¤¥¦§¨©ª«¬\xC2\xAD®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷"
    "øùúûüýþ ";

const char* Font::getCurrentGlyphCollection() const {
  // The pointer stays valid until the next setCurrentGlyphCollection replaces or drops the text.
  if (_customGlyphs) return _customGlyphs->c_str();
  switch (_usedGlyphs) {
    case GlyphCollection::NEHE:
      return kGlyphNEHE;
    case GlyphCollection::ASCII:
      return kGlyphASCII;
    default:
      return nullptr;
  }
}

void Font::setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs) {
  _customGlyphs.reset();
  if ((glyphs == GlyphCollection::DYNAMIC || glyphs == GlyphCollection::CUSTOM) && customGlyphs) {
    _customGlyphs = std::string(customGlyphs);
  }
  _usedGlyphs = glyphs;
}

std::u16string Font::getUTF16Text(const char* text) {
  if (!text) return {};
  int length = 0;
  // The converted buffer is owned here and freed once it has been copied.
  std::unique_ptr<unsigned short[]> units(cc_utf8_to_utf16(text, -1, &length));
  if (!units) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(units.get()), size_t(length));
}

std::optional<std::u16string> Font::trimUTF16Text(const std::u16string& text, int newBegin,
                                                  int newEnd) {
  // With 5 units, (1, 4) gives units 1 to 4. An end of 5 or more, a negative begin, or a begin at
  // or past the end gives nothing, so a single unit cannot be taken.
  if (newBegin >= newEnd || newBegin < 0 || newEnd < 1 || newEnd >= int(text.size())) {
    return std::nullopt;
  }
  return text.substr(size_t(newBegin), size_t(newEnd - newBegin + 1));
}

}  // namespace kite
