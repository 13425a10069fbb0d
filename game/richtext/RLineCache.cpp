/*
 * Lays out the elements appended since the last clear into lines and returns their block. flush
 * makes two passes over the elements. The first places each element at a pen, ends lines on forced
 * newlines, on width or at the last space, and stacks the lines downward. The second adds each
 * line's alignment offset and the state's pen. Each pass calls the begin and end hooks with the
 * cache's pen, and any position a hook changes wins.
 */
#include "game/richtext/RLineCache.h"

#include <algorithm>
#include <vector>

#include "kite/base/Log.h"

namespace kite::extension {

namespace {

// A rectangle in 32-bit layout units, top edge y.
struct LineRect {
  int64_t x = 0;
  int64_t y = 0;
  int64_t w = 0;
  int64_t h = 0;
};

// y is the top edge, so the lower y - h is the bottom; e.g. {0,10,5,10} with {3,12,4,8} gives left
// 0, top 12, right 7, bottom 0, so {0,12,7,12}.
LineRect unite(const LineRect& a, const LineRect& b) {
  const int64_t left = std::min(a.x, b.x);
  const int64_t top = std::max(a.y, b.y);
  const int64_t right = std::max(a.x + a.w, b.x + b.w);
  const int64_t bottom = std::min(a.y - a.h, b.y - b.h);
  return {left, top, right - left, top - bottom};
}

// The cache's pen for one hook call: the hook sees it in 16 bits and may move it.
template <typename Hook>
void callWithPen(int64_t& penX, int64_t& penY, Hook hook) {
  RPos pen{clampToInt16(penX), clampToInt16(penY)};
  const RPos before = pen;
  hook(&pen);
  // Only a moved coordinate is written back, so a pen beyond the 16-bit range keeps its 32-bit
  // value.
  if (pen.x != before.x) penX = pen.x;
  if (pen.y != before.y) penY = pen.y;
}

}  // namespace

void RLineCache::appendElement(IRichElement* element) {
  if (!element) return;
  _elements.push_back(element);
  // Descents are negative below and _descent starts at 0, so it never rises above 0.
  _descent = std::min(_descent, element->getDescent());
}

void RLineCache::clear() {
  _elements.clear();
  _descent = 0;
}

RRect RLineCache::flush(IRichCompositor* compositor) {
  if (_elements.empty()) return RRect();
  RMetricsState* state = compositor->getMetricsState();
  const int64_t width = state->size.w;
  const bool wrapping = width != 0 && _wrapline;
  const int64_t padding = _padding;
  const int64_t spacing = _spacing;
  const size_t count = _elements.size();

  struct Placed {
    int64_t x = 0;
    int64_t y = 0;
  };
  std::vector<Placed> placed(count);
  std::vector<size_t> lineStarts{0};
  std::vector<int64_t> lineWidths;
  int64_t penX = 0;
  int64_t penY = 0;
  LineRect line;
  LineRect block;
  bool outOfRange = false;

  auto store = [&](size_t index) {
    const Placed& p = placed[index];
    // Sticky: one element out of range marks the whole flush for the report.
    outOfRange = outOfRange || !fitsInt16(p.x) || !fitsInt16(p.y);
    _elements[index]->setLocalPosition({clampToInt16(p.x), clampToInt16(p.y)});
  };
  // A hook may have moved the element since it was stored: its own position then wins.
  auto current = [&](size_t index) {
    const RPos now = _elements[index]->getLocalPosition();
    Placed& p = placed[index];
    // Compared with the clamped stored value, so an unmoved element keeps its unclamped
    // coordinate.
    if (now.x != clampToInt16(p.x)) p.x = now.x;
    if (now.y != clampToInt16(p.y)) p.y = now.y;
    return p;
  };

  size_t lineStart = 0;
  size_t i = 0;
  while (i < count) {
    IRichElement* e = _elements[i];
    IRichElement* next = i + 1 < count ? _elements[i + 1] : nullptr;
    const RMetrics r = *e->getMetrics();
    callWithPen(penX, penY, [&](RPos* pen) { e->onCachedCompositBegin(this, pen); });
    const int64_t dy = e->isDescentAligned() ? _descent : 0;
    // At a line start the left edge is pulled to 0; e.g. rect.pos.x 2 gives penX -2.
    if (penX == 0) penX = -int64_t(r.rect.pos.x);
    placed[i] = {penX, penY + dy};
    store(i);
    // The line box is measured relative to the baseline, without penY.
    line = unite(line, {penX + r.rect.pos.x, dy + r.rect.pos.y, r.rect.size.w, r.rect.size.h});

    bool ends = !next || next->isNewlineBefore() || e->isNewlineFollow();
    if (!ends && wrapping && penX != 0 && next->canLinewrap()) {
      const RMetrics* n = next->getMetrics();
      // E.g. width 100, padding 5, penX 60, advance 10, next x 1 and w 25: 106 > 100 ends the
      // line.
      ends = penX + r.advance.x + n->rect.pos.x + n->rect.size.w + 2 * padding > width;
    }
    if (!ends) {
      penX += r.advance.x;
      callWithPen(penX, penY, [&](RPos* pen) { e->onCachedCompositEnd(this, pen); });
      ++i;
      continue;
    }

    size_t last = i;
    // The search for a space stops short of lineStart, and the line then ends just after that
    // space; with no space the break stays at i.
    if (_wrapword && next && !next->isNewlineBefore() && !e->isNewlineFollow() &&
        next->getCharCode() != 32) {
      for (size_t k = i; k > lineStart; --k) {
        if (_elements[k]->getCharCode() == 32) {
          last = k;
          break;
        }
      }
    }
    for (size_t k = lineStart; k <= last; ++k) {
      Placed p = current(k);
      // Lowers the line so its top sits at penY; e.g. penY 0, line.y 12 puts the baseline at -12.
      placed[k] = {p.x, p.y - line.y};
      store(k);
    }
    line.y = penY;
    block = unite(block, line);
    // E.g. penY 0, height 16, spacing 4 starts the next line at -20.
    penY -= spacing + line.h;
    penX = 0;
    lineWidths.push_back(line.w);
    lineStarts.push_back(last + 1);
    line = LineRect();
    callWithPen(penX, penY, [&](RPos* pen) { _elements[last]->onCachedCompositEnd(this, pen); });
    i = last + 1;
    lineStart = i;
  }

  // Any alignment but 0 widens the block to the state width; e.g. width 200, block 150, padding 5
  // gives 200, or 160 for left.
  const int64_t blockWidth =
      _hAlign != 0 ? std::max(width, block.w + 2 * padding) : block.w + 2 * padding;

  int64_t offset = 0;
  size_t lineIndex = 0;
  for (size_t k = 0; k < count; ++k) {
    IRichElement* e = _elements[k];
    callWithPen(penX, penY, [&](RPos* pen) { e->onCachedCompositBegin(this, pen); });
    if (lineIndex < lineWidths.size() && k == lineStarts[lineIndex]) {
      const int64_t lineWidth = lineWidths[lineIndex++];
      switch (getHAlign()) {
        case 0:
          offset = padding;
          break;
        case 1:
          // E.g. blockWidth 200, lineWidth 150, padding 5 gives 45.
          offset = blockWidth - lineWidth - padding;
          break;
        case 2:
          // Centering ignores padding: (200 - 150) / 2 = 25.
          offset = (blockWidth - lineWidth) / 2;
          break;
        // Another value keeps the previous line's offset.
        default:
          break;
      }
    }
    const Placed p = current(k);
    placed[k] = {offset + p.x + state->pen.x, state->pen.y + p.y};
    store(k);
    callWithPen(penX, penY, [&](RPos* pen) { e->onCachedCompositEnd(this, pen); });
  }

  const int64_t top = state->pen.y;
  const RRect result{{clampToInt16(block.x), clampToInt16(top)},
                     {clampToInt16(blockWidth), clampToInt16(block.h)}};
  // The pen ends below the block plus the spacing.
  const int64_t newPenY = top - (spacing + block.h);
  outOfRange = outOfRange || !fitsInt16(blockWidth) || !fitsInt16(block.h) || !fitsInt16(newPenY);
  state->pen.y = clampToInt16(newPenY);
  state->pen.x = 0;
  clear();
  // Reported once per cache.
  if (outOfRange && !_outOfRangeReported) {
    _outOfRangeReported = true;
    log("RLineCache: rich text beyond %d px is not laid out; it stays at the edge", INT16_MAX);
  }
  return result;
}

}  // namespace kite::extension
