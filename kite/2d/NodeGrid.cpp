/*
 * Draws a node's target, children and own content through an optional grid effect. visit queues a
 * begin command, then the target, the children and the node's own draw, then an end command, all
 * inside one render group so they run together and in this order. The begin and end commands call
 * the grid's beforeDraw and afterDraw when the renderer runs them, and only if the grid is active
 * at that moment. While visiting, an active grid also switches the director to its 2D projection.
 */
#include "kite/2d/NodeGrid.h"

#include "kite/2d/Grid.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/Renderer.h"

namespace kite {

// If init fails, the node is deleted and null is returned; otherwise the node comes back
// autoreleased.
NodeGrid* NodeGrid::create() {
  auto* node = new NodeGrid();
  if (node->init()) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

NodeGrid::~NodeGrid() {
  if (_gridTarget) _gridTarget->release();
  if (_nodeGrid) _nodeGrid->release();
}

void NodeGrid::setGrid(GridBase* grid) {
  // The new grid is retained before the old one is released, so setting the same grid again never
  // drops its count to zero.
  if (grid) grid->retain();
  if (_nodeGrid) _nodeGrid->release();
  _nodeGrid = grid;
}

void NodeGrid::setTarget(Node* target) {
  if (target) target->retain();
  if (_gridTarget) _gridTarget->release();
  _gridTarget = target;
}

void NodeGrid::onGridBeginDraw() {
  if (_nodeGrid && _nodeGrid->isActive()) _nodeGrid->beforeDraw();
}

void NodeGrid::onGridEndDraw() {
  if (_nodeGrid && _nodeGrid->isActive()) _nodeGrid->afterDraw(this);
}

void NodeGrid::visit(Renderer* renderer, const kmMat4& parentTransform,
                     bool parentTransformUpdated) {
  if (!_visible) return;

  _groupCommand.init(_globalZOrder);
  renderer->addCommand(&_groupCommand);
  // Every command added until popGroup goes into this group's queue, so the grid's begin and end
  // calls bracket exactly the target's and children's drawing.
  renderer->pushGroup(_groupCommand.getRenderQueueID());

  // Either flag forces the model-view matrix to be recomputed, and the same flag is passed down so
  // descendants recompute theirs.
  const bool dirty = parentTransformUpdated || _transformUpdated;
  if (dirty) _modelViewTransform = transform(parentTransform);
  _transformUpdated = false;
  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);

  Director* director = Director::getInstance();
  const bool gridActive = _nodeGrid && _nodeGrid->isActive();
  const Director::Projection beforeProjection = director->getProjection();
  if (gridActive) _nodeGrid->set2DProjection();

  _gridBeginCommand.init(_globalZOrder);
  // Captures this, so the node must outlive the renderer's run of the command.
  _gridBeginCommand.func = [this] { onGridBeginDraw(); };
  renderer->addCommand(&_gridBeginCommand);

  if (_gridTarget) _gridTarget->visit(renderer, _modelViewTransform, dirty);

  if (_children.empty()) {
    draw(renderer, _modelViewTransform, dirty);
  } else {
    sortAllChildren();
    ssize_t i = 0;
    for (; i < _children.size(); ++i) {
      Node* child = _children.at(i);
      // After sorting, children with negative local z are visited before the node's own draw and
      // the rest after it.
      if (!child || child->getLocalZOrder() >= 0) break;
      child->visit(renderer, _modelViewTransform, dirty);
    }
    draw(renderer, _modelViewTransform, dirty);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, dirty);
  }

  // Restores the projection captured before set2DProjection, before the end command is queued.
  if (gridActive) director->setProjection(beforeProjection);

  _gridEndCommand.init(_globalZOrder);
  _gridEndCommand.func = [this] { onGridEndDraw(); };
  renderer->addCommand(&_gridEndCommand);

  renderer->popGroup();
  kmGLPopMatrix();
}

}  // namespace kite
