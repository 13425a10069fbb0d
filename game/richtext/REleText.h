#pragma once

#include <string>
#include <vector>

#include "game/richtext/RAttributes.h"
#include "game/richtext/REleBase.h"
#include "game/richtext/RLineCache.h"

namespace dfont {
struct GlyphSlot;
}

namespace kite {
class DrawNode;
}

// The elements of running text: glyphs and other quads of a rich-text atlas, filled
// rectangles, and the tags "p"/"div", "br", "font", "u" and "hr". GL thread only.
namespace kite::extension {

// Drawn as one quad of the atlas of its texture and colour, at the first render after a
// layout.
class REleBatchedDrawable : public REleBase {
 public:
  bool isBatchedDrawable() override { return true; }
  bool isCachedComposit() override { return true; }
  bool onCompositFinish(IRichCompositor*) override {
    _dirty = true;
    return true;
  }
  void onRenderPrev(IRichNode* container, RRect origin) override;

 protected:
  void addToAtlas(IRichNode* container, int zOrder);
};

// One UTF-16 code unit of text, drawn from the glyph cell of the current font.
class REleGlyph : public REleBatchedDrawable {
 public:
  explicit REleGlyph(uint32_t code) : _code(code) {}
  ~REleGlyph() override;

  void onCompositStart(IRichCompositor* compositor) override;
  const char* getFontAlias() override { return _fontAlias.c_str(); }
  uint16_t getCharCode() override { return uint16_t(_code); }
  int16_t getDescent() override {
    return clampToInt16(int64_t(_metrics.rect.pos.y) - _metrics.rect.size.h);
  }

 private:
  uint32_t _code;
  dfont::GlyphSlot* _glyph = nullptr;
  std::string _fontAlias;
};

// A texture stretched over the element's metrics size, under the text.
class RAtlasHelper : public REleBatchedDrawable {
 public:
  bool isStretched() override { return true; }
  void onRenderPrev(IRichNode* container, RRect origin) override;
  bool isDirty() const { return _dirty; }
  void setDirty(bool dirty) { _dirty = dirty; }
  void setGlobalPosition(RPos pos) { _globalPosition = pos; }
};

// A filled rectangle of the element's colour over its metrics box (underlines, backgrounds).
class REleSolidPolygon : public REleBase {};

// A draw node with the element's box (top-left at its global position) filled with its colour.
kite::DrawNode* makeSolidRectNode(IRichElement* element);

// "p" and "div": a paragraph laid out in lines of its own cache, on a line of its own.
class REleHTMLP : public REleHTMLNode {
 public:
  bool isLocalFrame() override { return true; }
  bool isStyleScope() override { return true; }
  bool isCachedComposit() override { return true; }
  bool isNewlineBefore() override { return true; }
  bool isNewlineFollow() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  void onCompositChildrenStart(IRichCompositor* compositor) override;
  void onCompositChildrenEnd(IRichCompositor* compositor) override;
  bool onCompositFinish(IRichCompositor*) override { return true; }

  RLineCache* getCache() { return &_cache; }

 private:
  RLineCache _cache;
  std::string _font;
};

// "br": a zero-width box of the font's height that ends its line.
class REleHTMLBR : public REleHTMLNode {
 public:
  bool isCachedComposit() override { return true; }
  bool isNewlineFollow() override { return true; }
  bool isDescentAligned() override { return true; }
  bool onCompositFinish(IRichCompositor* compositor) override;
};

// "font": the face (a registered font alias) and colour of its content.
class REleHTMLFont : public REleHTMLNode {
 public:
  bool isStyleScope() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  void onCompositChildrenStart(IRichCompositor* compositor) override;

 private:
  std::string _face;
  uint32_t _fontColor = 0;
};

// Content decorated per run of glyphs: underlines and backgrounds, with the touch rectangles
// of the runs, rebuilt at the first render after a layout.
class REleHTMLSpans : public REleHTMLNode {
 public:
  ~REleHTMLSpans() override;
  bool isStyleScope() override { return true; }
  void onRenderPost(IRichNode* container, RRect origin) override;

  bool isUnderline() const { return _underline; }
  void setUnderline(bool underline) { _underline = underline; }
  bool isBackground() const { return _background; }
  void setBackground(bool background) { _background = background; }
  uint32_t getBackgroundColor() const { return _backgroundColor; }
  const std::vector<RRect>& getTouchRects() const { return _touchRects; }
  const std::vector<REleSolidPolygon*>& getUnderlines() const { return _underlines; }
  const std::vector<REleSolidPolygon*>& getBackgrounds() const { return _backgrounds; }

 protected:
  void clearDecorations();
  void buildRuns();

  bool _underline = false;
  bool _background = false;
  uint32_t _backgroundColor = 0xFFFFFFFF;
  std::vector<REleSolidPolygon*> _underlines;
  std::vector<REleSolidPolygon*> _backgrounds;
  std::vector<RRect> _touchRects;
};

// "u": its glyph runs underlined.
class REleHTMLU : public REleHTMLSpans {
 public:
  REleHTMLU() {
    _underline = true;
    _dirty = true;
  }
};

// "hr": a rule across the frame, with the line spacing above and below.
class REleHTMLHR : public REleBase {
 public:
  bool isCachedComposit() override { return true; }
  bool isNewlineBefore() override { return true; }
  bool isNewlineFollow() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  void onCompositStart(IRichCompositor* compositor) override;
  void onCachedCompositBegin(ICompositCache* cache, RPos* pen) override;
  void onCachedCompositEnd(ICompositCache* cache, RPos* pen) override;
  bool onCompositFinish(IRichCompositor*) override { return true; }
  void onRenderPost(IRichNode* container, RRect origin) override;

 private:
  int16_t _size = 1;
  RLengthOrPercent _width;
};

}  // namespace kite::extension
