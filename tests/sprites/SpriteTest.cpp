// Sprite state: textures, rectangles and texture coordinates, trimming offsets, blend
// functions and vertex colours, frames, and culling.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SpriteFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"

namespace {

using kite::BlendFunc;
using kite::Color4B;
using kite::Point;
using kite::Rect;
using kite::Size;
using kite::Sprite;
using kite::SpriteFrame;
using kite::Tex2F;
using kite::V3F_C4B_T2F_Quad;

class SpriteStateTest : public test::SpriteTest {
 protected:
  // An empty RGBA texture of the given size, autoreleased.
  kite::Texture2D* blankTexture(int width, int height) {
    auto* texture = new kite::Texture2D();
    // Zero-filled pixels, with the byte count computed in size_t so that width × height × 4 cannot
    // overflow int.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    texture->initWithData(pixels.data(), ssize_t(pixels.size()),
                          kite::Texture2D::PixelFormat::RGBA8888, width, height,
                          Size(float(width), float(height)));
    // autorelease hands ownership to the current pool, which the fixture clears in TearDown.
    texture->autorelease();
    return texture;
  }
};

void expectTexCoord(const Tex2F& actual, float u, float v) {
  // A few ULPs of slack are allowed, since u and v are divisions by the texture size.
  EXPECT_FLOAT_EQ(actual.u, u);
  EXPECT_FLOAT_EQ(actual.v, v);
}

TEST_F(SpriteStateTest, WithoutATextureShowsTheWhiteTexture) {
  Sprite* sprite = Sprite::create();
  ASSERT_NE(sprite, nullptr);
  // A sprite without a texture uses the white texture cached under this key, with a zero rect and
  // zero content size.
  EXPECT_EQ(sprite->getTexture(), textureCache()->getTextureForKey("/cc_2x2_white_image"));
  EXPECT_EQ(sprite->getTextureRect(), Rect::ZERO);
  EXPECT_EQ(sprite->getContentSize(), Size::ZERO);
  EXPECT_EQ(sprite->getAnchorPoint(), Point(0.5f, 0.5f));
}

TEST_F(SpriteStateTest, AMissingFileShowsTheNoImageTextureAtItsSize) {
  Sprite* sprite = Sprite::create("nowhere.png");
  ASSERT_NE(sprite, nullptr);
  // Asking for the same missing name again returns the same placeholder texture the sprite got.
  kite::Texture2D* placeholder = textureCache()->addImage("nowhere.png");
  EXPECT_EQ(sprite->getTexture(), placeholder);
  EXPECT_EQ(sprite->getContentSize(), placeholder->getContentSize());
  EXPECT_GT(sprite->getContentSize().width, 0);

  // An empty name or a null frame makes creation fail with null rather than giving a placeholder.
  EXPECT_EQ(Sprite::create(""), nullptr);
  EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

// On a non-premultiplied texture, opacity sets only alpha. On a premultiplied one, RGB is scaled
// by opacity/255: 255 × 128/255 = 128, and colour 200,100,0 becomes 100,50,0.
TEST_F(SpriteStateTest, OpacityScalesColoursOnlyOnPremultipliedTextures) {
  Sprite* png = Sprite::create("sheet.png");
  EXPECT_EQ(png->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
  EXPECT_FALSE(png->isOpacityModifyRGB());
  png->setOpacity(128);
  EXPECT_EQ(png->getQuad().tl.colors, Color4B(255, 255, 255, 128));
  png->setColor(kite::Color3B(10, 20, 30));
  EXPECT_EQ(png->getQuad().br.colors, Color4B(10, 20, 30, 128));

  // Text textures are premultiplied: the placeholder frame's is one.
  Sprite* text = Sprite::createWithSpriteFrameName("no such frame");
  EXPECT_EQ(text->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
  EXPECT_TRUE(text->isOpacityModifyRGB());
  text->setOpacity(128);
  EXPECT_EQ(text->getQuad().bl.colors, Color4B(128, 128, 128, 128));
  text->setColor(kite::Color3B(200, 100, 0));
  EXPECT_EQ(text->getQuad().tr.colors, Color4B(100, 50, 0, 128));
}

TEST_F(SpriteStateTest, RotatedRectsTurnTheTextureCoordinates) {
  // Rotated, the 30 × 40 rect is read sideways from 40 × 30 texels at (10,20): u spans 10 to 50
  // and v spans 20 to 50 over the 128-wide texture.
  Sprite* sprite = Sprite::createWithTexture(blankTexture(128, 128), Rect(10, 20, 30, 40), true);
  const V3F_C4B_T2F_Quad& quad = sprite->getQuad();
  expectTexCoord(quad.bl.texCoords, 10 / 128.0f, 20 / 128.0f);
  expectTexCoord(quad.br.texCoords, 10 / 128.0f, 50 / 128.0f);
  expectTexCoord(quad.tl.texCoords, 50 / 128.0f, 20 / 128.0f);
  expectTexCoord(quad.tr.texCoords, 50 / 128.0f, 50 / 128.0f);
  // The corners span the unrotated rect.
  EXPECT_EQ(sprite->getContentSize(), Size(30, 40));
  EXPECT_FLOAT_EQ(quad.tr.vertices.x, 30);
  EXPECT_FLOAT_EQ(quad.tr.vertices.y, 40);

  Sprite* upright = Sprite::createWithTexture(blankTexture(128, 128), Rect(10, 20, 30, 40));
  // Upright, v runs downwards: bl takes v = (20+40)/128, and tr takes u = (10+30)/128, v = 20/128.
  expectTexCoord(upright->getQuad().bl.texCoords, 10 / 128.0f, 60 / 128.0f);
  expectTexCoord(upright->getQuad().tr.texCoords, 40 / 128.0f, 20 / 128.0f);
}

TEST_F(SpriteStateTest, FlippingTwiceRestoresTheQuad) {
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotated" : "upright");
    Sprite* sprite = Sprite::createWithTexture(blankTexture(64, 64), Rect(4, 8, 16, 12), rotated);
    const V3F_C4B_T2F_Quad before = sprite->getQuad();
    sprite->setFlippedX(false);
    // memcmp compares the whole quad byte by byte (vertices, colours and coordinates), so setting
    // a flag to its current value must change nothing.
    EXPECT_EQ(std::memcmp(&before, &sprite->getQuad(), sizeof before), 0);

    sprite->setFlippedX(true);
    EXPECT_NE(std::memcmp(&before, &sprite->getQuad(), sizeof before), 0);
    // Flipping X swaps what the left and right corners show.
    EXPECT_FLOAT_EQ(sprite->getQuad().bl.texCoords.u, before.br.texCoords.u);
    EXPECT_FLOAT_EQ(sprite->getQuad().bl.texCoords.v, before.br.texCoords.v);
    sprite->setFlippedX(false);
    EXPECT_EQ(std::memcmp(&before, &sprite->getQuad(), sizeof before), 0);

    sprite->setFlippedY(true);
    // Flipping Y swaps what the bottom and top corners show.
    EXPECT_FLOAT_EQ(sprite->getQuad().bl.texCoords.u, before.tl.texCoords.u);
    EXPECT_FLOAT_EQ(sprite->getQuad().bl.texCoords.v, before.tl.texCoords.v);
    sprite->setFlippedY(false);
    EXPECT_EQ(std::memcmp(&before, &sprite->getQuad(), sizeof before), 0);
  }
}

TEST_F(SpriteStateTest, TrimmedFramesSitAtTheirOffsetInTheUntrimmedBox) {
  SpriteFrame* frame = SpriteFrame::createWithTexture(blankTexture(128, 128), Rect(0, 0, 80, 60),
                                                      false, Point(2, -3), Size(100, 100));
  Sprite* sprite = Sprite::createWithSpriteFrame(frame);
  EXPECT_EQ(sprite->getContentSize(), Size(100, 100));
  // The 80 × 60 trimmed rect is centred in the 100 × 100 box, then moved by the offset: x =
  // (100−80)/2 + 2 = 12 and y = (100−60)/2 − 3 = 17, so the top edge is at 17 + 60 = 77.
  EXPECT_EQ(sprite->getOffsetPosition(), Point(12, 17));
  EXPECT_FLOAT_EQ(sprite->getQuad().bl.vertices.x, 12);
  EXPECT_FLOAT_EQ(sprite->getQuad().tr.vertices.y, 77);

  // Flipping mirrors the offset.
  sprite->setFlippedX(true);
  // Flipping X negates the offset's x, giving 10 − 2 = 8; flipping Y then negates y, giving 20 + 3
  // = 23.
  EXPECT_EQ(sprite->getOffsetPosition(), Point(8, 17));
  sprite->setFlippedY(true);
  EXPECT_EQ(sprite->getOffsetPosition(), Point(8, 23));
}

TEST_F(SpriteStateTest, KnowsWhichFrameItShows) {
  kite::SpriteFrameCache::getInstance()->addSpriteFrames("sheet_f3.plist");
  SpriteFrame* dot = kite::SpriteFrameCache::getInstance()->getSpriteFrame("f3_dot.png");
  SpriteFrame* quad = kite::SpriteFrameCache::getInstance()->getSpriteFrame("f3_quad.png");
  Sprite* sprite = Sprite::createWithSpriteFrame(dot);
  EXPECT_TRUE(sprite->isFrameDisplayed(dot));
  EXPECT_FALSE(sprite->isFrameDisplayed(quad));
  EXPECT_FALSE(sprite->isFrameDisplayed(nullptr));

  SpriteFrame* shown = sprite->getSpriteFrame();
  // getSpriteFrame returns a different object with equal values, and isFrameDisplayed still
  // accepts it, so the match is not by pointer alone.
  EXPECT_NE(shown, dot);
  EXPECT_EQ(shown->getRectInPixels(), dot->getRectInPixels());
  EXPECT_EQ(shown->getOffsetInPixels(), dot->getOffsetInPixels());
  EXPECT_EQ(shown->getOriginalSizeInPixels(), dot->getOriginalSizeInPixels());
  EXPECT_TRUE(sprite->isFrameDisplayed(shown));

  // The name is looked up in the frame cache, and the content size becomes that frame's 32 × 16.
  sprite->setSpriteFrame("f3_quad.png");
  EXPECT_TRUE(sprite->isFrameDisplayed(quad));
  EXPECT_EQ(sprite->getContentSize(), Size(32, 16));
  sprite->setDisplayFrame(dot);
  EXPECT_TRUE(sprite->getDisplayFrame()->getRect().equals(dot->getRect()));

  // A whole file as texture takes its whole rect.
  sprite->setTexture(std::string("hero.png"));
  EXPECT_EQ(sprite->getTexture(), textureCache()->addImage("hero.png"));
  EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 64, 64));
}

TEST_F(SpriteStateTest, SkipsDrawingWhileOutsideTheWindow) {
  Sprite* sprite = Sprite::create("sheet.png", Rect(0, 0, 32, 16));
  sprite->setPosition(-100, 30);
  render(sprite);
  // The sprite spans x −116 to −84 in a 96-wide window, so no batch is drawn.
  EXPECT_EQ(renderer()->getDrawnBatches(), 0u);
  // Unchanged transform: the last test stands.
  render(sprite);
  EXPECT_EQ(renderer()->getDrawnBatches(), 0u);

  sprite->setPosition(40, 30);
  render(sprite);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  // Rendering again with the same transform still draws exactly one batch.
  render(sprite);
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
}

TEST_F(SpriteStateTest, DescribesItselfWithTagAndTexture) {
  Sprite* sprite = Sprite::create("sheet.png");
  sprite->setTag(7);
  // The description embeds the GL name of the cached sheet texture.
  EXPECT_EQ(sprite->getDescription(),
            "<Sprite | Tag = 7, TextureID = " +
                std::to_string(textureCache()->addImage("sheet.png")->getName()) + ">");
}

}  // namespace
