// Armatures drawn headless and compared with reference pictures and pixel by pixel: a pose
// of "walk", the nested blade armature, the additive blend with colour, the collision
// contours, and a batch node mixing armatures and a sprite.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <functional>

#include "ArmatureFixture.h"
#include "kite/2d/DrawPrimitives.h"
#include "kite/2d/Sprite.h"
#include "kite/editor-data/Armature.h"
#include "kite/editor-data/ArmatureAnimation.h"
#include "kite/editor-data/BatchNode.h"
#include "kite/editor-data/Bone.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/CustomCommand.h"
#include "kite/renderer/Renderer.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color4B;
using studio::Armature;

const Color4B kArmatureBlack(0, 0, 0, 255);
const Color4B kArmatureRed(255, 0, 0, 255);
const Color4B kArmatureGreen(0, 255, 0, 255);
const Color4B kArmatureBlue(0, 0, 255, 255);
const Color4B kArmatureYellow(255, 255, 0, 255);

// Runs `paint` from a custom command with the node's model-view matrix loaded.
class ContourPainter : public kite::Node {
 public:
  static ContourPainter* create(std::function<void()> paint) {
    auto* node = new ContourPainter();
    node->_paint = std::move(paint);
    node->autorelease();
    return node;
  }
  using Node::draw;
  void draw(kite::Renderer* renderer, const kmMat4& transform, bool) override {
    _command.init(_globalZOrder);
    _command.func = [this, transform] {
      kmGLPushMatrix();
      kmGLLoadMatrix(&transform);
      _paint();
      kmGLPopMatrix();
    };
    renderer->addCommand(&_command);
  }

 private:
  std::function<void()> _paint;
  kite::CustomCommand _command;
};

class ArmatureDrawingTest : public test::ArmatureTest {
 protected:
  void TearDown() override {
    kite::DrawPrimitives::free();
    test::ArmatureTest::TearDown();
  }
  // "rig" paused at a frame of walk, placed at (x, y).
  static Armature* posedRig(int frame, float x, float y) {
    Armature* rig = Armature::create("rig");
    rig->getAnimation()->play("walk", 0);
    rig->getAnimation()->gotoAndPause(frame);
    rig->setPosition(x, y);
    return rig;
  }
};

TEST_F(ArmatureDrawingTest, APoseOfWalk) {
  kite::Node* root = kite::Node::create();
  Armature* rig = posedRig(3, 20, 10);  // body (22, 20) red, colour and additive blend
  root->addChild(rig);
  const test::RgbaImage image = render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "studio_armature_walk"));
  // arm: 8 × 4 green from its left middle at (20 + 32, 10 + 20).
  EXPECT_TRUE(test::colourNear(test::pixel(image, 55, 30), kArmatureGreen));
  // body is tinted and drawn additively over black; its red channel shows, the rest does not.
  const Color4B body = test::pixel(image, 38, 30);
  EXPECT_GT(body.r, 100);
  EXPECT_LT(body.r, 255);
  EXPECT_EQ(body.g, 0);
  // tail shows nothing in walk.
  EXPECT_TRUE(test::colourNear(test::pixel(image, 20, 10), kArmatureBlack));
}

TEST_F(ArmatureDrawingTest, TheNestedBladeAndTheBlendOverColour) {
  kite::Node* root = kite::Node::create();
  Armature* rig = posedRig(0, 10, 10);  // body at (20, 30), additive with colour
  root->addChild(rig);
  Armature* blade = posedRig(6, 50, 10);  // body shows the blade at (30 + 50, 20 + 10)
  root->addChild(blade);
  ASSERT_NE(blade->getBone("body")->getChildArmature(), nullptr);
  const test::RgbaImage image = render(root, Color4B(0, 0, 128, 255));
  EXPECT_TRUE(test::matchesGolden(image, "studio_armature_nested_blend"));
  // The blade: 4 × 8 yellow centred on the body bone (no colour on frame 5 onwards).
  EXPECT_TRUE(test::colourNear(test::pixel(image, 80, 30), kArmatureYellow));
  // Additive red at half alpha over the blue background keeps the blue.
  const Color4B tinted = test::pixel(image, 14, 30);
  EXPECT_GT(tinted.r, 40);
  EXPECT_GE(tinted.b, 127);
}

TEST_F(ArmatureDrawingTest, ContoursFollowTheArm) {
  kite::Node* root = kite::Node::create();
  Armature* rig = posedRig(3, 20, 10);
  root->addChild(rig);
  root->addChild(ContourPainter::create([rig] {
    kite::DrawPrimitives::drawColor4B(255, 255, 255, 255);
    rig->drawContour();
  }));
  // The armature learns of its new place when it is drawn; its next update moves the contours.
  render(root);
  rig->update(0);
  const test::RgbaImage image = render(root);
  EXPECT_TRUE(test::matchesGolden(image, "studio_armature_contours"));
  // The outline runs along the arm's edges: 8 × 4 from its left middle at (52, 30).
  EXPECT_TRUE(test::colourNear(test::pixel(image, 56, 27), Color4B(255, 255, 255, 255), 8));
  EXPECT_TRUE(test::colourNear(test::pixel(image, 51, 29), Color4B(255, 255, 255, 255), 8));
  EXPECT_TRUE(test::colourNear(test::pixel(image, 56, 29), kArmatureGreen));
}

TEST_F(ArmatureDrawingTest, ABatchNodeDrawsEachChildOnceInOrder) {
  // armature, armature, sprite, armature: two groups, the sprite between them; each later
  // child covers the earlier one where they overlap.
  studio::BatchNode* batch = studio::BatchNode::create();
  Armature* first = posedRig(0, 0, 10);   // body centred on (10, 30)
  Armature* second = posedRig(0, 6, 10);  // body centred on (16, 30)
  kite::Sprite* sprite = kite::Sprite::createWithSpriteFrameName("arm2.png");
  sprite->setPosition(20, 30);  // blue over the second body
  // Blade (yellow) centred on (20, 30) over the blue; its arm kept the pose of frame 0 (the
  // interval of easing 10000 writes none), from x 20 on.
  Armature* third = posedRig(8, -10, 10);
  batch->addChild(first);
  batch->addChild(second);
  batch->addChild(sprite);
  batch->addChild(third);
  EXPECT_EQ(first->getBatchNode(), batch);
  kite::Node* root = kite::Node::create();
  root->addChild(batch);

  // The first body alone, outside any batch, for comparison.
  kite::Node* alone = kite::Node::create();
  alone->addChild(posedRig(0, 0, 10));
  const Color4B once = test::pixel(render(alone), 4, 30);

  const test::RgbaImage image = render(root);
  EXPECT_EQ(batch->getGroupCount(), 2u);
  EXPECT_TRUE(test::matchesGolden(image, "studio_armature_batch"));
  EXPECT_TRUE(test::colourNear(test::pixel(image, 20, 30), kArmatureYellow));
  EXPECT_TRUE(test::colourNear(test::pixel(image, 17, 30), kArmatureBlue));
  // Drawn once: the additive body would be brighter where drawn twice.
  EXPECT_TRUE(test::colourNear(test::pixel(image, 4, 30), once));

  batch->removeChild(first, true);
  EXPECT_EQ(first->getBatchNode(), nullptr);
}

}  // namespace
