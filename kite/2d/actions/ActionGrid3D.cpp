/*
 * Implements the vertex-grid effects. Each update fetches the grid through vertexGrid and returns
 * at once without one. Most effects rewrite every vertex from its rest position through
 * changeGridVertices, so a frame depends on the time given and not on what the previous update
 * wrote. Lens3D differs: it writes only after its position changes. The wave, ripple, liquid and
 * twirl effects derive a phase of waves × 2π × time and scale the amplitude by _amplitudeRate,
 * while Shaky3D draws from rand.
 */
#include "kite/2d/actions/ActionGrid3D.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "kite/math/Angles.h"

namespace kite {

namespace {

constexpr float kHalfPi = 1.5707964f;

// Runs `change` over every vertex of the grid, column by column, from its rest position.
template <class Change>
void changeGridVertices(Grid3D* grid, const Size& gridSize, int first, int lastInset,
                        Change&& change) {
  // The float sizes are truncated to whole numbers. With first and lastInset both 0, the loop
  // covers columns 0..width and rows 0..height, all (width + 1) × (height + 1) points. With both 1
  // on a 10 × 10 grid, it covers 1..9 and never writes the border vertices.
  const int width = static_cast<int>(gridSize.width);
  const int height = static_cast<int>(gridSize.height);
  for (int i = first; i <= width - lastInset; ++i) {
    for (int j = first; j <= height - lastInset; ++j) {
      const Point at(static_cast<float>(i), static_cast<float>(j));
      Vertex3F v = grid->getOriginalVertex(at);
      // The callback receives the column, the row and the rest vertex, and edits that vertex in
      // place before it is stored.
      change(i, j, v);
      grid->setVertex(at, v);
    }
  }
}

}  // namespace

float gridRandomOffset(int range) {
  // The result is a whole number from -range to range - 1. For range 5, rand() % 10 lies in 0..9,
  // and subtracting 5 gives -5..4. A zero or negative range adds nothing.
  if (range <= 0) return 0;
  // 2·range in 64 bits: a range above INT_MAX / 2 must not overflow.
  const long long span = 2LL * range;
  return static_cast<float>(static_cast<long long>(rand()) % span - range);
}

// --- Waves3D ---

Waves3D* Waves3D::create(float duration, const Size& gridSize, unsigned int waves,
                         float amplitude) {
  auto* ret = new Waves3D();
  ret->initWithDuration(duration, gridSize);
  ret->_waves = waves;
  ret->_amplitude = amplitude;
  return autoreleased(ret);
}

Waves3D* Waves3D::clone() const { return create(_duration, _gridSize, _waves, _amplitude); }

void Waves3D::update(float time) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  // For example, 2 waves at time 0.25 give a phase of 0.25 · π · 2 · 2 = π.
  const float phase = time * kPi * static_cast<float>(_waves) * 2;
  const float amplitude = _amplitude * _amplitudeRate;
  changeGridVertices(grid, _gridSize, 0, 0, [&](int, int, Vertex3F& v) {
    // Height follows the sum x + y, so the crests run diagonally across the grid, one radian per
    // 100 units.
    v.z += sinf((v.y + v.x) * 0.01f + phase) * amplitude;
  });
}

// --- FlipX3D, FlipY3D ---

FlipX3D* FlipX3D::create(float duration) {
  auto* ret = new FlipX3D();
  // The grid is fixed at 1 × 1, and the init result decides between the autoreleased action and
  // null.
  return autoreleasedOrNull(ret, ret->initWithSize(Size(1, 1), duration));
}

bool FlipX3D::initWithSize(const Size& gridSize, float duration) {
  if (gridSize.width != 1 || gridSize.height != 1) return false;
  return GridAction::initWithDuration(duration, gridSize);
}

FlipX3D* FlipX3D::clone() const { return create(_duration); }

void FlipX3D::update(float time) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  // Over the action, angle goes from 0 to π. mz peaks at half time, and mx falls from 1 to 0.
  const float angle = kPi * time;
  const float mz = sinf(angle);
  const float mx = cosf(angle / 2);

  const Vertex3F hi = grid->getOriginalVertex(Point(1, 1));
  const Vertex3F lo = grid->getOriginalVertex(Point(0, 0));
  Point a, b, c, d;
  float x;
  // This picks which column is set and which is pulled back. x is the larger of the two corner x
  // values, taken as the width of the quad.
  if (hi.x > lo.x) {
    a = Point(0, 0), b = Point(0, 1), c = Point(1, 0), d = Point(1, 1);
    x = hi.x;
  } else {
    a = Point(1, 0), b = Point(1, 1), c = Point(0, 0), d = Point(0, 1);
    x = lo.x;
  }
  // For example, with x = 100 at time 0.5: mx ≈ 0.707 gives diffX ≈ 29.3, and mz = 1 gives diffZ =
  // floor(25) = 25.
  const float diffX = x - x * mx;
  const float diffZ = fabsf(floorf(x * mz / 4));

  for (const Point& p : {a, b}) {
    Vertex3F v = grid->getOriginalVertex(p);
    // The first column's x is replaced outright while the second is shifted. At time 1, diffX
    // equals x, so edges at 0 and 100 move to 100 and 0, and the quad ends mirrored.
    v.x = diffX;
    v.z += diffZ;
    grid->setVertex(p, v);
  }
  for (const Point& p : {c, d}) {
    Vertex3F v = grid->getOriginalVertex(p);
    v.x -= diffX;
    v.z -= diffZ;
    grid->setVertex(p, v);
  }
}

FlipY3D* FlipY3D::create(float duration) {
  auto* ret = new FlipY3D();
  return autoreleasedOrNull(ret, ret->initWithSize(Size(1, 1), duration));
}

FlipY3D* FlipY3D::clone() const { return create(_duration); }

void FlipY3D::update(float time) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  const float angle = kPi * time;
  const float mz = sinf(angle);
  const float my = cosf(angle / 2);

  const Vertex3F hi = grid->getOriginalVertex(Point(1, 1));
  const Vertex3F lo = grid->getOriginalVertex(Point(0, 0));
  Point a, b, c, d;
  float y;
  // This is FlipX3D along y. a and c form the row whose y is replaced by diffY, and b and d the
  // row moved back by diffY. When (1, 1) is not above (0, 0), the two rows swap roles.
  if (hi.y > lo.y) {
    a = Point(0, 0), b = Point(0, 1), c = Point(1, 0), d = Point(1, 1);
    y = hi.y;
  } else {
    a = Point(0, 1), b = Point(0, 0), c = Point(1, 1), d = Point(1, 0);
    y = lo.y;
  }
  const float diffY = y - y * my;
  const float diffZ = fabsf(floorf(y * mz / 4));

  for (const Point& p : {a, c}) {
    Vertex3F v = grid->getOriginalVertex(p);
    v.y = diffY;
    v.z += diffZ;
    grid->setVertex(p, v);
  }
  for (const Point& p : {b, d}) {
    Vertex3F v = grid->getOriginalVertex(p);
    v.y -= diffY;
    v.z -= diffZ;
    grid->setVertex(p, v);
  }
}

// --- Lens3D ---

Lens3D* Lens3D::create(float duration, const Size& gridSize, const Point& position, float radius) {
  auto* ret = new Lens3D();
  ret->initWithDuration(duration, gridSize);
  // Seeding with (-1, -1) makes any other starting position count as a change in setPosition,
  // which sets _dirty.
  ret->_position = Point(-1, -1);
  ret->setPosition(position);
  ret->_radius = radius;
  return autoreleased(ret);
}

void Lens3D::setPosition(const Point& position) {
  // A move smaller than FLT_EPSILON on both axes is ignored and causes no new write.
  if (fabsf(position.x - _position.x) >= FLT_EPSILON ||
      fabsf(position.y - _position.y) >= FLT_EPSILON) {
    _position = position;
    _dirty = true;
  }
}

Lens3D* Lens3D::clone() const { return create(_duration, _gridSize, _position, _radius); }

void Lens3D::update(float /*time*/) {
  // Time is not used. After one write the vertices stay as they are until the position changes.
  // Without a grid, _dirty stays set, so a later update tries again.
  if (!_dirty) return;
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  const float sign = _concave ? -1.0f : 1.0f;
  changeGridVertices(grid, _gridSize, 0, 0, [&](int, int, Vertex3F& v) {
    const Point vect = _position - Point(v.x, v.y);
    const float d = vect.getLength();
    // The centre vertex (d = 0) is skipped, which keeps the division by d below defined. Vertices
    // at or beyond the radius are untouched.
    if (d > 0 && d < _radius) {
      float p = (_radius - d) / _radius;
      if (p == 0) p = 0.001f;
      // newR is radius · p^lensEffect. For radius 100, d = 50 and a _lensEffect of 0.7: p = 0.5,
      // newR ≈ 61.6, and z rises by 0.7 · 61.6 ≈ 43.1, or falls by that much when concave.
      const float newR = _radius * expf(logf(p) * _lensEffect);
      const Point scaled(vect.x / d * newR, vect.y / d * newR);
      v.z += _lensEffect * (sign * scaled.getLength());
    }
  });
  _dirty = false;
}

// --- Ripple3D ---

Ripple3D* Ripple3D::create(float duration, const Size& gridSize, const Point& position,
                           float radius, unsigned int waves, float amplitude) {
  auto* ret = new Ripple3D();
  ret->initWithDuration(duration, gridSize);
  ret->_position = position;
  ret->_radius = radius;
  ret->_waves = waves;
  ret->_amplitude = amplitude;
  return autoreleased(ret);
}

Ripple3D* Ripple3D::clone() const {
  return create(_duration, _gridSize, _position, _radius, _waves, _amplitude);
}

void Ripple3D::update(float time) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  const float phase = time * kPi * static_cast<float>(_waves) * 2;
  const float amplitude = _amplitude * _amplitudeRate;
  changeGridVertices(grid, _gridSize, 0, 0, [&](int, int, Vertex3F& v) {
    const float d = (_position - Point(v.x, v.y)).getLength();
    if (d < _radius) {
      const float e = _radius - d;
      // The weight falls to 0 at the rim. For radius 100 and d = 50, e = 50 and rate = 0.25.
      const float rate = (e / _radius) * (e / _radius);
      v.z += rate * sinf(e * 0.1f + phase) * amplitude;
    }
  });
}

// --- Shaky3D ---

Shaky3D* Shaky3D::create(float duration, const Size& gridSize, int range, bool shakeZ) {
  auto* ret = new Shaky3D();
  ret->initWithDuration(duration, gridSize);
  ret->_range = range;
  ret->_shakeZ = shakeZ;
  return autoreleased(ret);
}

Shaky3D* Shaky3D::clone() const { return create(_duration, _gridSize, _range, _shakeZ); }

void Shaky3D::update(float /*time*/) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  changeGridVertices(grid, _gridSize, 0, 0, [&](int, int, Vertex3F& v) {
    // Each coordinate takes its own rand draw. The offsets are added to the rest positions, so the
    // shake never drifts or accumulates.
    v.x += gridRandomOffset(_range);
    v.y += gridRandomOffset(_range);
    if (_shakeZ) v.z += gridRandomOffset(_range);
  });
}

// --- Liquid ---

Liquid* Liquid::create(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
  auto* ret = new Liquid();
  ret->initWithDuration(duration, gridSize);
  ret->_waves = waves;
  ret->_amplitude = amplitude;
  return autoreleased(ret);
}

Liquid* Liquid::clone() const { return create(_duration, _gridSize, _waves, _amplitude); }

void Liquid::update(float time) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  const float phase = time * kPi * static_cast<float>(_waves) * 2;
  const float amplitude = _amplitude * _amplitudeRate;
  // The border vertices are excluded, so the grid's outline never moves.
  changeGridVertices(grid, _gridSize, 1, 1, [&](int, int, Vertex3F& v) {
    const float x = v.x;
    const float y = v.y;
    // Each axis is shifted by the sine of its own coordinate, unlike Waves, where x moves with y.
    v.x += sinf(x * 0.01f + phase) * amplitude;
    v.y += sinf(y * 0.01f + phase) * amplitude;
  });
}

// --- Waves ---

Waves* Waves::create(float duration, const Size& gridSize, unsigned int waves, float amplitude,
                     bool horizontal, bool vertical) {
  auto* ret = new Waves();
  ret->initWithDuration(duration, gridSize);
  ret->_waves = waves;
  ret->_amplitude = amplitude;
  ret->_horizontal = horizontal;
  ret->_vertical = vertical;
  return autoreleased(ret);
}

Waves* Waves::clone() const {
  return create(_duration, _gridSize, _waves, _amplitude, _horizontal, _vertical);
}

void Waves::update(float time) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  const float phase = time * kPi * static_cast<float>(_waves) * 2;
  const float amplitude = _amplitude * _amplitudeRate;
  changeGridVertices(grid, _gridSize, 0, 0, [&](int, int, Vertex3F& v) {
    if (_vertical) v.x += sinf(v.y * 0.01f + phase) * amplitude;
    // When both flags are set, this reads x after the vertical pass has already shifted it.
    if (_horizontal) v.y += sinf(v.x * 0.01f + phase) * amplitude;
  });
}

// --- Twirl ---

Twirl* Twirl::create(float duration, const Size& gridSize, const Point& position,
                     unsigned int twirls, float amplitude) {
  auto* ret = new Twirl();
  ret->initWithDuration(duration, gridSize);
  ret->_position = position;
  ret->_twirls = twirls;
  ret->_amplitude = amplitude;
  return autoreleased(ret);
}

Twirl* Twirl::clone() const { return create(_duration, _gridSize, _position, _twirls, _amplitude); }

void Twirl::update(float time) {
  Grid3D* grid = vertexGrid();
  if (!grid) return;
  const Point c = _position;
  const float amp = _amplitude * 0.1f * _amplitudeRate;
  // Adding π/2 to the cosine gives -sin of the phase. It is 0 at time 0 and swings between -1 and
  // 1 once per twirl.
  const float turn = cosf(time * kPi * static_cast<float>(_twirls) * 2 + kHalfPi);
  const float halfWidth = _gridSize.width * 0.5f;
  const float halfHeight = _gridSize.height * 0.5f;
  changeGridVertices(grid, _gridSize, 0, 0, [&](int i, int j, Vertex3F& v) {
    // The angle grows with the vertex's distance in cells from the grid's middle, not from
    // _position. On a 10 × 10 grid, vertex (10, 5) has r = 5 and a = amp · 5 · turn.
    const Point avg(static_cast<float>(i) - halfWidth, static_cast<float>(j) - halfHeight);
    const float r = avg.getLength();
    const float a = amp * (r * turn);
    const float sinA = sinf(a);
    const float cosA = cosf(a);
    const float dx = v.x - c.x;
    const float dy = v.y - c.y;
    // This rotates the vertex about _position by angle a.
    v.x = c.x + (dy * sinA + dx * cosA);
    v.y = c.y + (dy * cosA - dx * sinA);
  });
}

}  // namespace kite
