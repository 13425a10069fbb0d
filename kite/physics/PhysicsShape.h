#pragma once

#include <limits>
#include <memory>

#include "kite/base/Ref.h"
#include "kite/math/Geometry.h"

namespace kite {

class PhysicsBody;
class PhysicsShapeInfo;

// Infinite mass, moment or density.
inline constexpr float PHYSICS_INFINITY = std::numeric_limits<float>::infinity();

struct PhysicsMaterial {
  float density = 0;
  float restitution = 0;
  float friction = 0;

  PhysicsMaterial() = default;
  PhysicsMaterial(float aDensity, float aRestitution, float aFriction)
      : density(aDensity), restitution(aRestitution), friction(aFriction) {}
};

// The materials the script bindings pass when a script gives none.
inline const PhysicsMaterial kPhysicsShapeMaterialDefault(0.0f, 0.5f, 0.5f);
inline const PhysicsMaterial kPhysicsBodyMaterialDefault(0.1f, 0.5f, 0.5f);

// The most points a polygon, edge polygon or edge chain takes: Chipmunk builds a polygon's
// convex hull on the stack.
inline constexpr int kPhysicsMaxPointCount = 1024;

// The collision geometry of a body, with its share of the body's area, mass and moment, its
// material and its collision filter (category, collision and contact-test bitmasks, group).
// Solid kinds (circle, box, polygon) take area × density as their mass; edge kinds (segment,
// box, polygon, chain) are thick segments of infinite mass and moment. Each shape owns its
// Chipmunk shapes; a shape belongs to at most one body, which retains it. `create`
// functions return autoreleased shapes, or null when the geometry is refused (a point count
// outside 3..1024 for polygons, 2..1024 for edge polygons and chains, logged) or Chipmunk
// gives no shape. Main thread only.
class PhysicsShape : public Ref {
 public:
  enum class Type {
    UNKNOWN = 0,
    CIRCLE,
    BOX,
    POLYGON,
    EDGESEGMENT,
    EDGEBOX,
    EDGEPOLYGON,
    EDGECHAIN,
  };

  ~PhysicsShape() override;

  PhysicsBody* getBody() const { return _body; }
  Type getType() const { return _type; }
  float getArea() const { return _area; }
  float getMass() const { return _mass; }
  // Ignored when negative; moves the body's mass by the difference.
  void setMass(float mass);
  float getMoment() const { return _moment; }
  // Ignored when negative; moves the body's moment by the difference.
  void setMoment(float moment);
  float getDensity() const { return _material.density; }
  // Ignored when negative; sets the mass to area × density (infinite density: infinite
  // mass). The moment is not recomputed.
  void setDensity(float density);
  float getRestitution() const { return _material.restitution; }
  void setRestitution(float restitution);
  float getFriction() const { return _material.friction; }
  void setFriction(float friction);
  const PhysicsMaterial& getMaterial() const { return _material; }
  void setMaterial(const PhysicsMaterial& material);
  int getTag() const { return _tag; }
  void setTag(int tag) { _tag = tag; }

  // Read by the collision rules; the setters only store.
  int getCategoryBitmask() const { return _categoryBitmask; }
  void setCategoryBitmask(int bitmask) { _categoryBitmask = bitmask; }
  int getCollisionBitmask() const { return _collisionBitmask; }
  void setCollisionBitmask(int bitmask) { _collisionBitmask = bitmask; }
  int getContactTestBitmask() const { return _contactTestBitmask; }
  void setContactTestBitmask(int bitmask) { _contactTestBitmask = bitmask; }
  int getGroup() const { return _group; }
  // A negative group also goes to Chipmunk, which never lets shapes of one such group
  // collide; other groups are left to the collision rules.
  void setGroup(int group);

  // Whether the point (world coordinates) lies in any of the Chipmunk shapes.
  bool containsPoint(const Point& point) const;

  virtual float calculateDefaultMoment() { return 0; }
  virtual Point getOffset() { return Point::ZERO; }
  virtual Point getCenter() { return getOffset(); }

  // Moves the points so that their centroid is the origin, then by `center`.
  static void recenterPoints(Point* points, int count, const Point& center = Point::ZERO);
  static Point getPolyonCenter(const Point* points, int count);

  // Used by bodies: leaves the previous body (which drops the shape) and moves the Chipmunk
  // shapes to the new body's Chipmunk body.
  void setBody(PhysicsBody* body);
  PhysicsShapeInfo* getInfo() const { return _info.get(); }

 protected:
  PhysicsShape();
  bool init(Type type);
  virtual float calculateArea() { return 0; }
  // The area, mass, moment and material of a solid shape whose Chipmunk shape exists.
  void initSolid(const PhysicsMaterial& material);
  // Infinite mass and moment, no area.
  void initEdge(const PhysicsMaterial& material);

  friend class PhysicsBody;

  PhysicsBody* _body = nullptr;
  std::unique_ptr<PhysicsShapeInfo> _info;
  Type _type = Type::UNKNOWN;
  float _area = 0;
  float _mass = 0;
  float _moment = 0;
  PhysicsMaterial _material;
  int _tag = 0;
  int _categoryBitmask = int(0xFFFFFFFF);
  int _collisionBitmask = int(0xFFFFFFFF);
  int _contactTestBitmask = 0;
  int _group = 0;
};

class PhysicsShapeCircle : public PhysicsShape {
 public:
  static PhysicsShapeCircle* create(float radius,
                                    const PhysicsMaterial& material = kPhysicsShapeMaterialDefault,
                                    const Point& offset = Point::ZERO);
  static float calculateArea(float radius);
  static float calculateMoment(float mass, float radius, const Point& offset = Point::ZERO);

  float calculateDefaultMoment() override;
  float getRadius() const;
  Point getOffset() override;

 protected:
  bool init(float radius, const PhysicsMaterial& material, const Point& offset);
  float calculateArea() override;
};

class PhysicsShapeBox : public PhysicsShape {
 public:
  static PhysicsShapeBox* create(const Size& size,
                                 const PhysicsMaterial& material = kPhysicsShapeMaterialDefault,
                                 const Point& offset = Point::ZERO);
  static float calculateArea(const Size& size);
  static float calculateMoment(float mass, const Size& size, const Point& offset = Point::ZERO);

  float calculateDefaultMoment() override;
  // Writes 4 points: the corners with the offset, clockwise from the bottom left.
  void getPoints(Point* outPoints) const;
  int getPointsCount() const { return 4; }
  Size getSize() const;
  Point getOffset() override { return _offset; }

 protected:
  bool init(const Size& size, const PhysicsMaterial& material, const Point& offset);
  float calculateArea() override;

  Point _offset;
  Point _points[4];
};

class PhysicsShapePolygon : public PhysicsShape {
 public:
  // Concave or counter-clockwise points are taken as their convex hull.
  static PhysicsShapePolygon* create(const Point* points, int count,
                                     const PhysicsMaterial& material = kPhysicsShapeMaterialDefault,
                                     const Point& offset = Point::ZERO);
  static float calculateArea(const Point* points, int count);
  static float calculateMoment(float mass, const Point* points, int count,
                               const Point& offset = Point::ZERO);

  float calculateDefaultMoment() override;
  // The hull's vertices as Chipmunk holds them (offset included); (0, 0) out of range.
  Point getPoint(int i) const;
  void getPoints(Point* outPoints) const;
  int getPointsCount() const;
  Point getCenter() override { return _center; }

 protected:
  bool init(const Point* points, int count, const PhysicsMaterial& material, const Point& offset);
  float calculateArea() override;

  Point _center;
};

class PhysicsShapeEdgeSegment : public PhysicsShape {
 public:
  static PhysicsShapeEdgeSegment* create(
      const Point& a, const Point& b,
      const PhysicsMaterial& material = kPhysicsShapeMaterialDefault, float border = 1);
  // The end points in world coordinates as Chipmunk last computed them.
  Point getPointA() const;
  Point getPointB() const;
  Point getCenter() override { return _center; }

 protected:
  bool init(const Point& a, const Point& b, const PhysicsMaterial& material, float border);

  Point _center;
};

class PhysicsShapeEdgeBox : public PhysicsShape {
 public:
  static PhysicsShapeEdgeBox* create(const Size& size,
                                     const PhysicsMaterial& material = kPhysicsShapeMaterialDefault,
                                     float border = 0, const Point& offset = Point::ZERO);
  Point getOffset() override { return _offset; }
  void getPoints(Point* outPoints) const;
  int getPointsCount() const { return 4; }

 protected:
  bool init(const Size& size, const PhysicsMaterial& material, float border, const Point& offset);

  Point _offset;
};

class PhysicsShapeEdgePolygon : public PhysicsShape {
 public:
  // A closed loop: one segment per point.
  static PhysicsShapeEdgePolygon* create(
      const Point* points, int count,
      const PhysicsMaterial& material = kPhysicsShapeMaterialDefault, float border = 1);
  Point getCenter() override { return _center; }
  void getPoints(Point* outPoints) const;
  int getPointsCount() const;

 protected:
  bool init(const Point* points, int count, const PhysicsMaterial& material, float border);

  Point _center;
};

class PhysicsShapeEdgeChain : public PhysicsShape {
 public:
  // An open line: count - 1 segments.
  static PhysicsShapeEdgeChain* create(
      const Point* points, int count,
      const PhysicsMaterial& material = kPhysicsShapeMaterialDefault, float border = 1);
  Point getCenter() override { return _center; }
  void getPoints(Point* outPoints) const;
  int getPointsCount() const;

 protected:
  bool init(const Point* points, int count, const PhysicsMaterial& material, float border);

  Point _center;
};

}  // namespace kite
