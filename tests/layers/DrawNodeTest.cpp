// The draw node: the vertices each shape appends, the growth of its array, and its shapes
// drawn headless.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kite/2d/DrawNode.h"
#include "kite/2d/Node.h"
#include "kite/base/Configuration.h"
#include "kite/math/Mat4.h"
#include "kite/renderer/GLExtensions.h"
#include "kite/renderer/Renderer.h"
#include "renderer/RenderingFixture.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color4B;
using kite::Color4F;
using kite::DrawNode;
using kite::Point;

struct Bounds {
  float minX, minY, maxX, maxY;
};

Bounds bounds(DrawNode* node) {
  Bounds b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const kite::V2F_C4B_T2F& v : node->getVertices()) {
    b.minX = std::min(b.minX, v.vertices.x);
    b.minY = std::min(b.minY, v.vertices.y);
    b.maxX = std::max(b.maxX, v.vertices.x);
    b.maxY = std::max(b.maxY, v.vertices.y);
  }
  return b;
}

class DrawNodeTest : public test::RenderingTest {
 protected:
  DrawNodeTest() : RenderingTest(128, 128) {}

  void SetUp() override {
    RenderingTest::SetUp();
    if (IsSkipped()) return;
    _renderer = std::make_unique<kite::Renderer>();
    _renderer->initGLView();
  }

  void TearDown() override {
    _renderer.reset();
    RenderingTest::TearDown();
  }

  void render(kite::Node* root) {
    kmMat4 identity;
    kmMat4Identity(&identity);
    root->visit(_renderer.get(), identity, true);
    _renderer->render();
  }

  std::unique_ptr<kite::Renderer> _renderer;
};

TEST_F(DrawNodeTest, TheArrayHolds512VerticesThenGrowsByAtLeastDoubling) {
  DrawNode* node = DrawNode::create();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getVertexCapacity(), 512);
  for (int i = 0; i < 85; ++i) node->drawDot(Point(float(i), 0), 1, Color4F::WHITE);
  node->drawTriangle(Point(0, 0), Point(1, 0), Point(0, 1), Color4F::WHITE);
  ASSERT_EQ(node->getVertices().size(), 513u);
  EXPECT_EQ(node->getVertexCapacity(), 1024);

  // `clear` keeps the room; a request larger than the capacity grows by the request.
  node->clear();
  EXPECT_EQ(node->getVertices().size(), 0u);
  EXPECT_EQ(node->getVertexCapacity(), 1024);
  std::vector<Point> circle;
  for (int i = 0; i < 200; ++i) circle.emplace_back(float(i % 2), float(i));
  node->drawPolygon(circle.data(), 200, Color4F::WHITE, 0, Color4F::WHITE);
  EXPECT_EQ(node->getVertices().size(), 9u * 200 - 6);
  EXPECT_EQ(node->getVertexCapacity(), 1024 + 1794);
}

TEST_F(DrawNodeTest, DotIsASquareOfTextureCoordinatesFromMinusOneToOne) {
  DrawNode* node = DrawNode::create();
  node->drawDot(Point(0, 0), 10, Color4F(1, 0, 0, 1));
  auto v = node->getVertices();
  ASSERT_EQ(v.size(), 6u);
  struct Corner {
    float x, y, u, v;
  };
  // Triangles (a, b, c) and (a, c, d).
  const Corner corners[6] = {{-10, -10, -1, -1}, {-10, 10, -1, 1}, {10, 10, 1, 1},
                             {-10, -10, -1, -1}, {10, 10, 1, 1},   {10, -10, 1, -1}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].vertices.x, corners[i].x);
    EXPECT_EQ(v[i].vertices.y, corners[i].y);
    EXPECT_EQ(v[i].texCoords.u, corners[i].u);
    EXPECT_EQ(v[i].texCoords.v, corners[i].v);
    EXPECT_EQ(v[i].colors, Color4B(255, 0, 0, 255));
  }
}

TEST_F(DrawNodeTest, SegmentBodySpansTheRadiusAndCapsReachBeyondEachEnd) {
  DrawNode* node = DrawNode::create();
  node->drawSegment(Point(0, 0), Point(10, 0), 2, Color4F::WHITE);
  ASSERT_EQ(node->getVertices().size(), 18u);
  const Bounds b = bounds(node);
  EXPECT_FLOAT_EQ(b.minX, -2);
  EXPECT_FLOAT_EQ(b.maxX, 12);
  EXPECT_FLOAT_EQ(b.minY, -2);
  EXPECT_FLOAT_EQ(b.maxY, 2);
  // Body vertices carry ±n = (0, ±1); the cap corners have length √2.
  for (const kite::V2F_C4B_T2F& v : node->getVertices()) {
    const float length = Point(v.texCoords.u, v.texCoords.v).getLength();
    EXPECT_TRUE(std::abs(length - 1) < 1e-5f || std::abs(length - 1.4142135f) < 1e-5f);
  }

  // A segment of no length still appends its 18 vertices, with n = (1, 0).
  node->clear();
  node->drawSegment(Point(5, 5), Point(5, 5), 1, Color4F::WHITE);
  ASSERT_EQ(node->getVertices().size(), 18u);
  EXPECT_EQ(node->getVertices()[2].texCoords.u, -1);  // s2 carries -n
  EXPECT_EQ(node->getVertices()[2].texCoords.v, 0);
}

TEST_F(DrawNodeTest, PolygonVertexCounts) {
  const Point square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    int count;
    float borderWidth;
    size_t vertices;
  };
  const Case cases[] = {
      {4, 0, 30},  // 2 fill and 8 edge triangles
      {4, 2, 30},  // the same with an outline
      {3, 0, 21},  // 1 fill and 6 edge triangles
      {2, 0, 12},  // edges only
      {1, 0, 0},   // too few points: nothing
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    DrawNode* node = DrawNode::create();
    node->drawPolygon(square, c.count, Color4F(0, 1, 0, 1), c.borderWidth, Color4F(1, 0, 0, 1));
    EXPECT_EQ(node->getVertices().size(), c.vertices);
  }
}

TEST_F(DrawNodeTest, PolygonOutlineIsABandCentredOnTheEdges) {
  const Point square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  DrawNode* node = DrawNode::create();
  node->drawPolygon(square, 4, Color4F(0, 1, 0, 1), 2, Color4F(1, 0, 0, 1));
  Bounds b = bounds(node);
  EXPECT_FLOAT_EQ(b.minX, -2);
  EXPECT_FLOAT_EQ(b.maxX, 12);
  // The fill is not inset with an outline; the band is in the border colour.
  auto v = node->getVertices();
  EXPECT_EQ(v[0].vertices.x, 0);
  EXPECT_EQ(v[0].colors, Color4B(0, 255, 0, 255));
  EXPECT_EQ(v[6].colors, Color4B(255, 0, 0, 255));

  // Without an outline: the fill is inset by half a unit and a half-unit fringe lies
  // outside (outside is on the left of a clockwise walk; the other winding swaps the two).
  const Point clockwise[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  node->clear();
  node->drawPolygon(clockwise, 4, Color4F(0, 1, 0, 1), 2, Color4F(1, 0, 0, 0));
  b = bounds(node);
  EXPECT_FLOAT_EQ(b.minX, -0.5f);
  EXPECT_FLOAT_EQ(b.maxY, 10.5f);
  EXPECT_FLOAT_EQ(node->getVertices()[0].vertices.x, 0.5f);
  for (const kite::V2F_C4B_T2F& vertex : node->getVertices()) {
    EXPECT_EQ(vertex.colors, Color4B(0, 255, 0, 255));
  }
}

TEST_F(DrawNodeTest, TrianglesAndBezierFansAppendTheirVertices) {
  DrawNode* node = DrawNode::create();
  node->drawTriangle(Point(0, 0), Point(4, 0), Point(0, 4), Color4F::WHITE);
  EXPECT_EQ(node->getVertices().size(), 3u);

  node->drawQuadraticBezier(Point(0, 0), Point(5, 10), Point(10, 0), 8, Color4F::WHITE);
  ASSERT_EQ(node->getVertices().size(), 3u + 27);
  // The fan starts degenerate (from, to, from) and its last triangle ends on the curve's
  // end point.
  auto v = node->getVertices();
  EXPECT_EQ(v[3].vertices.x, 0);
  EXPECT_EQ(v[4].vertices.x, 10);
  EXPECT_EQ(v[5].vertices.x, 0);
  EXPECT_NEAR(v.back().vertices.x, 10, 1e-4);
  EXPECT_NEAR(v.back().vertices.y, 0, 1e-4);
  // The curve's middle: (1/4)·from + (1/2)·control + (1/4)·to.
  EXPECT_NEAR(v[3 + 3 * 4 + 2].vertices.y, 5, 1e-4);

  node->drawCubicBezier(Point(0, 0), Point(0, 10), Point(10, 10), Point(10, 0), 4, Color4F::WHITE);
  EXPECT_EQ(node->getVertices().size(), 30u + 15);
  EXPECT_NEAR(node->getVertices()[30 + 3 * 2 + 2].vertices.y, 7.5, 1e-4);
}

TEST_F(DrawNodeTest, AClearedNodeStillIssuesOneEmptyDrawCall) {
  DrawNode* node = DrawNode::create();
  node->drawDot(Point(64, 64), 10, Color4F::WHITE);
  render(node);
  EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
  EXPECT_EQ(_renderer->getDrawnVertices(), 6u);
  EXPECT_EQ(pixelAt(64, 64), Color4B(255, 255, 255, 255));

  node->clear();
  clear();
  render(node);
  EXPECT_EQ(_renderer->getDrawnBatches(), 1u);
  EXPECT_EQ(_renderer->getDrawnVertices(), 0u);
  EXPECT_EQ(pixelAt(64, 64), Color4B(0, 0, 0, 255));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Drawn with and without vertex array objects: the same picture.
class DrawNodeShapesTest : public DrawNodeTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DrawNodeTest::SetUp();
    if (IsSkipped()) return;
    if (GetParam()) {
      if (!kite::glext::hasVertexArrayObjects()) {
        GTEST_SKIP() << "the context has no vertex array objects";
      }
    } else {
      // A configuration that has not read the GPU offers none.
      _renderer.reset();
      kite::Configuration::destroyInstance();
      _renderer = std::make_unique<kite::Renderer>();
      _renderer->initGLView();
    }
    ASSERT_EQ(_renderer->usesVertexArrayObject(), GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(GLPaths, DrawNodeShapesTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "VAO" : "NoVAO";
                         });

TEST_P(DrawNodeShapesTest, ShapesDrawnHeadless) {
  const Color4F red(1, 0.2f, 0.2f, 1), green(0.2f, 0.9f, 0.3f, 1), blue(0.2f, 0.4f, 1, 1),
      yellow(1, 0.9f, 0.2f, 1), white(1, 1, 1, 1), halfWhite(1, 1, 1, 0.5f);
  DrawNode* node = DrawNode::create();

  // Dots, one half transparent over a segment.
  node->drawDot(Point(16, 112), 10, red);
  node->drawSegment(Point(34, 100), Point(60, 120), 4, green);
  node->drawDot(Point(48, 110), 6, halfWhite);

  // A pentagon with a border and a square without.
  const Point pentagon[5] = {{84, 98}, {104, 98}, {110, 114}, {94, 124}, {78, 114}};
  node->drawPolygon(pentagon, 5, blue, 2, yellow);
  const Point square[4] = {{8, 60}, {36, 60}, {36, 88}, {8, 88}};
  node->drawPolygon(square, 4, yellow, 0, white);

  // Triangles.
  node->drawTriangle(Point(48, 60), Point(76, 60), Point(62, 88), red);
  node->drawTriangle(Point(84, 88), Point(120, 88), Point(102, 62), green);

  // Bézier fans: the area between each curve and its chord.
  node->drawQuadraticBezier(Point(8, 8), Point(34, 56), Point(60, 8), 16, blue);
  node->drawCubicBezier(Point(68, 8), Point(74, 56), Point(114, -16), Point(120, 40), 24, red);

  // Moved as a node: everything follows its transform.
  kite::Node* root = kite::Node::create();
  DrawNode* moved = DrawNode::create();
  moved->drawDot(Point(0, 0), 4, white);
  moved->setPosition(64, 40);
  root->addChild(node);
  root->addChild(moved);

  render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(_renderer->getDrawnBatches(), 2u);
  const test::RgbaImage image = readFramebuffer();
  EXPECT_TRUE(test::matchesGolden(image, "layers_draw_node_shapes"));

  EXPECT_EQ(pixelAt(16, 112), Color4B(red));
  EXPECT_EQ(pixelAt(7, 104), Color4B(0, 0, 0, 255));  // outside the disc, inside its square
  EXPECT_EQ(pixelAt(22, 74), Color4B(yellow));
  EXPECT_EQ(pixelAt(94, 110), Color4B(blue));
  EXPECT_EQ(pixelAt(94, 97), Color4B(yellow));  // the border below the bottom edge
  EXPECT_EQ(pixelAt(64, 40), Color4B(255, 255, 255, 255));
  // Premultiplied: half-transparent white over the green segment.
  const Color4B over = pixelAt(48, 110);
  EXPECT_NEAR(over.r, (255 + 51) / 2, 3);
  EXPECT_NEAR(over.g, (255 + 229) / 2, 3);
}

}  // namespace
