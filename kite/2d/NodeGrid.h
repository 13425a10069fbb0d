#pragma once

#include "kite/2d/Node.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/GroupCommand.h"

namespace kite {

class GridBase;

// A node whose target and children are drawn through a grid while the grid is active: into
// the grid's texture first, then as the grid's mesh. With no grid, or an inactive one, it
// draws like a plain node. The target is drawn first and is not a child (it gets no enter or
// exit calls). Retains its target and its grid. Main thread only.
class NodeGrid : public Node {
 public:
  static NodeGrid* create();

  ~NodeGrid() override;

  GridBase* getGrid() { return _nodeGrid; }
  const GridBase* getGrid() const { return _nodeGrid; }
  // Either may be null.
  void setGrid(GridBase* grid);
  void setTarget(Node* target);
  Node* getTarget() const { return _gridTarget; }

  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using Node::visit;

 protected:
  NodeGrid() = default;

  void onGridBeginDraw();
  void onGridEndDraw();

  Node* _gridTarget = nullptr;
  GridBase* _nodeGrid = nullptr;
  GroupCommand _groupCommand;
  CustomCommand _gridBeginCommand;
  CustomCommand _gridEndCommand;
};

}  // namespace kite
