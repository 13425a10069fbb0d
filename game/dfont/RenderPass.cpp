/*
 * Renders one glyph through a list of passes into a fresh 32-bit bitmap, working in 26.6 fixed
 * point (1/64 pixel). Outline passes copy an outline glyph, optionally stroke its outer border,
 * shift it and rasterise it as anti-aliased spans; bitmap passes draw a mono bitmap or a one-pixel
 * ring around it. RenderPassSet keeps one pass of each kind per option set and picks the list by
 * glyph format. It loads every pass to find the union box, sizes the bitmap from that box, then
 * draws the passes in order, later ones blending over earlier ones.
 */
#include "game/dfont/RenderPass.h"

#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cstdlib>

namespace dfont {

namespace {

// Floor division by 64 that also holds for negatives: -1 gives -1, -64 gives -1, -65 gives -2; the
// helpers below round a 26.6 value down or up to a whole pixel, so ceilTo64(65) is 128.
int64_t floorDiv64(int64_t value) { return value >= 0 ? value / 64 : -((-value + 63) / 64); }
int64_t floorTo64(int64_t value) { return floorDiv64(value) * 64; }
int64_t ceilTo64(int64_t value) { return -floorTo64(-value); }

// Scales only the alpha by the span coverage: alpha 255 at coverage 128 becomes 128, and the
// colour channels stay as they are.
uint32_t withCoverage(uint32_t color, int coverage) {
  const uint32_t alpha = uint32_t(pixelChannel(color, 3)) * uint32_t(coverage) / 255;
  return (color & 0x00FFFFFF) | alpha << 24;
}

// What the gray-span callback draws into.
struct SpanTarget {
  IBitmap* target;
  const IPixelBlender* blender;
  uint32_t color;
  int64_t rowBase;       // floor(box yMax / 64) - 1
  int64_t columnOffset;  // -floor(box xMin / 64)
};

// Span y counts up from the baseline, and row = rowBase - y makes the box's top scan line row 0
// (box yMax 640 gives rowBase 9, so y 9 is row 0); x only grows within a span, so the first column
// past the width ends it.
void drawGraySpans(int y, int count, const FT_Span* spans, void* user) {
  auto* to = static_cast<SpanTarget*>(user);
  const int64_t row = to->rowBase - y;
  if (row < 0 || row >= to->target->getHeight()) return;
  const int width = to->target->getWidth();
  for (int s = 0; s < count; ++s) {
    const uint32_t color = withCoverage(to->color, spans[s].coverage);
    for (int k = 0; k < int(spans[s].len); ++k) {
      const int64_t column = to->columnOffset + spans[s].x + k;
      if (column < 0) continue;
      if (column >= width) break;
      const int cx = int(column);
      const int cy = int(row);
      to->target->setPixel(to->blender->blend(color, to->target->getPixel(cx, cy)), cx, cy);
    }
  }
}

}  // namespace

// --- BaseRenderPass ---

BaseRenderPass::~BaseRenderPass() { freeGlyph(); }

void BaseRenderPass::freeGlyph() {
  if (_glyph) FT_Done_Glyph(_glyph);
  _glyph = nullptr;
}

void BaseRenderPass::applyOptions(const RenderOptions& options) {
  setColor(options.color);
  setBlendMode(options.blendMode);
  setOffset(options.offsetX, options.offsetY);
  setOutline(options.outline);
  setStrokeWidth(options.strokeWidth);
}

// Works on its own copy, so stroking and translating never touch the caller's glyph; the region is
// reset first, so a failed copy leaves the default region.
int BaseRenderPass::loadGlyph(FT_Glyph glyph) {
  freeGlyph();
  _region = Region();
  if (!glyph || FT_Glyph_Copy(glyph, &_glyph) != 0) {
    _glyph = nullptr;
    return -1;
  }
  return prepareGlyph();
}

// The copy is freed whether or not drawing succeeds, so each load serves exactly one draw.
int BaseRenderPass::renderGlyph(IBitmap* target, const Region& box) {
  const int status = _glyph && target ? drawGlyph(target, box) : -1;
  freeGlyph();
  return status;
}

void BaseRenderPass::getOffset(int64_t& x, int64_t& y) const {
  x = _offsetX;
  y = _offsetY;
}

void BaseRenderPass::setOffset(int64_t x, int64_t y) {
  _offsetX = x;
  _offsetY = y;
}

// A pass reset this way draws nothing, because both draw steps return early without a blender.
void BaseRenderPass::reset() {
  freeGlyph();
  _color = 0xFFFFFFFF;
  _region = Region();
  _offsetX = _offsetY = 0;
  _outline = false;
  _strokeWidth = 0;
  _blender = nullptr;
}

// --- BitmapRenderPass ---

int BitmapRenderPass::prepareGlyph() {
  if (_glyph->format != FT_GLYPH_FORMAT_BITMAP) return -1;
  auto* glyph = reinterpret_cast<FT_BitmapGlyph>(_glyph);
  // Example: left 2, top 10, an 8 × 12 bitmap and no offset give xMin 128, xMax 640, yMax 704 (one
  // pixel above top) and yMin -64; a ring pass widens every side by one pixel.
  _region.xMin = (_offsetX + glyph->left) * 64;
  _region.xMax = _region.xMin + int64_t(glyph->bitmap.width) * 64;
  _region.yMax = (_offsetY + glyph->top) * 64 + 64;
  _region.yMin = _region.yMax - int64_t(glyph->bitmap.rows) * 64;
  if (_outline) {
    _region.xMin -= 64;
    _region.yMin -= 64;
    _region.xMax += 64;
    _region.yMax += 64;
  }
  return 0;
}

int BitmapRenderPass::drawGlyph(IBitmap* target, const Region& box) {
  auto* glyph = reinterpret_cast<FT_BitmapGlyph>(_glyph);
  // Only 1-bit bitmaps are drawn; any other pixel mode fails the pass.
  if (glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return -1;
  drawBitmap(target, box, glyph, _outline);
  return 0;
}

void BitmapRenderPass::drawBitmap(IBitmap* target, const Region& box, FT_BitmapGlyph glyph,
                                  bool ring) {
  if (!_blender) return;
  const FT_Bitmap& bitmap = glyph->bitmap;
  const int rows = int(bitmap.rows);
  const int width = int(bitmap.width);
  const int pitch = bitmap.pitch;
  if (!bitmap.buffer || rows <= 0 || width <= 0 || std::abs(pitch) < (width + 7) / 8) return;
  // Rows run top to bottom in steps of the pitch; with a negative pitch the top row is the
  // last one in memory.
  const unsigned char* top =
      pitch < 0 ? bitmap.buffer + ptrdiff_t(-pitch) * (rows - 1) : bitmap.buffer;
  auto isSet = [&](int i, int j) {
    // Bit i of row j, most significant bit first.
    return (top[ptrdiff_t(j) * pitch + i / 8] & (0x80 >> (i % 8))) != 0;
  };
  const int64_t ringWidth = ring ? 1 : 0;
  // The target position of bitmap pixel (0, 0); the ring region was widened by one pixel, so
  // ringWidth steps back to the bitmap's own first column, and the ring's outer pixel lands at x0
  // - 1.
  const int64_t x0 = ringWidth + (_region.xMin - box.xMin) / 64;
  const int64_t y0 = ringWidth + (box.yMax - _region.yMax) / 64;
  static constexpr int kNeighbours[8][2] = {{1, 0}, {0, 1},  {-1, 0},  {0, -1},
                                            {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const uint32_t color = _color;
  for (int j = 0; j < rows; ++j) {
    const int64_t ty = y0 + j;
    if (ty >= target->getHeight()) break;
    for (int i = 0; i < width; ++i) {
      const int64_t tx = x0 + i;
      if (tx >= target->getWidth()) break;
      if (tx < 0 || !isSet(i, j)) continue;
      if (!ring) {
        target->setPixel(_blender->blend(color, target->getPixel(int(tx), int(ty))), int(tx),
                         int(ty));
        continue;
      }
      // Paints each of the eight neighbours that is not itself set; a neighbour of several set
      // pixels is blended once for each of them, and set pixels stay untouched.
      for (const auto& n : kNeighbours) {
        const int si = i + n[0];
        const int sj = j + n[1];
        if (si >= 0 && si < width && sj >= 0 && sj < rows && isSet(si, sj)) continue;
        const int nx = int(tx + n[0]);
        const int ny = int(ty + n[1]);
        if (target->contains(nx, ny)) {
          target->setPixel(_blender->blend(color, target->getPixel(nx, ny)), nx, ny);
        }
      }
    }
  }
}

// --- OutlineRenderPass ---

int OutlineRenderPass::prepareGlyph() {
  // Stroke first, then shift, and then take the final outline's control box as the region, so the
  // region covers both the border and the offset.
  if (_glyph->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
  if (int status = strokeOutline()) return status;
  if (int status = translateOutline()) return status;
  FT_BBox cbox;
  FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(_glyph)->outline, &cbox);
  _region = {cbox.xMin, cbox.yMin, cbox.xMax, cbox.yMax};
  return 0;
}

int OutlineRenderPass::strokeOutline() {
  if (!_outline) return 0;
  FT_Stroker stroker = nullptr;
  if (FT_Error error = FT_Stroker_New(_glyph->library, &stroker)) return error;
  // The 26.6 stroke width is the stroker radius, with round caps and joins; inside false keeps the
  // outer border, and destroy true replaces _glyph with the stroked glyph.
  FT_Stroker_Set(stroker, FT_Fixed(_strokeWidth), FT_STROKER_LINECAP_ROUND,
                 FT_STROKER_LINEJOIN_ROUND, 0);
  const FT_Error error = FT_Glyph_StrokeBorder(&_glyph, stroker, false, true);
  FT_Stroker_Done(stroker);
  return error;
}

int OutlineRenderPass::translateOutline() {
  // Offsets are whole pixels, scaled here to 26.6.
  FT_Outline_Translate(&reinterpret_cast<FT_OutlineGlyph>(_glyph)->outline, FT_Pos(_offsetX * 64),
                       FT_Pos(_offsetY * 64));
  return 0;
}

int OutlineRenderPass::drawGlyph(IBitmap* target, const Region& box) {
  if (_glyph->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
  if (!_blender) return 0;
  FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(_glyph)->outline;
  SpanTarget spanTarget{target, _blender, _color, floorDiv64(box.yMax) - 1, -floorDiv64(box.xMin)};
  FT_Raster_Params params{};
  params.source = &outline;
  // Direct mode hands anti-aliased spans to drawGraySpans rather than filling a FreeType bitmap;
  // the clip box is in whole pixels.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = drawGraySpans;
  params.user = &spanTarget;
  // Only the scan lines of the box can land in the bitmap.
  params.clip_box.xMin = FT_Pos(floorDiv64(box.xMin));
  params.clip_box.yMin = FT_Pos(floorDiv64(box.yMin));
  params.clip_box.xMax = FT_Pos(floorDiv64(box.xMax) + 1);
  params.clip_box.yMax = FT_Pos(floorDiv64(box.yMax) + 1);
  return FT_Outline_Render(_glyph->library, &outline, &params);
}

// --- RenderPassSet ---

void RenderPassSet::addPasses(const RenderOptions& options) {
  auto outline = std::make_unique<OutlineRenderPass>();
  outline->applyOptions(options);
  _outlinePasses.push_back(std::move(outline));
  RenderOptions bitmapOptions = options;
  // Both lists stay the same length and order. The bitmap ring is always one pixel wide, so any
  // stroke of at least 1 becomes 64, which is one pixel in 26.6.
  if (bitmapOptions.strokeWidth >= 1) bitmapOptions.strokeWidth = 64;
  auto bitmap = std::make_unique<BitmapRenderPass>();
  bitmap->applyOptions(bitmapOptions);
  _bitmapPasses.push_back(std::move(bitmap));
}

int RenderPassSet::render(FT_Glyph glyph, RenderedGlyph& out) {
  if (!glyph) return -1;
  const std::vector<std::unique_ptr<IRenderPass>>* passes = nullptr;
  if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    passes = &_outlinePasses;
  } else if (glyph->format == FT_GLYPH_FORMAT_BITMAP) {
    passes = &_bitmapPasses;
  } else {
    return -1;
  }

  Region box;
  int64_t largestStroke = 0;
  for (const auto& pass : *passes) {
    largestStroke = std::max(largestStroke, pass->getStrokeWidth());
    pass->loadGlyph(glyph);
    const Region region = pass->getRegion();
    box.xMin = std::min(box.xMin, region.xMin);
    box.yMin = std::min(box.yMin, region.yMin);
    box.xMax = std::max(box.xMax, region.xMax);
    box.yMax = std::max(box.yMax, region.yMax);
  }
  // The box is capped around the origin before anything is sized from it.
  const int64_t limit = int64_t(_maxExtent) * 64;
  // The box is clamped to ±_maxExtent pixels and rounded outward to whole pixels; each low edge is
  // then kept within half its far edge, so xMax 640 with xMin -1024 leaves xMin at -320.
  box.xMin = floorTo64(std::clamp(box.xMin, -limit, limit));
  box.yMin = floorTo64(std::clamp(box.yMin, -limit, limit));
  box.xMax = ceilTo64(std::clamp(box.xMax, -limit, limit));
  box.yMax = ceilTo64(std::clamp(box.yMax, -limit, limit));
  box.xMin = std::max(box.xMin, -(box.xMax / 2));
  box.yMin = std::max(box.yMin, -(box.yMax / 2));

  IBitmap* bitmap = Bitmap_32bits::create(int((box.xMax - box.xMin) / 64 + 2),
                                          int((box.yMax - box.yMin) / 64 + 2), 1);
  int status = 0;
  // Every pass draws even after one fails, which also frees each copy; status keeps only the last
  // result, and a failed allocation reaches each pass as a null target.
  for (const auto& pass : *passes) status = pass->renderGlyph(bitmap, box);
  if (!bitmap) return -1;
  if (status != 0) {
    bitmap->release();
    return status;
  }
  out.bitmap = bitmap;
  out.bearing[0] = floorDiv64(box.xMin);
  out.bearing[1] = floorDiv64(box.yMax) - 1;
  // Converts the 16.16 advance to pixels and adds twice the largest stroke rounded to pixels:
  // stroke 64 adds (128 + 32) >> 6 = 2. The height rounds the box to pixels, so yMax 704 and yMin
  // -128 give 13.
  out.advance[0] = int64_t(glyph->advance.x >> 16) + ((2 * largestStroke + 32) >> 6);
  out.advance[1] = (box.yMax + 32 - box.yMin) >> 6;
  return 0;
}

}  // namespace dfont
