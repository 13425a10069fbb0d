#pragma once

#include <string>

#include "kite/2d/Layer.h"
#include "kite/base/Protocols.h"
#include "kite/math/VertexTypes.h"
#include "kite/renderer/CustomCommand.h"

namespace kite {

// A layer filled with one blended colour: the displayed colour and opacity over its
// content rectangle. `draw` transforms the four corners on the CPU and queues one custom
// command that draws them as a triangle strip with a projection-only program.
// `create` functions return autoreleased layers. Main thread only.
class LayerColor : public Layer, public BlendProtocol {
 public:
  // Transparent black over the window.
  static LayerColor* create();
  static LayerColor* create(const Color4B& color, float width, float height);
  // Over the window.
  static LayerColor* create(const Color4B& color);

  ~LayerColor() override;

  // "<LayerColor | Tag = %d>".
  std::string getDescription() const override;
  bool init() override;
  // Blends as non-premultiplied alpha; the colour's alpha becomes the opacity.
  bool initWithColor(const Color4B& color, float width, float height);
  bool initWithColor(const Color4B& color);

  void setContentSize(const Size& size) override;
  void changeWidthAndHeight(float width, float height);
  void changeWidth(float width);
  void changeHeight(float height);

  const BlendFunc& getBlendFunc() const override { return _blendFunc; }
  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

  using Node::draw;
  void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;

  // Corners in the order (0, 0), (w, 0), (0, h), (w, h), in node space.
  const Vertex2F* getSquareVertices() const { return _squareVertices; }
  // The colour of each corner, in the same order.
  const Color4F* getSquareColors() const { return _squareColors; }

 protected:
  LayerColor();

  void updateColor() override;
  // Run by the renderer.
  void onDraw(Renderer* renderer, const kmMat4& transform, bool transformUpdated);

  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  Vertex2F _squareVertices[4] = {};
  Color4F _squareColors[4];
  CustomCommand _customCommand;
  // The corners in world space, computed by `draw`.
  Vertex3F _noMVPVertices[4] = {};
};

}  // namespace kite
