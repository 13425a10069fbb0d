/*
 * Keeps a rich text laid out and drawn. Every setter that changes layout input calls relayout,
 * which clears the compositor, elements, atlases and overlay and then parses and composits the
 * whole text again; appendString parses and composits only the new text after the existing layout.
 * Root elements render at draw time into per-texture, per-colour atlases that findAtlas makes on
 * demand as children of the overlay. After each layout the owner's content size follows the
 * compositor's rect, and this node's y is set to that height so the text hangs down from the
 * owner's top edge.
 */
#include "game/richtext/CCRichNode.h"

#include <algorithm>
#include <cstring>

#include "game/richtext/RCompositor.h"
#include "game/richtext/RParser.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureAtlas.h"

namespace kite::extension {

CCRichAtlas* CCRichAtlas::create(IRichNode* owner, kite::Texture2D* texture, int capacity) {
  auto* atlas = new CCRichAtlas();
  // The engine's atlas node wants a positive item size; the rich atlas places every quad
  // itself and never uses it.
  if (!atlas->initWithTexture(texture, 1, 1, std::max(1, capacity))) {
    delete atlas;
    return nullptr;
  }
  atlas->_owner = owner;
  // The atlas starts empty; addItem raises the quad count by one for each element it takes.
  atlas->setQuadsToDraw(0);
  atlas->autorelease();
  return atlas;
}

void CCRichAtlas::addItem(IRichElement* element) {
  _items.push_back(element);
  setQuadsToDraw(getQuadsToDraw() + 1);
  // Marks the atlas so the next draw rebuilds every quad.
  _dirty = true;
}

void CCRichAtlas::clearItems() {
  _items.clear();
  setQuadsToDraw(0);
  _dirty = true;
  if (getTextureAtlas()) getTextureAtlas()->removeAllQuads();
}

void CCRichAtlas::updateAtlasValues() {
  // Quads are rebuilt only after items were added or cleared, not on every draw.
  if (!_dirty) return;
  _dirty = false;
  kite::TextureAtlas* textureAtlas = getTextureAtlas();
  kite::Texture2D* texture = getTexture();
  if (!textureAtlas || !texture) return;
  const ssize_t count = ssize_t(_items.size());
  // Grows the atlas when there are more items than quads. For example, 12 items in a capacity of 8
  // resize it to 12.
  if (textureAtlas->getCapacity() < count && !textureAtlas->resizeCapacity(count)) return;
  // Dividing by at least 1 keeps the texture coordinates finite for a zero-sized texture.
  const float W = float(std::max(1, texture->getPixelsWide()));
  const float H = float(std::max(1, texture->getPixelsHigh()));
  const kite::Color3B& rgb = getDisplayedColor();
  const kite::Color4B color(rgb.r, rgb.g, rgb.b, getDisplayedOpacity());
  for (ssize_t i = 0; i < count; ++i) {
    IRichElement* item = _items[size_t(i)];
    const RTexture* record = item->getTexture();
    const float x = record->rect.pos.x, y = record->rect.pos.y;
    const float w = record->rect.size.w, h = record->rect.size.h;
    // Texture coordinates are normalised. For example, a rect at x = 64 in a 256-pixel-wide
    // texture gives l = 0.25.
    const float l = x / W, t = y / H;
    kite::V3F_C4B_T2F_Quad quad{};
    if (!record->rotated) {
      quad.tl.texCoords = {l, t};
      quad.bl.texCoords = {l, t + h / H};
      quad.tr.texCoords = {l + w / W, t};
      quad.br.texCoords = {l + w / W, t + h / H};
    } else {
      quad.tl.texCoords = {l + h / W, t};
      quad.bl.texCoords = {l, t};
      quad.tr.texCoords = {l + h / W, t + w / H};
      quad.br.texCoords = {l, t + w / H};
    }
    float qw = w, qh = h;
    // A stretched item is drawn at its laid-out metrics size instead of the size of its texture
    // rect.
    if (item->isStretched()) {
      qw = item->getMetrics()->rect.size.w;
      qh = item->getMetrics()->rect.size.h;
    }
    const RPos pos = item->getGlobalPosition();
    const float px = pos.x, py = pos.y;
    // The element's position is its top-left corner, so the quad reaches down to py - qh.
    quad.tl.vertices = {px, py, 0};
    quad.bl.vertices = {px, py - qh, 0};
    quad.tr.vertices = {px + qw, py, 0};
    quad.br.vertices = {px + qw, py - qh, 0};
    // Every corner takes the atlas's displayed colour and opacity, which findAtlas sets from the
    // element colour.
    quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = color;
    textureAtlas->updateQuad(&quad, i);
  }
}

void CCRichAtlas::draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) {
  // Rebuilding here, before the base draw, makes items added during this frame's render show in
  // the same frame.
  if (_dirty) updateAtlas();
  AtlasNode::draw(renderer, transform, transformUpdated);
}

CCRichNode::~CCRichNode() {
  // Atlases go first so that none keeps a pointer to an element deleted on the next line.
  dropAtlases();
  for (IRichElement* element : _elements) delete element;
  _elements.clear();
  if (_overlay) {
    _overlay->setTouchEnabled(false);
    _overlay->release();
  }
  _overlay = nullptr;
  delete _parser;
  delete _compositor;
}

uint32_t CCRichNode::getActualSize() {
  // The compositor's laid-out size, packed; 0 when no compositor exists.
  if (!_compositor) return 0;
  return _compositor->getRect()->size.pack();
}

void CCRichNode::setPreferredSize(uint32_t size) {
  if (size == _preferredSize) return;
  _preferredSize = size;
  relayout();
}

void CCRichNode::setString(const char* utf8Text) {
  // A null string counts as empty. The text is laid out again even when it is unchanged.
  _text = utf8Text ? utf8Text : "";
  relayout();
}

void CCRichNode::appendString(const char* utf8Text) {
  // _text keeps the full text so that a later relayout reproduces the appended part; only the new
  // text is parsed now.
  if (!utf8Text) return;
  _text += utf8Text;
  append(utf8Text);
}

void CCRichNode::setPlainMode(bool plain) {
  // Without a parser the mode cannot change and the call is ignored.
  if (!_parser || _parser->isPlainMode() == plain) return;
  _parser->setPlainMode(plain);
  relayout();
}

bool CCRichNode::isPlainMode() { return _parser && _parser->isPlainMode(); }

void CCRichNode::setDefaultFontAlias(const char* alias) {
  const char* value = alias ? alias : "";
  if (_defaultFontAlias == value) return;
  _defaultFontAlias = value;
  // The default style holds a pointer into _defaultFontAlias, so it is pointed again after the
  // assignment, which may move the buffer.
  defaultStyle()->fontAlias = _defaultFontAlias.c_str();
  relayout();
}

const char* CCRichNode::getDefaultFontAlias() { return _defaultFontAlias.c_str(); }

void CCRichNode::setDefaultColor(uint32_t color) {
  if (defaultStyle()->color == color) return;
  defaultStyle()->color = color;
  relayout();
}

uint32_t CCRichNode::getDefaultColor() { return defaultStyle()->color; }

void CCRichNode::setDefaultAlignment(int align) {
  // Alignment, wrapping, spacing and padding live in the compositor's root cache, so these
  // accessors rely on the compositor that initParserAndCompositor made.
  ICompositCache* cache = _compositor->getRootCache();
  if (cache->getHAlign() == align) return;
  cache->setHAlign(align);
  relayout();
}

int CCRichNode::getDefaultAlignment() { return _compositor->getRootCache()->getHAlign(); }

bool CCRichNode::isDefaultWrapline() { return _compositor->getRootCache()->isWrapline(); }

void CCRichNode::setDefaultWrapline(bool wrap) {
  ICompositCache* cache = _compositor->getRootCache();
  if (cache->isWrapline() == wrap) return;
  cache->setWrapline(wrap);
  relayout();
}

void CCRichNode::setDefaultWrapword(bool wrap) {
  ICompositCache* cache = _compositor->getRootCache();
  if (cache->isWrapword() == wrap) return;
  cache->setWrapword(wrap);
  relayout();
}

int CCRichNode::getDefaultSpacing() { return _compositor->getRootCache()->getSpacing(); }

void CCRichNode::setDefaultSpacing(int spacing) {
  ICompositCache* cache = _compositor->getRootCache();
  const int16_t value = clampToInt16(spacing);
  // The comparison uses the converted value, so an input that converts to the current spacing
  // causes no relayout.
  if (cache->getSpacing() == value) return;
  cache->setSpacing(value);
  relayout();
}

int CCRichNode::getDefaultPadding() { return _compositor->getRootCache()->getPadding(); }

void CCRichNode::setDefaultPadding(int padding) {
  ICompositCache* cache = _compositor->getRootCache();
  const int16_t value = clampToInt16(padding);
  if (cache->getPadding() == value) return;
  cache->setPadding(value);
  relayout();
}

void CCRichNode::dropAtlases() {
  // The map's pointers are forgotten here; the reference the map held is released by the first
  // release in the loop.
  _atlasesByColor.clear();
  for (CCRichAtlas* atlas : _atlases) {
    // One reference for each of the two containers.
    atlas->release();
    // The atlas leaves the overlay before the vector's reference is released.
    if (_overlay) _overlay->removeChild(atlas, true);
    atlas->release();
  }
  _atlases.clear();
}

void CCRichNode::relayout() {
  // The order matters: elements are deleted before atlases and the overlay drop their pointers to
  // them, and the overlay reset also stops any handler dispatch in progress.
  _compositor->reset();
  for (IRichElement* element : _elements) delete element;
  _elements.clear();
  dropAtlases();
  if (_overlay) {
    _overlay->reset();
    _overlay->removeAllChildrenWithCleanup(true);
  }
  // The owner is sized to the empty layout first, so it stays correct when the text is empty.
  updateOwnerSize();
  if (!_text.empty()) append(_text.c_str());
}

void CCRichNode::append(const char* utf8Text) {
  // The parser hands back a new list; the elements move into _elements and only the list itself is
  // deleted.
  RElementList* list = _parser->parseString(utf8Text);
  if (!list) return;
  for (IRichElement* element : *list) _compositor->composit(element);
  _elements.insert(_elements.end(), list->begin(), list->end());
  delete list;
  updateOwnerSize();
}

void CCRichNode::updateOwnerSize() {
  if (!_owner) return;
  const RSize size = _compositor->getRect()->size;
  _owner->setContentSize(kite::Size(size.w, size.h));
  // The node sits at the layout height inside the owner. For example, a height of 40 puts y = 40,
  // so text laid out downward from 0 fills 0..40 of the owner.
  setPositionY(size.h);
}

void CCRichNode::draw(kite::Renderer*, const kmMat4&, bool) {
  const RRect origin = *_compositor->getRect();
  // Each root element renders against the compositor's rect as its origin.
  for (IRichElement* element : _elements) element->render(this, origin);
}

IRichAtlas* CCRichNode::findAtlas(kite::Texture2D* texture, uint32_t color, int zOrder) {
  // A null texture or a colour of 0 gets no atlas.
  if (!texture || color == 0) return nullptr;
  // There is one atlas for each colour-and-texture pair.
  auto& byTexture = _atlasesByColor[color];
  auto found = byTexture.find(texture);
  if (found != byTexture.end()) return found->second;
  CCRichAtlas* atlas =
      CCRichAtlas::create(this, texture, int(std::min<size_t>(_elements.size(), INT32_MAX)));
  if (!atlas) return nullptr;
  // The colour packs red in the low byte and opacity in the top byte. For example, 0xFF0000FF
  // gives red 255 and opacity 255.
  atlas->setColor(kite::Color3B(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  atlas->setOpacity(uint8_t(color >> 24));
  // Two retains, one for the map and one for the vector, matching the two releases in dropAtlases.
  atlas->retain();
  byTexture[texture] = atlas;
  atlas->retain();
  _atlases.push_back(atlas);
  overlay()->addChild(atlas, zOrder);
  return atlas;
}

CCRichOverlay* CCRichNode::overlay() {
  // Created lazily and retained by this node until its destructor releases it.
  if (!_overlay) {
    _overlay = CCRichOverlay::create();
    _overlay->retain();
    _overlay->setTouchEnabled(true);
    addChild(_overlay, 0);
  }
  return _overlay;
}

void CCRichNode::addTouchable(IRichElement* element) { overlay()->addTouchable(element); }

void CCRichNode::addOverlayNode(kite::Node* node) {
  if (node) overlay()->addChild(node);
}

void CCRichNode::removeOverlayNode(kite::Node* node) {
  if (node && _overlay) _overlay->removeChild(node, true);
}

CCHTMLNode* CCHTMLNode::create(kite::Node* owner) {
  auto* node = new CCHTMLNode(owner);
  if (!node->init() || !node->initParserAndCompositor()) {
    delete node;
    return nullptr;
  }
  node->autorelease();
  return node;
}

bool CCHTMLNode::initParserAndCompositor() {
  _parser = new RSimpleHTMLParser(this);
  _compositor = new RSimpleHTMLCompositor(this);
  // The default text style refers to the node's own copy of the alias.
  _compositor->initRenderState(nullptr)->fontAlias = getDefaultFontAlias();
  // Made now rather than at the first draw, so that the atlases the first draw creates are
  // drawn in that same frame.
  overlay();
  return _parser != nullptr;
}

}  // namespace kite::extension
