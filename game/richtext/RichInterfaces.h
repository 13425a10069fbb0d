#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/richtext/RichTypes.h"
#include "kite/math/Geometry.h"

namespace kite {
class Node;
class Texture2D;
}  // namespace kite

namespace dfont {
class GlyphFont;
}

// The seven interfaces through which the rich-text classes meet: element, markup parser,
// layout compositor, layout cache, the node that owns a rich text, the quad batch that
// draws elements and the handler of touch events. All of them are used only on the GL
// thread (the thread that runs the scene); nothing is locked.
namespace kite::extension {

class IRichElement;
class IRichParser;
class IRichCompositor;
class ICompositCache;
class IRichNode;
class IRichAtlas;

// An element's attributes by name, in byte-wise order.
using RAttributeMap = std::map<std::string, std::string>;
using RElementList = std::vector<IRichElement*>;

// One piece of a rich text: a character, a tag, a table cell or a decoration made during
// layout. Elements form a tree; an element owns its children.
class IRichElement {
 public:
  virtual ~IRichElement() = default;

  // Reads the attributes, an array of name, value pairs ended by a null (may be null).
  virtual bool parse(IRichParser* parser, const char** attributes) = 0;
  // Measures and places the element and its children.
  virtual bool composit(IRichCompositor* compositor) = 0;
  // Run on every draw of the node; parentOrigin is the origin of the enclosing frame.
  virtual void render(IRichNode* container, RRect parentOrigin) = 0;
  // The element lays its children out in a frame of its own: their local positions are
  // relative to it.
  virtual bool isLocalFrame() = 0;
  // The render state (colour, font alias) is saved before the children and restored after.
  virtual bool isStyleScope() = 0;
  virtual RPos getLocalPosition() = 0;
  virtual void setLocalPosition(RPos pos) = 0;
  virtual void setLocalPositionX(int16_t x) = 0;
  virtual void setLocalPositionY(int16_t y) = 0;
  // The top-left corner of the element's box in the node's space, set by render.
  virtual RPos getGlobalPosition() = 0;
  // The element's own metrics, writable.
  virtual RMetrics* getMetrics() = 0;
  // An atlas draws the texture over the metrics size rather than the texture rectangle's.
  virtual bool isStretched() = 0;
  // The element's own texture record, writable.
  virtual RTexture* getTexture() = 0;
  // Drawn as a quad of a rich-text atlas.
  virtual bool isBatchedDrawable() = 0;
  virtual uint32_t getColor() = 0;
  // The alias the element's glyphs use; null when it sets none.
  virtual const char* getFontAlias() = 0;
  // Handed to the current layout cache when its layout is done, which places it in a line.
  virtual bool isCachedComposit() = 0;
  // A line may break in front of the element.
  virtual bool canLinewrap() = 0;
  virtual bool isNewlineBefore() = 0;
  virtual bool isNewlineFollow() = 0;
  // How far the element reaches below its origin (negative below).
  virtual int16_t getDescent() = 0;
  // The element's origin is lowered to the lowest descent of its cache when placed.
  virtual bool isDescentAligned() = 0;
  // Called by a cache around placing the element, with the cache's pen.
  virtual void onCachedCompositBegin(ICompositCache* cache, RPos* pen) = 0;
  virtual void onCachedCompositEnd(ICompositCache* cache, RPos* pen) = 0;
  // The UTF-16 code unit of a character element; 0 for others.
  virtual uint16_t getCharCode() = 0;
  // Takes ownership of the child and becomes its parent.
  virtual void addChild(IRichElement* child) = 0;
  // Null until the first child.
  virtual RElementList* getChildren() = 0;
  virtual void removeAllChildren() = 0;
  virtual void setParent(IRichElement* parent) = 0;
  virtual IRichElement* getParent() = 0;
  virtual int getID() = 0;
  // This element or the first descendant, depth first, with the id; null if none.
  virtual IRichElement* findElementByID(int id) = 0;
  virtual void setColor(uint32_t color) = 0;
  virtual bool onParseAttributes(IRichParser* parser, RAttributeMap* attributes) = 0;
  virtual void onCompositStart(IRichCompositor* compositor) = 0;
  virtual void onCompositChildrenStart(IRichCompositor* compositor) = 0;
  virtual void onCompositChildrenEnd(IRichCompositor* compositor) = 0;
  // True when the element is then placed (by its cache, or by advancing the pen).
  virtual bool onCompositFinish(IRichCompositor* compositor) = 0;
  virtual void onRenderPrev(IRichNode* container, RRect parentOrigin) = 0;
  virtual void onRenderPost(IRichNode* container, RRect parentOrigin) = 0;
};

// Turns markup into a tree of elements.
class IRichParser {
 public:
  virtual ~IRichParser() = default;
  // A new list the caller owns; null for a null text.
  virtual RElementList* parseString(const char* utf8Text) = 0;
  // Null when the file cannot be read.
  virtual RElementList* parseFile(const char* fileName) = 0;
  virtual IRichNode* getContainer() = 0;
  virtual bool isPlainMode() = 0;
  // When true every text shows as plain text, markup characters included.
  virtual void setPlainMode(bool plain) = 0;
};

// Measures and places a tree of elements through two stacks of state (metrics and
// render) and finds the glyph font of the current font alias.
class IRichCompositor {
 public:
  virtual ~IRichCompositor() = default;
  // Lays one top-level element out.
  virtual bool composit(IRichElement* root) = 0;
  // The union of everything composited since the last reset.
  virtual RRect* getRect() = 0;
  virtual void reset() = 0;
  virtual RMetricsState* getMetricsState() = 0;
  // Pushes a copy of the current state and returns it.
  virtual RMetricsState* pushMetricsState() = 0;
  virtual void popMetricsState() = 0;
  virtual RMetricsState* initMetricsState(const RMetricsState* state) = 0;
  virtual RRenderState* getRenderState() = 0;
  virtual RRenderState* pushRenderState() = 0;
  virtual void popRenderState() = 0;
  virtual RRenderState* initRenderState(const RRenderState* state) = 0;
  // The font of the current font alias (the default font for an unknown alias), or null.
  virtual dfont::GlyphFont* getFont() = 0;
  virtual IRichNode* getContainer() = 0;
  virtual ICompositCache* getRootCache() = 0;
};

// Collects the elements of a frame and places them in lines when flushed.
class ICompositCache {
 public:
  virtual ~ICompositCache() = default;
  virtual void appendElement(IRichElement* element) = 0;
  // Places the collected elements and returns the rectangle of the block.
  virtual RRect flush(IRichCompositor* compositor) = 0;
  virtual void clear() = 0;
  virtual int getHAlign() = 0;
  virtual int getVAlign() = 0;
  virtual void setHAlign(int align) = 0;
  virtual void setVAlign(int align) = 0;
  virtual void setWrapline(bool wrap) = 0;
  virtual bool isWrapline() = 0;
  virtual int16_t getSpacing() = 0;
  virtual int16_t getPadding() = 0;
  virtual void setSpacing(int16_t spacing) = 0;
  virtual void setPadding(int16_t padding) = 0;
  virtual void setWrapword(bool wrap) = 0;
  virtual bool isWrapword() = 0;
  virtual int16_t getLineHeight() = 0;
  virtual void setLineHeight(int16_t height) = 0;
  virtual RElementList* getElements() = 0;
};

// The node that owns a rich text. Sizes are packed (RSize::pack).
class IRichNode {
 public:
  virtual ~IRichNode() = default;
  virtual IRichParser* getParser() = 0;
  virtual IRichCompositor* getCompositor() = 0;
  virtual uint32_t getActualSize() = 0;
  virtual uint32_t getPreferredSize() = 0;
  virtual void setPreferredSize(uint32_t size) = 0;
  virtual void setString(const char* utf8Text) = 0;
  virtual void appendString(const char* utf8Text) = 0;
  virtual const char* getString() = 0;
  virtual void addTouchable(IRichElement* element) = 0;
  virtual void addOverlayNode(kite::Node* node) = 0;
  virtual void removeOverlayNode(kite::Node* node) = 0;
  virtual IRichAtlas* findAtlas(kite::Texture2D* texture, uint32_t color, int zOrder) = 0;
};

// A batch of quads of one texture and colour.
class IRichAtlas {
 public:
  virtual ~IRichAtlas() = default;
  virtual void addItem(IRichElement* element) = 0;
  virtual void clearItems() = 0;
  virtual void updateAtlas() = 0;
};

// Receives touches on touchable elements.
class IRichEventHandler {
 public:
  virtual ~IRichEventHandler() = default;
  virtual void onClick(IRichNode* container, IRichElement* element, int id) = 0;
  // location: the touch in GL coordinates; delta: its movement since the last event.
  virtual void onMoved(IRichNode* container, IRichElement* element, int id,
                       const kite::Point& location, const kite::Point& delta) = 0;
};

}  // namespace kite::extension
