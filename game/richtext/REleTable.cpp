/*
 * Lays out HTML-like tables. The table gives its children a RHTMLTableCache, and each row reaches
 * that cache as a cached element. Each cell lays out its own content in a cache of its own, within
 * a width carved from the table's content width. When the table's children are done, the cache's
 * flush sizes columns and rows, places every row and cell, aligns cell content and returns the
 * table's box. At render the table and its cells emit filled rectangles for backgrounds, borders
 * and rules into the container's overlay, once per parse.
 */
#include "game/richtext/REleTable.h"

#include <algorithm>

#include "kite/2d/DrawNode.h"
#include "kite/2d/DrawPrimitives.h"
#include "kite/base/Log.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace kite::extension {

namespace {

const char* const kTableRowsOnly = "[CCRich] Table cache can only accept 'REleHTMLRow' element!";

const std::string* findAttribute(RAttributeMap* attributes, const char* name) {
  auto found = attributes->find(name);
  return found == attributes->end() ? nullptr : &found->second;
}

std::string attributeOrEmpty(RAttributeMap* attributes, const char* name) {
  const std::string* value = findAttribute(attributes, name);
  return value ? *value : std::string();
}

// A word that is not in the list reads 7, the same as "box"; a missing frame attribute reads 0 in
// the caller.
int frameKeyword(const std::string& value) {
  static const char* const kFrames[] = {"void", "above",  "below", "hsides", "lhs",
                                        "rhs",  "vsides", "box",   "border"};
  for (int i = 0; i < 9; ++i) {
    if (value == kFrames[i]) return i;
  }
  return 7;
}

// A word that is not in the list reads 4, one past "cols", which the rule drawing treats as both
// rows and cols.
int rulesKeyword(const std::string& value) {
  static const char* const kRules[] = {"none", "groups", "rows", "cols"};
  for (int i = 0; i < 4; ++i) {
    if (value == kRules[i]) return i;
  }
  return 4;
}

// Percentages within 0.1% of zero count as no width.
bool isExplicitWidth(const RLengthOrPercent& width) {
  return width.absolute != 0 || width.percent >= 0.001f || width.percent <= -0.001f;
}

// A cell's content moves with it; content that is not a frame of its own has its
// descendants in the same frame, so they move too.
void moveTableContent(IRichElement* element, int64_t dx, int64_t dy) {
  // A local frame's descendants are placed relative to it, so only the frame itself moves;
  // otherwise the shift walks down to every descendant, children before the element.
  if (!element->isLocalFrame()) {
    if (RElementList* children = element->getChildren()) {
      for (IRichElement* child : *children) moveTableContent(child, dx, dy);
    }
  }
  const RPos pos = element->getLocalPosition();
  element->setLocalPosition({clampToInt16(pos.x + dx), clampToInt16(pos.y + dy)});
}

// Left and bottom by default, each one padding in from the cell's edge.
void alignCellContent(REleHTMLCell* cell, REleHTMLRow* row, ICompositCache* cache) {
  const RSize size = cell->getMetrics()->rect.size;
  const RSize content = cell->getContentRect().size;
  const int64_t w = size.w, h = size.h, cw = content.w, ch = content.h;
  const int64_t p = cache->getPadding();
  // Each axis is chosen by the cell first, then the row, then the table cache's default.
  const int hAlign = cell->hasAlign()  ? cell->getAlign()
                     : row->hasAlign() ? row->getAlign()
                                       : cache->getHAlign();
  const int vAlign = cell->hasVAlign()  ? cell->getVAlign()
                     : row->hasVAlign() ? row->getVAlign()
                                        : cache->getVAlign();
  int64_t dx = 0, dy = 0;
  // Left puts the content one padding from the left edge, right one padding from the right edge
  // and center halfway between; a 100-wide cell with 60-wide content and padding 4 gives 4, 36 and
  // 20.
  switch (hAlign) {
    case 0:
      dx = p;
      break;
    case 1:
      dx = w - cw - p;
      break;
    case 2:
      dx = (w - cw) / 2;
      break;
    default:
      break;
  }
  // With y growing upward, bottom sets ch - h + p, top sets -p and middle sets halfway; a 50-high
  // cell with 20-high content and padding 4 gives -26, -4 and -15.
  switch (vAlign) {
    case 0:
      dy = ch - h + p;
      break;
    case 1:
      dy = -p;
      break;
    case 2:
      dy = (ch - h) / 2;
      break;
    default:
      break;
  }
  if (RElementList* children = cell->getChildren()) {
    for (IRichElement* child : *children) moveTableContent(child, dx, dy);
  }
}

// Byte 0 is red up to byte 3 for alpha, each scaled to 0 to 1, so 0xFF0000FF reads opaque red.
kite::Color4F colorComponents(uint32_t c) {
  return kite::Color4F(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                       float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
}

}  // namespace

void addSolidRect(IRichNode* container, int64_t left, int64_t top, int64_t right, int64_t bottom,
                  uint32_t color, int zOrder) {
  if (!container) return;
  kite::DrawNode* node = kite::DrawNode::create();
  if (!node) return;
  const float l = float(left), t = float(top), r = float(right), b = float(bottom);
  // The corners run bottom-left, bottom-right, top-right, top-left, and the polygon is filled with
  // a zero-width outline of the same colour.
  const kite::Point corners[4] = {{l, b}, {r, b}, {r, t}, {l, t}};
  const kite::Color4F fill = colorComponents(color);
  node->drawPolygon(corners, 4, fill, 0.0f, fill);
  node->setLocalZOrder(zOrder);
  // Each call adds a new node to the overlay; nothing here removes earlier ones.
  container->addOverlayNode(node);
}

RRect RHTMLTableCache::flush(IRichCompositor*) {
  // Nothing appended since the last flush gives an empty box.
  if (_elements.empty()) return RRect();
  struct Column {
    int64_t width;
    bool explicitWidth;
  };
  std::vector<Column> columns;
  std::vector<int64_t> rowHeights;
  int64_t heightSum = 0;
  // First pass: the first row to reach column i creates it, and an explicit cell replaces a column
  // set only by implicit cells. Explicit cells take the maximum among themselves, and implicit
  // cells never change a column once it exists.
  for (IRichElement* element : _elements) {
    auto* row = dynamic_cast<REleHTMLRow*>(element);
    if (!row) {
      kite::log("%s", kTableRowsOnly);
      continue;
    }
    int64_t rowHeight = 0;
    const std::vector<REleHTMLCell*>& cells = *row->getCells();
    for (size_t i = 0; i < cells.size(); ++i) {
      REleHTMLCell* cell = cells[i];
      // Padding counts on both sides, so a 50-wide cell with padding 5 needs 60.
      const int64_t cw = int64_t(cell->getMetrics()->rect.size.w) + 2 * int64_t(_padding);
      const bool explicitWidth = cell->hasExplicitWidth();
      if (i == columns.size()) {
        columns.push_back({cw, explicitWidth});
      } else if (columns[i].explicitWidth) {
        if (explicitWidth) columns[i].width = std::max(columns[i].width, cw);
      } else if (explicitWidth) {
        columns[i] = {cw, true};
      }
      rowHeight = std::max<int64_t>(rowHeight, cell->getMetrics()->rect.size.h);
    }
    // Each row is as high as its tallest cell, plus padding above and below.
    rowHeight += 2 * int64_t(_padding);
    rowHeights.push_back(rowHeight);
    heightSum += rowHeight;
  }
  int64_t totalW = 0;
  for (const Column& column : columns) totalW += column.width;
  const int64_t spacing = _spacing;
  const int64_t border = _table ? _table->getBorder() : 0;
  const int64_t gaps = columns.empty() ? 0 : int64_t(columns.size()) - 1;
  // For example, columns of 60 and 80 with spacing 4 make every row 144 wide.
  const int64_t rowWidth = totalW + spacing * gaps;

  // Second pass: rows stack downward from just inside the top border at x = border, each one
  // spacing below the last. Cells run across the columns, with spacing between them, at y 0 of
  // their row.
  int64_t y = -border;
  size_t rowIndex = 0;
  for (IRichElement* element : _elements) {
    auto* row = dynamic_cast<REleHTMLRow*>(element);
    // Non-rows are skipped here as well, so rowIndex stays in step with the heights from the first
    // pass.
    if (!row) {
      kite::log("%s", kTableRowsOnly);
      continue;
    }
    const int64_t rowHeight = rowHeights[rowIndex++];
    row->setLocalPosition({clampToInt16(border), clampToInt16(y)});
    row->getMetrics()->rect.size = {clampToInt16(rowWidth), clampToInt16(rowHeight)};
    int64_t x = 0;
    const std::vector<REleHTMLCell*>& cells = *row->getCells();
    for (size_t j = 0; j < cells.size(); ++j) {
      REleHTMLCell* cell = cells[j];
      const int64_t columnWidth = j < columns.size() ? columns[j].width : 0;
      cell->setLocalPosition({clampToInt16(x), 0});
      // The cell box becomes the full column width and row height before its content is aligned
      // within it.
      cell->getMetrics()->rect.size = {clampToInt16(columnWidth), clampToInt16(rowHeight)};
      alignCellContent(cell, row, this);
      x += spacing + columnWidth;
    }
    y -= spacing + rowHeight;
  }
  // Emptied so that the next layout places its rows from scratch.
  _elements.clear();
  const int64_t rows = int64_t(rowHeights.size());
  // The box includes both borders: two 30-high rows with spacing 4 and border 2 give 30 + 30 + 4 +
  // 2 * 2 = 68 high.
  return {{0, 0},
          {clampToInt16(rowWidth + 2 * border),
           clampToInt16(heightSum + spacing * std::max<int64_t>(rows - 1, 0) + 2 * border)}};
}

bool REleHTMLTable::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  // A missing border, cellpadding, cellspacing, frame or rules reads 0, while an absent
  // bordercolor keeps the previous value.
  _width = parseLengthOrPercent(attributeOrEmpty(attributes, "width"));
  const std::string* border = findAttribute(attributes, "border");
  _border = border ? parseLength(*border) : 0;
  const std::string* padding = findAttribute(attributes, "cellpadding");
  _cache.setPadding(padding ? parseLength(*padding) : 0);
  const std::string* spacing = findAttribute(attributes, "cellspacing");
  _cache.setSpacing(spacing ? parseLength(*spacing) : 0);
  _color = parseColor(attributeOrEmpty(attributes, "bgcolor"));
  if (const std::string* borderColor = findAttribute(attributes, "bordercolor")) {
    _borderColor = parseColor(*borderColor);
  }
  const std::string* frame = findAttribute(attributes, "frame");
  _frame = frame ? frameKeyword(*frame) : 0;
  const std::string* rules = findAttribute(attributes, "rules");
  _rules = rules ? rulesKeyword(*rules) : 0;
  _hasAlign = parseAlignment(attributeOrEmpty(attributes, "align"), &_align);
  // Marks the fill, borders and rules to be emitted at the next render.
  _dirty = true;
  return true;
}

void REleHTMLTable::addChild(IRichElement* child) {
  REleHTMLNode::addChild(child);
  // Rows are tracked alongside the owned child list, for the content width and the rule drawing.
  if (auto* row = dynamic_cast<REleHTMLRow*>(child)) _rows.push_back(row);
}

// A table with align is laid out with the enclosing cache's horizontal alignment swapped for its
// own, which onCachedCompositEnd restores.
void REleHTMLTable::onCachedCompositBegin(ICompositCache* cache, RPos*) {
  if (!_hasAlign) return;
  _savedAlign = cache->getHAlign();
  cache->setHAlign(_align);
}

void REleHTMLTable::onCachedCompositEnd(ICompositCache* cache, RPos*) {
  if (_hasAlign) cache->setHAlign(_savedAlign);
}

void REleHTMLTable::onCompositChildrenStart(IRichCompositor* compositor) {
  RMetricsState* state = compositor->getMetricsState();
  // Rows composited after this go to the table's own cache.
  state->cache = &_cache;
  // A positive width wins; otherwise the percentage is taken of the available width, which gives 0
  // when neither is set.
  const int64_t w =
      _width.absolute > 0 ? _width.absolute : scalePercent(_width.percent, state->size.w);
  state->size = {clampToInt16(w), 0};
  // The first row's cell count stands for every row: width 300, border 2, 3 cells, spacing 4 and
  // padding 5 leave 300 - 4 - (8 + 30) = 258 for content, and never less than 0.
  const int64_t n = _rows.empty() ? 0 : int64_t(_rows.front()->getCells()->size());
  const int64_t spacing = _cache.getSpacing(), padding = _cache.getPadding();
  _contentWidth = clampToInt16(
      std::max<int64_t>(0, w - 2 * int64_t(_border) - ((n - 1) * spacing + 2 * n * padding)));
  state->size.w = _contentWidth;
}

void REleHTMLTable::onCompositChildrenEnd(IRichCompositor* compositor) {
  // Placing the rows yields the table's box, which is united with the box the element already has.
  _metrics.rect = unionRect(_metrics.rect, _cache.flush(compositor));
}

bool REleHTMLTable::onCompositFinish(IRichCompositor*) {
  // The box rises from the baseline by its height, and the pen advances by the width only.
  _metrics.rect.pos.y = _metrics.rect.size.h;
  _metrics.advance = {_metrics.rect.size.w, 0};
  return true;
}

void REleHTMLTable::onRenderPrev(IRichNode* container, RRect) {
  if (!_dirty) return;
  // Drawn once after each parse, because _dirty is cleared here.
  _dirty = false;
  const int64_t L = _globalPosition.x, T = _globalPosition.y;
  const int64_t R = L + _metrics.rect.size.w;
  // Edges are in container space with y up, so B lies one unit below the box's height.
  const int64_t B = T - _metrics.rect.size.h - 1;
  // The table's fill lies with the cell backgrounds, under them (it is added first), so that
  // a cell's own colour shows over the table's.
  if (_color != 0) addSolidRect(container, L, T, R, B, _color, -100);
  const int64_t bw = _border;
  // Borders need a width of at least 1 and a non-zero border colour.
  if (bw >= 1 && _borderColor != 0) {
    // By frame word: above and hsides draw the top, below and hsides the bottom, lhs the left, rhs
    // the right, vsides both vertical sides, box and border all four sides, and void none.
    const bool top = _frame == 1 || _frame == 3 || _frame == 7 || _frame == 8;
    const bool bottom = _frame == 2 || _frame == 3 || _frame == 7 || _frame == 8;
    const bool left = _frame == 4 || _frame == 6 || _frame == 7 || _frame == 8;
    const bool right = _frame == 5 || _frame == 6 || _frame == 7 || _frame == 8;
    if (top) addSolidRect(container, L, T, R, T - bw, _borderColor);
    if (bottom) addSolidRect(container, L, B + bw, R, B, _borderColor);
    if (left) addSolidRect(container, L, T, L + bw, B, _borderColor);
    if (right) addSolidRect(container, R - bw, T, R, B, _borderColor);
  }
  const int64_t spacing = _cache.getSpacing();
  // Row rules fill the band of height spacing above each row after the first, reaching up from
  // that row's top edge.
  if ((_rules == 2 || _rules == 4) && _rows.size() >= 2) {
    for (size_t i = 1; i < _rows.size(); ++i) {
      const int64_t y1 = T + _rows[i]->getLocalPosition().y;
      addSolidRect(container, L, y1 + spacing, R, y1, _borderColor);
    }
  }
  if ((_rules == 3 || _rules == 4) && !_rows.empty() && _rows.front()->getCells()->size() >= 2) {
    const std::vector<REleHTMLCell*>& cells = *_rows.front()->getCells();
    for (size_t i = 1; i < cells.size(); ++i) {
      // Column rules use the first row's cells and fill the band of width spacing just left of
      // each cell after the first, across the table's full height.
      const int64_t x1 = L + _border + cells[i]->getLocalPosition().x;
      addSolidRect(container, x1 - spacing, T, x1, B, _borderColor);
    }
  }
}

void REleHTMLTable::drawSolidRect(float left, float top, float right, float bottom,
                                  uint32_t color) {
  const kite::Point corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
  kite::DrawPrimitives::drawSolidPoly(corners, 4, colorComponents(color));
}

bool REleHTMLRow::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  _hasAlign = parseAlignment(attributeOrEmpty(attributes, "align"), &_align);
  _hasVAlign = parseAlignment(attributeOrEmpty(attributes, "valign"), &_vAlign);
  return true;
}

void REleHTMLRow::addChild(IRichElement* child) {
  REleHTMLNode::addChild(child);
  if (auto* cell = dynamic_cast<REleHTMLCell*>(child)) {
    // Indices count cells only, so other children in the row do not shift them; cellWidth uses the
    // index to split the width.
    cell->setIndex(int(_cells.size()));
    _cells.push_back(cell);
  }
}

void REleHTMLRow::onCompositChildrenStart(IRichCompositor*) {
  // Each row starts with the table's whole content width to share among its cells.
  _remainingWidth = _table ? _table->getContentWidth() : 0;
}

bool REleHTMLCell::hasExplicitWidth() const { return isExplicitWidth(_width); }

bool REleHTMLCell::onParseAttributes(IRichParser*, RAttributeMap* attributes) {
  _width = parseLengthOrPercent(attributeOrEmpty(attributes, "width"));
  _height = parseLengthOrPercent(attributeOrEmpty(attributes, "height"));
  _hasAlign = parseAlignment(attributeOrEmpty(attributes, "align"), &_align);
  _hasVAlign = parseAlignment(attributeOrEmpty(attributes, "valign"), &_vAlign);
  _cache.setPadding(parseLength(attributeOrEmpty(attributes, "padding")));
  _cache.setSpacing(parseLength(attributeOrEmpty(attributes, "spacing")));
  if (attributeOrEmpty(attributes, "nowrap") == "nowrap") _cache.setWrapline(false);
  _color = parseColor(attributeOrEmpty(attributes, "bgcolor"));
  // The background image stays off unless bg-image names a texture that loads.
  _bgImage.setDirty(false);
  if (const std::string* image = findAttribute(attributes, "bg-image")) {
    kite::TextureCache* textures = kite::TextureCache::getInstance();
    kite::Texture2D* texture = textures ? textures->addImage(*image) : nullptr;
    if (texture) {
      _bgImage.setDirty(true);
      // With an image present, bgcolor tints the image instead of filling the cell.
      if (_color != 0) {
        _bgImage.setColor(_color);
        _color = 0;
      }
      RTexture* record = _bgImage.getTexture();
      record->setTexture(texture);
      if (const std::string* rect = findAttribute(attributes, "bg-rect")) {
        int16_t edges[4];  // top, right, bottom, left
        parseFourNumbers(*rect, edges);
        record->rect = {{edges[3], edges[0]},
                        {clampToInt16(int64_t(edges[1]) - edges[3]),
                         clampToInt16(int64_t(edges[2]) - edges[0])}};
      } else {
        // Without bg-rect the whole texture is used.
        record->rect = {
            {0, 0},
            {clampToInt16(texture->getPixelsWide()), clampToInt16(texture->getPixelsHigh())}};
      }
    }
  }
  _dirty = true;
  return true;
}

int16_t REleHTMLCell::cellWidth() {
  int16_t* remaining = _row ? _row->remainingWidth() : nullptr;
  int64_t width = 0;
  // A cell with no width splits what is left equally with the cells after it: 258 left over three
  // such cells gives 86, then 172 / 2 = 86, then 86.
  if (_width.absolute == 0 && _width.percent > -0.001f && _width.percent < 0.001f) {
    if (!remaining || *remaining == 0) return 0;
    const uint64_t share =
        _row->getCells()->size() > size_t(_index) ? _row->getCells()->size() - size_t(_index) : 1;
    width = int64_t(uint64_t(*remaining) / share);
  } else {
    // An explicit width is either absolute or a percentage of the table's content width, and it is
    // taken from what is left, never going below 0.
    const int64_t content = _row && _row->getTable() ? _row->getTable()->getContentWidth() : 0;
    width = _width.absolute > 0 ? _width.absolute : scalePercent(_width.percent, content);
  }
  if (remaining) *remaining = clampToInt16(std::max<int64_t>(0, *remaining - width));
  return clampToInt16(width);
}

void REleHTMLCell::onCompositChildrenStart(IRichCompositor* compositor) {
  RMetricsState* state = compositor->getMetricsState();
  state->cache = &_cache;
  state->size.w = cellWidth();
  // The height is a positive absolute value, or else a percentage of the height the enclosing
  // state offers.
  state->size.h =
      _height.absolute > 0 ? _height.absolute : scalePercent(_height.percent, state->size.h);
  // The cell's box starts at the given size, before its content is known.
  _metrics.rect.size = state->size;
}

void REleHTMLCell::onCompositChildrenEnd(IRichCompositor* compositor) {
  // The content rectangle is kept for alignCellContent during the table's flush.
  _contentRect = _cache.flush(compositor);
  _metrics.rect = unionRect(_metrics.rect, _contentRect);
}

void REleHTMLCell::onRenderPrev(IRichNode* container, RRect origin) {
  // There is nothing to emit unless parsing marked the fill or the image.
  if (!_dirty && !_bgImage.isDirty()) return;
  if (_dirty && _color != 0) {
    if (kite::DrawNode* node = makeSolidRectNode(this)) {
      // -100 keeps the fill beneath the cell's content.
      node->setLocalZOrder(-100);
      if (container) container->addOverlayNode(node);
    }
  }
  if (_bgImage.isDirty()) {
    // The image is placed and sized as the cell's box and then draws itself.
    _bgImage.setGlobalPosition(_globalPosition);
    _bgImage.getMetrics()->rect.size = _metrics.rect.size;
    _bgImage.onRenderPrev(container, origin);
  }
  _dirty = false;
}

}  // namespace kite::extension
