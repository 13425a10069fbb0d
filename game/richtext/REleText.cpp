/*
 * Implements the running-text elements. Glyphs take their atlas cell, metrics, alias and colour
 * from the compositor's font and render state at composit start, and batched quads join an atlas
 * at the first render after a composit finish marks them dirty. Paragraphs and font tags push
 * colour and face into the render state for their children, and a paragraph flushes its own line
 * cache into its metrics. Spans walk their laid-out children to build underline, background and
 * touch rectangles per glyph run. Solid rectangles, including hr rules, reach the screen as
 * overlay draw nodes built by makeSolidRectNode.
 */
#include "game/richtext/REleText.h"

#include <algorithm>
#include <cstring>

#include "game/dfont/FontCatalog.h"
#include "kite/2d/DrawNode.h"

namespace kite::extension {

void REleBatchedDrawable::addToAtlas(IRichNode* container, int zOrder) {
  // The dirty flag is cleared before the texture and container checks, so a drawable lacking
  // either is not retried until the next composit finish marks it dirty again.
  if (!_dirty) return;
  _dirty = false;
  if (!_texture.getTexture() || !container) return;
  // Atlases are keyed by texture, colour and z-order, so glyphs on one texture page in two colours
  // land in separate atlases.
  if (IRichAtlas* atlas = container->findAtlas(_texture.getTexture(), _color, zOrder)) {
    atlas->addItem(this);
  }
}

// Glyphs and other batched quads go at z 100, above the stretched background images, which
// RAtlasHelper places at -100.
void REleBatchedDrawable::onRenderPrev(IRichNode* container, RRect) { addToAtlas(container, 100); }

void RAtlasHelper::onRenderPrev(IRichNode* container, RRect) { addToAtlas(container, -100); }

REleGlyph::~REleGlyph() {
  if (_glyph) _glyph->release();
  _glyph = nullptr;
}

void REleGlyph::onCompositStart(IRichCompositor* compositor) {
  dfont::GlyphFont* font = compositor->getFont();
  // With no font, or no slot for the code, the glyph keeps its previous slot and metrics.
  if (!font) return;
  dfont::GlyphSlot* slot = font->getGlyph(_code);
  if (!slot) return;
  if (_glyph) _glyph->release();
  _glyph = slot;
  // Slot fields are clamped into the 16-bit metrics: the rect's position is the bearing and its
  // size the content size, while the texture rect is the cell within the page.
  _metrics.rect = {{clampToInt16(slot->bearingX), clampToInt16(slot->bearingY)},
                   {clampToInt16(slot->contentWidth), clampToInt16(slot->contentHeight)}};
  _metrics.advance = {clampToInt16(slot->advance), 0};
  _texture.setTexture(slot->page ? slot->page->getTexture() : nullptr);
  _texture.rect = {{clampToInt16(slot->x), clampToInt16(slot->y)},
                   {clampToInt16(slot->width), clampToInt16(slot->height)}};
  const RRenderState* state = compositor->getRenderState();
  // The alias is copied into a string, so getFontAlias always returns a non-null pointer (empty
  // when the state has none); SpanRunBuilder relies on a non-null alias to treat an element as a
  // glyph.
  _fontAlias = state->fontAlias ? state->fontAlias : "";
  _color = state->color;
}

kite::DrawNode* makeSolidRectNode(IRichElement* element) {
  kite::DrawNode* node = kite::DrawNode::create();
  if (!node) return nullptr;
  const RPos pos = element->getGlobalPosition();
  const RSize size = element->getMetrics()->rect.size;
  const float x = pos.x, y = pos.y, w = size.w, h = size.h;
  // Coordinates are y-up with the global position as the top-left corner, so the box runs down to
  // y - h: position (10, 50) with size (20, 8) gives corners (10,42), (30,42), (30,50), (10,50).
  const kite::Point corners[4] = {{x, y - h}, {x + w, y - h}, {x + w, y}, {x, y}};
  const uint32_t c = element->getColor();
  // The packed colour has red in the low byte and alpha in the top byte: 0xFF0000FF becomes opaque
  // red (1, 0, 0, 1).
  const kite::Color4F color(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                            float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
  node->drawPolygon(corners, 4, color, 0.0f, color);
  return node;
}

bool REleHTMLP::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  auto style = attributes->find("style");
  if (style == attributes->end()) return true;
  const RAttributeMap declarations = parseStyle(style->second);
  auto find = [&](const char* name) -> const std::string* {
    auto found = declarations.find(name);
    return found == declarations.end() ? nullptr : &found->second;
  };
  if (const std::string* align = find("text-align")) {
    int value = 0;
    parseAlignment(*align, &value);
    _cache.setHAlign(value);
  }
  if (const std::string* whiteSpace = find("white-space"))
    _cache.setWrapline(*whiteSpace != "nowrap");
  const std::string* color = find("color");
  // A colour of 0 means unset; onCompositChildrenStart then keeps the inherited colour.
  _color = color ? parseColor(*color) : 0;
  const std::string* font = find("font");
  _font = font ? *font : std::string();
  if (const std::string* lineHeight = find("line-height"))
    _cache.setLineHeight(parseLength(*lineHeight));
  int16_t numbers[4];
  if (const std::string* margin = find("margin")) {
    parseFourNumbers(*margin, numbers);
    // Only the first of the four margin or padding numbers is used.
    _cache.setSpacing(numbers[0]);
  }
  if (const std::string* padding = find("padding")) {
    parseFourNumbers(*padding, numbers);
    _cache.setPadding(numbers[0]);
  }
  return true;
}

void REleHTMLP::onCompositChildrenStart(IRichCompositor* compositor) {
  // Pointing the metrics state at this cache makes the children lay out in the paragraph's own
  // lines; the alias set below points into _font, so it stays valid while the element lives.
  compositor->getMetricsState()->cache = &_cache;
  RRenderState* render = compositor->getRenderState();
  if (_color != 0) render->color = _color;
  if (!_font.empty()) render->fontAlias = _font.c_str();
}

void REleHTMLP::onCompositChildrenEnd(IRichCompositor* compositor) {
  // flush lays out the collected lines and returns their extent, which is merged into the
  // paragraph's box.
  _metrics.rect = unionRect(_metrics.rect, _cache.flush(compositor));
}

bool REleHTMLBR::onCompositFinish(IRichCompositor* compositor) {
  dfont::GlyphFont* font = compositor->getFont();
  // Without a font the height falls back to 28 pixels; with pos.y equal to the height, the box
  // sits on the baseline.
  const int16_t height = font ? clampToInt16(font->getPixelHeight()) : int16_t(28);
  _metrics.rect.pos.y = height;
  _metrics.rect.size.h = height;
  return true;
}

bool REleHTMLFont::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  auto face = attributes->find("face");
  _face = face == attributes->end() ? std::string() : face->second;
  auto color = attributes->find("color");
  _fontColor = color == attributes->end() ? 0 : parseColor(color->second);
  return true;
}

void REleHTMLFont::onCompositChildrenStart(IRichCompositor* compositor) {
  RRenderState* render = compositor->getRenderState();
  if (!_face.empty()) render->fontAlias = _face.c_str();
  if (_fontColor != 0) render->color = _fontColor;
}

REleHTMLSpans::~REleHTMLSpans() { clearDecorations(); }

void REleHTMLSpans::clearDecorations() {
  // The spans own their polygons and delete them here; touch rectangles are rebuilt with them.
  for (REleSolidPolygon* polygon : _underlines) delete polygon;
  for (REleSolidPolygon* polygon : _backgrounds) delete polygon;
  _underlines.clear();
  _backgrounds.clear();
  _touchRects.clear();
}

namespace {

REleSolidPolygon* makeSpanPolygon(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t color) {
  auto* polygon = new REleSolidPolygon();
  polygon->setLocalPosition({clampToInt16(x), clampToInt16(y)});
  polygon->getMetrics()->rect.size = {clampToInt16(w), clampToInt16(h)};
  polygon->setColor(color);
  return polygon;
}

// The open glyph run of the spans' decorations, in 32-bit arithmetic.
struct SpanRunBuilder {
  std::vector<REleSolidPolygon*>* underlines;
  std::vector<REleSolidPolygon*>* backgrounds;
  std::vector<RRect>* touchRects;
  uint32_t backgroundColor;
  const char* alias = nullptr;
  int64_t x = 0, y = 0, right = 0, top = 0, bottom = 0, thickness = 0;
  uint32_t color = 0;

  // x is the glyph box's left edge in the parent (position plus bearing), y the pen line; top and
  // bottom are relative to y, e.g. bearing 12 and height 15 give top 12, bottom -3.
  void open(IRichElement* c, const RMetrics& m, RPos p, int64_t runThickness) {
    x = int64_t(p.x) + m.rect.pos.x;
    y = p.y;
    right = x + m.rect.size.w;
    top = m.rect.pos.y;
    bottom = int64_t(m.rect.pos.y) - m.rect.size.h;
    thickness = runThickness;
    color = c->getColor();
    alias = c->getFontAlias();
  }
  void close() {
    // Closing with no open run does nothing. Example: x 10, right 40, y 100, top 12, bottom -3,
    // thickness 1 gives underline (10, 97, 30×1) and touch rect at (10, 112) sized 30×15.
    if (!alias) return;
    underlines->push_back(makeSpanPolygon(x, y + bottom, right - x, thickness, color));
    touchRects->push_back({{clampToInt16(x), clampToInt16(y + top)},
                           {clampToInt16(right - x), clampToInt16(top - bottom)}});
    backgrounds->push_back(makeSpanPolygon(x, y + top, right - x, top - bottom, backgroundColor));
    alias = nullptr;
    x = right = top = thickness = 0;
  }
  void walk(RElementList* children, bool own) {
    if (!children) return;
    for (size_t i = 0; i < children->size(); ++i) {
      IRichElement* c = (*children)[i];
      const RMetrics m = *c->getMetrics();
      const RPos p = c->getLocalPosition();
      // Children of non-frame nodes are walked first with own false, so a run continues across
      // nested tags; local frames such as paragraphs and tables are not entered.
      if (!c->isLocalFrame() && c->getChildren()) walk(c->getChildren(), false);
      // The underline is a twentieth of the glyph height plus one: height 28 gives 2.
      const int64_t runThickness = m.rect.size.h / 20 + 1;
      if (const char* glyphAlias = c->getFontAlias()) {
        if (!alias) {
          open(c, m, p, runThickness);
        } else if (y == p.y && std::strcmp(glyphAlias, alias) == 0 && c->getColor() == color) {
          bottom = std::min<int64_t>(bottom, int64_t(m.rect.pos.y) - m.rect.size.h);
          top = std::max<int64_t>(top, m.rect.pos.y);
          // right takes the current glyph's right edge, not the maximum so far.
          right = int64_t(p.x) + m.rect.pos.x + m.rect.size.w;
          thickness = std::max(thickness, runThickness);
        } else {
          close();
          open(c, m, p, runThickness);
        }
      } else {
        // An element with a null alias and a non-empty box gets its own touch rectangle and
        // background, then breaks the run.
        if (m.rect.size.w != 0 && m.rect.size.h != 0) {
          const int64_t left = int64_t(p.x) + m.rect.pos.x;
          const int64_t upper = int64_t(p.y) + m.rect.pos.y;
          touchRects->push_back({{clampToInt16(left), clampToInt16(upper)}, m.rect.size});
          backgrounds->push_back(
              makeSpanPolygon(left, upper, m.rect.size.w, m.rect.size.h, backgroundColor));
        }
        close();
      }
      // Only the top-level walk closes the run after its last child, so nested walks leave it
      // open.
      if (own && i + 1 == children->size()) close();
    }
  }
};

}  // namespace

void REleHTMLSpans::buildRuns() {
  // The background colour is read at build time for every background polygon.
  SpanRunBuilder builder{&_underlines, &_backgrounds, &_touchRects, getBackgroundColor()};
  builder.walk(_children, true);
}

void REleHTMLSpans::onRenderPost(IRichNode* container, RRect origin) {
  if (!_dirty) return;
  clearDecorations();
  // Runs and touch rectangles are rebuilt whenever dirty, but underlines and backgrounds are drawn
  // only when their flag is set, each as an overlay node at z 0.
  buildRuns();
  auto emit = [&](const std::vector<REleSolidPolygon*>& polygons) {
    for (REleSolidPolygon* polygon : polygons) {
      polygon->render(container, origin);
      if (kite::DrawNode* node = makeSolidRectNode(polygon)) {
        node->setLocalZOrder(0);
        if (container) container->addOverlayNode(node);
      }
    }
  };
  if (_underline) emit(_underlines);
  if (_background) emit(_backgrounds);
  _dirty = false;
}

bool REleHTMLHR::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  auto get = [&](const char* name) {
    auto found = attributes->find(name);
    return found == attributes->end() ? std::string() : found->second;
  };
  _size = parseLength(get("size"));
  // A size parsing to 0 becomes 1 pixel; a width with neither absolute nor percent becomes the
  // full width (percent 1.0).
  if (_size == 0) _size = 1;
  _width = parseLengthOrPercent(get("width"));
  if (_width.absolute == 0 && _width.percent == 0.0f) _width.percent = 1.0f;
  auto style = attributes->find("style");
  if (style != attributes->end()) {
    const RAttributeMap declarations = parseStyle(style->second);
    auto color = declarations.find("color");
    if (color != declarations.end()) _color = parseColor(color->second);
  }
  _dirty = true;
  return true;
}

void REleHTMLHR::onCompositStart(IRichCompositor* compositor) {
  const RMetricsState* state = compositor->getMetricsState();
  const int64_t padding = state->cache ? state->cache->getPadding() : 0;
  // Available width is the frame width less padding on both sides: frame 300 with padding 10
  // leaves 280, and width 50% scales 0.5 of that; an absolute width takes precedence.
  const int64_t avail = int64_t(state->size.w) - 2 * padding;
  _metrics.rect.size.w =
      _width.absolute > 0 ? _width.absolute : scalePercent(_width.percent, avail);
  _metrics.rect.size.h = _size;
  _metrics.rect.pos.y = _size;
  // Once the rule takes the current render colour it keeps it on later composits.
  if (_color == 0) _color = compositor->getRenderState()->color;
}

void REleHTMLHR::onCachedCompositBegin(ICompositCache* cache, RPos* pen) {
  // Moving the pen down by the line spacing here and after the rule leaves a gap above and below
  // it.
  pen->y = clampToInt16(int64_t(pen->y) - cache->getSpacing());
}

void REleHTMLHR::onCachedCompositEnd(ICompositCache* cache, RPos* pen) {
  pen->y = clampToInt16(int64_t(pen->y) - cache->getSpacing());
}

void REleHTMLHR::onRenderPost(IRichNode* container, RRect) {
  if (!_dirty) return;
  // The rule is drawn once per layout as an overlay node at z 100.
  if (kite::DrawNode* node = makeSolidRectNode(this)) {
    node->setLocalZOrder(100);
    if (container) container->addOverlayNode(node);
  }
  _dirty = false;
}

}  // namespace kite::extension
