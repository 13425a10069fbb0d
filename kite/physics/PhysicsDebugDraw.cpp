/*
 * Draws a physics world's shapes and joints as filled polygons, lines and dots into one draw node
 * held for the life of this object. begin clears the node and reports whether drawing is possible.
 * drawShape and drawJoint then add geometry per Chipmunk shape or constraint, converting each
 * local point to world coordinates through its Chipmunk body.
 */
#include "kite/physics/PhysicsDebugDraw.h"

#include <cmath>
#include <vector>

#include "kite/2d/DrawNode.h"
#include "kite/2d/Scene.h"
#include "kite/physics/PhysicsInfo.h"
#include "kite/physics/PhysicsJoint.h"
#include "kite/physics/PhysicsShape.h"
#include "kite/physics/PhysicsWorld.h"

namespace kite {

namespace {

const Color4F kPhysicsFillColor(1.0f, 0.0f, 0.0f, 0.3f);
const Color4F kPhysicsOutlineColor(1.0f, 0.0f, 0.0f, 1.0f);
const Color4F kPhysicsJointLineColor(0.0f, 0.0f, 1.0f, 1.0f);
const Color4F kPhysicsJointDotColor(0.0f, 1.0f, 0.0f, 1.0f);
// Circles are drawn as regular polygons with this many vertices.
constexpr int kPhysicsCircleVertices = 12;

Point physicsWorldPoint(cpBody* body, cpVect local) {
  return toPoint(cpBodyLocalToWorld(body, local));
}

}  // namespace

PhysicsDebugDraw::PhysicsDebugDraw(PhysicsWorld& world) : _world(world) {
  _drawNode = DrawNode::create();
  if (!_drawNode) return;
  // The node is retained so it stays alive after being removed from the scene, until the
  // destructor releases it; without a scene it is made but not attached.
  _drawNode->retain();
  if (Scene* scene = world.getScene()) scene->addChild(_drawNode);
}

PhysicsDebugDraw::~PhysicsDebugDraw() {
  if (!_drawNode) return;
  // Detaches from the scene first, then drops the reference taken in the constructor.
  _drawNode->removeFromParent();
  _drawNode->release();
}

bool PhysicsDebugDraw::begin() {
  // Returns false when no draw node exists, meaning nothing can be drawn.
  if (!_drawNode) return false;
  _drawNode->clear();
  return true;
}

void PhysicsDebugDraw::drawShape(PhysicsShape& shape) {
  // One engine shape may hold several Chipmunk shapes; each is drawn on its own body, using the
  // engine shape's type.
  for (cpShape* chipmunkShape : shape.getInfo()->getShapes()) {
    cpBody* body = cpShapeGetBody(chipmunkShape);
    switch (shape.getType()) {
      case PhysicsShape::Type::CIRCLE: {
        const Point centre = physicsWorldPoint(body, cpCircleShapeGetOffset(chipmunkShape));
        const float radius = float(cpCircleShapeGetRadius(chipmunkShape));
        Point vertices[kPhysicsCircleVertices];
        for (int i = 0; i < kPhysicsCircleVertices; ++i) {
          // Vertices are evenly spaced: with 12 vertices, i = 3 gives 90 degrees and the point
          // centre + (0, radius).
          const float angle = float(2 * M_PI * i / kPhysicsCircleVertices);
          vertices[i] = centre + Point(std::cos(angle), std::sin(angle)) * radius;
        }
        _drawNode->drawPolygon(vertices, kPhysicsCircleVertices, kPhysicsFillColor, 1,
                               kPhysicsOutlineColor);
        break;
      }
      case PhysicsShape::Type::BOX:
      case PhysicsShape::Type::POLYGON: {
        const int count = cpPolyShapeGetCount(chipmunkShape);
        // A negative count gives an empty vector rather than a huge size_t.
        std::vector<Point> vertices(size_t(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i) {
          vertices[size_t(i)] = physicsWorldPoint(body, cpPolyShapeGetVert(chipmunkShape, i));
        }
        _drawNode->drawPolygon(vertices.data(), count, kPhysicsFillColor, 1, kPhysicsOutlineColor);
        break;
      }
      case PhysicsShape::Type::EDGESEGMENT:
      case PhysicsShape::Type::EDGEBOX:
      case PhysicsShape::Type::EDGEPOLYGON:
      case PhysicsShape::Type::EDGECHAIN: {
        const float radius = float(cpSegmentShapeGetRadius(chipmunkShape));
        // Edge shapes draw as one segment from A to B; a zero radius is drawn with width 1 so the
        // edge stays visible.
        _drawNode->drawSegment(physicsWorldPoint(body, cpSegmentShapeGetA(chipmunkShape)),
                               physicsWorldPoint(body, cpSegmentShapeGetB(chipmunkShape)),
                               radius == 0 ? 1.0f : radius, kPhysicsOutlineColor);
        break;
      }
      // Other shape types are not drawn.
      default:
        break;
    }
  }
}

void PhysicsDebugDraw::drawJoint(PhysicsJoint& joint) {
  for (cpConstraint* constraint : joint.getInfo()->getJoints()) {
    cpBody* a = cpConstraintGetBodyA(constraint);
    cpBody* b = cpConstraintGetBodyB(constraint);
    // Draws body A's anchor to body B's anchor with a dot at each end; the three joint kinds that
    // have two anchors use it.
    auto line = [&](cpVect anchorA, cpVect anchorB) {
      const Point from = physicsWorldPoint(a, anchorA);
      const Point to = physicsWorldPoint(b, anchorB);
      _drawNode->drawSegment(from, to, 1, kPhysicsJointLineColor);
      _drawNode->drawDot(from, 2, kPhysicsJointDotColor);
      _drawNode->drawDot(to, 2, kPhysicsJointDotColor);
    };
    if (cpConstraintIsPinJoint(constraint)) {
      line(cpPinJointGetAnchorA(constraint), cpPinJointGetAnchorB(constraint));
    } else if (cpConstraintIsSlideJoint(constraint)) {
      line(cpSlideJointGetAnchorA(constraint), cpSlideJointGetAnchorB(constraint));
    } else if (cpConstraintIsDampedSpring(constraint)) {
      line(cpDampedSpringGetAnchorA(constraint), cpDampedSpringGetAnchorB(constraint));
    } else if (cpConstraintIsPivotJoint(constraint)) {
      // Pivot joints show only the two anchor dots, with no line between them.
      _drawNode->drawDot(physicsWorldPoint(a, cpPivotJointGetAnchorA(constraint)), 2,
                         kPhysicsJointDotColor);
      _drawNode->drawDot(physicsWorldPoint(b, cpPivotJointGetAnchorB(constraint)), 2,
                         kPhysicsJointDotColor);
    } else if (cpConstraintIsGrooveJoint(constraint)) {
      // Both ends of the groove are in body A's frame, and body B's anchor is the single dot.
      _drawNode->drawSegment(physicsWorldPoint(a, cpGrooveJointGetGrooveA(constraint)),
                             physicsWorldPoint(a, cpGrooveJointGetGrooveB(constraint)), 1,
                             kPhysicsJointLineColor);
      _drawNode->drawDot(physicsWorldPoint(b, cpGrooveJointGetAnchorB(constraint)), 2,
                         kPhysicsJointDotColor);
    }
  }
}

}  // namespace kite
