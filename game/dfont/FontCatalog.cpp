/*
 * Turns font files into glyph textures for rich text. FontCatalog maps aliases to GlyphFonts:
 * addFont resolves the file, opens a FreeType FontFace at one pixel size, adds the render passes
 * of the chosen style and wraps the face in a GlyphFont. A GlyphFont caches glyphs by character
 * code in GlyphPages, each a texture cut into equal slots. getGlyph renders a missing glyph into a
 * free slot and hands it out with a reference, and GlyphSlot::release returns the slot to its page
 * when the count reaches zero. Rendered bitmaps wait on their slots until flush uploads them with
 * GL calls.
 */
#include "game/dfont/FontCatalog.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kite/base/Log.h"
#include "kite/math/Geometry.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/TextRasterizer.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Texture2D.h"

namespace dfont {

// --- GlyphSlot ---

void GlyphSlot::release() {
  // A release without a matching take is ignored. At zero the slot rejoins its page's free set but
  // keeps its glyph and code mapping, so a later getGlyph of that code reuses it until the slot is
  // overwritten.
  if (refCount <= 0) return;
  if (--refCount == 0 && page) page->markFree(this);
}

// --- FontFace ---

std::unique_ptr<FontFace> FontFace::open(FT_Library library, const std::string& path, Source source,
                                         int faceIndex, int width, int height) {
  // FreeType reads the bits above 16 of a face index as a named-instance number, so only plain
  // face numbers pass.
  if (!library || path.empty() || faceIndex < 0 || faceIndex > 0xFFFF) return nullptr;
  std::unique_ptr<FontFace> face(new FontFace());
  face->_library = library;
  face->_path = path;
  FT_Error error = 0;
  if (source == Source::FileLayer) {
    face->_bytes = kite::loadFontFile(path);
    if (!face->_bytes) return nullptr;
    // FreeType reads these bytes in place for the whole life of the face, so they stay in _bytes,
    // which outlives the FT_Done_Face in the destructor body.
    error = FT_New_Memory_Face(library, face->_bytes->data(), FT_Long(face->_bytes->size()),
                               faceIndex, &face->_face);
  } else {
    error = FT_New_Face(library, path.c_str(), faceIndex, &face->_face);
  }
  if (error != 0) {
    // Cleared so that the destructor never hands an unopened handle to FT_Done_Face.
    face->_face = nullptr;
    return nullptr;
  }
  // A zero side takes the other one. With both zero, a scalable face is refused below, and a
  // bitmap face ends on its first strike.
  if (height == 0) height = width;
  if (width == 0) width = height;
  FT_Face ft = face->_face;
  // For bitmap-only faces an exact height wins, and otherwise the nearest height that is closer
  // than the requested width. Example: strikes 12, 16 and 24 with 18 requested pick 16, which is
  // off by 2; with no strike in range the first is used.
  if (ft->num_fixed_sizes >= 1) {
    int chosen = -1;
    for (int i = 0; i < ft->num_fixed_sizes && chosen < 0; ++i) {
      if (ft->available_sizes[i].height == height) chosen = i;
    }
    if (chosen < 0) {
      long best = LONG_MAX;
      for (int i = 0; i < ft->num_fixed_sizes; ++i) {
        const long difference = std::labs(long(ft->available_sizes[i].height) - height);
        if (difference < width && difference < best) {
          best = difference;
          chosen = i;
        }
      }
    }
    if (chosen < 0) chosen = 0;
    face->_pixelWidth = ft->available_sizes[chosen].width;
    face->_pixelHeight = ft->available_sizes[chosen].height;
    face->_fixedSize = true;
    error = FT_Select_Size(ft, chosen);
  } else if (width < 1 || height < 1 || width > kMaxPixelSize || height > kMaxPixelSize) {
    // Scalable faces accept only sizes in 1 .. kMaxPixelSize.
    error = FT_Err_Invalid_Pixel_Size;
  } else {
    error = FT_Set_Pixel_Sizes(ft, FT_UInt(width), FT_UInt(height));
    face->_pixelWidth = width;
    face->_pixelHeight = height;
    face->_fixedSize = false;
  }
  if (error != 0) return nullptr;  // the destructor closes the face
  return face;
}

FontFace::~FontFace() {
  _passes.reset();
  if (_face) FT_Done_Face(_face);
}

void FontFace::addRenderPass(const RenderOptions& options) {
  if (!_passes) _passes = std::make_unique<RenderPassSet>();
  _passes->addPasses(options);
  // strokeWidth counts 1/64 pixels and is rounded up by a whole pixel: 192, which is 3 px, gives a
  // margin of 4.
  const int64_t strokeMargin = options.outline ? (options.strokeWidth + 64) / 64 : 0;
  // The margin only grows: it is the largest offset or stroke of any pass so far.
  const int64_t margin =
      std::max<int64_t>({int64_t(_passMargin), std::abs(int64_t(options.offsetX)),
                         std::abs(int64_t(options.offsetY)), strokeMargin});
  // Capped at INT_MAX so that the margin stays in int range where it is added. Example: an 18 px
  // face with margin 4 gets an extent of 2·(18+4)+2 = 46.
  _passMargin = unsigned(std::min<int64_t>(margin, INT_MAX));
  // A glyph's box may reach a little beyond its cell, never far.
  _passes->setMaxExtent(2 * (std::max(_pixelWidth, _pixelHeight) + int(_passMargin)) + 2);
}

bool FontFace::loadGlyph(uint64_t code, RenderedGlyph& result) {
  // Codes above 32 bits are refused before the conversion to FT_ULong.
  if (!_face || !_passes || code > 0xFFFFFFFFu) return false;
  const FT_UInt index = FT_Get_Char_Index(_face, FT_ULong(code));
  // Glyph index 0 is FreeType's missing glyph, so such codes fail and the caller can fall back to
  // the replacement.
  if (index == 0) return false;
  if (FT_Load_Glyph(_face, index, FT_LOAD_DEFAULT) != 0) return false;
  FT_Glyph glyph = nullptr;
  // FT_Get_Glyph makes a separate copy of the loaded glyph, and the copy is freed right after
  // rendering, whatever the result.
  if (FT_Get_Glyph(_face->glyph, &glyph) != 0) return false;
  const int status = _passes->render(glyph, result);
  FT_Done_Glyph(glyph);
  return status == 0;
}

// --- GlyphPage ---

GlyphPage::GlyphPage(FontFace* face, int width, int height, int slotWidth, int slotHeight)
    : _face(face),
      _width(width),
      _height(height),
      _slotWidth(std::max(slotWidth, 1)),
      _slotHeight(std::max(slotHeight, 1)),
      _columns(width / _slotWidth),
      _rows(height / _slotHeight) {
  // The slot vector is sized only here, so slot pointers and the index arithmetic of markFree and
  // markUsed hold for the page's life. Leftover pixels beyond whole slots stay unused.
  _slots.resize(size_t(_columns) * size_t(_rows));
  for (size_t i = 0; i < _slots.size(); ++i) {
    GlyphSlot& slot = _slots[i];
    slot.x = int(i % size_t(_columns)) * _slotWidth;
    slot.y = int(i / size_t(_columns)) * _slotHeight;
    slot.width = _slotWidth;
    slot.height = _slotHeight;
    slot.page = this;
    _freeSlots.insert(i);
  }
  // Transparent from the start, so that the unused parts of slots sample as nothing.
  std::vector<uint8_t> clear(size_t(width) * size_t(height) * 4, 0);
  // When the texture cannot be made, the page still hands out slots, and upload only drops their
  // bitmaps.
  auto* texture = new kite::Texture2D();
  if (texture->initWithData(clear.data(), ssize_t(clear.size()),
                            kite::Texture2D::PixelFormat::RGBA8888, width, height,
                            kite::Size(float(width), float(height)))) {
    // Bitmap-strike faces get alias (nearest) sampling so their pixels stay sharp; scalable faces
    // get filtered sampling.
    if (face && face->isFixedSize()) {
      texture->setAliasTexParameters();
    } else {
      texture->setAntiAliasTexParameters();
    }
    _texture = texture;
  } else {
    texture->release();
  }
}

GlyphPage::~GlyphPage() {
  // Bitmaps not yet uploaded belong to their slots and are released here.
  for (GlyphSlot& slot : _slots) {
    if (slot.pendingBitmap) slot.pendingBitmap->release();
  }
  if (_texture) _texture->release();
}

// The index is the slot's offset within _slots.
void GlyphPage::markFree(GlyphSlot* slot) { _freeSlots.insert(size_t(slot - _slots.data())); }
void GlyphPage::markUsed(GlyphSlot* slot) { _freeSlots.erase(size_t(slot - _slots.data())); }

GlyphSlot* GlyphPage::loadGlyph(uint64_t code) {
  if (_freeSlots.empty() || !_face) return nullptr;
  // The first free slot is filled, but it stays in the free set until GlyphFont::take marks it
  // used; a failed render leaves it as it was.
  GlyphSlot& slot = _slots[*_freeSlots.begin()];
  RenderedGlyph rendered;
  if (!_face->loadGlyph(code, rendered) || !rendered.bitmap) return nullptr;
  IBitmap* bitmap = rendered.bitmap;
  auto toInt = [](int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); };
  slot.code = code;
  slot.bearingX = toInt(rendered.bearing[0]);
  slot.bearingY = toInt(rendered.bearing[1]);
  slot.advance = toInt(rendered.advance[0]);
  slot.boxHeight = toInt(rendered.advance[1]);
  // A bitmap larger than its slot is cut to the slot.
  slot.width = std::min(bitmap->getStrideWidth(), _slotWidth);
  slot.height = std::min(bitmap->getStrideHeight(), _slotHeight);
  // The content keeps two pixels of the slot spare: a slot 20 wide holds at most 18 columns of
  // content.
  slot.contentWidth = std::min(bitmap->getWidth(), slot.width - 2);
  slot.contentHeight = std::min(bitmap->getHeight(), slot.height - 2);
  // A slot refilled before upload swaps its waiting bitmap and is not queued twice.
  const bool wasPending = slot.pendingBitmap != nullptr;
  if (slot.pendingBitmap) slot.pendingBitmap->release();
  slot.pendingBitmap = bitmap;
  if (!wasPending) _pending.push_back(&slot);
  return &slot;
}

void GlyphPage::upload() {
  if (_pending.empty()) return;
  if (_texture) {
    // Rows are sent with one-byte alignment, and the page texture is bound once for all slots.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    kite::GL::bindTexture2D(_texture->getName());
  }
  std::vector<uint32_t> clipped;
  for (GlyphSlot* slot : _pending) {
    IBitmap* bitmap = slot->pendingBitmap;
    if (!bitmap) continue;
    if (_texture) {
      const int stride = bitmap->getStrideWidth();
      const int width = std::min(stride, slot->width);
      const int height = std::min(bitmap->getStrideHeight(), slot->height);
      const uint32_t* pixels = bitmap->getBuffer();
      // OpenGL ES 2 has no unpack row length, so a bitmap wider than its slot is copied row by row
      // into a packed buffer of the slot's width.
      if (width < stride) {
        clipped.resize(size_t(width) * size_t(height));
        for (int row = 0; row < height; ++row) {
          std::memcpy(&clipped[size_t(row) * size_t(width)], pixels + size_t(row) * size_t(stride),
                      size_t(width) * sizeof(uint32_t));
        }
        pixels = clipped.data();
      }
      glTexSubImage2D(GL_TEXTURE_2D, 0, slot->x, slot->y, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels);
    }
    // Each bitmap is released after its upload, or simply dropped when there is no texture.
    bitmap->release();
    slot->pendingBitmap = nullptr;
  }
  _pending.clear();
}

// --- GlyphFont ---

GlyphFont::GlyphFont(std::unique_ptr<FontFace> face) : _face(std::move(face)) {
  // Cells are square: the larger pixel side plus the pass margin, and page slots are two pixels
  // larger. Example: 18 px with no margin gives 18-pixel cells and 20-pixel slots.
  const int cell =
      std::max(_face->getPixelWidth(), _face->getPixelHeight()) + int(_face->getPassMargin());
  _cellWidth = cell;
  _cellHeight = cell;
}

GlyphFont::~GlyphFont() = default;

GlyphSlot* GlyphFont::take(GlyphSlot* slot) {
  // Only the first reference takes the slot out of the free set.
  if (slot->refCount == 0 && slot->page) slot->page->markUsed(slot);
  ++slot->refCount;
  return slot;
}

void GlyphFont::registerSlot(GlyphSlot* slot) {
  // A reused slot first loses the mapping of the code it held, but only if that code still points
  // at it; the old code then misses and is rendered again.
  auto previous = _slotMap.find(slot);
  if (previous != _slotMap.end()) {
    auto mapped = _codeMap.find(previous->second);
    if (mapped != _codeMap.end() && mapped->second == slot) _codeMap.erase(mapped);
    _slotMap.erase(previous);
  }
  _codeMap[slot->code] = slot;
  _slotMap[slot] = slot->code;
}

GlyphSlot* GlyphFont::loadIntoPages(uint64_t code, bool& full) {
  full = false;
  // Only the first page with a free slot is tried; if its render fails, no other page is tried.
  for (auto& page : _pages) {
    if (page->hasFreeSlot()) return page->loadGlyph(code);
  }
  // Once maxPages pages are all full, full is set, and getGlyph answers null instead of the
  // replacement.
  if (int(_pages.size()) >= maxPages) {
    full = true;
    return nullptr;
  }
  _pages.push_back(std::make_unique<GlyphPage>(_face.get(), pageWidth, pageHeight, _cellWidth + 2,
                                               _cellHeight + 2));
  return _pages.back()->loadGlyph(code);
}

GlyphSlot* GlyphFont::getGlyph(uint64_t code) {
  auto known = _codeMap.find(code);
  // A cached glyph is taken again even when its slot is free, so released glyphs come back without
  // rendering.
  if (known != _codeMap.end()) return known->second ? take(known->second) : nullptr;

  bool full = false;
  GlyphSlot* slot = loadIntoPages(code, full);
  if (!slot) {
    // A code that fails to render is not recorded, so every request for it renders again before
    // the fallback.
    if (full) return nullptr;
    // Every missing character shares the one slot of the replacement.
    auto replacement = _codeMap.find(kReplacementCode);
    if (replacement != _codeMap.end() && replacement->second) return take(replacement->second);
    slot = loadIntoPages(kReplacementCode, full);
    if (!slot) return nullptr;
  }
  // The replacement is registered here under kReplacementCode the first time it loads.
  registerSlot(slot);
  return take(slot);
}

void GlyphFont::flush() {
  // Uses GL calls, so it belongs on the GL thread, before the glyphs handed out since the last
  // flush are drawn.
  for (auto& page : _pages) page->upload();
}

// --- FontCatalog ---

namespace {

bool isDeviceFontFile(const std::string& name) {
  return name == FontCatalog::kDeviceFontFile || name == FontCatalog::kDeviceFontFileAlt;
}

}  // namespace

void addStylePasses(FontFace* face, int style, uint32_t color, float strokeWidth,
                    uint32_t outlineColor) {
  if (style < Plain || style > Shadow) style = Plain;
  if (!(strokeWidth > 0.0f)) strokeWidth = 0.0f;  // negative or not a number
  strokeWidth = std::min(strokeWidth, FontCatalog::kMaxStrokeWidth);
  // Truncated to whole pixels and then scaled by 64: a width of 1.5 strokes 1 pixel, 64.
  const int64_t stroke = int64_t(strokeWidth);

  RenderOptions text;
  text.color = color;
  switch (style) {
    case Plain:
      face->addRenderPass(text);
      break;
    case Stroke:
      text.outline = true;
      text.strokeWidth = stroke * 64;
      face->addRenderPass(text);
      break;
    case Outline: {
      // Outline draws the stroked shape in outlineColor first, then the text over it with additive
      // blending.
      RenderOptions outline;
      outline.color = outlineColor;
      outline.outline = true;
      outline.strokeWidth = stroke * 64;
      face->addRenderPass(outline);
      text.blendMode = kBlendAdditive;
      face->addRenderPass(text);
      break;
    }
    case Shadow: {
      // Shadow draws the glyph in outlineColor shifted by the stroke width on both axes, then the
      // text additively; the shift also widens the face's margin.
      RenderOptions shadow;
      shadow.color = outlineColor;
      shadow.offsetX = int(stroke);
      shadow.offsetY = -int(stroke);
      face->addRenderPass(shadow);
      text.blendMode = kBlendAdditive;
      face->addRenderPass(text);
      break;
    }
  }
}

FontCatalog* FontCatalog::getInstance() {
  // Built on the first call and never deleted. The default alias is set from the device font or,
  // failing that, from its alternate.
  static FontCatalog* catalog = [] {
    auto* created = new FontCatalog();
    if (!created->addFont(kDefaultAlias, kDeviceFontFile, 0xFFFFFFFF, 18, Plain, 1.0f, 0xFF000000,
                          0, 0)) {
      created->addFont(kDefaultAlias, kDeviceFontFileAlt, 0xFFFFFFFF, 18, Plain, 1.0f, 0xFF000000,
                       0, 0);
    }
    return created;
  }();
  return catalog;
}

FontCatalog::FontCatalog() {
  // Without a library every openFace fails, so each addFont falls back to the default alias, which
  // then stays unset.
  if (FT_Init_FreeType(&_library) != 0) {
    _library = nullptr;
    kite::log("dfont: FreeType cannot start; rich text draws no glyphs");
  }
}

GlyphFont* FontCatalog::findFont(const char* alias, bool useDefault) {
  // A null alias means the default.
  auto found = _fonts.find(alias ? alias : kDefaultAlias);
  if (found != _fonts.end()) return found->second;
  if (!useDefault) return nullptr;
  // emplace never overwrites, so this answers the default font when one is set; otherwise it adds
  // an empty entry and answers null.
  return _fonts.emplace(kDefaultAlias, nullptr).first->second;
}

bool FontCatalog::resolveFontFile(const std::string& fontFile, std::string& path,
                                  FontFace::Source& source) const {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  // A name goes through the file layer's search first and then opens as file-layer data.
  path = files && !fontFile.empty() ? files->fullPathForFilename(fontFile) : "";
  source = FontFace::Source::FileLayer;
  if (!path.empty() && files->isFileExist(path)) return true;
  // Only the two device font names may fall back to a system font; any other missing file fails.
  if (!isDeviceFontFile(fontFile)) return false;
  // The device font is the face fontconfig answers for Chinese text, opened in place.
  int systemIndex = 0;
  if (!kite::findSystemFontFile(kDeviceFontPattern, path, systemIndex)) return false;
  source = FontFace::Source::System;
  return true;
}

std::unique_ptr<FontFace> FontCatalog::openFace(const std::string& fontFile, int faceIndex,
                                                int size) {
  std::string path;
  FontFace::Source source;
  if (!resolveFontFile(fontFile, path, source)) return nullptr;
  return FontFace::open(_library, path, source, faceIndex, size, size);
}

GlyphFont* FontCatalog::addFont(const char* alias, const char* fontFile, uint32_t color, int size,
                                int style, float strokeWidth, uint32_t outlineColor, int faceIndex,
                                int reserved) {
  if (!alias) return nullptr;
  // An alias already bound to a font answers that font, and the new options are ignored.
  if (GlyphFont* existing = findFont(alias, false)) return existing;

  const std::string requested = fontFile ? fontFile : "";
  std::unique_ptr<FontFace> face = openFace(requested, faceIndex, size);
  // The order of fallbacks: the requested file, then the device font, then its alternate, and last
  // the default alias.
  if (!face) {
    if (!requested.empty()) {
      kite::log("dfont: cannot open the font \"%s\" at %d px for \"%s\"; trying the default face",
                kite::loggedText(requested).c_str(), size, kite::loggedText(alias).c_str());
    }
    face = openFace(kDeviceFontFile, faceIndex, size);
  }
  if (!face) face = openFace(kDeviceFontFileAlt, faceIndex, size);
  if (!face) return findFont(kDefaultAlias, true);

  if (style < Plain || style > Shadow) {
    kite::log("dfont: style %d of \"%s\" is not one of 0 to 3; drawing it plain", style,
              kite::loggedText(alias).c_str());
  }
  // The passes go in before the GlyphFont is built, because its cell size reads the face's pass
  // margin.
  addStylePasses(face.get(), style, color, strokeWidth, outlineColor);
  face->setReserved(reserved);

  auto font = std::make_unique<GlyphFont>(std::move(face));
  // A font whose slot, its cell plus 2, exceeds a page is dropped when it goes out of scope, and
  // the default answers instead.
  if (font->getCellWidth() + 2 > GlyphFont::pageWidth ||
      font->getCellHeight() + 2 > GlyphFont::pageHeight) {
    kite::log("dfont: the font \"%s\" at %d px does not fit a glyph page; \"%s\" uses the default",
              kite::loggedText(requested).c_str(), size, kite::loggedText(alias).c_str());
    return findFont(kDefaultAlias, true);
  }
  GlyphFont* added = font.get();
  // The catalog owns every font, and the map keeps plain pointers into _owned.
  _owned.push_back(std::move(font));
  _fonts[alias] = added;
  return added;
}

}  // namespace dfont
