// Sprites drawn headless and compared with reference pictures and pixel by pixel: frames of
// every sheet format (rotated and trimmed ones included), flips, tints, opacity, batch
// nodes, and how many draw calls they take.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "SpriteFixture.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteBatchNode.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/TextureCache.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Node;
using kite::Point;
using kite::Rect;
using kite::Sprite;
using kite::SpriteBatchNode;
using kite::SpriteFrameCache;

const Color4B kRed(255, 0, 0, 255), kLime(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kYellow(255, 255, 0, 255), kMagenta(255, 0, 255, 255), kWhite(255, 255, 255, 255);

class SpriteDrawingTest : public test::SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    if (IsSkipped()) return;
    for (const char* sheet :
         {"sheet_f0.plist", "sheet_f1.plist", "sheet_f2.plist", "sheet_f3.plist"}) {
      SpriteFrameCache::getInstance()->addSpriteFrames(sheet);
    }
  }

  static Sprite* framed(const char* frame, float x, float y) {
    Sprite* sprite = Sprite::createWithSpriteFrameName(frame);
    sprite->setPosition(x, y);
    return sprite;
  }

  // Frames of every sheet format and a sprite cut from the sheet's image by hand.
  static Node* framesOfEveryFormat() {
    Node* root = Node::create();
    root->addChild(framed("f0_quad.png", 18, 54));      // box (2, 46)
    root->addChild(framed("f1_quad.png", 56, 54));      // box (40, 46)
    root->addChild(framed("f2_quad_rot.png", 18, 36));  // box (2, 28), stored rotated
    root->addChild(framed("f3_quad_rot.png", 56, 36));  // box (40, 28), stored rotated
    root->addChild(framed("f3_dot.png", 86, 50));       // 20 × 20 box (76, 40), trimmed
    root->addChild(framed("f2_ghost.png", 86, 20));     // half-transparent white
    root->addChild(framed("f0_stripes.png", 56, 12));   // trimmed, offset (1.5, -2)
    Sprite* fromFile = Sprite::create("sheet.png", Rect(48, 32, 8, 8));
    fromFile->setPosition(18, 12);
    fromFile->setScale(2);
    root->addChild(fromFile);
    return root;
  }

  // The four quadrants of a 32 × 16 quad picture whose box starts at (left, bottom).
  void expectQuadrants(const test::RgbaImage& image, int left, int bottom, Color4B topLeft,
                       Color4B topRight, Color4B bottomLeft, Color4B bottomRight) {
    EXPECT_TRUE(test::colourNear(pixel(image, left + 4, bottom + 12), topLeft));
    EXPECT_TRUE(test::colourNear(pixel(image, left + 28, bottom + 12), topRight));
    EXPECT_TRUE(test::colourNear(pixel(image, left + 4, bottom + 4), bottomLeft));
    EXPECT_TRUE(test::colourNear(pixel(image, left + 28, bottom + 4), bottomRight));
  }
};

TEST_F(SpriteDrawingTest, FramesOfEveryFormat) {
  const test::RgbaImage image = render(framesOfEveryFormat());
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "sprites_frames"));

  // Rotated frames show the same picture as upright ones.
  expectQuadrants(image, 2, 46, kRed, kLime, kBlue, kYellow);
  expectQuadrants(image, 40, 46, kRed, kLime, kBlue, kYellow);
  expectQuadrants(image, 2, 28, kRed, kLime, kBlue, kYellow);
  expectQuadrants(image, 40, 28, kRed, kLime, kBlue, kYellow);
  // The trimmed dot sits at offset (2, -3) from the centre of its 20 × 20 box: its 12 × 10
  // rect covers (82, 42) to (94, 52), white corner top left.
  EXPECT_TRUE(test::colourNear(pixel(image, 83, 50), kWhite));
  EXPECT_TRUE(test::colourNear(pixel(image, 92, 44), kMagenta));
  EXPECT_TRUE(test::colourNear(pixel(image, 80, 47), Color4B(0, 0, 0, 255)));
  // Half-transparent white over black (the alpha channel blends the same way).
  EXPECT_TRUE(test::colourNear(pixel(image, 86, 20), Color4B(127, 127, 127, 191), 3));
}

// Sheets stored as binary property lists, as iOS builds store a bundle's lists, draw what their
// XML forms draw.
TEST_F(SpriteDrawingTest, BinarySheetsDrawAsTheirXmlForms) {
  const test::RgbaImage fromXml = render(framesOfEveryFormat());
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  const ssize_t frames = cache->getSpriteFrameCount();
  cache->removeSpriteFrames();
  ASSERT_EQ(cache->getSpriteFrameCount(), 0);
  for (const char* sheet : {"binary_sheet_f0.plist", "binary_sheet_f1.plist",
                            "binary_sheet_f2.plist", "binary_sheet_f3.plist"}) {
    cache->addSpriteFrames(sheet);
  }
  ASSERT_EQ(cache->getSpriteFrameCount(), frames);

  const test::RgbaImage fromBinary = render(framesOfEveryFormat());
  EXPECT_TRUE(test::matchesGolden(fromBinary, "sprites_frames"));
  EXPECT_TRUE(fromBinary.pixels == fromXml.pixels);
}

TEST_F(SpriteDrawingTest, FlippedTintedAndTranslucent) {
  const Color4B grey(64, 64, 64, 255);
  Node* root = Node::create();
  Sprite* flipX = framed("f1_quad.png", 18, 54);
  flipX->setFlippedX(true);
  root->addChild(flipX);
  Sprite* flipY = framed("f1_quad.png", 56, 54);
  flipY->setFlippedY(true);
  root->addChild(flipY);
  Sprite* rotatedBoth = framed("f2_quad_rot.png", 18, 36);
  rotatedBoth->setFlippedX(true);
  rotatedBoth->setFlippedY(true);
  root->addChild(rotatedBoth);
  Sprite* rotatedX = framed("f3_quad_rot.png", 56, 36);
  rotatedX->setFlippedX(true);
  root->addChild(rotatedX);
  Sprite* tinted = framed("f1_quad.png", 18, 16);
  tinted->setColor(Color3B(128, 255, 64));
  root->addChild(tinted);
  Sprite* translucent = framed("f1_quad.png", 56, 16);
  translucent->setOpacity(128);
  root->addChild(translucent);
  Sprite* trimmedFlip = framed("f1_dot.png", 86, 50);
  trimmedFlip->setFlippedX(true);
  root->addChild(trimmedFlip);
  Sprite* turned = framed("f3_quad.png", 86, 20);
  turned->setRotation(90);
  turned->setScale(0.5f);
  root->addChild(turned);

  const test::RgbaImage image = render(root, grey);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "sprites_flip_tint_opacity"));

  expectQuadrants(image, 2, 46, kLime, kRed, kYellow, kBlue);
  expectQuadrants(image, 40, 46, kBlue, kYellow, kRed, kLime);
  expectQuadrants(image, 2, 28, kYellow, kBlue, kLime, kRed);
  expectQuadrants(image, 40, 28, kLime, kRed, kYellow, kBlue);
  expectQuadrants(image, 2, 8, Color4B(128, 0, 0, 255), Color4B(0, 255, 0, 255),
                  Color4B(0, 0, 64, 255), Color4B(128, 255, 0, 255));
  // Opacity 128 of a non-premultiplied texture blends by alpha: 255 * 0.502 + 64 * 0.498.
  expectQuadrants(image, 40, 8, Color4B(160, 32, 32, 191), Color4B(32, 160, 32, 191),
                  Color4B(32, 32, 160, 191), Color4B(160, 160, 32, 191));
  // Flipped in X, the trimmed rect moves to the mirrored offset: (78, 42) to (90, 52),
  // white corner now top right.
  EXPECT_TRUE(test::colourNear(pixel(image, 88, 50), kWhite));
  EXPECT_TRUE(test::colourNear(pixel(image, 79, 44), kMagenta));
  EXPECT_TRUE(test::colourNear(pixel(image, 92, 47), grey));
}

constexpr int kBodyTag = 7;

// A tree of sprites with nested transforms, z orders, colours and a hidden branch.
Node* buildTree(Node* root) {
  Sprite* body = Sprite::createWithSpriteFrameName("f1_quad.png");
  body->setPosition(30, 34);
  body->setRotation(30);
  body->setScale(1.25f);
  root->addChild(body, 1, kBodyTag);

  Sprite* arm = Sprite::createWithSpriteFrameName("f3_quad_rot.png");
  arm->setPosition(32, 16);  // the body's top-right corner
  arm->setScale(0.5f);
  arm->setFlippedY(true);
  body->addChild(arm, 1);

  Sprite* shadow = Sprite::createWithSpriteFrameName("f1_dot.png");
  shadow->setPosition(4, 2);
  shadow->setColor(Color3B(0, 200, 255));
  body->addChild(shadow, -1);

  Sprite* back = Sprite::createWithSpriteFrameName("f2_quad_rot.png");
  back->setPosition(66, 30);
  back->setSkewX(20);
  back->setOpacity(160);
  root->addChild(back, -1);

  Sprite* hidden = Sprite::createWithSpriteFrameName("f3_dot.png");
  hidden->setPosition(80, 50);
  hidden->setVisible(false);
  root->addChild(hidden);
  Sprite* underHidden = Sprite::createWithSpriteFrameName("f3_quad.png");
  hidden->addChild(underHidden);

  Sprite* stripes = Sprite::createWithSpriteFrameName("f2_stripes.png");
  stripes->setPosition(80, 14);
  stripes->setScale(2, 1);
  root->addChild(stripes, 2);
  return root;
}

TEST_F(SpriteDrawingTest, BatchNodeDrawsLikeSeparateSprites) {
  SpriteBatchNode* batch = SpriteBatchNode::create("sheet.png");
  buildTree(batch);
  const test::RgbaImage batched = render(batch);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  EXPECT_TRUE(test::matchesGolden(batched, "sprites_batch"));

  Node* plain = buildTree(Node::create());
  const test::RgbaImage separate = render(plain);
  int different = 0;
  for (size_t i = 0; i < batched.pixels.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(batched.pixels[i + c] - separate.pixels[i + c]) > 8) {
        ++different;
        break;
      }
    }
  }
  // The two paths may round edge pixels of turned quads differently, nothing more.
  EXPECT_LE(different, 6) << "pixels that differ between batched and separate drawing";

  // Changing a batched sprite shows at the next frame: level now, 40 × 20 from (10, 24),
  // tinted red, so its red quadrant stays red and its blue one turns black.
  auto* body = static_cast<Sprite*>(batch->getChildByTag(kBodyTag));
  body->setRotation(0);
  body->setColor(Color3B(255, 0, 0));
  const test::RgbaImage changed = render(batch);
  EXPECT_TRUE(test::colourNear(pixel(changed, 14, 40), kRed));
  EXPECT_TRUE(test::colourNear(pixel(changed, 14, 28), Color4B(0, 0, 0, 255)));
}

TEST_F(SpriteDrawingTest, SpritesSharingATextureTakeOneDrawCall) {
  constexpr int kCount = 600;
  Node* root = Node::create();
  for (int i = 0; i < kCount; ++i) root->addChild(framed("f1_quad.png", float(i % 90), 10));
  render(root);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  EXPECT_EQ(renderer()->getDrawnVertices(), size_t(kCount) * 6);

  // Beyond the renderer's buffer, one call per buffer.
  for (int i = kCount; i < 2 * kCount; ++i) root->addChild(framed("f1_quad.png", 50, 30));
  render(root);
  EXPECT_EQ(renderer()->getDrawnBatches(), size_t(2 * kCount + 1023) / 1024);

  // A batch node takes one call for any number of sprites.
  SpriteBatchNode* batch = SpriteBatchNode::create("sheet.png", 3000);
  for (int i = 0; i < 3000; ++i) {
    Sprite* sprite = framed("f2_ghost.png", float(i % 96), float(i % 64));
    batch->addChild(sprite);
  }
  render(batch);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  EXPECT_EQ(renderer()->getDrawnVertices(), size_t(3000) * 6);

  // Alternating materials break the run.
  Node* mixed = Node::create();
  for (int i = 0; i < 10; ++i) {
    Sprite* sprite = i % 2 ? framed("f1_quad.png", 30, 30) : Sprite::create("hero.png");
    sprite->setPosition(30, 30);
    mixed->addChild(sprite);
  }
  render(mixed);
  EXPECT_EQ(renderer()->getDrawnBatches(), 10u);
}

}  // namespace
