#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/richtext/CCRichOverlay.h"
#include "game/richtext/RichInterfaces.h"
#include "kite/2d/AtlasNode.h"
#include "kite/2d/Node.h"

namespace kite::extension {

// One batch of quads of one texture and colour: each item (an element, not owned) is one
// quad with its texture rectangle at its global position. Rebuilt when items change.
class CCRichAtlas : public kite::AtlasNode, public IRichAtlas {
 public:
  static CCRichAtlas* create(IRichNode* owner, kite::Texture2D* texture, int capacity);
  ~CCRichAtlas() override = default;

  void addItem(IRichElement* element) override;
  void clearItems() override;
  void updateAtlas() override { updateAtlasValues(); }
  void updateAtlasValues() override;
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  const std::vector<IRichElement*>& getItems() const { return _items; }

 private:
  IRichNode* _owner = nullptr;
  bool _dirty = true;
  std::vector<IRichElement*> _items;
};

// The scene node behind a rich text: owns the text, the parser, the compositor, the root
// elements and the atlases; lays the text out on every change and hands the laid-out
// elements to atlases and overlay nodes at the next draw. GL thread only.
class CCRichNode : public kite::Node, public IRichNode {
 public:
  ~CCRichNode() override;

  IRichParser* getParser() override { return _parser; }
  IRichCompositor* getCompositor() override { return _compositor; }
  uint32_t getActualSize() override;
  uint32_t getPreferredSize() override { return _preferredSize; }
  void setPreferredSize(uint32_t size) override;
  void setString(const char* utf8Text) override;
  void appendString(const char* utf8Text) override;
  const char* getString() override { return _text.c_str(); }
  IRichAtlas* findAtlas(kite::Texture2D* texture, uint32_t color, int zOrder) override;
  void addTouchable(IRichElement* element) override;
  void addOverlayNode(kite::Node* node) override;
  void removeOverlayNode(kite::Node* node) override;

  void setPlainMode(bool plain);
  bool isPlainMode();
  void setDefaultFontAlias(const char* alias);
  const char* getDefaultFontAlias();
  void setDefaultColor(uint32_t color);
  uint32_t getDefaultColor();
  void setDefaultAlignment(int align);
  int getDefaultAlignment();
  bool isDefaultWrapline();
  void setDefaultWrapline(bool wrap);
  void setDefaultWrapword(bool wrap);
  int getDefaultSpacing();
  void setDefaultSpacing(int spacing);
  int getDefaultPadding();
  void setDefaultPadding(int padding);

  void draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  const RElementList& getElements() const { return _elements; }
  const std::vector<CCRichAtlas*>& getAtlases() const { return _atlases; }
  // The layer holding the atlases and decorations and taking touches; null until first used.
  CCRichOverlay* getOverlay() const { return _overlay; }
  // The touch overlay, created on first use as a child of this node.
  CCRichOverlay* overlay();
  // Forgets the owner (which is going away); its size is no longer updated.
  void detachOwner() { _owner = nullptr; }

 protected:
  explicit CCRichNode(kite::Node* owner) : _owner(owner) {}
  // Creates the parser and the compositor; true when the parser exists.
  virtual bool initParserAndCompositor() = 0;
  IRichParser* _parser = nullptr;
  IRichCompositor* _compositor = nullptr;

 private:
  void relayout();
  void append(const char* utf8Text);
  void dropAtlases();
  void updateOwnerSize();
  RRenderState* defaultStyle() { return _compositor->initRenderState(nullptr); }

  kite::Node* _owner;
  std::string _text;
  uint32_t _preferredSize = 0;
  RElementList _elements;
  std::map<uint32_t, std::map<kite::Texture2D*, CCRichAtlas*>> _atlasesByColor;
  std::vector<CCRichAtlas*> _atlases;
  CCRichOverlay* _overlay = nullptr;
  std::string _defaultFontAlias = "default";
};

// The rich-text node of the HTML-like markup.
class CCHTMLNode : public CCRichNode {
 public:
  static CCHTMLNode* create(kite::Node* owner);

 protected:
  explicit CCHTMLNode(kite::Node* owner) : CCRichNode(owner) {}
  bool initParserAndCompositor() override;
};

}  // namespace kite::extension
