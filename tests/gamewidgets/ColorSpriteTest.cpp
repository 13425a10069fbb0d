// The colour-filter sprite drawn headless: each filter's colours probed on a texture of
// white, red, grey and transparent texels, and the way back to the normal look.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "game/widgets/ColorSprite.h"
#include "kite/2d/Layer.h"
#include "kite/renderer/Texture2D.h"
#include "support/GoldenImage.h"
#include "ui/UiFixture.h"

namespace {

using Rgb = std::array<int, 3>;

class ColorSpriteTest : public test::UiSceneTest {
 protected:
  // 2 × 2 texels, top row first: white, red / grey (128), transparent.
  static kite::Texture2D* probeTexture() {
    const uint8_t texels[] = {255, 255, 255, 255, 255, 0, 0, 255, 128, 128, 128, 255, 0, 0, 0, 0};
    auto* texture = new kite::Texture2D();
    texture->initWithData(texels, sizeof texels, kite::Texture2D::PixelFormat::RGBA8888, 2, 2,
                          kite::Size(2, 2));
    texture->setAliasTexParameters();
    texture->autorelease();
    return texture;
  }
  // The sprite scaled to cover the view, each texel a 40 × 40 block.
  kite::Scene* show(ColorSprite* sprite) {
    sprite->setAnchorPoint(kite::Point(0, 0));
    sprite->setScale(kUiSize / sprite->getContentSize().width);
    return runWithRoot(sprite);
  }
  static Rgb rgbAt(const test::RgbaImage& image, int x, int y) {
    const uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
  }
  static void expectNear(const Rgb& actual, const Rgb& expected, const char* what) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(std::abs(actual[i] - expected[i]), 2)
          << what << ": (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ")";
    }
  }
};

TEST_F(ColorSpriteTest, FiltersWriteLuminanceIntoTheirChannels) {
  auto* sprite = new ColorSprite();
  ASSERT_TRUE(sprite->initWithTexture(probeTexture(), kite::Rect(0, 0, 2, 2)));
  sprite->autorelease();
  show(sprite);
  // Texels: white, red (luminance 76), grey 128 (128), transparent (the black clear colour).
  const struct {
    int filter;
    Rgb white, red, grey;
  } cases[] = {
      {ColorSprite::kGrey, {255, 255, 255}, {76, 76, 76}, {128, 128, 128}},
      {ColorSprite::kRed, {255, 0, 0}, {76, 0, 0}, {128, 0, 0}},
      {ColorSprite::kGreen, {0, 255, 0}, {0, 76, 0}, {0, 128, 0}},
      {ColorSprite::kBlue, {0, 0, 255}, {0, 0, 76}, {0, 0, 128}},
      {ColorSprite::kYellow, {255, 255, 0}, {76, 76, 0}, {128, 128, 0}},
      {ColorSprite::kPurple, {255, 0, 255}, {76, 0, 76}, {128, 0, 128}},
      {ColorSprite::kSky, {0, 255, 255}, {0, 76, 76}, {0, 128, 128}},
      {ColorSprite::kNormal, {255, 255, 255}, {255, 0, 0}, {128, 128, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    sprite->setSpriteColor(c.filter);
    EXPECT_EQ(sprite->getFilter(), c.filter);
    const test::RgbaImage frame = drawFrame();
    expectNear(rgbAt(frame, 20, 20), c.white, "white");
    expectNear(rgbAt(frame, 60, 20), c.red, "red");
    expectNear(rgbAt(frame, 20, 60), c.grey, "grey");
    expectNear(rgbAt(frame, 60, 60), {0, 0, 0}, "transparent");
  }
}

TEST_F(ColorSpriteTest, CreatedFilteredAndRestored) {
  // Opaque blue (luminance 29), green from the first frame.
  ColorSprite* sprite = ColorSprite::create("ui_solid_blue.png", ColorSprite::kGreen);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->getName(), "ui_solid_blue.png");
  show(sprite);
  expectNear(rgbAt(drawFrame(), 40, 40), {0, 29, 0}, "created green");
  // Colour and opacity do not tint a filtered sprite.
  sprite->setColor(kite::Color3B(255, 0, 0));
  sprite->setOpacity(64);
  expectNear(rgbAt(drawFrame(), 40, 40), {0, 29, 0}, "tinted");
  sprite->setColor(kite::Color3B(255, 255, 255));
  sprite->setOpacity(255);
  for (int unknown : {8, -1}) {
    sprite->setSpriteSky();
    expectNear(rgbAt(drawFrame(), 40, 40), {0, 29, 29}, "sky");
    sprite->setSpriteColor(unknown);
    EXPECT_EQ(sprite->getFilter(), ColorSprite::kNormal);
    expectNear(rgbAt(drawFrame(), 40, 40), {0, 0, 255}, "restored");
  }
  // A missing file shows the engine's placeholder picture; only an empty name fails.
  EXPECT_EQ(ColorSprite::create("", ColorSprite::kGrey), nullptr);
  EXPECT_EQ(ColorSprite::createWithSpriteFrame(nullptr, ColorSprite::kGrey), nullptr);
}

TEST_F(ColorSpriteTest, ASpriteMadeWithNewReturnsToNormalToo) {
  auto* sprite = new ColorSprite();
  sprite->autorelease();
  EXPECT_TRUE(sprite->getName().empty());
  sprite->setSpriteNormal();  // never filtered: nothing to restore
  ASSERT_TRUE(sprite->initWithTexture(probeTexture(), kite::Rect(0, 0, 2, 2)));
  kite::GLProgram* normal = sprite->getShaderProgram();
  sprite->setSpriteGray();
  EXPECT_NE(sprite->getShaderProgram(), normal);
  sprite->setSpriteNormal();
  EXPECT_EQ(sprite->getShaderProgram(), normal);
  show(sprite);
  expectNear(rgbAt(drawFrame(), 60, 20), {255, 0, 0}, "red again");
}

TEST_F(ColorSpriteTest, EachFilterMatchesItsGolden) {
  // Nine colour cells, the picture stretched over the view.
  for (int filter = ColorSprite::kGrey; filter <= ColorSprite::kSky; ++filter) {
    SCOPED_TRACE(filter);
    ColorSprite* sprite = ColorSprite::create("ui_cells.png", filter);
    ASSERT_NE(sprite, nullptr);
    sprite->setAnchorPoint(kite::Point(0, 0));
    sprite->setScaleX(float(kUiSize) / sprite->getContentSize().width);
    sprite->setScaleY(float(kUiSize) / sprite->getContentSize().height);
    runWithRoot(sprite);
    EXPECT_TRUE(test::matchesGolden(drawFrame(), "colorsprite_filter_" + std::to_string(filter)));
  }
}

}  // namespace
