/*
 * Starts grid actions on a NodeGrid and gives subclasses the grid they deform. startWithTarget
 * decides whether a new grid goes in or the installed one is kept. It records in _hasGrid whether
 * this run has a grid, so the vertex and tile accessors touch only that grid and return zero
 * values otherwise. StopGrid and ReuseGrid act once on start: one switches the node's active grid
 * off, the other adds to its reuse count.
 */
#include "kite/2d/actions/ActionGrid.h"

#include <algorithm>
#include <climits>

#include "kite/2d/NodeGrid.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/base/Log.h"

namespace kite {

// --- GridAction ---

bool GridAction::initWithDuration(float duration, const Size& gridSize) {
  if (!ActionInterval::initWithDuration(duration)) return false;
  _gridSize = gridSize;
  return true;
}

void GridAction::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // The cast is null for any other node type, and _hasGrid is reset so that a previous run's grid
  // is not written.
  _gridNodeTarget = dynamic_cast<NodeGrid*>(target);
  _hasGrid = false;
  if (!_gridNodeTarget) {
    log("GridAction: the target is not a NodeGrid; the action does nothing");
    return;
  }

  // The new grid is built before the installed one is examined, so it is made even when the
  // installed grid ends up kept.
  GridBase* newGrid = getGrid();
  if (!newGrid) {
    log("GridAction: no grid of %g x %g can be made; the action does nothing", _gridSize.width,
        _gridSize.height);
    return;
  }
  _hasGrid = true;

  GridBase* installed = _gridNodeTarget->getGrid();
  // An installed grid with reuses left is kept whatever its size or type, and _hasGrid stays true,
  // so the run works on it. reuse() is called only when that grid is active and of the same size.
  if (installed && installed->getReuseGrid() > 0) {
    const Size& size = installed->getGridSize();
    if (installed->isActive() && size.width == _gridSize.width && size.height == _gridSize.height) {
      installed->reuse();
    }
    return;  // the new grid is discarded (autoreleased)
  }
  // The old grid is switched off before the new one is set and activated.
  if (installed && installed->isActive()) installed->setActive(false);
  _gridNodeTarget->setGrid(newGrid);
  newGrid->setActive(true);
}

ActionInterval* GridAction::reverse() const { return ReverseTime::create(this); }

GridBase* GridAction::workingGrid() const {
  // The node's grid is read on each call, not cached at start.
  return _hasGrid && _gridNodeTarget ? _gridNodeTarget->getGrid() : nullptr;
}

// --- Grid3DAction ---

GridBase* Grid3DAction::getGrid() { return Grid3D::create(_gridSize); }

// This is null when the kept grid is not a Grid3D, such as a tiled grid kept through reuse.
Grid3D* Grid3DAction::vertexGrid() const { return dynamic_cast<Grid3D*>(workingGrid()); }

Vertex3F Grid3DAction::getOriginalVertex(const Point& position) const {
  Grid3D* grid = vertexGrid();
  return grid ? grid->getOriginalVertex(position) : Vertex3F{0, 0, 0};
}

Vertex3F Grid3DAction::getVertex(const Point& position) const {
  Grid3D* grid = vertexGrid();
  return grid ? grid->getVertex(position) : Vertex3F{0, 0, 0};
}

void Grid3DAction::setVertex(const Point& position, const Vertex3F& vertex) {
  if (Grid3D* grid = vertexGrid()) grid->setVertex(position, vertex);
}

// --- TiledGrid3DAction ---

GridBase* TiledGrid3DAction::getGrid() { return TiledGrid3D::create(_gridSize); }

TiledGrid3D* TiledGrid3DAction::tiledGrid() const {
  return dynamic_cast<TiledGrid3D*>(workingGrid());
}

Quad3 TiledGrid3DAction::getOriginalTile(const Point& position) const {
  TiledGrid3D* grid = tiledGrid();
  return grid ? grid->getOriginalTile(position) : Quad3{};
}

Quad3 TiledGrid3DAction::getTile(const Point& position) const {
  TiledGrid3D* grid = tiledGrid();
  return grid ? grid->getTile(position) : Quad3{};
}

void TiledGrid3DAction::setTile(const Point& position, const Quad3& tile) {
  if (TiledGrid3D* grid = tiledGrid()) grid->setTile(position, tile);
}

// --- StopGrid, ReuseGrid ---

StopGrid* StopGrid::create() { return autoreleased(new StopGrid()); }

void StopGrid::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  auto* node = dynamic_cast<NodeGrid*>(target);
  if (!node) return;
  GridBase* grid = node->getGrid();
  // An inactive grid is left as it is.
  if (grid && grid->isActive()) grid->setActive(false);
}

StopGrid* StopGrid::clone() const { return create(); }

StopGrid* StopGrid::reverse() const { return create(); }

ReuseGrid* ReuseGrid::create(int times) {
  auto* ret = new ReuseGrid();
  ret->_times = times;
  return autoreleased(ret);
}

void ReuseGrid::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  auto* node = dynamic_cast<NodeGrid*>(target);
  if (!node) return;
  GridBase* grid = node->getGrid();
  if (!grid || !grid->isActive()) return;
  // The sum is taken in 64 bits and clamped, so a count of INT_MAX plus 5 stays INT_MAX rather
  // than wrapping.
  const long long count = static_cast<long long>(grid->getReuseGrid()) + _times;
  grid->setReuseGrid(static_cast<int>(std::clamp<long long>(count, INT_MIN, INT_MAX)));
}

ReuseGrid* ReuseGrid::clone() const { return create(_times); }

// The reverse is an identical copy.
ReuseGrid* ReuseGrid::reverse() const { return create(_times); }

}  // namespace kite
