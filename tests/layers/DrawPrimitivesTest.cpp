// The immediate-mode drawing primitives, called from a custom render command as nodes do,
// and directly.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kite/2d/DrawPrimitives.h"
#include "kite/2d/Node.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "renderer/RenderingFixture.h"
#include "support/GoldenImage.h"

namespace {

namespace DP = kite::DrawPrimitives;
using kite::Color4B;
using kite::Color4F;
using kite::Point;

// Control points as the spline functions take them: a count and a clamped accessor.
struct ControlPoints {
  std::vector<Point> points;
  ssize_t count() const { return ssize_t(points.size()); }
  Point getControlPointAtIndex(ssize_t index) const {
    // Out-of-range indices are clamped to the ends. With five points, index -1 reads points[0] and
    // index 7 reads points[4], so a spline that looks up neighbours past either end gets the end
    // point again.
    index = std::clamp<ssize_t>(index, 0, count() - 1);
    return points[size_t(index)];
  }
};

// Draws through the primitives from its custom command, under its own transform.
class PrimitivesNode : public kite::Node {
 public:
  // The node is initialised and then autoreleased before it is returned, so the caller holds no
  // reference of its own.
  static PrimitivesNode* create(std::function<void()> paint) {
    auto* node = new PrimitivesNode(std::move(paint));
    node->init();
    node->autorelease();
    return node;
  }

  using Node::draw;
  // Drawing is deferred: this only queues the command, and the renderer runs it later, during
  // render(). The transform is captured by value because the reference passed in does not outlive
  // this call. The lambda also captures this, so the node must still exist when the renderer runs
  // it.
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool) override {
    // The member command is reused on every draw, so it is re-initialised here with the node's
    // current global z order.
    _command.init(_globalZOrder);
    _command.func = [this, transform] {
      // The primitives draw under the current kmGL matrix, so loading the node's transform places
      // the painting under it. Popping afterwards restores the stack for the commands that follow.
      kmGLPushMatrix();
      kmGLLoadMatrix(&transform);
      _paint();
      kmGLPopMatrix();
    };
    // The renderer keeps a pointer to the member command, so the node has to live until render()
    // has run.
    renderer->addCommand(&_command);
  }

 private:
  explicit PrimitivesNode(std::function<void()> paint) : _paint(std::move(paint)) {}
  std::function<void()> _paint;
  kite::CustomCommand _command;
};

class DrawPrimitivesTest : public test::RenderingTest {
 protected:
  DrawPrimitivesTest() : RenderingTest(128, 128) {}

  // The colour and point size set through DP persist from one call to the next. Resetting them
  // here gives every test the same white, one-pixel starting state. A skipped context leaves
  // nothing to set.
  void SetUp() override {
    RenderingTest::SetUp();
    if (IsSkipped()) return;
    DP::drawColor4F(1, 1, 1, 1);
    DP::setPointSize(1);
  }

  // free() gives back the program that the primitives took. The last test shows its reference
  // count dropping by one, so the next test fetches the program again.
  void TearDown() override {
    DP::free();
    RenderingTest::TearDown();
  }

  // The tests that call the primitives directly read the draw counters from the director's
  // renderer.
  static kite::Renderer* statistics() { return kite::Director::getInstance()->getRenderer(); }

  // Lit pixels (any channel above 60) of row y from x0 to x1.
  static int litPixels(int y, int x0, int x1) {
    int lit = 0;
    // x0 and x1 are both included, so the range 20..103 covers 84 pixels.
    for (int x = x0; x <= x1; ++x) {
      const Color4B p = pixelAt(x, y);
      if (p.r > 60 || p.g > 60 || p.b > 60) ++lit;
    }
    return lit;
  }
};

TEST_F(DrawPrimitivesTest, PrimitivesDrawnFromACustomCommand) {
  const ControlPoints zigzag{{{8, 8}, {28, 28}, {48, 8}, {68, 28}, {88, 8}}};
  PrimitivesNode* node = PrimitivesNode::create([&zigzag] {
    // Points and lines.
    DP::drawColor4B(255, 255, 255, 255);
    DP::setPointSize(3);
    DP::drawPoint(Point(6, 118));
    const Point row[3] = {{14, 118}, {22, 118}, {30, 118}};
    DP::drawPoints(row, 3);
    DP::drawColor4F(1, 0.5f, 0, 1);
    DP::drawLine(Point(4, 108), Point(36, 96));
    // Rectangles: an outline, and a filled one in its own colour.
    DP::drawColor4F(0.3f, 0.9f, 0.3f, 1);
    DP::drawRect(Point(44, 96), Point(70, 120));
    DP::drawSolidRect(Point(48, 100), Point(66, 116), Color4F(0.8f, 0.2f, 0.2f, 1));
    // Polygons: open, closed, filled.
    const Point tri[3] = {{78, 96}, {98, 96}, {88, 120}};
    DP::drawPoly(tri, 3, false);
    const Point diamond[4] = {{112, 96}, {124, 108}, {112, 120}, {100, 108}};
    DP::drawColor4F(0.3f, 0.6f, 1, 1);
    DP::drawPoly(diamond, 4, true);
    const Point inner[4] = {{112, 102}, {118, 108}, {112, 114}, {106, 108}};
    DP::drawSolidPoly(inner, 4, Color4F(1, 1, 0, 1));
    // Circles: outline with the line to the centre, filled and squashed.
    DP::drawColor4F(1, 1, 1, 1);
    DP::drawCircle(Point(20, 72), 14, 0.5f, 24, true);
    // Stretched by 1.5 along x, the radius of 12 reaches from x 42 to x 78, which is why pixel
    // (76, 72) is lit further down.
    DP::drawSolidCircle(Point(60, 72), 12, 0, 32, 1.5f, 1.0f);
    DP::drawCircle(Point(104, 72), 14, 0, 6, false, 1.0f, 0.6f);
    // Curves.
    DP::drawColor4F(1, 0.4f, 0.8f, 1);
    DP::drawQuadBezier(Point(4, 40), Point(30, 62), Point(56, 40), 16);
    DP::drawCubicBezier(Point(64, 40), Point(74, 64), Point(110, 20), Point(124, 52), 24);
    DP::drawColor4F(0.4f, 1, 1, 1);
    DP::drawCatmullRom(&zigzag, 60);
    DP::drawColor4F(1, 1, 0.4f, 1);
    DP::drawCardinalSpline(&zigzag, 1, 30);  // tension 1: straight pieces
  });
  node->setPosition(0, 0);

  // The test uses a renderer of its own. visit() with the identity transform queues the node's
  // command, and render() runs it.
  auto renderer = std::make_unique<kite::Renderer>();
  renderer->initGLView();
  kmMat4 identity;
  kmMat4Identity(&identity);
  node->visit(renderer.get(), identity, true);
  renderer->render();
  // Any GL error is checked before the framebuffer is read, so a failed draw shows up as an error
  // rather than as a golden mismatch.
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const test::RgbaImage image = readFramebuffer();
  EXPECT_TRUE(test::matchesGolden(image, "layers_draw_primitives"));

  // The solid rectangle's colour (0.8, 0.2, 0.2) times 255 gives 204, 51, 51. The shared green
  // colour does not apply to it.
  EXPECT_EQ(pixelAt(57, 108), Color4B(204, 51, 51, 255));   // the filled rectangle
  EXPECT_EQ(pixelAt(112, 108), Color4B(255, 255, 0, 255));  // the filled diamond
  EXPECT_EQ(pixelAt(60, 72), Color4B(255, 255, 255, 255));  // the filled circle
  // x 76 is 16 pixels from the centre, beyond the radius of 12 but inside the stretched 18.
  EXPECT_EQ(pixelAt(76, 72), Color4B(255, 255, 255, 255));  // squashed: wider than 12
  EXPECT_EQ(pixelAt(6, 118), Color4B(255, 255, 255, 255));
}

TEST_F(DrawPrimitivesTest, EachCallIsOneDrawCallOfItsVertices) {
  const ControlPoints two{{{10, 10}, {100, 10}}};
  const Point points[3] = {{1, 1}, {2, 2}, {3, 3}};
  struct Case {
    const char* name;
    std::function<void()> draw;
    size_t batches;
    size_t vertices;
  };
  // Vertex counts follow the segment counts. A closed 4-segment circle has 5 vertices, and the
  // line to the centre adds one more. The quadratic curve with 0 segments has 1 vertex, the cubic
  // curve with 3 segments has 4, and Catmull-Rom with 10 segments has 11. A rectangle is four
  // separate lines: 4 batches and 8 vertices.
  const Case cases[] = {
      {"point", [] { DP::drawPoint(Point(1, 1)); }, 1, 1},
      {"points", [&points] { DP::drawPoints(points, 3); }, 1, 3},
      {"line", [] { DP::drawLine(Point(0, 0), Point(5, 5)); }, 1, 2},
      {"rectangle: four lines", [] { DP::drawRect(Point(0, 0), Point(5, 5)); }, 4, 8},
      {"solid rectangle", [] { DP::drawSolidRect(Point(0, 0), Point(5, 5), Color4F::RED); }, 1, 4},
      {"open polygon", [&points] { DP::drawPoly(points, 3, false); }, 1, 3},
      {"circle: closed square", [] { DP::drawCircle(Point(9, 9), 5, 0, 4, false); }, 1, 5},
      {"circle with the centre", [] { DP::drawCircle(Point(9, 9), 5, 0, 4, true); }, 1, 6},
      {"solid circle: no centre", [] { DP::drawSolidCircle(Point(9, 9), 5, 0, 4); }, 1, 5},
      {"quadratic curve, no segments",
       [] { DP::drawQuadBezier(Point(0, 0), Point(5, 5), Point(9, 0), 0); }, 1, 1},
      {"cubic curve",
       [] { DP::drawCubicBezier(Point(0, 0), Point(1, 5), Point(5, 5), Point(9, 0), 3); }, 1, 4},
      {"Catmull-Rom", [&two] { DP::drawCatmullRom(&two, 10); }, 1, 11},
      {"spline without points",
       [] { DP::drawCatmullRom(static_cast<ControlPoints*>(nullptr), 10); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counters accumulate, so each case is measured as the difference from the values read
    // just before it.
    const size_t batches = statistics()->getDrawnBatches();
    const size_t vertices = statistics()->getDrawnVertices();
    c.draw();
    EXPECT_EQ(statistics()->getDrawnBatches() - batches, c.batches);
    EXPECT_EQ(statistics()->getDrawnVertices() - vertices, c.vertices);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DrawPrimitivesTest, FilledShapesLeaveTheSharedColourAlone) {
  DP::drawColor4B(0, 255, 0, 255);
  const Point square[4] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
  DP::drawSolidPoly(square, 4, Color4F(1, 0, 0, 1));
  // Half-pixel coordinates put the line on the centres of row 60. Drawn after the filled square,
  // it must come out green.
  DP::drawLine(Point(10.5f, 60.5f), Point(60.5f, 60.5f));
  EXPECT_EQ(pixelAt(25, 25), Color4B(255, 0, 0, 255));
  EXPECT_EQ(pixelAt(30, 60), Color4B(0, 255, 0, 255));
}

TEST_F(DrawPrimitivesTest, PointSizeIsInPoints) {
  kite::Director* director = kite::Director::getInstance();
  director->setContentScaleFactor(2);
  // The size is converted to pixels using the scale factor in effect at this call. Two points at
  // scale 2 give 4 pixels, and resetting the scale to 1 afterwards does not change that.
  DP::setPointSize(2);
  director->setContentScaleFactor(1);
  DP::drawPoint(Point(64, 64));
  // A 4-pixel point centred at x 64 lights exactly 4 pixels of its row.
  EXPECT_EQ(litPixels(64, 50, 78), 4);
}

TEST_F(DrawPrimitivesTest, CatmullRomRunsFromTheFirstPointToTheLast) {
  // Over two points the curve reaches the last one halfway; the last interval runs from
  // that point back to itself and swings up to 3 units past it.
  const ControlPoints two{{{20.5f, 30.5f}, {100.5f, 30.5f}}};
  DP::drawCatmullRom(&two, 10);
  // The curve starts at x 20.5 and swings about 3 units past 100.5, so pixels 20 through 103 are
  // lit: 84 in all.
  EXPECT_EQ(litPixels(30, 0, 127), 84);
  EXPECT_EQ(pixelAt(19, 30), Color4B(0, 0, 0, 255));
  EXPECT_EQ(pixelAt(20, 30), Color4B(255, 255, 255, 255));
  EXPECT_EQ(pixelAt(103, 30), Color4B(255, 255, 255, 255));
  EXPECT_EQ(pixelAt(104, 30), Color4B(0, 0, 0, 255));
}

TEST_F(DrawPrimitivesTest, AfterFreeTheProgramIsFetchedAgain) {
  kite::GLProgram* program =
      kite::ShaderCache::getInstance()->getProgram(kite::GLProgram::SHADER_NAME_POSITION_U_COLOR);
  // The count is taken before any draw, while only the shader cache and earlier holders reference
  // the program.
  const unsigned int cached = program->getReferenceCount();
  // The first draw after free() takes a reference to the program.
  DP::drawPoint(Point(1, 1));
  EXPECT_EQ(program->getReferenceCount(), cached + 1);
  DP::free();
  EXPECT_EQ(program->getReferenceCount(), cached);

  // A rebuilt shader cache: the next draw takes its program.
  kite::ShaderCache::destroyInstance();
  DP::drawSolidRect(Point(10, 10), Point(20, 20), Color4F(0, 0, 1, 1));
  kite::GLProgram* rebuilt =
      kite::ShaderCache::getInstance()->getProgram(kite::GLProgram::SHADER_NAME_POSITION_U_COLOR);
  EXPECT_EQ(rebuilt->getReferenceCount(), cached + 1);
  EXPECT_EQ(pixelAt(15, 15), Color4B(0, 0, 255, 255));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
