#include "kite/platform/linux/TextRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include "kite/base/StringUtils.h"
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/FontFileCache.h"

#if defined(__SANITIZE_ADDRESS__)
#define KITE_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KITE_LEAK_CHECKER 1
#endif
#endif

#ifdef KITE_LEAK_CHECKER
// From the leak checker's interface (not every compiler ships its header).
extern "C" void __lsan_disable();
extern "C" void __lsan_enable();
#endif

namespace kite {

const char* const kDefaultFontFamily = "DejaVu Sans";

namespace {

// ---------------------------------------------------------------------------------------
// Finding fonts

struct FontFile {
  FontFileBytes bytes;
  int faceIndex = 0;
};
using FontHandle = std::shared_ptr<const FontFile>;

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct StrokerDeleter {
  void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
struct GlyphDeleter {
  void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;
using StrokerPtr = std::unique_ptr<FT_StrokerRec_, StrokerDeleter>;
using GlyphPtr = std::unique_ptr<FT_GlyphRec_, GlyphDeleter>;

LibraryPtr openLibrary() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  return LibraryPtr(library);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

bool isFontFileName(const std::string& name) {
  return endsWithIgnoringCase(name, ".ttf") || endsWithIgnoringCase(name, ".otf") ||
         endsWithIgnoringCase(name, ".ttc");
}

bool isGenericFamily(const std::string& name) {
  for (const char* generic : {"sans-serif", "sans", "serif", "monospace", "mono"}) {
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(name.c_str()),
                           reinterpret_cast<const FcChar8*>(generic)) == 0) {
      return true;
    }
  }
  return false;
}

// Font names compare as fontconfig compares families: "DejaVuSans" is "dejavu sans".
bool sameIgnoringBlanksAndCase(std::string_view a, std::string_view b) {
  auto next = [](std::string_view text, size_t& i) {
    while (i < text.size() && text[i] == ' ') ++i;
    return i < text.size() ? std::tolower(static_cast<unsigned char>(text[i++])) : -1;
  };
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    const int ca = next(a, i);
    const int cb = next(b, j);
    if (ca != cb) return false;
    if (ca < 0) return true;
  }
}

bool fileOfPattern(FcPattern* font, std::string& path, int& index) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  path = reinterpret_cast<const char*>(file);
  index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return true;
}

// The best scalable face of a family. fontconfig always answers something; unless
// `acceptAnyFamily`, the answer counts only when it carries the family asked for.
bool findFamily(FcConfig* config, const std::string& family, bool acceptAnyFamily,
                std::string& path, int& index) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  bool found = false;
  if (match) {
    bool sameFamily = acceptAnyFamily;
    FcChar8* matchedFamily = nullptr;
    for (int i = 0;
         !sameFamily && FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch;
         ++i) {
      sameFamily = sameIgnoringBlanksAndCase(reinterpret_cast<const char*>(matchedFamily), family);
    }
    found = sameFamily && fileOfPattern(match, path, index);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

// A face whose `object` (full name, PostScript name) is exactly `name`.
bool findByName(FcConfig* config, const char* object, const std::string& name, std::string& path,
                int& index) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  const bool found = fonts && fonts->nfont > 0 && fileOfPattern(fonts->fonts[0], path, index);
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// The face a font name stands for: the family itself, a face of that full or PostScript
// name, and otherwise fontconfig's substitute for the family (its aliases, then the default
// sans-serif), as any other program on the machine would draw it.
bool findSystemFont(FcConfig* config, const std::string& name, std::string& path, int& index) {
  return config && (findFamily(config, name, isGenericFamily(name), path, index) ||
                    findByName(config, FC_FULLNAME, name, path, index) ||
                    findByName(config, FC_POSTSCRIPT_NAME, name, path, index) ||
                    findFamily(config, name, true, path, index));
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && !bytes.empty();
}

// While one lives, the leak checker of a sanitized build takes nothing the calling thread
// allocates for a leak; elsewhere it does nothing.
class UncheckedAllocations {
 public:
#ifdef KITE_LEAK_CHECKER
  UncheckedAllocations() { __lsan_disable(); }
  ~UncheckedAllocations() { __lsan_enable(); }
#else
  UncheckedAllocations() {}
#endif
  UncheckedAllocations(const UncheckedAllocations&) = delete;
  UncheckedAllocations& operator=(const UncheckedAllocations&) = delete;
};

// fontconfig's configuration and fonts. fontconfig 2.14 loses a few hundred bytes of the
// strings it builds from the configuration folder's path once that path is 93 characters or
// longer, once per process: the library's loss, which the leak checker is told to pass over.
// Only the loading is: the patterns and font sets made later stay checked.
FcConfig* loadFontconfig() {
  const UncheckedAllocations libraryLoss;
  return FcInitLoadConfigAndFonts();
}

// Process-wide: which font each requested name stands for, and the bytes of each font file.
class FontCache {
 public:
  static FontCache& instance() {
    static FontCache cache;
    return cache;
  }

  // Null only when not even a default font can be found. Font files are looked up and
  // read through the file layer.
  FontHandle fontFor(const std::string& name) {
    const bool isFile = isFontFileName(name);
    FileUtils* files = isFile ? FileUtils::getInstance() : nullptr;
    const std::string key = files ? files->fullPathForFilename(name) : name;

    std::lock_guard<std::mutex> lock(_mutex);
    auto known = _byName.find(key);
    if (known != _byName.end()) return known->second;

    FontHandle font;
    if (key.empty()) {
      font = defaultFont();
    } else if (isFile) {
      // Font files come through the reader the label fonts share.
      font = adopt(key, 0, loadFontFile(key));
      if (!font) {
        log("Device: cannot load the font file \"%s\"; using \"%s\"", loggedText(key).c_str(),
            kDefaultFontFamily);
        font = defaultFont();
      }
    } else {
      std::string path;
      int index = 0;
      if (findSystemFont(fontconfig(), name, path, index)) font = load(path, index);
      // Only a machine without any usable font is worth a line, which defaultFont writes.
      if (!font) font = defaultFont();
    }
    _byName.emplace(key, font);
    return font;
  }

  bool matchPattern(const std::string& text, std::string& path, int& index) {
    std::lock_guard<std::mutex> lock(_mutex);
    FcConfig* config = fontconfig();
    FcPattern* pattern =
        config ? FcNameParse(reinterpret_cast<const FcChar8*>(text.c_str())) : nullptr;
    if (!pattern) return false;
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    const bool found = match && fileOfPattern(match, path, index);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
  }

 private:
  ~FontCache() {
    if (_fontconfig) FcConfigDestroy(_fontconfig);
  }

  // Our own configuration, loaded on first use, so that nothing of fontconfig outlives us.
  FcConfig* fontconfig() {
    if (!_fontconfig && !_fontconfigFailed) {
      _fontconfig = loadFontconfig();
      _fontconfigFailed = !_fontconfig;
      if (_fontconfigFailed) log("Device: fontconfig cannot load its configuration");
    }
    return _fontconfig;
  }

  FontHandle defaultFont() {
    if (_defaultLookedUp) return _default;
    _defaultLookedUp = true;
    std::string path;
    int index = 0;
    FcConfig* config = fontconfig();
    if (config && findFamily(config, kDefaultFontFamily, false, path, index)) {
      _default = load(path, index);
    }
    if (!_default && config && findFamily(config, "sans-serif", true, path, index)) {
      _default = load(path, index);
      if (_default)
        log("Device: default font \"%s\" missing; using %s", kDefaultFontFamily, path.c_str());
    }
    if (!_default) log("Device: no usable font found; install fonts-dejavu-core");
    return _default;
  }

  // A system font file, read as it is.
  FontHandle load(const std::string& path, int faceIndex) {
    const std::string key = path + '#' + std::to_string(faceIndex);
    auto known = _byFile.find(key);
    if (known != _byFile.end()) return known->second;
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    readWholeFile(path, *bytes);
    return adopt(key, faceIndex, std::move(bytes));
  }

  // Keeps the bytes under `key` when FreeType can open a scalable face in them.
  FontHandle adopt(const std::string& key, int faceIndex, FontFileBytes bytes) {
    if (!bytes || bytes->empty()) return nullptr;
    LibraryPtr library = openLibrary();
    FT_Face face = nullptr;
    if (!library || FT_New_Memory_Face(library.get(), bytes->data(), FT_Long(bytes->size()),
                                       faceIndex, &face) != 0) {
      return nullptr;
    }
    const bool scalable = FT_IS_SCALABLE(face);
    FT_Done_Face(face);
    if (!scalable) return nullptr;
    auto font = std::make_shared<FontFile>();
    font->bytes = std::move(bytes);
    font->faceIndex = faceIndex;
    _byFile.emplace(key, font);
    return font;
  }

  std::mutex _mutex;
  std::unordered_map<std::string, FontHandle> _byName;
  std::unordered_map<std::string, FontHandle> _byFile;
  FontHandle _default;
  bool _defaultLookedUp = false;
  FcConfig* _fontconfig = nullptr;
  bool _fontconfigFailed = false;
};

// ---------------------------------------------------------------------------------------
// Text

std::vector<std::u32string> splitLines(const std::u32string& text) {
  std::vector<std::u32string> paragraphs(1);
  for (char32_t c : text) {
    if (c == U'\n') {
      paragraphs.emplace_back();
    } else if (c == U'\t') {
      paragraphs.back().push_back(U' ');
    } else if (c >= 0x20) {
      paragraphs.back().push_back(c);
    }
  }
  return paragraphs;
}

constexpr FT_Pos kUnlimited = LONG_MAX / 4;

// A laid-out line: characters [begin, end) of its paragraph, width in 26.6 pixels.
struct Line {
  size_t begin;
  size_t end;
  FT_Pos width;
};

// An RGBA buffer (premultiplied, top row first) with a clip rectangle.
struct Canvas {
  unsigned char* pixels;
  int width;
  int height;
  int clipLeft, clipTop, clipRight, clipBottom;

  // Composites the coverage bitmap in an opaque colour over the buffer.
  void blend(const FT_Bitmap& bitmap, int left, int top, const unsigned char colour[3]) {
    for (unsigned int row = 0; row < bitmap.rows; ++row) {
      const int y = top + int(row);
      if (y < clipTop || y >= clipBottom) continue;
      const unsigned char* coverage = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
      for (unsigned int column = 0; column < bitmap.width; ++column) {
        const int x = left + int(column);
        const unsigned int a = coverage[column];
        if (a == 0 || x < clipLeft || x >= clipRight) continue;
        unsigned char* pixel = pixels + (size_t(y) * width + x) * 4;
        for (int c = 0; c < 3; ++c) {
          pixel[c] = (unsigned char)((colour[c] * a + pixel[c] * (255 - a) + 127) / 255);
        }
        pixel[3] = (unsigned char)((255 * a + pixel[3] * (255 - a) + 127) / 255);
      }
    }
  }
};

// One font at one size for the duration of one rendering.
class TypeSetter {
 public:
  bool open(const FontFile& font, int pixelSize) {
    _library = openLibrary();
    FT_Face face = nullptr;
    if (!_library || FT_New_Memory_Face(_library.get(), font.bytes->data(),
                                        FT_Long(font.bytes->size()), font.faceIndex, &face) != 0) {
      return false;
    }
    _face.reset(face);
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) return false;
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(_library.get(), &stroker) != 0) return false;
    _stroker.reset(stroker);
    // The outline is a tenth of the font size wide, centred on the glyph's contour.
    FT_Stroker_Set(stroker, FT_Fixed(pixelSize * 0.05 * 64), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    _lineHeight = std::max(1, int((face->size->metrics.height + 63) / 64));
    _ascender = int((face->size->metrics.ascender + 63) / 64);
    return true;
  }

  int lineHeight() const { return _lineHeight; }

  // The width of the text on one line, in 26.6 pixels.
  FT_Pos measure(std::u32string_view text) {
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    for (const char32_t c : text) {
      const Glyph& glyph = glyphFor(c);
      pen += kerning(previous, glyph.index) + glyph.advance;
      previous = glyph.index;
    }
    return pen;
  }

  // The end of the longest start of text[begin, end) that, ending on no space and followed
  // by `mark` on one line, is no wider than `maxWidth`; `begin` when none is. One pass.
  size_t fitBefore(const std::u32string& text, size_t begin, size_t end, std::u32string_view mark,
                   FT_Pos maxWidth) {
    const FT_Pos markWidth = measure(mark);
    const FT_UInt markFirst = mark.empty() ? 0 : glyphFor(mark[0]).index;
    size_t fit = begin;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    for (size_t i = begin; i < end; ++i) {
      const Glyph glyph = glyphFor(text[i]);
      pen += kerning(previous, glyph.index) + glyph.advance;
      previous = glyph.index;
      if (text[i] != U' ' && pen + kerning(previous, markFirst) + markWidth <= maxWidth) {
        fit = i + 1;
      }
    }
    return fit;
  }

  // Greedy word wrapping into lines no wider than `maxWidth`. Spaces may run past the
  // width; a word wider than the whole line is broken between characters.
  std::vector<Line> wrap(const std::u32string& text, FT_Pos maxWidth) {
    std::vector<Line> lines;
    size_t begin = 0;
    do {
      FT_Pos pen = 0;
      FT_UInt previous = 0;
      size_t breakAt = 0;  // first character of the next line when breaking at spaces
      size_t breakEnd = 0;
      FT_Pos breakWidth = 0;
      size_t i = begin;
      bool overflow = false;
      for (; i < text.size(); ++i) {
        const char32_t c = text[i];
        const Glyph& glyph = glyphFor(c);
        const FT_Pos next = pen + kerning(previous, glyph.index) + glyph.advance;
        if (c != U' ' && next > maxWidth && i > begin) {
          overflow = true;
          break;
        }
        if (c == U' ') {
          if (i > begin && text[i - 1] != U' ') {
            breakEnd = i;
            breakWidth = pen;
          }
          if (breakEnd > begin) breakAt = i + 1;
        }
        pen = next;
        previous = glyph.index;
      }
      if (!overflow) {
        lines.push_back({begin, text.size(), pen});
        break;
      }
      if (breakAt > begin) {
        lines.push_back({begin, breakEnd, breakWidth});
        begin = breakAt;
      } else {
        lines.push_back({begin, i, pen});
        begin = i;
      }
    } while (begin < text.size());
    return lines;
  }

  // Draws one line with its left edge at `x` (26.6) and its top at row `top`.
  // The outline pass paints the glyphs in the fill colour and then their outlines in black.
  void drawLine(const std::u32string& text, const Line& line, FT_Pos x, int top, bool outline,
                const unsigned char fill[3], Canvas& canvas) {
    static const unsigned char black[3] = {0, 0, 0};
    for (int pass = 0; pass < (outline ? 2 : 1); ++pass) {
      FT_Pos pen = x;
      FT_UInt previous = 0;
      for (size_t i = line.begin; i < line.end; ++i) {
        const Glyph& glyph = glyphFor(text[i]);
        pen += kerning(previous, glyph.index);
        previous = glyph.index;
        if (text[i] != U' ') {
          drawGlyph(glyph.index, pen, top + _ascender, pass == 1, pass == 1 ? black : fill, canvas);
        }
        pen += glyph.advance;
      }
    }
  }

 private:
  struct Glyph {
    FT_UInt index;
    FT_Pos advance;
  };

  static constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;

  const Glyph& glyphFor(char32_t c) {
    auto known = _glyphs.find(c);
    if (known != _glyphs.end()) return known->second;
    Glyph glyph{FT_Get_Char_Index(_face.get(), c), 0};
    if (FT_Load_Glyph(_face.get(), glyph.index, kLoadFlags) == 0) {
      glyph.advance = _face->glyph->advance.x;
    }
    return _glyphs.emplace(c, glyph).first->second;
  }

  FT_Pos kerning(FT_UInt left, FT_UInt right) const {
    if (left == 0 || !FT_HAS_KERNING(_face.get())) return 0;
    FT_Vector delta{0, 0};
    FT_Get_Kerning(_face.get(), left, right, FT_KERNING_DEFAULT, &delta);
    return delta.x;
  }

  void drawGlyph(FT_UInt index, FT_Pos penX, int baseline, bool stroked,
                 const unsigned char colour[3], Canvas& canvas) {
    if (FT_Load_Glyph(_face.get(), index, kLoadFlags) != 0) return;
    FT_Glyph raw = nullptr;
    if (FT_Get_Glyph(_face->glyph, &raw) != 0) return;
    if (stroked && FT_Glyph_Stroke(&raw, _stroker.get(), 1) != 0) {
      FT_Done_Glyph(raw);
      return;
    }
    // Render at the pen's sub-pixel offset, then place on whole pixels.
    FT_Vector origin{penX & 63, 0};
    if (FT_Glyph_To_Bitmap(&raw, FT_RENDER_MODE_NORMAL, &origin, 1) != 0) {
      FT_Done_Glyph(raw);
      return;
    }
    GlyphPtr glyph(raw);
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(raw);
    if (bitmapGlyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    canvas.blend(bitmapGlyph->bitmap, int(penX >> 6) + bitmapGlyph->left,
                 baseline - bitmapGlyph->top, colour);
  }

  LibraryPtr _library;
  FacePtr _face;
  StrokerPtr _stroker;
  std::unordered_map<char32_t, Glyph> _glyphs;
  int _lineHeight = 0;
  int _ascender = 0;
};

// A box side as a whole number of pixels: fractions dropped, negative and NaN as 0.
long long wholePixels(float value) {
  if (!(value > 0)) return 0;
  return value >= float(INT_MAX) ? INT_MAX : (long long)value;
}

// Opens the request's font at its size; false, with a line for a bad size or font, when the
// text cannot be set.
bool openSetter(const TextRasterRequest& request, TypeSetter& setter) {
  if (request.fontSize < 1 || request.fontSize > request.maxTextureSize) {
    log("Device: cannot render text at font size %d", request.fontSize);
    return false;
  }
  FontHandle font = FontCache::instance().fontFor(request.fontName);
  if (!font) return false;
  if (!setter.open(*font, request.fontSize)) {
    log("Device: FreeType cannot use the font \"%s\"", loggedText(request.fontName).c_str());
    return false;
  }
  return true;
}

std::string utf8Of(std::u32string_view text) {
  std::string bytes;
  char encoded[6];
  for (const char32_t c : text) bytes.append(encoded, size_t(cc_utf8_encode_char(c, encoded)));
  return bytes;
}

}  // namespace

bool rasterizeText(const char* text, const TextRasterRequest& request, Data& pixels, int& width,
                   int& height) {
  if (!text) return false;
  TypeSetter setter;
  if (!openSetter(request, setter)) return false;

  // Measure: each paragraph wrapped to the box width and, when the box has a height,
  // cut to the lines that fit in it (at least one).
  const long long boxWidth = wholePixels(request.boxWidth);
  const long long boxHeight = wholePixels(request.boxHeight);
  const std::vector<std::u32string> paragraphs = splitLines(StringUtils::utf8ToCodePoints(text));
  const FT_Pos measureWidth = boxWidth > 0 ? FT_Pos(boxWidth) * 64 : kUnlimited;
  FT_Pos widest = 0;
  long long textHeight = 0;
  for (const std::u32string& paragraph : paragraphs) {
    std::vector<Line> lines = setter.wrap(paragraph, measureWidth);
    size_t counted = lines.size();
    if (boxHeight > 0) {
      counted = std::min<size_t>(counted, std::max<long long>(1, boxHeight / setter.lineHeight()));
    }
    for (size_t i = 0; i < counted; ++i) widest = std::max(widest, lines[i].width);
    textHeight += (long long)counted * setter.lineHeight();
  }
  const long long textWidth = (widest + 63) / 64;

  int startY = 0;
  const int vertical = request.alignment >> 4;
  if (textHeight < boxHeight) {
    if (vertical == 1) {
      startY = 0;
    } else if (vertical == 3) {
      startY = int((boxHeight - textHeight) * 0.5);
    } else {
      startY = int(boxHeight - textHeight);
    }
  }

  const long long margin =
      request.strokeEnabled && request.strokeSize > 0
          ? std::min<long long>(INT_MAX, (long long)std::ceil(request.strokeSize))
          : 0;
  const long long fullWidth = (boxWidth > textWidth ? boxWidth : textWidth) + 2 * margin;
  const long long fullHeight = (boxHeight > textHeight ? boxHeight : textHeight) + 2 * margin;
  if (fullWidth <= 0 || fullHeight <= 0) return false;
  if (fullWidth > request.maxTextureSize || fullHeight > request.maxTextureSize) {
    log("Device: text bitmap of %lldx%lld pixels is above the maximum texture size %d", fullWidth,
        fullHeight, request.maxTextureSize);
    return false;
  }
  const int w = int(fullWidth);
  const int h = int(fullHeight);
  auto* buffer = static_cast<unsigned char*>(std::calloc(size_t(w) * h * 4, 1));
  if (!buffer) {
    log("Device: no memory for a %dx%d text bitmap", w, h);
    return false;
  }

  // Drawing coordinates start `margin` rows down; nothing is drawn above the row after
  // the vertical start.
  const int top = int(margin);
  Canvas canvas{buffer, w, h, 0, std::max(0, top + startY + 1), w, h};
  const int horizontal = request.alignment & 0x0F;
  const unsigned char fill[3] = {request.fillRed, request.fillGreen, request.fillBlue};
  auto drawInRect = [&](int x, int y, int rectWidth, int rectHeight, bool outline) {
    int lineTop = y;
    for (const std::u32string& paragraph : paragraphs) {
      for (const Line& line : setter.wrap(paragraph, FT_Pos(rectWidth) * 64)) {
        if (lineTop >= y + rectHeight) return;
        FT_Pos left = FT_Pos(x) * 64;
        if (horizontal == 2) {
          left += FT_Pos(rectWidth) * 64 - line.width;
        } else if (horizontal == 3) {
          left += (FT_Pos(rectWidth) * 64 - line.width) / 2;
        }
        setter.drawLine(paragraph, line, left, top + lineTop, outline, fill, canvas);
        lineTop += setter.lineHeight();
      }
    }
  };
  if (request.strokeEnabled) drawInRect(-1, startY - 1, w + 2, h - 2, true);
  drawInRect(0, startY, w, h - 2, false);

  pixels.fastSet(buffer, ssize_t(w) * h * 4);
  width = w;
  height = h;
  return true;
}

std::string cutTextToLines(const std::string& text, const TextRasterRequest& request, int maxLines,
                           const std::string& ellipsis) {
  TypeSetter setter;
  if (!openSetter(request, setter)) return text;
  const long long boxWidth = wholePixels(request.boxWidth);
  const long long boxHeight = wholePixels(request.boxHeight);
  const FT_Pos lineWidth = boxWidth > 0 ? FT_Pos(boxWidth) * 64 : kUnlimited;
  long long linesLeft = std::max(1, maxLines);
  if (boxHeight > 0)
    linesLeft = std::min(linesLeft, std::max(1LL, boxHeight / setter.lineHeight()));

  const std::vector<std::u32string> paragraphs =
      splitLines(StringUtils::utf8ToCodePoints(text.c_str()));
  const std::u32string mark = StringUtils::utf8ToCodePoints(ellipsis.c_str());
  std::u32string kept;
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    const std::u32string& paragraph = paragraphs[p];
    const std::vector<Line> lines = setter.wrap(paragraph, lineWidth);
    const long long count = (long long)lines.size();
    const bool last = p + 1 == paragraphs.size();
    if (count < linesLeft || (count == linesLeft && last)) {
      kept += paragraph;
      kept += U'\n';
      linesLeft -= count;
      continue;
    }
    // The paragraph's line `linesLeft` is the last one shown: it takes the ellipsis.
    const Line& line = lines[size_t(linesLeft - 1)];
    const size_t end = setter.fitBefore(paragraph, line.begin, line.end, mark, lineWidth);
    kept.append(paragraph, 0, end);
    return utf8Of(kept + mark);
  }
  return text;
}

bool findSystemFontFile(const std::string& pattern, std::string& path, int& faceIndex) {
  return FontCache::instance().matchPattern(pattern, path, faceIndex);
}

}  // namespace kite
