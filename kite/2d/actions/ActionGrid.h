#pragma once

#include "kite/2d/Grid.h"
#include "kite/2d/actions/Action.h"
#include "kite/math/Geometry.h"
#include "kite/math/VertexTypes.h"

namespace kite {

class GridBase;
class NodeGrid;

// Grid actions deform the grid of a NodeGrid: starting one installs a new grid of the
// action's size on the node (or, while the installed grid has reuses left and matches,
// keeps it and freezes its current deformation as the new rest state), and each update
// writes the grid's working vertices or tiles from its rest ones. Stopping leaves the grid
// on; StopGrid switches it off. On a node that is not a NodeGrid, or when the grid cannot be
// made (a size that is not a whole number of at least 1, or beyond the point limit), an
// action installs nothing and updates nothing (logged once per start). `create` functions
// return autoreleased actions. The effects draw from the process-wide `rand` sequence where
// they say so. Main thread only.
class GridAction : public ActionInterval {
 public:
  const Size& getGridSize() const { return _gridSize; }
  // The node the action runs on as a grid node; null while it runs on another kind of node.
  NodeGrid* getGridNodeTarget() const { return _gridNodeTarget; }

  // A new grid of the action's size for the node (autoreleased), or null when refused.
  virtual GridBase* getGrid() { return nullptr; }

  void startWithTarget(Node* target) override;
  // The clone played backwards.
  ActionInterval* reverse() const override;
  GridAction* clone() const override = 0;

 protected:
  GridAction() = default;
  bool initWithDuration(float duration, const Size& gridSize);

  // The node's grid while this run has one to work on, else null.
  GridBase* workingGrid() const;

  Size _gridSize;
  NodeGrid* _gridNodeTarget = nullptr;
  bool _hasGrid = false;  // this run installed or kept a grid
};

// Effects over a mesh of shared vertices (Grid3D), (width + 1) × (height + 1) points.
class Grid3DAction : public GridAction {
 public:
  GridBase* getGrid() override;

  // The rest vertex at column pos.x, row pos.y of the node's grid, and the working one;
  // zero without a vertex grid.
  Vertex3F getOriginalVertex(const Point& position) const;
  Vertex3F getVertex(const Point& position) const;
  // Writes the working vertex that is drawn; nothing without a vertex grid.
  void setVertex(const Point& position, const Vertex3F& vertex);

  Grid3DAction* clone() const override = 0;

 protected:
  // The node's grid as a vertex grid while this run has one, else null.
  Grid3D* vertexGrid() const;
};

// Effects over separate tiles (TiledGrid3D), width × height quads.
class TiledGrid3DAction : public GridAction {
 public:
  GridBase* getGrid() override;

  Quad3 getOriginalTile(const Point& position) const;
  Quad3 getTile(const Point& position) const;
  void setTile(const Point& position, const Quad3& tile);

  TiledGrid3DAction* clone() const override = 0;

 protected:
  TiledGrid3D* tiledGrid() const;
};

// Switches the node's active grid off (the director's projection comes back).
class StopGrid : public ActionInstant {
 public:
  static StopGrid* create();

  void startWithTarget(Node* target) override;
  StopGrid* clone() const override;
  StopGrid* reverse() const override;

 protected:
  StopGrid() = default;
};

// Adds `times` to the reuse count of the node's active grid, so that the next grid actions
// of its size continue from its current deformation.
class ReuseGrid : public ActionInstant {
 public:
  static ReuseGrid* create(int times);

  void startWithTarget(Node* target) override;
  ReuseGrid* clone() const override;
  ReuseGrid* reverse() const override;

 protected:
  ReuseGrid() = default;

  int _times = 0;
};

}  // namespace kite
