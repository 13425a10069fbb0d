/*
 * Builds collision shapes on Chipmunk: solid circles, boxes and convex polygons, plus edge shapes
 * made of line segments. Each create news a shape and runs its init; on success it autoreleases
 * the shape, and on failure it deletes it directly. Init first runs PhysicsShape::init, which
 * makes the PhysicsShapeInfo that holds the Chipmunk shapes. It then validates input, adds one
 * cpShape (or one segment per edge) and calls initSolid or initEdge to set area, mass, moment and
 * material. The mass and moment setters keep an attached body's totals in step by subtracting the
 * old value and adding the new. setBody moves a shape between bodies under a retain/release pair.
 */
#include "kite/physics/PhysicsShape.h"

#include <cmath>
#include <vector>

#include "kite/base/Log.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsInfo.h"

namespace kite {

namespace {

// A count of zero or less yields an empty vector rather than a negative size.
std::vector<cpVect> physicsShapeVects(const Point* points, int count) {
  std::vector<cpVect> vects(size_t(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) vects[size_t(i)] = toCpVect(points[i]);
  return vects;
}

// A point list a polygon (`minimum` 3) or an edge line (2) can be built from: a count in
// range and finite coordinates.
bool physicsPointsUsable(const char* creator, const Point* points, int count, int minimum) {
  if (!points || count < minimum || count > kPhysicsMaxPointCount) {
    log("%s: %d points; it takes %d to %d", creator, count, minimum, kPhysicsMaxPointCount);
    return false;
  }
  // Stops at the first non-finite coordinate and logs its index.
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
      log("%s: point %d is not finite", creator, i);
      return false;
    }
  }
  return true;
}

// A moment or area Chipmunk computed from a degenerate outline is NaN: take it as 0.
float physicsFiniteOrZero(double value) { return std::isnan(value) ? 0.0f : float(value); }

}  // namespace

PhysicsShape::PhysicsShape() = default;

PhysicsShape::~PhysicsShape() = default;

// Always succeeds. It creates the info that every later step stores Chipmunk shapes in, so it must
// run before anything touches _info.
bool PhysicsShape::init(Type type) {
  _info = std::make_unique<PhysicsShapeInfo>(this);
  _type = type;
  return true;
}

// Order matters: area is read back from the cpShape already added, mass needs the area, and
// calculateDefaultMoment reads _mass. For example, area 4 and density 2 give mass 8, while
// infinite density gives infinite mass whatever the area. setMaterial then reapplies the density,
// which yields the same mass, and sets restitution and friction on every cpShape.
void PhysicsShape::initSolid(const PhysicsMaterial& material) {
  _area = calculateArea();
  _mass = std::isinf(material.density) ? PHYSICS_INFINITY : _area * material.density;
  _moment = calculateDefaultMoment();
  setMaterial(material);
}

// Edges take infinite mass and moment instead of values derived from an area. setMaterial still
// passes density through setDensity, which changes _mass only for infinite density or a positive
// _area.
void PhysicsShape::initEdge(const PhysicsMaterial& material) {
  _mass = PHYSICS_INFINITY;
  _moment = PHYSICS_INFINITY;
  setMaterial(material);
}

// Negative masses are ignored. When attached, the body's total is adjusted by the difference: a
// body at 10 holding this shape at 4, set to 6, goes to 10 − 4 + 6 = 12. _mass is written last
// because the subtraction needs the old value.
void PhysicsShape::setMass(float mass) {
  if (mass < 0) return;
  if (_body) {
    _body->addMass(-_mass);
    _body->addMass(mass);
  }
  _mass = mass;
}

// Same bookkeeping as setMass, applied to the body's moment.
void PhysicsShape::setMoment(float moment) {
  if (moment < 0) return;
  if (_body) {
    _body->addMoment(-_moment);
    _body->addMoment(moment);
  }
  _moment = moment;
}

// Negative densities are ignored. With zero area, mass is left as it is and only the stored
// density changes.
void PhysicsShape::setDensity(float density) {
  if (density < 0) return;
  _material.density = density;
  if (std::isinf(density)) {
    setMass(PHYSICS_INFINITY);
  } else if (_area > 0) {
    setMass(_area * density);
  }
}

// Applied to every Chipmunk shape the info holds; for edge shapes that means one per segment.
void PhysicsShape::setRestitution(float restitution) {
  _material.restitution = restitution;
  for (cpShape* shape : _info->getShapes()) cpShapeSetElasticity(shape, restitution);
}

void PhysicsShape::setFriction(float friction) {
  _material.friction = friction;
  // Each owning body is woken so that a sleeping body simulates with the new friction.
  for (cpShape* shape : _info->getShapes()) {
    cpBodyActivate(cpShapeGetBody(shape));
    cpShapeSetFriction(shape, friction);
  }
}

void PhysicsShape::setMaterial(const PhysicsMaterial& material) {
  setDensity(material.density);
  setRestitution(material.restitution);
  setFriction(material.friction);
}

void PhysicsShape::setGroup(int group) {
  // Only a negative group is handed to Chipmunk, after the bodies are woken. Zero or positive
  // values are only stored in _group.
  if (group < 0) {
    for (cpShape* shape : _info->getShapes()) cpBodyActivate(cpShapeGetBody(shape));
    _info->setGroup(cpGroup(intptr_t(group)));
  }
  _group = group;
}

bool PhysicsShape::containsPoint(const Point& point) const {
  for (cpShape* shape : _info->getShapes()) {
    // cpShapePointQuery returns a signed distance for a world point, ≤ 0 inside or on the outline.
    // One containing sub-shape is enough, so an edge shape contains points within any segment's
    // border.
    if (cpShapePointQuery(shape, toCpVect(point), nullptr) <= 0) return true;
  }
  return false;
}

// Shifts the points so their centroid lands on center. Triangle (0,0),(3,0),(0,3) has centroid
// (1,1) and becomes (−1,−1),(2,−1),(−1,2); with center (5,5) it becomes (4,4),(7,4),(4,7). With
// fewer than 3 points the centroid is taken as zero, so the points are only moved by center.
void PhysicsShape::recenterPoints(Point* points, int count, const Point& center) {
  if (!points || count < 1) return;
  std::vector<cpVect> vects = physicsShapeVects(points, count);
  const cpVect centroid = count >= 3 ? cpCentroidForPoly(count, vects.data()) : cpvzero;
  for (int i = 0; i < count; ++i) {
    Point moved = toPoint(cpvsub(vects[size_t(i)], centroid));
    if (center.x != 0 || center.y != 0) moved = moved + center;
    points[i] = moved;
  }
}

// One or two points give their average, e.g. (0,0),(4,2) → (2,1). More points use Chipmunk's
// polygon centroid. A degenerate outline whose centroid comes back NaN, or null or empty input,
// gives ZERO.
Point PhysicsShape::getPolyonCenter(const Point* points, int count) {
  if (!points || count < 1) return Point::ZERO;
  if (count < 3) {
    Point sum;
    for (int i = 0; i < count; ++i) sum = sum + points[i];
    return sum * (1.0f / float(count));
  }
  std::vector<cpVect> vects = physicsShapeVects(points, count);
  const cpVect centroid = cpCentroidForPoly(count, vects.data());
  if (std::isnan(centroid.x) || std::isnan(centroid.y)) return Point::ZERO;
  return toPoint(centroid);
}

void PhysicsShape::setBody(PhysicsBody* body) {
  // Re-setting the current body is a no-op, but setting null always runs the detach steps.
  if (body && body == _body) return;
  // The old body releases the shape: keep it alive until the new one holds it.
  retain();
  if (_body) _body->removeShape(this, true);
  // The old body drops the shape before the info is repointed to the new cpBody, or to none.
  _info->setBody(body ? body->getCPBody() : nullptr);
  _body = body;
  release();
}

// --- Circle ---

PhysicsShapeCircle* PhysicsShapeCircle::create(float radius, const PhysicsMaterial& material,
                                               const Point& offset) {
  // The same for every create below: a successful shape is autoreleased before being returned,
  // while a failed one was never autoreleased and is deleted directly.
  auto* shape = new PhysicsShapeCircle();
  if (shape->init(radius, material, offset)) {
    shape->autorelease();
    return shape;
  }
  delete shape;
  return nullptr;
}

bool PhysicsShapeCircle::init(float radius, const PhysicsMaterial& material, const Point& offset) {
  if (!PhysicsShape::init(Type::CIRCLE)) return false;
  // A zero radius passes; a negative or non-finite radius or offset fails.
  if (!std::isfinite(radius) || radius < 0 || !std::isfinite(offset.x) ||
      !std::isfinite(offset.y)) {
    log("PhysicsShapeCircle::create: bad radius or offset");
    return false;
  }
  cpShape* shape = cpCircleShapeNew(_info->getSharedBody(), radius, toCpVect(offset));
  if (!shape) return false;
  _info->add(shape);
  // Must follow the add, because calculateArea and calculateDefaultMoment read the radius and
  // offset back from the cpShape.
  initSolid(material);
  return true;
}

// cpAreaForCircle(0, r) is the area of a ring from radius 0 to r, i.e. πr²; radius 2 gives about
// 12.57.
float PhysicsShapeCircle::calculateArea(float radius) { return float(cpAreaForCircle(0, radius)); }

float PhysicsShapeCircle::calculateMoment(float mass, float radius, const Point& offset) {
  if (std::isinf(mass)) return PHYSICS_INFINITY;
  // The offset adds the parallel-axis term: mass 2 and radius 1 give 1 at offset (0,0) and 3 at
  // offset (1,0).
  return float(cpMomentForCircle(mass, 0, radius, toCpVect(offset)));
}

float PhysicsShapeCircle::calculateArea() { return calculateArea(getRadius()); }

// Reads _mass, so the result is only meaningful once initSolid has set it.
float PhysicsShapeCircle::calculateDefaultMoment() {
  return calculateMoment(_mass, getRadius(), getOffset());
}

float PhysicsShapeCircle::getRadius() const {
  return float(cpCircleShapeGetRadius(_info->getShapes().front()));
}

Point PhysicsShapeCircle::getOffset() {
  return toPoint(cpCircleShapeGetOffset(_info->getShapes().front()));
}

// --- Box ---

namespace {

// Corners run (−w,−h), (−w,h), (w,h), (w,−h) around offset; a 4×2 box at the origin gives (−2,−1),
// (−2,1), (2,1), (2,−1). getSize relies on this order.
void physicsBoxCorners(const Size& size, const Point& offset, Point* out) {
  const float w = size.width / 2;
  const float h = size.height / 2;
  out[0] = Point(-w, -h) + offset;
  out[1] = Point(-w, h) + offset;
  out[2] = Point(w, h) + offset;
  out[3] = Point(w, -h) + offset;
}

}  // namespace

PhysicsShapeBox* PhysicsShapeBox::create(const Size& size, const PhysicsMaterial& material,
                                         const Point& offset) {
  auto* shape = new PhysicsShapeBox();
  if (shape->init(size, material, offset)) {
    shape->autorelease();
    return shape;
  }
  delete shape;
  return nullptr;
}

bool PhysicsShapeBox::init(const Size& size, const PhysicsMaterial& material, const Point& offset) {
  if (!PhysicsShape::init(Type::BOX)) return false;
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || !std::isfinite(offset.x) ||
      !std::isfinite(offset.y)) {
    log("PhysicsShapeBox::create: the size or offset is not finite");
    return false;
  }
  // Corners are built at the origin, and the offset reaches Chipmunk as a translation transform.
  // _points then gets the offset added, so it holds the corners in body space.
  physicsBoxCorners(size, Point::ZERO, _points);
  std::vector<cpVect> vects = physicsShapeVects(_points, 4);
  cpShape* shape = cpPolyShapeNew(_info->getSharedBody(), 4, vects.data(),
                                  cpTransformTranslate(toCpVect(offset)), 0);
  if (!shape) return false;
  _info->add(shape);
  _offset = offset;
  for (Point& point : _points) point = point + offset;
  initSolid(material);
  return true;
}

// fabs keeps the area positive when a side is negative: −4 × 2 gives 8.
float PhysicsShapeBox::calculateArea(const Size& size) {
  return std::fabs(size.width * size.height);
}

float PhysicsShapeBox::calculateMoment(float mass, const Size& size, const Point& offset) {
  if (std::isinf(mass)) return PHYSICS_INFINITY;
  Point corners[4];
  physicsBoxCorners(size, Point::ZERO, corners);
  std::vector<cpVect> vects = physicsShapeVects(corners, 4);
  // The offset is passed to Chipmunk instead of moving the corners. A NaN moment from a zero-size
  // box becomes 0.
  return physicsFiniteOrZero(cpMomentForPoly(mass, 4, vects.data(), toCpVect(offset), 0));
}

// Reads _points, which already include the offset; translation does not change the area.
float PhysicsShapeBox::calculateArea() {
  std::vector<cpVect> vects = physicsShapeVects(_points, 4);
  return std::fabs(float(cpAreaForPoly(4, vects.data(), 0)));
}

float PhysicsShapeBox::calculateDefaultMoment() {
  if (std::isinf(_mass)) return PHYSICS_INFINITY;
  std::vector<cpVect> vects = physicsShapeVects(_points, 4);
  // _points already carry the offset, so the moment is taken about the body origin with no extra
  // offset.
  return physicsFiniteOrZero(cpMomentForPoly(_mass, 4, vects.data(), cpvzero, 0));
}

void PhysicsShapeBox::getPoints(Point* outPoints) const {
  // outPoints must have room for 4 points.
  for (int i = 0; i < 4; ++i) outPoints[i] = _points[i];
}

Size PhysicsShapeBox::getSize() const {
  // Width is the length from corner 1 to corner 2 and height from corner 0 to corner 1, by the
  // corner order above. A 4×2 box returns (4, 2), and negative input sizes come back positive.
  return Size((_points[1] - _points[2]).getLength(), (_points[0] - _points[1]).getLength());
}

// --- Polygon ---

PhysicsShapePolygon* PhysicsShapePolygon::create(const Point* points, int count,
                                                 const PhysicsMaterial& material,
                                                 const Point& offset) {
  auto* shape = new PhysicsShapePolygon();
  if (shape->init(points, count, material, offset)) {
    shape->autorelease();
    return shape;
  }
  delete shape;
  return nullptr;
}

bool PhysicsShapePolygon::init(const Point* points, int count, const PhysicsMaterial& material,
                               const Point& offset) {
  if (!PhysicsShape::init(Type::POLYGON)) return false;
  if (!physicsPointsUsable("PhysicsShapePolygon::create", points, count, 3)) return false;
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return false;
  std::vector<cpVect> vects = physicsShapeVects(points, count);
  // Chipmunk builds a convex hull of the points, so the shape may have fewer vertices than count,
  // in another order. Everything after this reads the hull, not the input.
  cpShape* shape = cpPolyShapeNew(_info->getSharedBody(), count, vects.data(),
                                  cpTransformTranslate(toCpVect(offset)), 0);
  if (!shape) return false;
  _info->add(shape);
  initSolid(material);
  const int hullCount = cpPolyShapeGetCount(shape);
  std::vector<cpVect> hull(static_cast<size_t>(hullCount));
  for (int i = 0; i < hullCount; ++i) hull[size_t(i)] = cpPolyShapeGetVert(shape, i);
  // The center is the hull's centroid in body space, offset included. The first hull vertex stands
  // in when the hull has fewer than 3 vertices or the centroid is NaN.
  const cpVect centroid = hullCount >= 3 ? cpCentroidForPoly(hullCount, hull.data()) : hull[0];
  _center = std::isnan(centroid.x) || std::isnan(centroid.y) ? toPoint(hull[0]) : toPoint(centroid);
  return true;
}

float PhysicsShapePolygon::calculateArea(const Point* points, int count) {
  // Fewer than 3 points enclose nothing, so the area is 0.
  if (!points || count < 3) return 0;
  std::vector<cpVect> vects = physicsShapeVects(points, count);
  return std::fabs(float(cpAreaForPoly(count, vects.data(), 0)));
}

float PhysicsShapePolygon::calculateMoment(float mass, const Point* points, int count,
                                           const Point& offset) {
  if (std::isinf(mass)) return PHYSICS_INFINITY;
  // Two points are still accepted and reach Chipmunk; fewer give 0, and a NaN result becomes 0.
  if (!points || count < 2) return 0;
  std::vector<cpVect> vects = physicsShapeVects(points, count);
  return physicsFiniteOrZero(cpMomentForPoly(mass, count, vects.data(), toCpVect(offset), 0));
}

float PhysicsShapePolygon::calculateArea() {
  // Vertices are read back from Chipmunk, so the area is that of the hull, not of the points given
  // to create.
  cpShape* shape = _info->getShapes().front();
  const int count = cpPolyShapeGetCount(shape);
  std::vector<cpVect> vects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) vects[size_t(i)] = cpPolyShapeGetVert(shape, i);
  return std::fabs(float(cpAreaForPoly(count, vects.data(), 0)));
}

float PhysicsShapePolygon::calculateDefaultMoment() {
  if (std::isinf(_mass)) return PHYSICS_INFINITY;
  cpShape* shape = _info->getShapes().front();
  const int count = cpPolyShapeGetCount(shape);
  std::vector<cpVect> vects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) vects[size_t(i)] = cpPolyShapeGetVert(shape, i);
  // The moment is about the body origin, since the hull vertices already include the offset.
  return physicsFiniteOrZero(cpMomentForPoly(_mass, count, vects.data(), cpvzero, 0));
}

Point PhysicsShapePolygon::getPoint(int i) const {
  cpShape* shape = _info->getShapes().front();
  // An out-of-range index gives ZERO rather than reaching Chipmunk.
  if (i < 0 || i >= cpPolyShapeGetCount(shape)) return Point::ZERO;
  return toPoint(cpPolyShapeGetVert(shape, i));
}

void PhysicsShapePolygon::getPoints(Point* outPoints) const {
  // outPoints must hold getPointsCount() entries, which can be fewer than the points passed to
  // create.
  const int count = getPointsCount();
  for (int i = 0; i < count; ++i) outPoints[i] = getPoint(i);
}

int PhysicsShapePolygon::getPointsCount() const {
  return cpPolyShapeGetCount(_info->getShapes().front());
}

// --- Edges ---

namespace {

// One segment per pair of consecutive points (closing the loop when `closed`).
bool physicsAddSegments(PhysicsShapeInfo* info, const Point* points, int count, bool closed,
                        float border) {
  // Closed, 4 points give 4 segments, the last joining points[3] back to points[0] through the
  // modulo; open, they give 3. If a segment fails, the earlier ones stay in info and the caller's
  // init fails.
  const int segments = closed ? count : count - 1;
  for (int i = 0; i < segments; ++i) {
    cpShape* segment = cpSegmentShapeNew(info->getSharedBody(), toCpVect(points[i]),
                                         toCpVect(points[(i + 1) % count]), border);
    if (!segment) return false;
    info->add(segment);
  }
  return true;
}

bool physicsBorderUsable(const char* creator, float border) {
  // border is the radius Chipmunk thickens each segment by; 0 gives bare segments.
  if (std::isfinite(border) && border >= 0) return true;
  log("%s: the border is negative or not finite", creator);
  return false;
}

void physicsSegmentStarts(const PhysicsShapeInfo* info, Point* out) {
  int i = 0;
  // Writes each segment's start point in body space, in order; out needs one slot per segment.
  for (cpShape* segment : info->getShapes()) out[i++] = toPoint(cpSegmentShapeGetA(segment));
}

}  // namespace

PhysicsShapeEdgeSegment* PhysicsShapeEdgeSegment::create(const Point& a, const Point& b,
                                                         const PhysicsMaterial& material,
                                                         float border) {
  auto* shape = new PhysicsShapeEdgeSegment();
  if (shape->init(a, b, material, border)) {
    shape->autorelease();
    return shape;
  }
  delete shape;
  return nullptr;
}

bool PhysicsShapeEdgeSegment::init(const Point& a, const Point& b, const PhysicsMaterial& material,
                                   float border) {
  if (!PhysicsShape::init(Type::EDGESEGMENT)) return false;
  const Point ends[2] = {a, b};
  if (!physicsPointsUsable("PhysicsShapeEdgeSegment::create", ends, 2, 2) ||
      !physicsBorderUsable("PhysicsShapeEdgeSegment::create", border)) {
    return false;
  }
  if (!physicsAddSegments(_info.get(), ends, 2, false, border)) return false;
  // The center is the midpoint: (0,0) and (4,2) give (2,1).
  _center = (a + b) * 0.5f;
  // Runs after the segment is added so that setMaterial reaches it.
  initEdge(material);
  return true;
}

Point PhysicsShapeEdgeSegment::getPointA() const {
  cpShape* segment = _info->getShapes().front();
  // Unlike the other edge shapes' getPoints, this converts the endpoint through its body into
  // world coordinates.
  return toPoint(cpBodyLocalToWorld(cpShapeGetBody(segment), cpSegmentShapeGetA(segment)));
}

Point PhysicsShapeEdgeSegment::getPointB() const {
  cpShape* segment = _info->getShapes().front();
  return toPoint(cpBodyLocalToWorld(cpShapeGetBody(segment), cpSegmentShapeGetB(segment)));
}

PhysicsShapeEdgeBox* PhysicsShapeEdgeBox::create(const Size& size, const PhysicsMaterial& material,
                                                 float border, const Point& offset) {
  auto* shape = new PhysicsShapeEdgeBox();
  if (shape->init(size, material, border, offset)) {
    shape->autorelease();
    return shape;
  }
  delete shape;
  return nullptr;
}

bool PhysicsShapeEdgeBox::init(const Size& size, const PhysicsMaterial& material, float border,
                               const Point& offset) {
  if (!PhysicsShape::init(Type::EDGEBOX)) return false;
  const float w = size.width / 2;
  const float h = size.height / 2;
  // Corners run counter-clockwise from bottom-left, unlike the solid box's: size 4×2 at (1,1)
  // gives (−1,0), (3,0), (3,2), (−1,2).
  const Point corners[4] = {Point(offset.x - w, offset.y - h), Point(offset.x + w, offset.y - h),
                            Point(offset.x + w, offset.y + h), Point(offset.x - w, offset.y + h)};
  // The point check catches a non-finite size or offset through the corners.
  if (!physicsPointsUsable("PhysicsShapeEdgeBox::create", corners, 4, 4) ||
      !physicsBorderUsable("PhysicsShapeEdgeBox::create", border)) {
    return false;
  }
  if (!physicsAddSegments(_info.get(), corners, 4, true, border)) return false;
  _offset = offset;
  initEdge(material);
  return true;
}

void PhysicsShapeEdgeBox::getPoints(Point* outPoints) const {
  // Returns the four corners in the order built in init, offset included.
  physicsSegmentStarts(_info.get(), outPoints);
}

PhysicsShapeEdgePolygon* PhysicsShapeEdgePolygon::create(const Point* points, int count,
                                                         const PhysicsMaterial& material,
                                                         float border) {
  auto* shape = new PhysicsShapeEdgePolygon();
  if (shape->init(points, count, material, border)) {
    shape->autorelease();
    return shape;
  }
  delete shape;
  return nullptr;
}

bool PhysicsShapeEdgePolygon::init(const Point* points, int count, const PhysicsMaterial& material,
                                   float border) {
  if (!PhysicsShape::init(Type::EDGEPOLYGON)) return false;
  // Two points are allowed; closed, they become two segments along the same line.
  if (!physicsPointsUsable("PhysicsShapeEdgePolygon::create", points, count, 2) ||
      !physicsBorderUsable("PhysicsShapeEdgePolygon::create", border)) {
    return false;
  }
  // The center comes from the input points, before any segment is built.
  _center = getPolyonCenter(points, count);
  if (!physicsAddSegments(_info.get(), points, count, true, border)) return false;
  initEdge(material);
  return true;
}

void PhysicsShapeEdgePolygon::getPoints(Point* outPoints) const {
  physicsSegmentStarts(_info.get(), outPoints);
}

// The polygon is closed, so there are as many segments as points.
int PhysicsShapeEdgePolygon::getPointsCount() const { return int(_info->getShapes().size()); }

PhysicsShapeEdgeChain* PhysicsShapeEdgeChain::create(const Point* points, int count,
                                                     const PhysicsMaterial& material,
                                                     float border) {
  auto* shape = new PhysicsShapeEdgeChain();
  if (shape->init(points, count, material, border)) {
    shape->autorelease();
    return shape;
  }
  delete shape;
  return nullptr;
}

bool PhysicsShapeEdgeChain::init(const Point* points, int count, const PhysicsMaterial& material,
                                 float border) {
  if (!PhysicsShape::init(Type::EDGECHAIN)) return false;
  if (!physicsPointsUsable("PhysicsShapeEdgeChain::create", points, count, 2) ||
      !physicsBorderUsable("PhysicsShapeEdgeChain::create", border)) {
    return false;
  }
  _center = getPolyonCenter(points, count);
  // Open chain: n points make n − 1 segments.
  if (!physicsAddSegments(_info.get(), points, count, false, border)) return false;
  initEdge(material);
  return true;
}

// Writes the starts of all segments, then the end of the last one: 3 points make 2 segments and
// come back as 3. outPoints needs getPointsCount() slots.
void PhysicsShapeEdgeChain::getPoints(Point* outPoints) const {
  physicsSegmentStarts(_info.get(), outPoints);
  const auto& segments = _info->getShapes();
  outPoints[segments.size()] = toPoint(cpSegmentShapeGetB(segments.back()));
}

// An open chain has one more point than it has segments.
int PhysicsShapeEdgeChain::getPointsCount() const { return int(_info->getShapes().size()) + 1; }

}  // namespace kite
