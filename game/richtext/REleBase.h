#pragma once

#include "game/richtext/RichInterfaces.h"

namespace kite::extension {

// The common implementation of rich-text elements: the tree (an element owns its children
// and deletes them with itself), positions, metrics, texture (one reference held), colour,
// the generic layout walk and the generic render walk. Element classes give their own
// behaviour through the predicates and the hooks. GL thread only.
class REleBase : public IRichElement {
 public:
  REleBase() = default;
  ~REleBase() override;
  REleBase(const REleBase&) = delete;
  REleBase& operator=(const REleBase&) = delete;

  // Builds the attribute map (pairs up to the first null; the first of two equal names
  // stays), reads "id", then calls onParseAttributes.
  bool parse(IRichParser* parser, const char** attributes) override;
  // The generic layout walk: places the element at the pen, composits the children (in a
  // frame of its own when isLocalFrame), unites their boxes into the metrics, and hands
  // the element to the cache or advances the pen when onCompositFinish says so. A
  // top-level element flushes the current cache after its children.
  bool composit(IRichCompositor* compositor) override;
  // The generic render walk: globalPosition, onRenderPrev, the children, onRenderPost.
  void render(IRichNode* container, RRect parentOrigin) override;

  bool isLocalFrame() override { return false; }
  bool isStyleScope() override { return false; }
  RPos getLocalPosition() override { return _localPosition; }
  void setLocalPosition(RPos pos) override { _localPosition = pos; }
  void setLocalPositionX(int16_t x) override { _localPosition.x = x; }
  void setLocalPositionY(int16_t y) override { _localPosition.y = y; }
  RPos getGlobalPosition() override { return _globalPosition; }
  RMetrics* getMetrics() override { return &_metrics; }
  bool isStretched() override { return false; }
  RTexture* getTexture() override { return &_texture; }
  bool isBatchedDrawable() override { return false; }
  uint32_t getColor() override { return _color; }
  const char* getFontAlias() override { return nullptr; }
  bool isCachedComposit() override { return false; }
  bool canLinewrap() override { return true; }
  bool isNewlineBefore() override { return false; }
  bool isNewlineFollow() override { return false; }
  int16_t getDescent() override { return 0; }
  bool isDescentAligned() override { return false; }
  void onCachedCompositBegin(ICompositCache*, RPos*) override {}
  void onCachedCompositEnd(ICompositCache*, RPos*) override {}
  uint16_t getCharCode() override { return 0; }
  void addChild(IRichElement* child) override;
  RElementList* getChildren() override { return _children; }
  void removeAllChildren() override;
  void setParent(IRichElement* parent) override { _parent = parent; }
  IRichElement* getParent() override { return _parent; }
  int getID() override { return _id; }
  IRichElement* findElementByID(int id) override;
  void setColor(uint32_t color) override { _color = color; }
  bool onParseAttributes(IRichParser*, RAttributeMap*) override { return true; }
  void onCompositStart(IRichCompositor*) override {}
  void onCompositChildrenStart(IRichCompositor*) override {}
  void onCompositChildrenEnd(IRichCompositor*) override {}
  bool onCompositFinish(IRichCompositor*) override { return false; }
  void onRenderPrev(IRichNode*, RRect) override {}
  void onRenderPost(IRichNode*, RRect) override {}

 protected:
  int _id = 0;
  RElementList* _children = nullptr;
  IRichElement* _parent = nullptr;
  RPos _localPosition;
  RPos _globalPosition;
  RMetrics _metrics;
  RTexture _texture;
  uint32_t _color = 0xFFFFFFFF;
  // Drawables to emit at the next render: set during layout by the classes that draw.
  bool _dirty = false;
};

// The base of the classes made from tags; adds nothing.
class REleHTMLNode : public REleBase {};

// "root", "body", "node" and the element around every parsed text: a local frame placed by
// the enclosing cache on a line of its own.
class REleHTMLRoot : public REleHTMLNode {
 public:
  bool isLocalFrame() override { return true; }
  bool isCachedComposit() override { return true; }
  bool isNewlineBefore() override { return true; }
  bool isNewlineFollow() override { return true; }
  bool onCompositFinish(IRichCompositor*) override { return true; }
};

// A tag without a class of its own: not placed, advances nothing; its children are laid
// out as if it were absent.
class REleHTMLNotSupport : public REleHTMLNode {};

}  // namespace kite::extension
