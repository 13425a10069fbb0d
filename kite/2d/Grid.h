#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <vector>

#include "kite/base/Director.h"
#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"
#include "kite/math/VertexTypes.h"

namespace kite {

class GLProgram;
class Grabber;
class Node;
class Texture2D;

// The four corners of one tile of a tiled grid.
struct Quad3 {
  Vertex3F bl;
  Vertex3F br;
  Vertex3F tl;
  Vertex3F tr;
};

// A picture of a node's subtree drawn as a deformable mesh: while active, the grid node
// renders its subtree into the grid's texture through the grabber, then the grid draws that
// texture over its vertices, which grid effects move. Owns (retains) the texture and the
// grabber. Grid sizes are whole numbers of cells; a grid whose points cannot all be reached
// with 16-bit indices (more than 65,536) is refused. Main thread only, with the GL context
// current.
class GridBase : public Ref {
 public:
  // The most points one grid may have.
  static constexpr size_t kMaxPoints = 65536;

  // A grid over a new texture that holds the window in pixels (rounded up to powers of two;
  // the cells divide the window); null when refused.
  static GridBase* create(const Size& gridSize);
  // A grid over the given texture (retained); null when refused.
  static GridBase* create(const Size& gridSize, Texture2D* texture, bool flipped);

  ~GridBase() override;

  bool initWithSize(const Size& gridSize);
  bool initWithSize(const Size& gridSize, Texture2D* texture, bool flipped);

  // Switching a grid off makes the director apply its projection again.
  bool isActive() const { return _active; }
  void setActive(bool active);

  // How many more times `reuse` copies the current vertices into the original ones.
  int getReuseGrid() const { return _reuseGrid; }
  void setReuseGrid(int reuseGrid) { _reuseGrid = reuseGrid; }

  const Size& getGridSize() const { return _gridSize; }
  // A new size rebuilds the step and the vertices; a size that would be refused at creation
  // is refused here too (logged, nothing changes).
  void setGridSize(const Size& gridSize);

  // The size of one cell in points: the picture (the window, or the given texture's content)
  // divided by the grid size.
  const Point& getStep() const { return _step; }
  void setStep(const Point& step) { _step = step; }

  bool isTextureFlipped() const { return _isTextureFlipped; }
  void setTextureFlipped(bool flipped);

  Texture2D* getTexture() const { return _texture; }

  // Render time, around the drawing of the grid node's subtree.
  void beforeDraw();
  void afterDraw(Node* target);

  // A 2D projection over the window in pixels (the grid's texture).
  void set2DProjection();

  virtual void blit() {}
  virtual void reuse() {}
  virtual void calculateVertexPoints() {}

 protected:
  GridBase() = default;

  // Points the grid needs for a size; 0 when the kind keeps no vertices.
  virtual size_t pointCount(const Size&) const { return 0; }
  // Whole, positive and within the point limit.
  bool isUsableSize(const Size& gridSize) const;
  // pictureSizeInPixels: the part of the texture that holds the picture, from its lower left.
  bool initWithPicture(const Size& gridSize, Texture2D* texture, bool flipped,
                       const Size& pictureSizeInPixels);
  void computeStep();

  bool _active = false;
  int _reuseGrid = 0;
  Size _gridSize;
  Texture2D* _texture = nullptr;
  Size _pictureSizeInPixels;
  Point _step;
  Grabber* _grabber = nullptr;
  bool _isTextureFlipped = false;
  GLProgram* _shaderProgram = nullptr;
  Director::Projection _directorProjection = Director::Projection::DEFAULT;
};

// A mesh of shared vertices, (width + 1) × (height + 1) points: smooth deformations. The
// point at grid position (x, y) is number x × (height + 1) + y.
class Grid3D : public GridBase {
 public:
  static Grid3D* create(const Size& gridSize);
  static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);

  // The point at a grid position (whole numbers); positions outside the grid read as zero
  // and are not written.
  Vertex3F getVertex(const Point& position) const;
  Vertex3F getOriginalVertex(const Point& position) const;
  void setVertex(const Point& position, const Vertex3F& vertex);

  void blit() override;
  void reuse() override;
  void calculateVertexPoints() override;

  // The arrays handed to GL.
  const std::vector<GLfloat>& getVertices() const { return _vertices; }
  const std::vector<GLfloat>& getTexCoordinates() const { return _texCoordinates; }
  const std::vector<GLushort>& getIndices() const { return _indices; }

 protected:
  size_t pointCount(const Size& gridSize) const override;
  // The point's first float, or -1 outside the grid.
  long pointOffset(const Point& position) const;

  std::vector<GLfloat> _vertices;
  std::vector<GLfloat> _originalVertices;
  std::vector<GLfloat> _texCoordinates;
  std::vector<GLushort> _indices;
};

// Separate tiles of four corners each: tiles can move apart. The tile at grid position
// (x, y) is number height × x + y.
class TiledGrid3D : public GridBase {
 public:
  static TiledGrid3D* create(const Size& gridSize);
  static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);

  // The tile at a grid position (whole numbers); positions outside the grid read as zero
  // and are not written.
  Quad3 getTile(const Point& position) const;
  Quad3 getOriginalTile(const Point& position) const;
  void setTile(const Point& position, const Quad3& tile);

  void blit() override;
  void reuse() override;
  void calculateVertexPoints() override;

  const std::vector<GLfloat>& getVertices() const { return _vertices; }
  const std::vector<GLfloat>& getTexCoordinates() const { return _texCoordinates; }
  const std::vector<GLushort>& getIndices() const { return _indices; }

 protected:
  size_t pointCount(const Size& gridSize) const override;
  // The tile's first float, or -1 outside the grid.
  long tileOffset(const Point& position) const;

  std::vector<GLfloat> _vertices;
  std::vector<GLfloat> _originalVertices;
  std::vector<GLfloat> _texCoordinates;
  std::vector<GLushort> _indices;
};

}  // namespace kite
