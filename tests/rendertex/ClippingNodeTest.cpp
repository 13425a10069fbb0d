// The clipping node drawn headless: draw-node and sprite stencils, inversion, the alpha
// threshold, nesting (also deeper than the stencil buffer), and the GL state it leaves.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTexFixture.h"
#include "kite/2d/ClippingNode.h"
#include "kite/2d/DrawNode.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "support/GoldenImage.h"

namespace {

using kite::ClippingNode;
using kite::Color4B;
using kite::Color4F;
using kite::DrawNode;
using kite::Node;
using kite::Point;

using test::kBlack;
using test::kBlue;
using test::kLime;
using test::kRed;
using test::kWhite;
using test::rect;

DrawNode* diamond(float cx, float cy, float r, const Color4F& colour) {
  DrawNode* node = DrawNode::create();
  const Point corners[4] = {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}};
  node->drawPolygon(corners, 4, colour, 0, Color4F(0, 0, 0, 0));
  return node;
}

class ClippingNodeTest : public test::RenderTexTest {};

TEST_F(ClippingNodeTest, DrawNodeStencilPlainAndInverted) {
  Node* root = Node::create();
  // Left half: a diamond stencil lets a striped background through.
  for (bool inverted : {false, true}) {
    const float left = inverted ? 64 : 0;
    ClippingNode* clip = ClippingNode::create(diamond(left + 32, 64, 28, Color4F(1, 1, 1, 1)));
    clip->setInverted(inverted);
    EXPECT_EQ(clip->isInverted(), inverted);
    clip->addChild(rect(left, 0, left + 64, 64, Color4F(1, 0, 0, 1)));
    clip->addChild(rect(left, 64, left + 64, 128, Color4F(0, 0, 1, 1)));
    root->addChild(clip);
  }
  const test::RgbaImage image = render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "rendertex_clipping_inverted"));

  // Not inverted: inside the diamond only.
  EXPECT_TRUE(test::colourNear(pixel(image, 32, 50), kRed));
  EXPECT_TRUE(test::colourNear(pixel(image, 32, 80), kBlue));
  EXPECT_TRUE(test::colourNear(pixel(image, 4, 4), kBlack));
  EXPECT_TRUE(test::colourNear(pixel(image, 4, 124), kBlack));
  // Inverted: outside it only.
  EXPECT_TRUE(test::colourNear(pixel(image, 96, 50), kBlack));
  EXPECT_TRUE(test::colourNear(pixel(image, 96, 80), kBlack));
  EXPECT_TRUE(test::colourNear(pixel(image, 68, 4), kRed));
  EXPECT_TRUE(test::colourNear(pixel(image, 68, 124), kBlue));
  // The stencil itself never shows.
  EXPECT_EQ(ClippingNode::getCurrentLayer(), -1);
}

TEST_F(ClippingNodeTest, NestedNodesClipToTheIntersection) {
  Node* root = Node::create();
  ClippingNode* outer = ClippingNode::create(rect(0, 0, 80, 128, Color4F(1, 1, 1, 1)));
  // Drawn before the node itself, still clipped.
  outer->addChild(rect(0, 0, 128, 40, Color4F(1, 0, 0, 1)), -1);
  ClippingNode* inner = ClippingNode::create(rect(48, 0, 128, 128, Color4F(1, 1, 1, 1)));
  inner->addChild(rect(0, 40, 128, 128, Color4F(0, 1, 0, 1)));
  outer->addChild(inner);
  root->addChild(outer);

  const test::RgbaImage image = render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The outer node's own child: the outer stencil only.
  EXPECT_TRUE(test::colourNear(pixel(image, 10, 20), kRed));
  EXPECT_TRUE(test::colourNear(pixel(image, 70, 20), kRed));
  EXPECT_TRUE(test::colourNear(pixel(image, 90, 20), kBlack));
  // The inner node's child: where both stencils are.
  EXPECT_TRUE(test::colourNear(pixel(image, 40, 80), kBlack));
  EXPECT_TRUE(test::colourNear(pixel(image, 60, 80), kLime));
  EXPECT_TRUE(test::colourNear(pixel(image, 90, 80), kBlack));
  EXPECT_EQ(ClippingNode::getCurrentLayer(), -1);
}

TEST_F(ClippingNodeTest, AlphaThresholdCountsOnlyOpaqueEnoughStencilPixels) {
  // A 64 × 64 stencil picture whose alpha rises from 0 on the left to 252 on the right.
  std::vector<uint8_t> rgba(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &rgba[(size_t(y) * 64 + x) * 4];
      p[0] = p[1] = p[2] = p[3] = uint8_t(x * 4);
    }
  }
  Node* root = Node::create();
  for (float threshold : {0.5f, 1.0f}) {
    const float bottom = threshold < 1 ? 64 : 0;
    kite::Sprite* stencil = kite::Sprite::createWithTexture(makeTexture(64, 64, rgba));
    stencil->setPosition(64, bottom + 32);
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setAlphaThreshold(threshold);
    clip->addChild(rect(0, bottom, 128, bottom + 64, Color4F(1, 1, 1, 1)));
    root->addChild(clip);
  }
  const test::RgbaImage image = render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "rendertex_clipping_alpha_threshold"));

  // Threshold 0.5 (top half): the stencil's columns with alpha above 127 (x > 31 within it,
  // window x 64 to 95).
  for (int x : {20, 40, 60}) EXPECT_TRUE(test::colourNear(pixel(image, x, 96), kBlack)) << x;
  for (int x : {66, 80, 94}) EXPECT_TRUE(test::colourNear(pixel(image, x, 96), kWhite)) << x;
  EXPECT_TRUE(test::colourNear(pixel(image, 110, 96), kBlack));
  // Threshold 1 (bottom half): every pixel of the stencil's quad counts.
  for (int x : {34, 60, 94}) EXPECT_TRUE(test::colourNear(pixel(image, x, 32), kWhite)) << x;
  EXPECT_TRUE(test::colourNear(pixel(image, 20, 32), kBlack));
  // The stencil keeps the alpha-test program.
  EXPECT_EQ(root->getChildren().at(0)->getChildrenCount(), 1);
  auto* clip = static_cast<ClippingNode*>(root->getChildren().at(0));
  EXPECT_EQ(clip->getStencil()->getShaderProgram(),
            kite::ShaderCache::getInstance()->getProgram(
                kite::GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV));
}

TEST_F(ClippingNodeTest, LeavesTheStencilAndDepthStateAsItFoundIt) {
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_LEQUAL, 3, 0x0F);
  glStencilOp(GL_INCR, GL_DECR, GL_INVERT);
  glStencilMask(0x5A);
  glDepthMask(GL_TRUE);

  Node* root = Node::create();
  ClippingNode* clip = ClippingNode::create(rect(0, 0, 64, 64, Color4F(1, 1, 1, 1)));
  clip->setInverted(true);
  clip->addChild(rect(0, 0, 128, 128, Color4F(0, 0, 1, 1)));
  root->addChild(clip);
  kmMat4 identity;
  kmMat4Identity(&identity);
  root->visit(renderer(), identity, true);
  renderer()->render();
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  GLint value = 0;
  glGetIntegerv(GL_STENCIL_FUNC, &value);
  EXPECT_EQ(value, GL_LEQUAL);
  glGetIntegerv(GL_STENCIL_REF, &value);
  EXPECT_EQ(value, 3);
  glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
  EXPECT_EQ(value, 0x0F);
  glGetIntegerv(GL_STENCIL_FAIL, &value);
  EXPECT_EQ(value, GL_INCR);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
  EXPECT_EQ(value, GL_DECR);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
  EXPECT_EQ(value, GL_INVERT);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
  EXPECT_EQ(value, 0x5A);
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(depthMask, GL_TRUE);
  EXPECT_EQ(ClippingNode::getCurrentLayer(), -1);
  // An enabled test stays enabled.
  glEnable(GL_STENCIL_TEST);
  root->visit(renderer(), identity, true);
  renderer()->render();
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(ClippingNodeTest, NestingDeeperThanTheStencilBitsDrawsUnclipped) {
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  ASSERT_EQ(stencilBits, 8) << "the headless surface must have an 8-bit stencil buffer";

  // Eight nested nodes, each clipping a little more off the left: the innermost bit-holding
  // node leaves x >= 8 .. 120 free. The ninth one's stencil (x < 16) would hide everything
  // from 16 on, and shows white if it ever reached the screen.
  Node* root = Node::create();
  Node* parent = root;
  for (int level = 0; level < 8; ++level) {
    ClippingNode* clip = ClippingNode::create(rect(float(level), 0, 120, 128, Color4F(1, 1, 1, 1)));
    parent->addChild(clip);
    parent = clip;
  }
  ClippingNode* tooDeep = ClippingNode::create(rect(0, 0, 16, 128, Color4F(1, 1, 1, 1)));
  tooDeep->addChild(rect(0, 0, 128, 128, Color4F(0, 1, 0, 1)));
  parent->addChild(tooDeep);

  ::testing::internal::CaptureStdout();
  test::RgbaImage image = render(root);
  image = render(root);
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Unclipped by its own stencil, still clipped by the eight around it.
  EXPECT_TRUE(test::colourNear(pixel(image, 4, 64), kBlack));
  EXPECT_TRUE(test::colourNear(pixel(image, 10, 64), kLime));
  EXPECT_TRUE(test::colourNear(pixel(image, 64, 64), kLime));
  EXPECT_TRUE(test::colourNear(pixel(image, 124, 64), kBlack));
  // Logged once over two frames.
  size_t count = 0;
  for (size_t at = log.find("stencil bits"); at != std::string::npos;
       at = log.find("stencil bits", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << log;
  EXPECT_EQ(ClippingNode::getCurrentLayer(), -1);
}

TEST_F(ClippingNodeTest, StencilEntersAndExitsWithTheNode) {
  DrawNode* stencil = rect(0, 0, 8, 8, Color4F(1, 1, 1, 1));
  ClippingNode* clip = ClippingNode::create(stencil);
  EXPECT_EQ(stencil->getParent(), nullptr);
  clip->onEnter();
  EXPECT_TRUE(stencil->isRunning());
  clip->onExit();
  EXPECT_FALSE(stencil->isRunning());
  // A replaced stencil is released, the new one retained.
  DrawNode* other = rect(0, 0, 8, 8, Color4F(1, 1, 1, 1));
  const unsigned count = other->getReferenceCount();
  clip->setStencil(other);
  EXPECT_EQ(other->getReferenceCount(), count + 1);
  EXPECT_EQ(clip->getStencil(), other);
}

TEST_F(ClippingNodeTest, WithoutAStencilChildrenAreDrawnUnclipped) {
  Node* root = Node::create();
  ClippingNode* clip = ClippingNode::create();
  clip->setAlphaThreshold(0.5f);
  clip->addChild(rect(32, 32, 96, 96, Color4F(0, 0, 1, 1)));
  root->addChild(clip);
  const test::RgbaImage image = render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::colourNear(pixel(image, 64, 64), kBlue));
  EXPECT_TRUE(test::colourNear(pixel(image, 16, 16), kBlack));

  // Setting a stencil later clips again.
  clip->setStencil(rect(32, 32, 64, 64, Color4F(1, 1, 1, 1)));
  clip->setAlphaThreshold(1);
  const test::RgbaImage clipped = render(root);
  EXPECT_TRUE(test::colourNear(pixel(clipped, 48, 48), kBlue));
  EXPECT_TRUE(test::colourNear(pixel(clipped, 80, 80), kBlack));
}

}  // namespace
