#pragma once

#include <vector>

#include "game/richtext/REleText.h"

namespace kite::extension {

class REleHTMLTable;
class REleHTMLRow;
class REleHTMLCell;

// The table's own cache: sizes the columns from the first row's cells (a later row widens
// only columns that were sized explicitly), the rows from their tallest cells, places rows,
// cells and cell content. Anything but a row appended here is logged and left where it is.
class RHTMLTableCache : public RCacheBase {
 public:
  explicit RHTMLTableCache(REleHTMLTable* table) : _table(table) {}

  void appendElement(IRichElement* element) override { _elements.push_back(element); }
  RRect flush(IRichCompositor* compositor) override;
  void clear() override { _elements.clear(); }

 private:
  REleHTMLTable* _table;  // not owned
};

// "table": a grid of rows and cells with border, frame, rules, spacing and padding, on a
// line of its own. Its colour is the background; the frame and rules are drawn in the
// border colour. GL thread only.
class REleHTMLTable : public REleHTMLNode {
 public:
  REleHTMLTable() : _cache(this) {}

  bool isLocalFrame() override { return true; }
  bool isCachedComposit() override { return true; }
  bool isNewlineBefore() override { return true; }
  bool isNewlineFollow() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  // Also keeps a row child in the row list.
  void addChild(IRichElement* child) override;
  // A table with "align" aligns its own line of the enclosing cache.
  void onCachedCompositBegin(ICompositCache* cache, RPos* pen) override;
  void onCachedCompositEnd(ICompositCache* cache, RPos* pen) override;
  void onCompositChildrenStart(IRichCompositor* compositor) override;
  void onCompositChildrenEnd(IRichCompositor* compositor) override;
  bool onCompositFinish(IRichCompositor* compositor) override;
  void onRenderPrev(IRichNode* container, RRect origin) override;

  // The width the cells share (after border, spacing and padding).
  int16_t getContentWidth() const { return _contentWidth; }
  // Draws a filled rectangle at once through the primitive drawing (not used by the table's
  // own drawing, which goes through overlay nodes).
  void drawSolidRect(float left, float top, float right, float bottom, uint32_t color);

  const std::vector<REleHTMLRow*>& getRows() const { return _rows; }
  RHTMLTableCache* getCache() { return &_cache; }
  int16_t getBorder() const { return _border; }
  uint32_t getBorderColor() const { return _borderColor; }
  int getFrame() const { return _frame; }
  int getRules() const { return _rules; }

 private:
  RHTMLTableCache _cache;
  std::vector<REleHTMLRow*> _rows;  // not owned: also children
  RLengthOrPercent _width;
  int16_t _border = 0;
  uint32_t _borderColor = 0xFF000000;
  int _frame = 7;
  int _rules = 4;
  bool _hasAlign = false;
  int _align = 0;
  int _savedAlign = 0;
  int16_t _contentWidth = 0;
};

// "tr": made only directly inside a table. Its alignments are the defaults of its cells.
class REleHTMLRow : public REleHTMLNode {
 public:
  explicit REleHTMLRow(REleHTMLTable* table) : _table(table) {}

  bool isLocalFrame() override { return true; }
  bool isCachedComposit() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  // Also keeps a cell child in the cell list, with its index.
  void addChild(IRichElement* child) override;
  void onCompositChildrenStart(IRichCompositor* compositor) override;
  bool onCompositFinish(IRichCompositor*) override { return true; }

  std::vector<REleHTMLCell*>* getCells() { return &_cells; }
  REleHTMLTable* getTable() const { return _table; }
  bool hasAlign() const { return _hasAlign; }
  bool hasVAlign() const { return _hasVAlign; }
  int getAlign() const { return _align; }
  int getVAlign() const { return _vAlign; }
  // What is left of the table's content width for this and the following cells.
  int16_t* remainingWidth() { return &_remainingWidth; }

 private:
  REleHTMLTable* _table;              // not owned
  std::vector<REleHTMLCell*> _cells;  // not owned: also children
  bool _hasAlign = false;
  bool _hasVAlign = false;
  int _align = 0;
  int _vAlign = 0;
  int16_t _remainingWidth = 0;
};

// "td": made only directly inside a row; its content is laid out in lines of its own
// cache. Its colour fills the cell, or tints its "bg-image".
class REleHTMLCell : public REleHTMLNode {
 public:
  explicit REleHTMLCell(REleHTMLRow* row) : _row(row) {}

  bool isLocalFrame() override { return true; }
  bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) override;
  void onCompositChildrenStart(IRichCompositor* compositor) override;
  void onCompositChildrenEnd(IRichCompositor* compositor) override;
  void onRenderPrev(IRichNode* container, RRect origin) override;

  // The cell was given a width (absolute or percentage).
  bool hasExplicitWidth() const;
  void setIndex(int index) { _index = index; }
  int getIndex() const { return _index; }
  bool hasAlign() const { return _hasAlign; }
  bool hasVAlign() const { return _hasVAlign; }
  int getAlign() const { return _align; }
  int getVAlign() const { return _vAlign; }
  RRect getContentRect() const { return _contentRect; }
  RLineCache* getCache() { return &_cache; }
  RAtlasHelper* getBackgroundImage() { return &_bgImage; }

 private:
  int16_t cellWidth();

  REleHTMLRow* _row;  // not owned
  RLineCache _cache;
  bool _hasAlign = false;
  bool _hasVAlign = false;
  int _index = 0;
  int _align = 0;
  int _vAlign = 0;
  RLengthOrPercent _width;
  RLengthOrPercent _height;
  RRect _contentRect;
  RAtlasHelper _bgImage;
};

// A draw node filling (left, top, right, bottom) with the colour, added to the container's
// overlay at the z-order (0 for frames and rules).
void addSolidRect(IRichNode* container, int64_t left, int64_t top, int64_t right, int64_t bottom,
                  uint32_t color, int zOrder = 0);

}  // namespace kite::extension
