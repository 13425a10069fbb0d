/*
 * Captures a scene into a texture and draws it back as a mesh whose vertices can be moved.
 * GridBase's init checks the size, makes or takes the texture, creates a grabber for it, fetches
 * the position-texture program and has the subclass build its mesh. beforeDraw and afterDraw
 * bracket the scene's drawing: the grabber renders into the texture under a pixel-sized 2D
 * projection, then the director's projection is restored and blit draws the mesh. Grid3D shares
 * one vertex per grid point, so neighbouring cells move together, while TiledGrid3D gives every
 * cell four vertices of its own. Both keep an _originalVertices copy that reuse refreshes while
 * _reuseGrid is positive.
 */
#include "kite/2d/Grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kite/2d/GridGrabber.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/math/GLMatrix.h"
#include "kite/math/Mat4.h"
#include "kite/math/PowerOfTwo.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"

namespace kite {

namespace {

// Draws a grid's mesh over its texture (bound by the caller) with client-side arrays.
void drawMesh(GLProgram* program, const std::vector<GLfloat>& vertices,
              const std::vector<GLfloat>& texCoordinates, const std::vector<GLushort>& indices) {
  program->use();
  program->setUniformsForBuiltins();
  GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_TEX_COORDS);
  // Both buffer bindings are cleared because the attribute and index pointers below address client
  // memory, which GL would otherwise read as offsets into a bound buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0,
                        vertices.data());
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORDS, 2, GL_FLOAT, GL_FALSE, 0,
                        texCoordinates.data());
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT,
                 indices.data());
  Renderer* renderer = Director::getInstance()->getRenderer();
  renderer->addDrawnBatches(1);
  // Indices are counted as vertices, so a shared point counts once for each use.
  renderer->addDrawnVertices(indices.size());
}

// A whole-number grid position inside width × height, as (x, y); false outside.
bool cellAt(const Point& position, int width, int height, int* x, int* y) {
  // The condition is negated so that NaN coordinates, which fail every comparison, are rejected.
  // Fractions are truncated: (2.7, 0.3) is (2, 0).
  if (!(position.x >= 0 && position.y >= 0 && position.x < width && position.y < height)) {
    return false;
  }
  *x = static_cast<int>(position.x);
  *y = static_cast<int>(position.y);
  return true;
}

}  // namespace

// --- GridBase ---

GridBase* GridBase::create(const Size& gridSize) {
  auto* grid = new GridBase();
  return autoreleasedOrNull(grid, grid->initWithSize(gridSize));
}

GridBase* GridBase::create(const Size& gridSize, Texture2D* texture, bool flipped) {
  auto* grid = new GridBase();
  return autoreleasedOrNull(grid, grid->initWithSize(gridSize, texture, flipped));
}

GridBase::~GridBase() {
  if (_texture) _texture->release();
  if (_grabber) _grabber->release();
  if (_shaderProgram) _shaderProgram->release();
}

// pointCount is the subclass's count. Because of short-circuit order, it is evaluated only for
// whole sizes whose sides are within kMaxPoints, so its conversions never see a huge or fractional
// float. Example: 10 × 5 cells need 11 × 6 = 66 points in Grid3D and 10 × 5 × 4 = 200 in
// TiledGrid3D.
bool GridBase::isUsableSize(const Size& gridSize) const {
  const float w = gridSize.width;
  const float h = gridSize.height;
  const bool whole = std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 &&
                     std::floor(w) == w && std::floor(h) == h;
  if (!whole || w > kMaxPoints || h > kMaxPoints || pointCount(gridSize) > kMaxPoints) {
    log("Grid: a grid of %g x %g cells is refused (whole sizes, at most %zu points)", double(w),
        double(h), kMaxPoints);
    return false;
  }
  return true;
}

bool GridBase::initWithSize(const Size& gridSize) {
  if (!isUsableSize(gridSize)) return false;
  // The window size in pixels is rounded up to powers of two for the texture; for example, 960 ×
  // 640 gives 1024 × 1024.
  const Size size = Director::getInstance()->getWinSizeInPixels();
  const int potWide = ccNextPOT(static_cast<int>(static_cast<unsigned int>(size.width)));
  const int potHigh = ccNextPOT(static_cast<int>(static_cast<unsigned int>(size.height)));
  // A result of zero means there is no usable window, and it is caught before any allocation.
  if (potWide == 0 || potHigh == 0) {
    log("Grid: no window to grab (%g x %g pixels)", double(size.width), double(size.height));
    return false;
  }
  const size_t dataLength = size_t(potWide) * size_t(potHigh) * 4;
  // Zeroed RGBA8888 pixels, 4 bytes each, so the texture starts as transparent black until the
  // first grab.
  void* data = std::calloc(dataLength, 1);
  if (!data) return false;

  auto* texture = new Texture2D();
  const bool uploaded =
      texture->initWithData(data, static_cast<ssize_t>(dataLength),
                            Texture2D::PixelFormat::RGBA8888, potWide, potHigh, size);
  // Freed right after the upload, whether or not the upload succeeded.
  std::free(data);
  if (!uploaded) {
    log("Grid: could not make a %d x %d texture", potWide, potHigh);
    texture->release();
    return false;
  }
  // The window fills only the lower left of the power-of-two texture: cells divide the window.
  const bool initialised = initWithPicture(gridSize, texture, false, size);
  // The grid retained the texture in initWithPicture, so this release drops only the creation
  // reference.
  texture->release();
  return initialised;
}

bool GridBase::initWithSize(const Size& gridSize, Texture2D* texture, bool flipped) {
  // A caller's texture is divided over its full content size in pixels.
  return texture && initWithPicture(gridSize, texture, flipped, texture->getContentSizeInPixels());
}

bool GridBase::initWithPicture(const Size& gridSize, Texture2D* texture, bool flipped,
                               const Size& pictureSizeInPixels) {
  // The checks come before any state changes, so a refused size leaves the previous grid as it
  // was.
  if (!texture || !isUsableSize(gridSize)) return false;
  _active = false;
  _reuseGrid = 0;
  _gridSize = gridSize;

  // Retain comes before release, so passing the grid's current texture does not free it.
  texture->retain();
  if (_texture) _texture->release();
  _texture = texture;
  _isTextureFlipped = flipped;
  _pictureSizeInPixels = pictureSizeInPixels;
  computeStep();

  // Each init makes a fresh grabber and releases the previous one.
  if (_grabber) _grabber->release();
  _grabber = new Grabber();
  if (!_grabber->grab(_texture)) return false;

  GLProgram* program =
      ShaderCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE);
  if (program) program->retain();
  if (_shaderProgram) _shaderProgram->release();
  _shaderProgram = program;
  if (!_shaderProgram) return false;

  // Runs last because it reads _texture, _step, _pictureSizeInPixels and _isTextureFlipped, all
  // set above.
  calculateVertexPoints();
  return true;
}

void GridBase::computeStep() {
  const float scale = Director::getInstance()->getContentScaleFactor();
  // The cell size in points: picture pixels, divided by the content scale, divided by the cells.
  // Example: 1024 pixels wide at scale 2 with 8 columns gives 64 points per cell.
  _step = Point(_pictureSizeInPixels.width / scale / _gridSize.width,
                _pictureSizeInPixels.height / scale / _gridSize.height);
}

void GridBase::setActive(bool active) {
  _active = active;
  // Turning the grid off re-applies the director's current projection, which replaces what
  // set2DProjection left.
  if (!active) {
    Director* director = Director::getInstance();
    director->setProjection(director->getProjection());
  }
}

void GridBase::setGridSize(const Size& gridSize) {
  // An unchanged or unusable size is ignored, so the current mesh stays.
  if (gridSize == _gridSize || !isUsableSize(gridSize)) return;
  _gridSize = gridSize;
  computeStep();
  calculateVertexPoints();
}

void GridBase::setTextureFlipped(bool flipped) {
  if (_isTextureFlipped == flipped) return;
  _isTextureFlipped = flipped;
  calculateVertexPoints();
}

void GridBase::set2DProjection() {
  const Size size = Director::getInstance()->getWinSizeInPixels();
  // An orthographic projection over 0 to width and 0 to height in window pixels, with an identity
  // model-view matrix.
  glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLLoadIdentity();
  kmMat4 orthoMatrix;
  kmMat4OrthographicProjection(&orthoMatrix, 0, size.width, 0, size.height, -1, 1);
  kmGLMultMatrix(&orthoMatrix);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLLoadIdentity();
  GL::setProjectionMatrixDirty();
}

void GridBase::beforeDraw() {
  // Saved before set2DProjection replaces it, so afterDraw can restore it; each beforeDraw must be
  // paired with an afterDraw.
  _directorProjection = Director::getInstance()->getProjection();
  set2DProjection();
  _grabber->beforeRender(_texture);
}

void GridBase::afterDraw(Node*) {
  // The grabber finishes rendering into the texture before the projection is restored and the
  // texture is bound for blit.
  _grabber->afterRender(_texture);
  Director::getInstance()->setProjection(_directorProjection);
  GL::bindTexture2D(_texture->getName());
  blit();
}

// --- Grid3D ---

Grid3D* Grid3D::create(const Size& gridSize) {
  auto* grid = new Grid3D();
  return autoreleasedOrNull(grid, grid->initWithSize(gridSize));
}

Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped) {
  auto* grid = new Grid3D();
  return autoreleasedOrNull(grid, grid->initWithSize(gridSize, texture, flipped));
}

size_t Grid3D::pointCount(const Size& gridSize) const {
  return (size_t(gridSize.width) + 1) * (size_t(gridSize.height) + 1);
}

// Points are stored column by column, height + 1 to a column, 3 floats each; points run from 0 to
// width and 0 to height inclusive, so cellAt is given width + 1 and height + 1. Example: on a 4 ×
// 3 grid, point (2, 1) is at (2 × 4 + 1) × 3 = 27.
long Grid3D::pointOffset(const Point& position) const {
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  int x = 0;
  int y = 0;
  if (!cellAt(position, width + 1, height + 1, &x, &y)) return -1;
  return (long(x) * (height + 1) + y) * 3;
}

Vertex3F Grid3D::getVertex(const Point& position) const {
  const long at = pointOffset(position);
  // A position outside the grid reads as a zero vertex, and setVertex ignores it.
  if (at < 0) return Vertex3F{0, 0, 0};
  return Vertex3F{_vertices[at], _vertices[at + 1], _vertices[at + 2]};
}

Vertex3F Grid3D::getOriginalVertex(const Point& position) const {
  const long at = pointOffset(position);
  if (at < 0) return Vertex3F{0, 0, 0};
  return Vertex3F{_originalVertices[at], _originalVertices[at + 1], _originalVertices[at + 2]};
}

void Grid3D::setVertex(const Point& position, const Vertex3F& vertex) {
  const long at = pointOffset(position);
  if (at < 0) return;
  _vertices[at] = vertex.x;
  _vertices[at + 1] = vertex.y;
  _vertices[at + 2] = vertex.z;
}

void Grid3D::blit() { drawMesh(_shaderProgram, _vertices, _texCoordinates, _indices); }

// While _reuseGrid counts down, each call makes the current deformation the new baseline that
// getOriginalVertex returns.
void Grid3D::reuse() {
  if (_reuseGrid > 0) {
    _originalVertices = _vertices;
    --_reuseGrid;
  }
}

void Grid3D::calculateVertexPoints() {
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  const float textureWidth = static_cast<float>(_texture->getPixelsWide());
  const float textureHeight = static_cast<float>(_texture->getPixelsHigh());
  const float imageHeight = _pictureSizeInPixels.height;

  const size_t points = size_t(width + 1) * size_t(height + 1);
  // assign resizes the arrays to the new size and zeroes them.
  _vertices.assign(points * 3, 0.0f);
  _texCoordinates.assign(points * 2, 0.0f);
  _indices.assign(size_t(width) * size_t(height) * 6, 0);

  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const float x1 = x * _step.x;
      const float x2 = x1 + _step.x;
      const float y1 = y * _step.y;
      const float y2 = y1 + _step.y;

      // The cell's corners, bottom-left, bottom-right, top-right and top-left, as indices into the
      // column-major point layout.
      const GLushort a = static_cast<GLushort>(x * (height + 1) + y);
      const GLushort b = static_cast<GLushort>((x + 1) * (height + 1) + y);
      const GLushort c = static_cast<GLushort>((x + 1) * (height + 1) + (y + 1));
      const GLushort d = static_cast<GLushort>(x * (height + 1) + (y + 1));

      // Index groups are laid out row by row (y × width + x), which differs from the point order;
      // each cell is split into a-b-d and b-c-d.
      GLushort* cell = &_indices[(size_t(y) * width + x) * 6];
      const GLushort order[6] = {a, b, d, b, c, d};
      std::copy(order, order + 6, cell);

      const GLushort corners[4] = {a, b, c, d};
      const Vertex3F positions[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
      // A shared point is written by up to four neighbouring cells, each time with the same
      // values.
      for (int i = 0; i < 4; ++i) {
        const size_t point = corners[i];
        _vertices[point * 3] = positions[i].x;
        _vertices[point * 3 + 1] = positions[i].y;
        _vertices[point * 3 + 2] = positions[i].z;
        // Texture coordinates are divided by the full power-of-two texture size, so the picture
        // maps to its lower-left part. When flipped, v is measured from the picture's top; for
        // example, a picture 640 high and y 100 gives 540 / texture height.
        const float v = _isTextureFlipped ? imageHeight - positions[i].y : positions[i].y;
        _texCoordinates[point * 2] = positions[i].x / textureWidth;
        _texCoordinates[point * 2 + 1] = v / textureHeight;
      }
    }
  }
  // The baseline that getOriginalVertex reads and reuse replaces.
  _originalVertices = _vertices;
}

// --- TiledGrid3D ---

TiledGrid3D* TiledGrid3D::create(const Size& gridSize) {
  auto* grid = new TiledGrid3D();
  return autoreleasedOrNull(grid, grid->initWithSize(gridSize));
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped) {
  auto* grid = new TiledGrid3D();
  return autoreleasedOrNull(grid, grid->initWithSize(gridSize, texture, flipped));
}

size_t TiledGrid3D::pointCount(const Size& gridSize) const {
  return size_t(gridSize.width) * size_t(gridSize.height) * 4;
}

long TiledGrid3D::tileOffset(const Point& position) const {
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  int x = 0;
  int y = 0;
  if (!cellAt(position, width, height, &x, &y)) return -1;
  // Tiles are stored column by column, height to a column, with 4 corners × 3 floats = 12 floats
  // each. Example: on a 4 × 3 grid, tile (2, 1) is at (3 × 2 + 1) × 12 = 84.
  return (long(height) * x + y) * 12;
}

namespace {

Quad3 quadAt(const std::vector<GLfloat>& vertices, long at) {
  Quad3 quad;
  // The stored corner order is bl, br, tl, tr, the order in which calculateVertexPoints appends
  // them.
  Vertex3F* corners[4] = {&quad.bl, &quad.br, &quad.tl, &quad.tr};
  for (int i = 0; i < 4; ++i) {
    *corners[i] =
        Vertex3F{vertices[at + i * 3], vertices[at + i * 3 + 1], vertices[at + i * 3 + 2]};
  }
  return quad;
}

}  // namespace

Quad3 TiledGrid3D::getTile(const Point& position) const {
  const long at = tileOffset(position);
  // A position outside the grid gives a default-constructed Quad3.
  return at < 0 ? Quad3{} : quadAt(_vertices, at);
}

Quad3 TiledGrid3D::getOriginalTile(const Point& position) const {
  const long at = tileOffset(position);
  return at < 0 ? Quad3{} : quadAt(_originalVertices, at);
}

void TiledGrid3D::setTile(const Point& position, const Quad3& tile) {
  const long at = tileOffset(position);
  if (at < 0) return;
  const Vertex3F corners[4] = {tile.bl, tile.br, tile.tl, tile.tr};
  for (int i = 0; i < 4; ++i) {
    _vertices[at + i * 3] = corners[i].x;
    _vertices[at + i * 3 + 1] = corners[i].y;
    _vertices[at + i * 3 + 2] = corners[i].z;
  }
}

void TiledGrid3D::blit() { drawMesh(_shaderProgram, _vertices, _texCoordinates, _indices); }

void TiledGrid3D::reuse() {
  if (_reuseGrid > 0) {
    _originalVertices = _vertices;
    --_reuseGrid;
  }
}

void TiledGrid3D::calculateVertexPoints() {
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  const float textureWidth = static_cast<float>(_texture->getPixelsWide());
  const float textureHeight = static_cast<float>(_texture->getPixelsHigh());
  const float imageHeight = _pictureSizeInPixels.height;

  const size_t tiles = size_t(width) * size_t(height);
  _vertices.clear();
  _vertices.reserve(tiles * 12);
  _texCoordinates.clear();
  _texCoordinates.reserve(tiles * 8);
  // Vertices and texture coordinates are appended tile by tile below, so they are cleared first;
  // indices are written by position, so a resize is enough.
  _indices.resize(tiles * 6);

  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const float x1 = x * _step.x;
      const float x2 = x1 + _step.x;
      float y1 = y * _step.y;
      float y2 = y1 + _step.y;
      // Positions are appended before the flip, so only the texture coordinates are mirrored.
      _vertices.insert(_vertices.end(), {x1, y1, 0, x2, y1, 0, x1, y2, 0, x2, y2, 0});
      if (_isTextureFlipped) {
        y1 = imageHeight - y1;
        y2 = imageHeight - y2;
      }
      const float u1 = x1 / textureWidth;
      const float u2 = x2 / textureWidth;
      const float v1 = y1 / textureHeight;
      const float v2 = y2 / textureHeight;
      _texCoordinates.insert(_texCoordinates.end(), {u1, v1, u2, v1, u1, v2, u2, v2});
    }
  }
  for (size_t t = 0; t < tiles; ++t) {
    // Each tile owns four consecutive vertices, bl, br, tl and tr, covered by bl-br-tl and
    // br-tl-tr; for example, tile 3 uses vertices 12 to 15.
    const GLushort base = static_cast<GLushort>(t * 4);
    const GLushort order[6] = {base,
                               GLushort(base + 1),
                               GLushort(base + 2),
                               GLushort(base + 1),
                               GLushort(base + 2),
                               GLushort(base + 3)};
    std::copy(order, order + 6, &_indices[t * 6]);
  }
  // The baseline that getOriginalTile reads and reuse replaces.
  _originalVertices = _vertices;
}

}  // namespace kite
