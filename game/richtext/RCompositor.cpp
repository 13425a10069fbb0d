/*
 * Keeps the metrics and render state stacks that a layout walks through, and hands out the font of
 * the current alias. Elements push a copy of the current state when they open a frame or a style
 * scope, and pop it on the way out. The top of each stack, or the base state when the stack is
 * empty, is what the element being laid out sees. reset and the init methods empty the stacks
 * between layouts. RSimpleHTMLCompositor::composit then runs the root element's walk and flushes
 * what the current cache still holds.
 */
#include "game/richtext/RCompositor.h"

#include <cstring>

#include "game/dfont/FontCatalog.h"

namespace kite::extension {

RBaseCompositor::RBaseCompositor(IRichNode* container) : _container(container) {
  _renderBase.color = 0xFFFFFFFF;
  _renderBase.fontAlias = dfont::FontCatalog::kDefaultAlias;
}

RMetricsState* RBaseCompositor::getMetricsState() {
  return _metricsStack.empty() ? &_metricsBase : &_metricsStack.back();
}

// The copy is taken before push_back because the current state may live in the vector itself, and
// growing the vector can move that storage.
RMetricsState* RBaseCompositor::pushMetricsState() {
  const RMetricsState copy = *getMetricsState();
  _metricsStack.push_back(copy);
  return &_metricsStack.back();
}

void RBaseCompositor::popMetricsState() {
  if (!_metricsStack.empty()) _metricsStack.pop_back();
}

RMetricsState* RBaseCompositor::initMetricsState(const RMetricsState* state) {
  if (state) _metricsBase = *state;
  _metricsStack.clear();
  // The base state always points at the root cache, so content outside any table or cell goes to
  // the compositor's own line cache.
  _metricsBase.cache = getRootCache();
  _metricsBase.pen = RPos();
  return &_metricsBase;
}

RRenderState* RBaseCompositor::getRenderState() {
  return _renderStack.empty() ? &_renderBase : &_renderStack.back();
}

RRenderState* RBaseCompositor::pushRenderState() {
  const RRenderState copy = *getRenderState();
  _renderStack.push_back(copy);
  return &_renderStack.back();
}

void RBaseCompositor::popRenderState() {
  if (!_renderStack.empty()) _renderStack.pop_back();
}

RRenderState* RBaseCompositor::initRenderState(const RRenderState* state) {
  if (state) _renderBase = *state;
  _renderStack.clear();
  return &_renderBase;
}

void RBaseCompositor::reset() {
  initMetricsState(nullptr);
  initRenderState(nullptr);
  RMetricsState* state = getMetricsState();
  state->origin = RPos();
  state->size = RSize();
  // The container's preferred size, packed in one value, becomes the width and height the layout
  // works within; without a container the size stays 0, 0.
  if (_container) state->size = RSize::unpack(_container->getPreferredSize());
  if (ICompositCache* cache = getRootCache()) cache->clear();
  _rect = RRect();
  _font = nullptr;
  _fontAlias = nullptr;
}

dfont::GlyphFont* RBaseCompositor::getFont() {
  const char* alias = getRenderState()->fontAlias;
  if (!alias) alias = dfont::FontCatalog::kDefaultAlias;
  // Aliases compare by text, so an equal alias held in another buffer keeps the loaded font.
  if (_fontAlias && std::strcmp(_fontAlias, alias) == 0) return _font;
  if (_font) _font->flush();
  _fontAlias = alias;
  _font = dfont::FontCatalog::getInstance()->findFont(_fontAlias, true);
  return _font;
}

RSimpleHTMLCompositor::RSimpleHTMLCompositor(IRichNode* container) : RBaseCompositor(container) {
  _rootCache.setWrapline(true);
}

bool RSimpleHTMLCompositor::composit(IRichElement* root) {
  if (!root) return false;
  root->composit(this);
  if (ICompositCache* cache = getMetricsState()->cache) {
    // The elements still held in the current cache are placed here, and their box widens the
    // content rectangle.
    _rect = unionRect(_rect, cache->flush(this));
  }
  if (_font) _font->flush();
  return true;
}

}  // namespace kite::extension
