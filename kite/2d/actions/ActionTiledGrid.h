#pragma once

#include <memory>

#include "kite/2d/actions/ActionGrid.h"

namespace kite {

// The tile-grid effects. Tiles are addressed by column i and row j; tile k = i·height + j.
// Each update writes every tile from its rest quad. The shaking and shuffling effects draw
// from the process-wide `rand` sequence (the shuffling ones reseed it when they start,
// unless their seed has all 32 bits set). `create` functions return autoreleased actions.
// Main thread only.

// Jitters every tile by new random offsets each frame (-range .. range - 1; a range of 0 or
// less leaves the tiles in place).
class ShakyTiles3D : public TiledGrid3DAction {
 public:
  static ShakyTiles3D* create(float duration, const Size& gridSize, int range, bool shakeZ);

  ShakyTiles3D* clone() const override;
  void update(float time) override;

 protected:
  ShakyTiles3D() = default;

  int _range = 0;
  bool _shakeZ = false;
};

// Scatters the tiles once, on the first update of the action's life (a restart keeps them).
class ShatteredTiles3D : public TiledGrid3DAction {
 public:
  static ShatteredTiles3D* create(float duration, const Size& gridSize, int range, bool shatterZ);

  ShatteredTiles3D* clone() const override;
  void update(float time) override;

 protected:
  ShatteredTiles3D() = default;

  int _range = 0;
  bool _once = false;
  bool _shatterZ = false;
};

// One tile of a ShuffleTiles run: where it is (in tiles), its own place, and how far it
// moves in whole tiles.
struct ShuffleTile {
  Point offset;
  Point home;
  Size delta;
};

// Slides every tile in a straight line to the place a seeded shuffle gave it.
class ShuffleTiles : public TiledGrid3DAction {
 public:
  // A seed with all 32 bits set (-1) does not reseed the generator.
  static ShuffleTiles* create(float duration, const Size& gridSize, unsigned int seed);

  // Shuffles `len` entries in place, drawing exactly len numbers.
  void shuffle(unsigned int* array, unsigned int len);
  // The move in whole tiles of the tile at pos; zero before the first start.
  Size getDelta(const Size& pos) const;
  // Writes the rest tile at pos displaced by the tile's position times the grid step,
  // each truncated toward zero.
  void placeTile(const Point& pos, ShuffleTile* tile);

  ShuffleTiles* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  ShuffleTiles() = default;

  unsigned int _seed = 0;
  unsigned int _tilesCount = 0;
  std::unique_ptr<unsigned int[]> _tilesOrder;
  std::unique_ptr<ShuffleTile[]> _tiles;
};

// Shrinks the tiles toward their centres, starting from the bottom-left corner; a tile whose
// test gives 0 vanishes.
class FadeOutTRTiles : public TiledGrid3DAction {
 public:
  static FadeOutTRTiles* create(float duration, const Size& gridSize);

  // The tile's distance into the fade at time t: 0 hides it, below 1 shrinks it.
  virtual float testFunc(const Size& pos, float time);
  virtual void transformTile(const Point& pos, float distance);
  void turnOnTile(const Point& pos);
  void turnOffTile(const Point& pos);

  FadeOutTRTiles* clone() const override;
  void update(float time) override;

 protected:
  FadeOutTRTiles() = default;
};

// The same from the top-right corner.
class FadeOutBLTiles : public FadeOutTRTiles {
 public:
  static FadeOutBLTiles* create(float duration, const Size& gridSize);

  float testFunc(const Size& pos, float time) override;
  FadeOutBLTiles* clone() const override;

 protected:
  FadeOutBLTiles() = default;
};

// Flattens the rows from the bottom up.
class FadeOutUpTiles : public FadeOutTRTiles {
 public:
  static FadeOutUpTiles* create(float duration, const Size& gridSize);

  float testFunc(const Size& pos, float time) override;
  void transformTile(const Point& pos, float distance) override;
  FadeOutUpTiles* clone() const override;

 protected:
  FadeOutUpTiles() = default;
};

// Flattens the rows from the top down.
class FadeOutDownTiles : public FadeOutUpTiles {
 public:
  static FadeOutDownTiles* create(float duration, const Size& gridSize);

  float testFunc(const Size& pos, float time) override;
  FadeOutDownTiles* clone() const override;

 protected:
  FadeOutDownTiles() = default;
};

// Hides the tiles one by one in a seeded random order; all are gone at the end.
class TurnOffTiles : public TiledGrid3DAction {
 public:
  // Seed 0 (the generator is reseeded with 0).
  static TurnOffTiles* create(float duration, const Size& gridSize);
  static TurnOffTiles* create(float duration, const Size& gridSize, unsigned int seed);

  void shuffle(unsigned int* array, unsigned int len);
  void turnOnTile(const Point& pos);
  void turnOffTile(const Point& pos);

  TurnOffTiles* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  TurnOffTiles() = default;

  unsigned int _seed = 0;
  unsigned int _tilesCount = 0;
  std::unique_ptr<unsigned int[]> _tilesOrder;
};

// Waves the tiles up and down in z (written, not added).
class WavesTiles3D : public TiledGrid3DAction {
 public:
  static WavesTiles3D* create(float duration, const Size& gridSize, unsigned int waves,
                              float amplitude);

  float getAmplitude() const { return _amplitude; }
  void setAmplitude(float amplitude) { _amplitude = amplitude; }
  float getAmplitudeRate() const { return _amplitudeRate; }
  void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

  WavesTiles3D* clone() const override;
  void update(float time) override;

 protected:
  WavesTiles3D() = default;

  unsigned int _waves = 0;
  float _amplitude = 0;
  float _amplitudeRate = 1;
};

// Lifts the tiles of a checkerboard in opposite phases.
class JumpTiles3D : public TiledGrid3DAction {
 public:
  static JumpTiles3D* create(float duration, const Size& gridSize, unsigned int numberOfJumps,
                             float amplitude);

  float getAmplitude() const { return _amplitude; }
  void setAmplitude(float amplitude) { _amplitude = amplitude; }
  float getAmplitudeRate() const { return _amplitudeRate; }
  void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

  JumpTiles3D* clone() const override;
  void update(float time) override;

 protected:
  JumpTiles3D() = default;

  unsigned int _jumps = 0;
  float _amplitude = 0;
  float _amplitudeRate = 1;
};

// Splits the picture into rows that leave the window, even rows to the left and odd rows to
// the right (a 1 × rows grid).
class SplitRows : public TiledGrid3DAction {
 public:
  static SplitRows* create(float duration, unsigned int rows);

  SplitRows* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  SplitRows() = default;

  unsigned int _rows = 0;
  Size _winSize;
};

// Splits the picture into columns that leave the window, even ones down and odd ones up (a
// cols × 1 grid).
class SplitCols : public TiledGrid3DAction {
 public:
  static SplitCols* create(float duration, unsigned int cols);

  SplitCols* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float time) override;

 protected:
  SplitCols() = default;

  unsigned int _cols = 0;
  Size _winSize;
};

// Curls a vertex grid from its bottom-right corner like a page being turned. At t = 1 the
// page lies folded onto the line x = 0 (the curl's limit, where its formulas divide by
// zero); a vertex at the curl's centre stays at rest.
class PageTurn3D : public Grid3DAction {
 public:
  static PageTurn3D* create(float duration, const Size& gridSize);

  PageTurn3D* clone() const override;
  void update(float time) override;

 protected:
  PageTurn3D() = default;
};

}  // namespace kite
