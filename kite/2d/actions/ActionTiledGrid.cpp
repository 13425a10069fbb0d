/*
 * Tile-grid effects built as actions whose update writes new quads into the target's tiled grid
 * (PageTurn3D writes vertices of a vertex grid) and returns early when no grid is there.
 * File-local helpers hold the per-corner arithmetic, the random shake and one shuffle.
 * ShuffleTiles and TurnOffTiles run that shuffle in startWithTarget after reseeding, and the
 * tables built there are what their update reads. The four fade-out effects share
 * FadeOutTRTiles::update and differ only in testFunc and, for the row variants, in transformTile.
 */
#include "kite/2d/actions/ActionTiledGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "kite/2d/actions/ActionGrid3D.h"
#include "kite/base/Director.h"
#include "kite/math/Angles.h"

namespace kite {

namespace {

constexpr unsigned int kNoReseed = 0xFFFFFFFFu;
constexpr float kPageTurnHalfPi = 1.5707964f;
constexpr double kPageTurnDoublePi = 3.141592653589793;

Point tileAt(int i, int j) { return Point(static_cast<float>(i), static_cast<float>(j)); }

// Adds a new random offset to one coordinate of the four corners, in the order bl, br, tl, tr.
void shakeTileCorners(Quad3& quad, float Vertex3F::*axis, int range) {
  quad.bl.*axis += gridRandomOffset(range);
  quad.br.*axis += gridRandomOffset(range);
  quad.tl.*axis += gridRandomOffset(range);
  quad.tr.*axis += gridRandomOffset(range);
}

// Every tile starts from its rest quad, so offsets do not pile up across frames. Draws go tile by
// tile, column by column, x corners then y then z, which fixes what a given rand state produces.
void shakeTiles(TiledGrid3D* grid, const Size& gridSize, int range, bool shakeZ) {
  const int width = static_cast<int>(gridSize.width);
  const int height = static_cast<int>(gridSize.height);
  for (int i = 0; i < width; ++i) {
    for (int j = 0; j < height; ++j) {
      Quad3 quad = grid->getOriginalTile(tileAt(i, j));
      shakeTileCorners(quad, &Vertex3F::x, range);
      shakeTileCorners(quad, &Vertex3F::y, range);
      if (shakeZ) shakeTileCorners(quad, &Vertex3F::z, range);
      grid->setTile(tileAt(i, j), quad);
    }
  }
}

// The shuffle both shuffling effects use: exactly len draws, the last one for i = 0.
void shuffleTileOrder(unsigned int* array, unsigned int len) {
  if (!array) return;
  // A signed 64-bit index lets len 0 skip the loop instead of wrapping. For len 3 the draws are
  // rand() % 3, % 2 and % 1, each swapping slot i with an earlier or equal slot.
  for (long long i = static_cast<long long>(len) - 1; i >= 0; --i) {
    const long long j = rand() % (i + 1);
    std::swap(array[i], array[j]);
  }
}

void addToCorners(Quad3& quad, float Vertex3F::*axis, float amount) {
  quad.bl.*axis += amount;
  quad.br.*axis += amount;
  quad.tl.*axis += amount;
  quad.tr.*axis += amount;
}

}  // namespace

// --- ShakyTiles3D, ShatteredTiles3D ---

ShakyTiles3D* ShakyTiles3D::create(float duration, const Size& gridSize, int range, bool shakeZ) {
  auto* ret = new ShakyTiles3D();
  ret->initWithDuration(duration, gridSize);
  ret->_range = range;
  ret->_shakeZ = shakeZ;
  return autoreleased(ret);
}

ShakyTiles3D* ShakyTiles3D::clone() const { return create(_duration, _gridSize, _range, _shakeZ); }

void ShakyTiles3D::update(float /*time*/) {
  // time is unused: each frame shakes anew from rest.
  if (TiledGrid3D* grid = tiledGrid()) shakeTiles(grid, _gridSize, _range, _shakeZ);
}

ShatteredTiles3D* ShatteredTiles3D::create(float duration, const Size& gridSize, int range,
                                           bool shatterZ) {
  auto* ret = new ShatteredTiles3D();
  ret->initWithDuration(duration, gridSize);
  ret->_range = range;
  ret->_shatterZ = shatterZ;
  return autoreleased(ret);
}

ShatteredTiles3D* ShatteredTiles3D::clone() const {
  return create(_duration, _gridSize, _range, _shatterZ);
}

void ShatteredTiles3D::update(float /*time*/) {
  // _once is not cleared in this code, so later updates write nothing and the scattered quads
  // stay. With no grid yet, the scatter waits for the first update that finds one.
  if (_once) return;
  TiledGrid3D* grid = tiledGrid();
  if (!grid) return;
  shakeTiles(grid, _gridSize, _range, _shatterZ);
  _once = true;
}

// --- ShuffleTiles ---

ShuffleTiles* ShuffleTiles::create(float duration, const Size& gridSize, unsigned int seed) {
  auto* ret = new ShuffleTiles();
  ret->initWithDuration(duration, gridSize);
  ret->_seed = seed;
  return autoreleased(ret);
}

ShuffleTiles* ShuffleTiles::clone() const { return create(_duration, _gridSize, _seed); }

void ShuffleTiles::shuffle(unsigned int* array, unsigned int len) { shuffleTileOrder(array, len); }

Size ShuffleTiles::getDelta(const Size& pos) const {
  // The flattened tile index k = column × height + row; on a 3 × 2 grid, pos (1, 0) gives 2.
  const float at = pos.width * _gridSize.height + pos.height;
  // Written as !(at >= 0) so NaN is rejected too; an index past the table also gives no move.
  if (!_tilesOrder || !(at >= 0) || at >= static_cast<float>(_tilesCount)) return Size(0, 0);
  const unsigned int k = _tilesOrder[static_cast<unsigned int>(at)];
  const unsigned int height = static_cast<unsigned int>(_gridSize.height);
  // Turns the shuffled slot back into a column and row. If _tilesOrder[2] is 5 with height 2, the
  // destination is column 2, row 1, and the delta from (1, 0) is (1, 1).
  const float column = static_cast<float>(k / height);
  const float row = static_cast<float>(k % height);
  return Size(static_cast<float>(static_cast<int>(column - pos.width)),
              static_cast<float>(static_cast<int>(row - pos.height)));
}

void ShuffleTiles::placeTile(const Point& pos, ShuffleTile* tile) {
  TiledGrid3D* grid = tiledGrid();
  if (!grid || !tile) return;
  Quad3 quad = grid->getOriginalTile(pos);
  const Point& step = grid->getStep();
  // Offsets are in tiles; offset.x 0.5 with step.x 30 shifts the corners by 15.
  addToCorners(quad, &Vertex3F::x, static_cast<float>(static_cast<int>(tile->offset.x * step.x)));
  addToCorners(quad, &Vertex3F::y, static_cast<float>(static_cast<int>(tile->offset.y * step.y)));
  grid->setTile(pos, quad);
}

void ShuffleTiles::startWithTarget(Node* target) {
  TiledGrid3DAction::startWithTarget(target);
  // Tables are dropped before the grid check, so a restart without a grid leaves update nothing to
  // move.
  _tilesOrder.reset();
  _tiles.reset();
  _tilesCount = 0;
  if (!_hasGrid) return;

  // Reseeding right before the shuffle makes the same seed give the same order under the same rand
  // implementation.
  if (_seed != kNoReseed) srand(_seed);
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  _tilesCount = static_cast<unsigned int>(width * height);
  _tilesOrder = std::make_unique<unsigned int[]>(_tilesCount);
  for (unsigned int k = 0; k < _tilesCount; ++k) _tilesOrder[k] = k;
  shuffle(_tilesOrder.get(), _tilesCount);

  _tiles = std::make_unique<ShuffleTile[]>(_tilesCount);
  unsigned int k = 0;
  for (int i = 0; i < width; ++i) {
    // k advances in the same column-major order as tile numbering, so _tiles[k] describes tile k.
    for (int j = 0; j < height; ++j, ++k) {
      _tiles[k].offset = tileAt(i, j);
      _tiles[k].home = tileAt(i, j);
      _tiles[k].delta = getDelta(Size(static_cast<float>(i), static_cast<float>(j)));
    }
  }
}

void ShuffleTiles::update(float time) {
  if (!_tiles || !tiledGrid()) return;
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  unsigned int k = 0;
  for (int i = 0; i < width; ++i) {
    for (int j = 0; j < height; ++j, ++k) {
      ShuffleTile& tile = _tiles[k];
      // offset is rewritten each frame as delta × time: time 0 leaves every tile at rest, and time
      // 1 puts it a full delta away.
      tile.offset = Point(tile.delta.width * time, tile.delta.height * time);
      placeTile(tileAt(i, j), &tile);
    }
  }
}

// --- FadeOutTRTiles and its kinds ---

FadeOutTRTiles* FadeOutTRTiles::create(float duration, const Size& gridSize) {
  auto* ret = new FadeOutTRTiles();
  ret->initWithDuration(duration, gridSize);
  return autoreleased(ret);
}

FadeOutTRTiles* FadeOutTRTiles::clone() const { return create(_duration, _gridSize); }

float FadeOutTRTiles::testFunc(const Size& pos, float time) {
  const float nx = _gridSize.width * time;
  const float ny = _gridSize.height * time;
  // At time 0 the front is 0 and every tile stays whole.
  if (nx + ny == 0.0f) return 1.0f;
  // Sixth power of (column + row) over the front (width + height) × time. On a 4 × 4 grid at time
  // 0.5 the front is 4. Tile (1, 1) gives (2/4)^6 ≈ 0.016 and shrinks almost away, tile (3, 3)
  // gives (6/4)^6 ≈ 11.4 and stays whole, and tile (0, 0) gives 0 and vanishes.
  return powf((pos.width + pos.height) / (nx + ny), 6);
}

void FadeOutTRTiles::turnOnTile(const Point& pos) { setTile(pos, getOriginalTile(pos)); }

// An all-zero quad collapses the tile to a point, so it draws nothing.
void FadeOutTRTiles::turnOffTile(const Point& pos) { setTile(pos, Quad3{}); }

void FadeOutTRTiles::transformTile(const Point& pos, float distance) {
  TiledGrid3D* grid = tiledGrid();
  if (!grid) return;
  Quad3 quad = grid->getOriginalTile(pos);
  const Point& step = grid->getStep();
  // Each corner moves toward the centre by half a step times (1 − distance): with step 40 and
  // distance 0.5, dx is 10 and the tile is 20 wide.
  const float dx = step.x * 0.5f * (1.0f - distance);
  const float dy = step.y * 0.5f * (1.0f - distance);
  quad.bl.x += dx;
  quad.bl.y += dy;
  quad.br.x -= dx;
  quad.br.y += dy;
  quad.tl.x += dx;
  quad.tl.y -= dy;
  quad.tr.x -= dx;
  quad.tr.y -= dy;
  grid->setTile(pos, quad);
}

void FadeOutTRTiles::update(float time) {
  if (!tiledGrid()) return;
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  for (int i = 0; i < width; ++i) {
    for (int j = 0; j < height; ++j) {
      const float distance = testFunc(Size(static_cast<float>(i), static_cast<float>(j)), time);
      if (distance == 0) {
        turnOffTile(tileAt(i, j));
      } else if (distance < 1) {
        transformTile(tileAt(i, j), distance);
      } else {
        turnOnTile(tileAt(i, j));
      }
    }
  }
}

FadeOutBLTiles* FadeOutBLTiles::create(float duration, const Size& gridSize) {
  auto* ret = new FadeOutBLTiles();
  ret->initWithDuration(duration, gridSize);
  return autoreleased(ret);
}

FadeOutBLTiles* FadeOutBLTiles::clone() const { return create(_duration, _gridSize); }

float FadeOutBLTiles::testFunc(const Size& pos, float time) {
  const float nx = _gridSize.width * (1.0f - time);
  // The front recedes from width + height to 0. On 4 × 4 at time 0.5 it is 4, so tile (3, 3) gives
  // (4/6)^6 ≈ 0.088 and shrinks; at time 1 every other tile reaches 0.
  const float ny = _gridSize.height * (1.0f - time);
  // Tile (0, 0) would divide by zero; it returns 1 and so stays whole to the end.
  if (pos.width + pos.height == 0.0f) return 1.0f;
  return powf((nx + ny) / (pos.width + pos.height), 6);
}

FadeOutUpTiles* FadeOutUpTiles::create(float duration, const Size& gridSize) {
  auto* ret = new FadeOutUpTiles();
  ret->initWithDuration(duration, gridSize);
  return autoreleased(ret);
}

FadeOutUpTiles* FadeOutUpTiles::clone() const { return create(_duration, _gridSize); }

float FadeOutUpTiles::testFunc(const Size& pos, float time) {
  const float ny = _gridSize.height * time;
  // At time 0 nothing fades; once time is above 0, row 0 gives 0 and disappears first.
  if (ny == 0.0f) return 1.0f;
  return powf(pos.height / ny, 6);
}

void FadeOutUpTiles::transformTile(const Point& pos, float distance) {
  TiledGrid3D* grid = tiledGrid();
  if (!grid) return;
  Quad3 quad = grid->getOriginalTile(pos);
  // Only y changes, so rows shrink toward their horizontal midline: step.y 40 and distance 0.5
  // move the top and bottom edges in by 10 each.
  const float dy = grid->getStep().y * 0.5f * (1.0f - distance);
  quad.bl.y += dy;
  quad.br.y += dy;
  quad.tl.y -= dy;
  quad.tr.y -= dy;
  grid->setTile(pos, quad);
}

FadeOutDownTiles* FadeOutDownTiles::create(float duration, const Size& gridSize) {
  auto* ret = new FadeOutDownTiles();
  ret->initWithDuration(duration, gridSize);
  return autoreleased(ret);
}

FadeOutDownTiles* FadeOutDownTiles::clone() const { return create(_duration, _gridSize); }

float FadeOutDownTiles::testFunc(const Size& pos, float time) {
  const float ny = _gridSize.height * (1.0f - time);
  // Row 0 would divide by zero and is kept whole. The y-only shrink is inherited from
  // FadeOutUpTiles; height 4 at time 0.5 gives ny 2, so row 3 gets (2/3)^6 ≈ 0.088.
  if (pos.height == 0.0f) return 1.0f;
  return powf(ny / pos.height, 6);
}

// --- TurnOffTiles ---

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize) {
  return create(duration, gridSize, 0);
}

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize, unsigned int seed) {
  auto* ret = new TurnOffTiles();
  ret->initWithDuration(duration, gridSize);
  ret->_seed = seed;
  return autoreleased(ret);
}

TurnOffTiles* TurnOffTiles::clone() const { return create(_duration, _gridSize, _seed); }

void TurnOffTiles::shuffle(unsigned int* array, unsigned int len) { shuffleTileOrder(array, len); }

void TurnOffTiles::turnOnTile(const Point& pos) { setTile(pos, getOriginalTile(pos)); }

void TurnOffTiles::turnOffTile(const Point& pos) { setTile(pos, Quad3{}); }

void TurnOffTiles::startWithTarget(Node* target) {
  TiledGrid3DAction::startWithTarget(target);
  _tilesOrder.reset();
  _tilesCount = 0;
  if (!_hasGrid) return;

  // Seed 0, the default, reseeds as well, so two plain create calls hide the tiles in the same
  // order.
  if (_seed != kNoReseed) srand(_seed);
  _tilesCount = static_cast<unsigned int>(static_cast<int>(_gridSize.width) *
                                          static_cast<int>(_gridSize.height));
  _tilesOrder = std::make_unique<unsigned int[]>(_tilesCount);
  for (unsigned int k = 0; k < _tilesCount; ++k) _tilesOrder[k] = k;
  shuffle(_tilesOrder.get(), _tilesCount);
}

void TurnOffTiles::update(float time) {
  if (!_tilesOrder || !tiledGrid()) return;
  // Truncated: 12 tiles at time 0.5 hide the first 6 entries of the shuffled order, and at time 1
  // all 12 are hidden.
  const auto hidden = static_cast<unsigned int>(static_cast<float>(_tilesCount) * time);
  const auto height = static_cast<unsigned int>(_gridSize.height);
  for (unsigned int i = 0; i < _tilesCount; ++i) {
    const unsigned int k = _tilesOrder[i];
    // The column comes from a float division truncated to a whole number, the row from k modulo
    // the truncated height; k 5 with height 2 gives (2, 1).
    const Point pos(
        static_cast<float>(static_cast<unsigned int>(static_cast<float>(k) / _gridSize.height)),
        static_cast<float>(k % height));
    // Every tile is written each frame, so tiles hidden earlier return if time goes back down.
    if (i < hidden) {
      turnOffTile(pos);
    } else {
      turnOnTile(pos);
    }
  }
}

// --- WavesTiles3D, JumpTiles3D ---

WavesTiles3D* WavesTiles3D::create(float duration, const Size& gridSize, unsigned int waves,
                                   float amplitude) {
  auto* ret = new WavesTiles3D();
  ret->initWithDuration(duration, gridSize);
  ret->_waves = waves;
  ret->_amplitude = amplitude;
  return autoreleased(ret);
}

WavesTiles3D* WavesTiles3D::clone() const {
  return create(_duration, _gridSize, _waves, _amplitude);
}

void WavesTiles3D::update(float time) {
  TiledGrid3D* grid = tiledGrid();
  if (!grid) return;
  // One full sine period per wave over the action's time 0 to 1.
  const float phase = time * kPi * static_cast<float>(_waves) * 2;
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  for (int i = 0; i < width; ++i) {
    for (int j = 0; j < height; ++j) {
      Quad3 quad = grid->getOriginalTile(tileAt(i, j));
      // Shifting the phase by the bottom-left corner's x + y makes the wave travel diagonally; all
      // four corners get the same z, so each tile rises flat.
      const float z = sinf(phase + (quad.bl.y + quad.bl.x) * 0.01f) * _amplitude * _amplitudeRate;
      quad.bl.z = quad.br.z = quad.tl.z = quad.tr.z = z;
      grid->setTile(tileAt(i, j), quad);
    }
  }
}

JumpTiles3D* JumpTiles3D::create(float duration, const Size& gridSize, unsigned int numberOfJumps,
                                 float amplitude) {
  auto* ret = new JumpTiles3D();
  ret->initWithDuration(duration, gridSize);
  ret->_jumps = numberOfJumps;
  ret->_amplitude = amplitude;
  return autoreleased(ret);
}

JumpTiles3D* JumpTiles3D::clone() const { return create(_duration, _gridSize, _jumps, _amplitude); }

void JumpTiles3D::update(float time) {
  TiledGrid3D* grid = tiledGrid();
  if (!grid) return;
  const float jumps = static_cast<float>(_jumps);
  const float sinz = sinf(kPi * time * jumps * 2) * _amplitude * _amplitudeRate;
  // The extra π makes sinz2 = −sinz, so neighbouring tiles move in opposite directions.
  const float sinz2 = sinf(kPi * (time * jumps * 2 + 1)) * _amplitude * _amplitudeRate;
  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  for (int i = 0; i < width; ++i) {
    for (int j = 0; j < height; ++j) {
      Quad3 quad = grid->getOriginalTile(tileAt(i, j));
      // Added to the rest z, with even i + j taking sinz; with jumps 2, each tile goes up and down
      // twice over the action.
      addToCorners(quad, &Vertex3F::z, (i + j) % 2 == 0 ? sinz : sinz2);
      grid->setTile(tileAt(i, j), quad);
    }
  }
}

// --- SplitRows, SplitCols ---

SplitRows* SplitRows::create(float duration, unsigned int rows) {
  auto* ret = new SplitRows();
  ret->initWithDuration(duration, Size(1, static_cast<float>(rows)));
  ret->_rows = rows;
  return autoreleased(ret);
}

SplitRows* SplitRows::clone() const { return create(_duration, _rows); }

void SplitRows::startWithTarget(Node* target) {
  TiledGrid3DAction::startWithTarget(target);
  // The window size is read once at start, so a resize during the action is not followed.
  _winSize = Director::getInstance()->getWinSizeInPixels();
}

void SplitRows::update(float time) {
  TiledGrid3D* grid = tiledGrid();
  if (!grid) return;
  const int rows = static_cast<int>(_gridSize.height);
  for (int j = 0; j < rows; ++j) {
    Quad3 quad = grid->getOriginalTile(tileAt(0, j));
    const float direction = j % 2 == 0 ? -1.0f : 1.0f;
    // By time 1 each row has moved one window width, even rows toward −x.
    addToCorners(quad, &Vertex3F::x, direction * _winSize.width * time);
    grid->setTile(tileAt(0, j), quad);
  }
}

SplitCols* SplitCols::create(float duration, unsigned int cols) {
  auto* ret = new SplitCols();
  ret->initWithDuration(duration, Size(static_cast<float>(cols), 1));
  ret->_cols = cols;
  return autoreleased(ret);
}

SplitCols* SplitCols::clone() const { return create(_duration, _cols); }

void SplitCols::startWithTarget(Node* target) {
  TiledGrid3DAction::startWithTarget(target);
  _winSize = Director::getInstance()->getWinSizeInPixels();
}

void SplitCols::update(float time) {
  TiledGrid3D* grid = tiledGrid();
  if (!grid) return;
  const int cols = static_cast<int>(_gridSize.width);
  for (int i = 0; i < cols; ++i) {
    Quad3 quad = grid->getOriginalTile(tileAt(i, 0));
    const float direction = i % 2 == 0 ? -1.0f : 1.0f;
    // Likewise, each column moves one window height by time 1, even columns toward −y.
    addToCorners(quad, &Vertex3F::y, direction * _winSize.height * time);
    grid->setTile(tileAt(i, 0), quad);
  }
}

// --- PageTurn3D ---

PageTurn3D* PageTurn3D::create(float duration, const Size& gridSize) {
  auto* ret = new PageTurn3D();
  ret->initWithDuration(duration, gridSize);
  return autoreleased(ret);
}

PageTurn3D* PageTurn3D::clone() const { return create(_duration, _gridSize); }

void PageTurn3D::update(float time) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  // theta runs from kPageTurnHalfPi at time 0 to 0 at time 1, faster near the start because of the
  // square root: at time 0.25 it is already half way.
  const float theta = kPageTurnHalfPi - sqrtf(time) * kPageTurnHalfPi;
  const float sinTheta = sinf(theta);
  const float cosTheta = cosf(theta);
  const float tt = std::max(time - 0.25f, 0.0f);
  // The curl's centre stays at y = −100 until time 0.25, then drops: at time 1, tt is 0.75 and ay
  // is −100 − 500 × 0.5625 = −381.25.
  const float ay = tt * tt * -500.0f + -100.0f;

  const int width = static_cast<int>(_gridSize.width);
  const int height = static_cast<int>(_gridSize.height);
  // Uses <= because a vertex grid has one more vertex than tiles in each direction.
  for (int i = 0; i <= width; ++i) {
    for (int j = 0; j <= height; ++j) {
      const Point at = tileAt(i, j);
      const Vertex3F p = grid->getOriginalVertex(at);
      const float R = sqrtf(p.x * p.x + (p.y - ay) * (p.y - ay));
      if (R == 0.0f) {
        grid->setVertex(at, p);  // the curl's centre: no direction to curl in
        continue;
      }
      if (sinTheta == 0.0f) {
        // Turned all the way (t = 1): the curl's limit, the page folded onto x = 0.
        grid->setVertex(at, Vertex3F{0.0f, R + ay, 0.5f});
        continue;
      }
      const float r = sinTheta * R;
      // The clamp keeps rounding from pushing p.x / R past ±1, where asinf returns NaN.
      const float beta = asinf(std::clamp(p.x / R, -1.0f, 1.0f)) / sinTheta;
      const float cosBeta = cosf(beta);
      Vertex3F v;
      v.x = static_cast<double>(beta) > kPageTurnDoublePi ? 0.0f : r * sinf(beta);
      v.y = (R + ay) - sinTheta * (r * (1 - cosBeta));
      v.z = std::max(cosTheta * (r * (1 - cosBeta)) / 7, 0.5f);
      grid->setVertex(at, v);
    }
  }
}

}  // namespace kite
