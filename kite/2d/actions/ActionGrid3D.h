#pragma once

#include "kite/2d/actions/ActionGrid.h"

namespace kite {

// The vertex-grid effects. Each update starts from the rest vertices, so effects do not
// accumulate from frame to frame; all arithmetic is single precision. Amplitudes are
// scaled by an amplitude rate that starts at 1. `create` functions return autoreleased
// actions (durations in seconds, grid sizes in tiles). Main thread only.

// Waves along the z axis over every vertex.
class Waves3D : public Grid3DAction {
 public:
  static Waves3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);

  float getAmplitude() const { return _amplitude; }
  void setAmplitude(float amplitude) { _amplitude = amplitude; }
  float getAmplitudeRate() const { return _amplitudeRate; }
  void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

  Waves3D* clone() const override;
  void update(float time) override;

 protected:
  Waves3D() = default;

  unsigned int _waves = 0;
  float _amplitude = 0;
  float _amplitudeRate = 1;
};

// Turns a 1 × 1 grid around the y axis (its left and right edges swap over the run).
class FlipX3D : public Grid3DAction {
 public:
  static FlipX3D* create(float duration);

  // Refused (false) unless the grid is exactly 1 × 1.
  virtual bool initWithSize(const Size& gridSize, float duration);

  FlipX3D* clone() const override;
  void update(float time) override;

 protected:
  FlipX3D() = default;
};

// Turns a 1 × 1 grid around the x axis.
class FlipY3D : public FlipX3D {
 public:
  static FlipY3D* create(float duration);

  FlipY3D* clone() const override;
  void update(float time) override;

 protected:
  FlipY3D() = default;
};

// A lens over the grid: vertices within `radius` of the centre are lifted in z. Computed
// once per change of the centre (a move of FLT_EPSILON or more); otherwise an update
// changes nothing.
class Lens3D : public Grid3DAction {
 public:
  static Lens3D* create(float duration, const Size& gridSize, const Point& position, float radius);

  float getLensEffect() const { return _lensEffect; }
  void setLensEffect(float lensEffect) { _lensEffect = lensEffect; }
  void setConcave(bool concave) { _concave = concave; }
  const Point& getPosition() const { return _position; }
  void setPosition(const Point& position);

  Lens3D* clone() const override;
  void update(float time) override;

 protected:
  Lens3D() = default;

  Point _position;
  float _radius = 0;
  float _lensEffect = 0.7f;
  bool _concave = false;
  bool _dirty = true;
};

// Circular waves in z around a centre, fading out at `radius`.
class Ripple3D : public Grid3DAction {
 public:
  static Ripple3D* create(float duration, const Size& gridSize, const Point& position, float radius,
                          unsigned int waves, float amplitude);

  const Point& getPosition() const { return _position; }
  void setPosition(const Point& position) { _position = position; }
  float getAmplitude() const { return _amplitude; }
  void setAmplitude(float amplitude) { _amplitude = amplitude; }
  float getAmplitudeRate() const { return _amplitudeRate; }
  void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

  Ripple3D* clone() const override;
  void update(float time) override;

 protected:
  Ripple3D() = default;

  Point _position;
  float _radius = 0;
  unsigned int _waves = 0;
  float _amplitude = 0;
  float _amplitudeRate = 1;
};

// Shakes every vertex by a new random offset each frame, in -range .. range - 1 (a range of
// 0 or less shakes nothing). Draws from `rand`.
class Shaky3D : public Grid3DAction {
 public:
  static Shaky3D* create(float duration, const Size& gridSize, int range, bool shakeZ);

  Shaky3D* clone() const override;
  void update(float time) override;

 protected:
  Shaky3D() = default;

  int _range = 0;
  bool _shakeZ = false;
};

// Waves in x and y over the interior vertices; the border stays in place.
class Liquid : public Grid3DAction {
 public:
  static Liquid* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);

  float getAmplitude() const { return _amplitude; }
  void setAmplitude(float amplitude) { _amplitude = amplitude; }
  float getAmplitudeRate() const { return _amplitudeRate; }
  void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

  Liquid* clone() const override;
  void update(float time) override;

 protected:
  Liquid() = default;

  unsigned int _waves = 0;
  float _amplitude = 0;
  float _amplitudeRate = 1;
};

// Waves in x (vertical) and y (horizontal) over every vertex.
class Waves : public Grid3DAction {
 public:
  static Waves* create(float duration, const Size& gridSize, unsigned int waves, float amplitude,
                       bool horizontal, bool vertical);

  float getAmplitude() const { return _amplitude; }
  void setAmplitude(float amplitude) { _amplitude = amplitude; }
  float getAmplitudeRate() const { return _amplitudeRate; }
  void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

  Waves* clone() const override;
  void update(float time) override;

 protected:
  Waves() = default;

  unsigned int _waves = 0;
  float _amplitude = 0;
  float _amplitudeRate = 1;
  bool _vertical = false;
  bool _horizontal = false;
};

// Twists the grid around a centre, more the further a vertex is from the grid's middle.
class Twirl : public Grid3DAction {
 public:
  static Twirl* create(float duration, const Size& gridSize, const Point& position,
                       unsigned int twirls, float amplitude);

  const Point& getPosition() const { return _position; }
  void setPosition(const Point& position) { _position = position; }
  float getAmplitude() const { return _amplitude; }
  void setAmplitude(float amplitude) { _amplitude = amplitude; }
  float getAmplitudeRate() const { return _amplitudeRate; }
  void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

  Twirl* clone() const override;
  void update(float time) override;

 protected:
  Twirl() = default;

  Point _position;
  unsigned int _twirls = 0;
  float _amplitude = 0;
  float _amplitudeRate = 1;
};

// A random offset for the shaking effects: (rand() mod 2·range) − range, converted to
// float; 0 without a draw when the range is 0 or less.
float gridRandomOffset(int range);

}  // namespace kite
