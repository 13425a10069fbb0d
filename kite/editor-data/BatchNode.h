#pragma once

#include <memory>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/renderer/GroupCommand.h"

namespace studio {

// A node that holds armatures and draws each run of consecutive armature children into a
// render group of its own; other children are visited between the groups, in order. Keeps
// one group command per run (created as needed, destroyed with the node). Main thread only.
class BatchNode : public kite::Node {
 public:
  static BatchNode* create();
  ~BatchNode() override;

  bool init() override;
  using kite::Node::addChild;
  // An armature child takes this node as its batch node.
  void addChild(kite::Node* child, int localZOrder, int tag) override;
  void removeChild(kite::Node* child, bool cleanup) override;

  void visit(kite::Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using kite::Node::visit;
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool transformUpdated) override;
  using kite::Node::draw;

  // Runs of armatures seen by the last draw (for tests and statistics).
  size_t getGroupCount() const { return _groupsUsed; }

 private:
  std::vector<std::unique_ptr<kite::GroupCommand>> _groupCommands;
  size_t _groupsUsed = 0;
};

}  // namespace studio
