// CPU time per body per step of a physics scene: 100, 1,000 and 5,000 boxes dropped into an
// edge box, stepped with a fixed delta, node synchronisation included, against a bare
// Chipmunk space stepping the same bodies. Prints both and their ratio.
#include <chipmunk/chipmunk.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsWorld.h"

namespace {

// Boxes are 20 units square on a 26-unit grid pitch, so neighbouring boxes start 6 units apart.
constexpr float kBox = 20;
constexpr float kSpacing = 26;
// Each step advances 1/60 s; the 30 untimed settling steps run before the 120 timed ones, so only
// two simulated seconds are measured.
constexpr float kDelta = 1.0f / 60;
constexpr int kSettleSteps = 30;
constexpr int kMeasuredSteps = 120;

// Reads the process's CPU time, so time spent waiting or running other processes is not counted.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The grid of box centres and the edge box around it.
struct Layout {
  int columns;
  float width;
  float height;
  std::vector<cpVect> centres;

  // Columns are ceil(sqrt(count)) and rows round up: 1,000 boxes give 32 columns and (1000 + 31) /
  // 32 = 32 rows, in a rectangle 32 × 26 + 40 = 872 wide and 32 × 26 × 2 + 40 = 1,704 high.
  // Centres start at 30, so each box's lower-left edge is 20 units clear of the walls at 0.
  explicit Layout(int count) {
    columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    width = float(columns) * kSpacing + 40;
    height = float(rows) * kSpacing * 2 + 40;
    for (int i = 0; i < count; ++i) {
      centres.push_back(
          cpv(30 + kSpacing * float(i % columns), 30 + kSpacing * float(i / columns)));
    }
  }
};

double bareSeconds(const Layout& layout) {
  cpSpace* space = cpSpaceNew();
  cpSpaceSetGravity(space, cpv(0, -98));
  const cpVect corners[4] = {cpv(0, 0), cpv(layout.width, 0), cpv(layout.width, layout.height),
                             cpv(0, layout.height)};
  std::vector<cpShape*> shapes;
  std::vector<cpBody*> bodies;
  // Segment i joins corner i to corner (i + 1) % 4, so the fourth segment closes the box back at
  // the origin.
  for (int i = 0; i < 4; ++i) {
    cpShape* segment =
        cpSegmentShapeNew(cpSpaceGetStaticBody(space), corners[i], corners[(i + 1) % 4], 1);
    cpShapeSetElasticity(segment, 0.5);
    cpShapeSetFriction(segment, 0.5);
    shapes.push_back(cpSpaceAddShape(space, segment));
  }
  const cpVect vertices[4] = {cpv(-kBox / 2, -kBox / 2), cpv(-kBox / 2, kBox / 2),
                              cpv(kBox / 2, kBox / 2), cpv(kBox / 2, -kBox / 2)};
  // Mass is the box area times 0.1, so 20 × 20 × 0.1 = 40; the moment comes from the same centred
  // vertices.
  const cpFloat mass = kBox * kBox * 0.1;
  for (const cpVect& centre : layout.centres) {
    cpBody* body =
        cpSpaceAddBody(space, cpBodyNew(mass, cpMomentForPoly(mass, 4, vertices, cpvzero, 0)));
    cpBodySetPosition(body, centre);
    cpShape* shape = cpPolyShapeNew(body, 4, vertices, cpTransformIdentity, 0);
    cpShapeSetElasticity(shape, 0.5);
    cpShapeSetFriction(shape, 0.5);
    bodies.push_back(body);
    shapes.push_back(cpSpaceAddShape(space, shape));
  }
  for (int i = 0; i < kSettleSteps; ++i) cpSpaceStep(space, kDelta);
  const double start = cpuSeconds();
  for (int i = 0; i < kMeasuredSteps; ++i) cpSpaceStep(space, kDelta);
  const double elapsed = cpuSeconds() - start;
  // Shapes and bodies leave the space before they are freed; the static body that holds the walls
  // belongs to the space and goes with cpSpaceFree.
  for (cpShape* shape : shapes) {
    cpSpaceRemoveShape(space, shape);
    cpShapeFree(shape);
  }
  for (cpBody* body : bodies) {
    cpSpaceRemoveBody(space, body);
    cpBodyFree(body);
  }
  cpSpaceFree(space);
  return elapsed;
}

// Builds the same layout as a physics scene: the edge node sits at the rectangle's centre and each
// box node takes one layout centre. The scene stays retained for the whole run and is released
// after timing.
double sceneSeconds(const Layout& layout) {
  kite::AutoreleasePool pool("physics bench");
  kite::Scene* scene = kite::Scene::createWithPhysics();
  scene->retain();
  kite::PhysicsWorld* world = scene->getPhysicsWorld();
  kite::Node* edge = kite::Node::create();
  edge->setPhysicsBody(kite::PhysicsBody::createEdgeBox(kite::Size(layout.width, layout.height)));
  edge->setPosition(layout.width / 2, layout.height / 2);
  scene->addChild(edge);
  for (const cpVect& centre : layout.centres) {
    kite::Node* node = kite::Node::create();
    node->setPhysicsBody(kite::PhysicsBody::createBox(kite::Size(kBox, kBox)));
    node->setPosition(float(centre.x), float(centre.y));
    scene->addChild(node);
  }
  // These updates follow bareSeconds's loops, settling first and then measuring, so both sides
  // time 120 steps of the same bodies.
  for (int i = 0; i < kSettleSteps; ++i) world->update(kDelta);
  const double start = cpuSeconds();
  for (int i = 0; i < kMeasuredSteps; ++i) world->update(kDelta);
  const double elapsed = cpuSeconds() - start;
  scene->release();
  return elapsed;
}

}  // namespace

int main() {
  kite::Director::getInstance();
  std::printf("%8s %16s %16s %8s\n", "boxes", "scene us/body", "bare us/body", "ratio");
  for (int count : {100, 1000, 5000}) {
    const Layout layout(count);
    // The best of a few alternating runs keeps other load on the machine out of the ratio.
    double scene = 1e30;
    double bare = 1e30;
    // The 5,000-box runs are the slowest, so they get three rounds instead of five.
    const int runs = count >= 5000 ? 3 : 5;
    for (int run = 0; run < runs; ++run) {
      bare = std::min(bare, bareSeconds(layout));
      scene = std::min(scene, sceneSeconds(layout));
    }
    // Turns total seconds into microseconds per body per step: for 1,000 boxes, 1e6 / (120 × 1000)
    // ≈ 8.33, so 0.12 s becomes 1.0 us.
    const double perStep = 1e6 / (double(kMeasuredSteps) * count);
    std::printf("%8d %16.3f %16.3f %8.2f\n", count, scene * perStep, bare * perStep, scene / bare);
  }
  return 0;
}
