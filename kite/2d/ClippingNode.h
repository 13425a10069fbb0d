#pragma once

#include <GLES2/gl2.h>

#include "kite/2d/Node.h"
#include "kite/2d/StencilLayer.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/GroupCommand.h"

namespace kite {

// Draws its children only where its stencil node has drawn pixels (or, inverted, only
// where it has not), through the GL stencil buffer. Each clipping node being drawn owns one
// stencil bit, so clipping nodes nest up to the stencil buffer's depth; a node nested deeper
// than that, or a visible node without a stencil, draws its children unclipped. With an
// alpha threshold below 1 only stencil pixels of greater alpha count: the stencil and its
// descendants are given the alpha-test program (and keep it). The stencil is retained,
// enters and exits with the node, and is never drawn on its own. `create` returns an
// autoreleased node. Main thread only.
class ClippingNode : public Node {
 public:
  static ClippingNode* create();
  static ClippingNode* create(Node* stencil);

  ~ClippingNode() override;

  bool init() override;
  virtual bool init(Node* stencil);

  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExitTransitionDidStart() override;
  void onExit() override;

  using Node::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;

  Node* getStencil() const { return _stencil; }
  void setStencil(Node* stencil);
  GLfloat getAlphaThreshold() const { return _alphaThreshold; }
  void setAlphaThreshold(GLfloat alphaThreshold) { _alphaThreshold = alphaThreshold; }
  bool isInverted() const { return _inverted; }
  void setInverted(bool inverted) { _inverted = inverted; }

  // The stencil layer of the clipping node being drawn at render time; -1 outside any.
  static int getCurrentLayer() { return StencilLayer::currentLayer(); }

 protected:
  ClippingNode() = default;

  // Visits the children (those below z 0, the node, then the rest).
  void visitChildren(Renderer* renderer, bool dirty);

  Node* _stencil = nullptr;
  GLfloat _alphaThreshold = 0;
  bool _inverted = false;

  StencilLayer _stencilLayer;

  GroupCommand _groupCommand;
  CustomCommand _beforeVisitCmd;
  CustomCommand _afterDrawStencilCmd;
  CustomCommand _afterVisitCmd;
};

}  // namespace kite
