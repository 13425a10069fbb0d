#pragma once

#include "kite/2d/Node.h"

namespace kite {

// A node with a second, protected list of children that the ordinary child operations
// neither see nor remove: widgets keep their own renderers there. Protected children are
// visited, entered, exited, cleaned up and colour-cascaded with the ordinary ones; their
// z order interleaves with the node's own drawing. Main thread only.
class ProtectedNode : public Node {
 public:
  // Autoreleased.
  static ProtectedNode* create();

  ~ProtectedNode() override;

  // The same as addChild, on the protected list (the child is retained). Unlike addChild
  // it does not mark this node's transform as updated.
  virtual void addProtectedChild(Node* child);
  virtual void addProtectedChild(Node* child, int localZOrder);
  virtual void addProtectedChild(Node* child, int localZOrder, int tag);
  virtual Node* getProtectedChildByTag(int tag);
  virtual void removeProtectedChild(Node* child, bool cleanup = true);
  virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
  virtual void removeAllProtectedChildren();
  virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
  virtual void reorderProtectedChild(Node* child, int localZOrder);
  virtual void sortAllProtectedChildren();

  // Drawing order: ordinary children below z 0, protected children below z 0, the node,
  // protected children at z 0 or above, ordinary children at z 0 or above.
  using Node::visit;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;

  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExit() override;
  void onExitTransitionDidStart() override;
  void cleanup() override;

  void updateDisplayedOpacity(uint8_t parentOpacity) override;
  void updateDisplayedColor(const Color3B& parentColor) override;
  // Public here: scripts call it on protected nodes.
  void disableCascadeColor() override;

 protected:
  ProtectedNode() = default;

  void disableCascadeOpacity() override;

  // Sorts both lists, visits the children and protected children below z 0, draws the node
  // and visits the rest: the drawing order of every protected node.
  void drawWithChildren(Renderer* renderer, const kmMat4& transform, bool dirty);

  Vector<Node*> _protectedChildren;
  bool _reorderProtectedChildDirty = false;
};

}  // namespace kite
