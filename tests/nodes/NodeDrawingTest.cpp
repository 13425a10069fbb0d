// A small tree drawn headless through the renderer: nested transforms, local z order
// within a parent and global z order across the tree.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "kite/base/Director.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/QuadCommand.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "support/GoldenImage.h"
#include "support/HeadlessGLTest.h"

namespace {

using kite::Color4B;
using kite::Node;
using kite::Point;
using kite::Size;

// A flat-coloured rectangle covering its content size, queued as one quad command.
class QuadNode : public Node {
 public:
  static QuadNode* create(const Size& size, const Color4B& color) {
    auto* node = new QuadNode();
    node->setContentSize(size);
    node->setAnchorPoint(Point(0.5f, 0.5f));
    node->setColor(kite::Color3B(color.r, color.g, color.b));
    node->setOpacity(color.a);
    node->setShaderProgram(kite::ShaderCache::getInstance()->getProgram(
        kite::GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    node->autorelease();
    return node;
  }

  using Node::draw;
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool) override {
    const float w = _contentSize.width;
    const float h = _contentSize.height;
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    _quad.tl = {{0, h, 0}, color, {0, 0}};
    _quad.bl = {{0, 0, 0}, color, {0, 0}};
    _quad.tr = {{w, h, 0}, color, {0, 0}};
    _quad.br = {{w, 0, 0}, color, {0, 0}};
    _command.init(_globalZOrder, 0, _shaderProgram, kite::BlendFunc::ALPHA_NON_PREMULTIPLIED,
                  &_quad, 1, transform);
    renderer->addCommand(&_command);
  }

 private:
  kite::V3F_C4B_T2F_Quad _quad{};
  kite::QuadCommand _command;
};

class NodeDrawingTest : public test::HeadlessGLTest {
 protected:
  NodeDrawingTest() : HeadlessGLTest(96, 96) {}

  void SetUp() override {
    HeadlessGLTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NE(kite::Director::getInstance(), nullptr);
    // Programs and cached GL state of an earlier context mean nothing in this one.
    kite::GL::invalidateStateCache();
    kite::ShaderCache::destroyInstance();
    kmMat4 projection;
    kmMat4OrthographicProjection(&projection, 0, float(_width), 0, float(_height), -1024, 1024);
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLLoadMatrix(&projection);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLLoadIdentity();
  }

  void TearDown() override {
    kite::ShaderCache::destroyInstance();
    kite::GL::invalidateStateCache();
    HeadlessGLTest::TearDown();
  }

  kite::AutoreleasePool _pool{"drawing test"};
};

TEST_F(NodeDrawingTest, NestedTransformsAndBothZOrders) {
  const Color4B blue(40, 80, 220, 255), red(230, 40, 40, 255), green(40, 200, 60, 255),
      yellow(240, 220, 40, 255), white(255, 255, 255, 128), grey(90, 90, 90, 255);

  Node* root = Node::create();

  // Global z 1: drawn after everything, although its tree position puts it first.
  QuadNode* onTop = QuadNode::create(Size(14, 14), yellow);
  onTop->setPosition(48, 48);
  onTop->setGlobalZOrder(1);
  root->addChild(onTop);

  // A rotated and scaled parent, with a skewed child carried along and a child below it.
  QuadNode* parent = QuadNode::create(Size(44, 44), blue);
  parent->setPosition(48, 48);
  parent->setRotation(30);
  parent->setScale(1.2f, 0.9f);
  root->addChild(parent);

  QuadNode* carried = QuadNode::create(Size(16, 16), red);
  carried->setPosition(44, 44);  // the parent's top-right corner
  carried->setSkewX(25);
  parent->addChild(carried);

  QuadNode* below = QuadNode::create(Size(70, 12), green);
  below->setPosition(22, 22);  // the parent's centre
  below->setRotation(-30);     // back to level in the window
  parent->addChild(below, -1);

  // Global z -1: drawn before everything, although it is the last child.
  QuadNode* underAll = QuadNode::create(Size(40, 40), white);
  underAll->setPosition(20, 20);
  underAll->setGlobalZOrder(-1);
  root->addChild(underAll);
  QuadNode* grey0 = QuadNode::create(Size(96, 20), grey);
  grey0->setAnchorPoint(Point(0, 0));
  grey0->setPosition(0, 0);
  root->addChild(grey0);

  kite::Renderer renderer;
  renderer.initGLView();
  glClearColor(0.05f, 0.05f, 0.1f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  kmMat4 identity;
  kmMat4Identity(&identity);
  root->visit(&renderer, identity, true);
  renderer.render();
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const test::RgbaImage image = readFramebuffer();
  EXPECT_TRUE(test::matchesGolden(image, "nodes_transforms_and_z"));

  // The same facts, pixel by pixel.
  EXPECT_EQ(pixel(image, 48, 48), yellow);       // global z 1 over the blue parent
  EXPECT_EQ(pixel(image, 30, 48), blue);         // parent over its z -1 child
  EXPECT_EQ(pixel(image, 12, 48), green);        // the child sticks out on the left
  EXPECT_EQ(pixel(image, 8, 8), grey);           // global z 0 grey over the z -1 white square
  const Color4B blended = pixel(image, 30, 30);  // white at half alpha over the clear colour
  EXPECT_NEAR(blended.r, 134, 3);
  // The red child follows the parent's transform to its top-right corner.
  const Point corner = parent->convertToWorldSpace(Point(44, 44));
  EXPECT_EQ(pixel(image, int(corner.x), int(corner.y)), red);
}

}  // namespace
