#pragma once

#include "game/richtext/RichInterfaces.h"

namespace kite::extension {

// The layout settings every cache keeps: alignment (the alignment keywords: 0 left or
// bottom, 1 right or top, 2 center or middle), line height (kept, not used by lines),
// spacing between lines and after a block, padding on each side of a line, line and word
// wrapping, and the elements waiting to be placed (not owned). GL thread only.
class RCacheBase : public ICompositCache {
 public:
  int getHAlign() override { return _hAlign; }
  int getVAlign() override { return _vAlign; }
  void setHAlign(int align) override { _hAlign = align; }
  void setVAlign(int align) override { _vAlign = align; }
  void setWrapline(bool wrap) override { _wrapline = wrap; }
  bool isWrapline() override { return _wrapline; }
  int16_t getSpacing() override { return _spacing; }
  int16_t getPadding() override { return _padding; }
  void setSpacing(int16_t spacing) override { _spacing = spacing; }
  void setPadding(int16_t padding) override { _padding = padding; }
  void setWrapword(bool wrap) override { _wrapword = wrap; }
  bool isWrapword() override { return _wrapword; }
  int16_t getLineHeight() override { return _lineHeight; }
  void setLineHeight(int16_t height) override { _lineHeight = height; }
  RElementList* getElements() override { return &_elements; }

 protected:
  int _hAlign = 0;
  int _vAlign = 0;
  int16_t _lineHeight = 0;
  int16_t _spacing = 0;
  int16_t _padding = 0;
  bool _wrapline = true;
  bool _wrapword = false;
  RElementList _elements;
};

// Places its elements in lines: breaks where an element forces it or where the next one
// does not fit the state's width (0: no limit), cuts back to the last space with word
// wrapping, stacks the lines downward with the spacing, aligns each line and moves the
// state's pen below the block. Positions are computed in 32 bits; content that would lie
// beyond the 16-bit coordinate range is held at its edge (and logged), never wrapped.
class RLineCache : public RCacheBase {
 public:
  // Appends; keeps the lowest descent of everything appended since the last clear.
  void appendElement(IRichElement* element) override;
  RRect flush(IRichCompositor* compositor) override;
  // Empties the elements and the descent; the settings stay.
  void clear() override;

  int16_t getDescent() const { return _descent; }

 private:
  int16_t _descent = 0;
  // Content past the 16-bit range is reported once per cache, not at every flush.
  bool _outOfRangeReported = false;
};

}  // namespace kite::extension
