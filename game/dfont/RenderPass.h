#pragma once

#include <ft2build.h>

#include <cstdint>
#include <memory>
#include <vector>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "game/dfont/Bitmap.h"
#include "game/dfont/PixelBlender.h"

namespace dfont {

// Render passes: each pass draws one FreeType glyph in its own colour, offset, optional
// stroke and blender; the passes of a glyph share one bitmap sized to the union of their
// boxes. Boxes and stroke widths are 26.6 values (64 per pixel), offsets whole pixels with
// y up. GL thread only.

// What a font asks of one pass.
struct RenderOptions {
  uint32_t color = 0xFFFFFFFF;  // pixel word: red in the lowest byte
  int blendMode = kBlendReplace;
  int offsetX = 0;
  int offsetY = 0;
  bool outline = false;
  int64_t strokeWidth = 0;  // 26.6
};

// A box in 26.6, y up.
struct Region {
  int64_t xMin = 0;
  int64_t yMin = 0;
  int64_t xMax = 0;
  int64_t yMax = 0;
};

// One rendered glyph: the bitmap (owned by the receiver, null when nothing was made), the
// bearing (left edge right of the pen; top edge above the baseline, minus one) and the
// advance pair (pen advance, box height), all in pixels.
struct RenderedGlyph {
  IBitmap* bitmap = nullptr;
  int64_t bearing[2] = {0, 0};
  int64_t advance[2] = {0, 0};
};

class IRenderPass {
 public:
  virtual ~IRenderPass() = default;

  // setColor, setBlendMode, setOffset, setOutline, setStrokeWidth, in that order.
  virtual void applyOptions(const RenderOptions& options) = 0;
  // Copies the glyph into the pass and prepares it: 0, or non-zero when the glyph cannot
  // be drawn by this pass.
  virtual int loadGlyph(FT_Glyph glyph) = 0;
  // Draws the prepared glyph into `target`, whose area `box` (the union box of the
  // glyph's passes) covers; frees the copy. 0 on success.
  virtual int renderGlyph(IBitmap* target, const Region& box) = 0;
  // Null when the blend mode was not valid.
  virtual const IPixelBlender* getBlender() const = 0;
  virtual uint32_t getColor() const = 0;
  virtual void getOffset(int64_t& x, int64_t& y) const = 0;
  virtual Region getRegion() const = 0;
  virtual bool isOutline() const = 0;
  virtual int64_t getStrokeWidth() const = 0;
  // Opaque white, empty region, no glyph, offset 0, outline off, stroke 0, no blender.
  virtual void reset() = 0;
  virtual void setRegion(const Region& region) = 0;
  virtual void setColor(uint32_t color) = 0;
  virtual void setOffset(int64_t x, int64_t y) = 0;
  virtual void setOutline(bool outline) = 0;
  virtual void setStrokeWidth(int64_t width) = 0;
  // 0 replace, 1 additive, 2 alpha; any other index leaves the pass without a blender,
  // and such a pass draws nothing.
  virtual void setBlendMode(int index) = 0;
};

class BaseRenderPass : public IRenderPass {
 public:
  BaseRenderPass() = default;
  ~BaseRenderPass() override;
  BaseRenderPass(const BaseRenderPass&) = delete;
  BaseRenderPass& operator=(const BaseRenderPass&) = delete;

  void applyOptions(const RenderOptions& options) override;
  int loadGlyph(FT_Glyph glyph) override;
  int renderGlyph(IBitmap* target, const Region& box) override;
  const IPixelBlender* getBlender() const override { return _blender; }
  uint32_t getColor() const override { return _color; }
  void getOffset(int64_t& x, int64_t& y) const override;
  Region getRegion() const override { return _region; }
  bool isOutline() const override { return _outline; }
  int64_t getStrokeWidth() const override { return _strokeWidth; }
  void reset() override;
  void setRegion(const Region& region) override { _region = region; }
  void setColor(uint32_t color) override { _color = color; }
  void setOffset(int64_t x, int64_t y) override;
  void setOutline(bool outline) override { _outline = outline; }
  void setStrokeWidth(int64_t width) override { _strokeWidth = width; }
  void setBlendMode(int index) override { _blender = blenderAt(index); }

  // Checks the glyph's format and computes the region; 0, or -1 for a format the pass
  // does not draw.
  virtual int prepareGlyph() = 0;
  virtual int drawGlyph(IBitmap* target, const Region& box) = 0;

 protected:
  void freeGlyph();

  uint32_t _color = 0xFFFFFFFF;
  Region _region;
  FT_Glyph _glyph = nullptr;
  int64_t _offsetX = 0;
  int64_t _offsetY = 0;
  bool _outline = false;
  int64_t _strokeWidth = 0;
  const IPixelBlender* _blender = nullptr;
};

// Draws 1-bit bitmap glyphs (bitmap strikes); with the outline flag it draws only a
// one-pixel ring around the set pixels.
class BitmapRenderPass : public BaseRenderPass {
 public:
  int prepareGlyph() override;
  int drawGlyph(IBitmap* target, const Region& box) override;
  virtual void drawBitmap(IBitmap* target, const Region& box, FT_BitmapGlyph glyph, bool ring);
};

// Draws outline glyphs, antialiased; with the outline flag the glyph is first widened by
// the stroke width on every side.
class OutlineRenderPass : public BaseRenderPass {
 public:
  int prepareGlyph() override;
  int drawGlyph(IBitmap* target, const Region& box) override;
  virtual int strokeOutline();
  virtual int translateOutline();
};

// The passes of one face: one list for outline glyphs and one for bitmap glyphs, of equal
// length. Owns its passes.
class RenderPassSet {
 public:
  // Neither side of a glyph's union box reaches further than this from the pen origin;
  // a hostile glyph with a huge box is cut there instead of allocating for it.
  static constexpr int kDefaultMaxExtent = 512;

  // Appends an outline pass with the options and a bitmap pass whose stroke of 1 or more
  // becomes one pixel.
  void addPasses(const RenderOptions& options);
  // Renders the glyph into a new bitmap: 0 on success, -1 for a format without passes
  // or a bitmap that cannot be made; otherwise the last pass's drawing status.
  int render(FT_Glyph glyph, RenderedGlyph& out);

  size_t size() const { return _outlinePasses.size(); }
  IRenderPass* outlinePass(size_t i) const { return _outlinePasses[i].get(); }
  IRenderPass* bitmapPass(size_t i) const { return _bitmapPasses[i].get(); }

  // The cap of the union box in pixels from the origin (at least 1).
  void setMaxExtent(int pixels) { _maxExtent = pixels < 1 ? 1 : pixels; }
  int getMaxExtent() const { return _maxExtent; }

 private:
  std::vector<std::unique_ptr<IRenderPass>> _outlinePasses;
  std::vector<std::unique_ptr<IRenderPass>> _bitmapPasses;
  int _maxExtent = kDefaultMaxExtent;
};

}  // namespace dfont
