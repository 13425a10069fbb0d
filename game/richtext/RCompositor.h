#pragma once

#include <vector>

#include "game/richtext/RLineCache.h"
#include "game/richtext/RichInterfaces.h"

namespace kite::extension {

// The state stacks of a layout and the font lookup. The current state is the top of its
// stack, or the base state when the stack is empty; between layouts both stacks are
// empty, so the base render state holds the label's default colour and font alias.
// The container is borrowed. GL thread only.
class RBaseCompositor : public IRichCompositor {
 public:
  explicit RBaseCompositor(IRichNode* container);

  RRect* getRect() override { return &_rect; }
  // Empties both stacks (the render defaults stay), sizes the base metrics state to the
  // container's preferred size, clears the root cache and forgets the font.
  void reset() override;
  RMetricsState* getMetricsState() override;
  RMetricsState* pushMetricsState() override;
  void popMetricsState() override;
  // Copies the state (when given) into the base, empties the stack, and points the base at
  // the root cache with its pen at 0, 0.
  RMetricsState* initMetricsState(const RMetricsState* state) override;
  RRenderState* getRenderState() override;
  RRenderState* pushRenderState() override;
  void popRenderState() override;
  RRenderState* initRenderState(const RRenderState* state) override;
  // The font of the current alias, looked up again only when the alias text changes;
  // switching fonts flushes the previous font's pending glyphs.
  dfont::GlyphFont* getFont() override;
  IRichNode* getContainer() override { return _container; }

 protected:
  IRichNode* _container;
  RMetricsState _metricsBase;
  std::vector<RMetricsState> _metricsStack;
  RRenderState _renderBase;
  std::vector<RRenderState> _renderStack;
  RRect _rect;
  dfont::GlyphFont* _font = nullptr;
  const char* _fontAlias = nullptr;
};

// The compositor of the HTML-like rich text; owns the root line cache (wrapping lines).
class RSimpleHTMLCompositor : public RBaseCompositor {
 public:
  explicit RSimpleHTMLCompositor(IRichNode* container);

  // Lays the element out, flushes the current cache into the content rectangle, then
  // uploads the glyphs the layout rendered.
  bool composit(IRichElement* root) override;
  ICompositCache* getRootCache() override { return &_rootCache; }

 private:
  RLineCache _rootCache;
};

}  // namespace kite::extension
