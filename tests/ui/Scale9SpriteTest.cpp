// The nine-slice sprite: how it cuts a region, lays the pieces out at any size and draws.
#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/ui/Scale9Sprite.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Point;
using kite::Rect;
using kite::Size;
using kite::Sprite;
using kite::extension::Scale9Sprite;

// The values are the piece indices taken by getPiece and match each piece's tag: centre 0, the
// four edges 1 to 4, and the four corners 5 to 8.
enum Piece {
  kCentre,
  kTop,
  kLeft,
  kRight,
  kBottom,
  kTopRight,
  kTopLeft,
  kBottomRight,
  kBottomLeft
};

class Scale9SpriteTest : public test::UiSceneTest {};

TEST_F(Scale9SpriteTest, ZeroInsetsCutTheWholeTextureIntoThirds) {
  Scale9Sprite* sprite = Scale9Sprite::create("ui_cells.png");
  ASSERT_NE(sprite, nullptr);
  // The texture is 90 by 30, so thirds are 30 by 10 each.
  EXPECT_EQ(sprite->getOriginalSize(), Size(90, 30));
  EXPECT_EQ(sprite->getContentSize(), Size(90, 30));
  EXPECT_EQ(sprite->getAnchorPoint(), Point(0.5f, 0.5f));
  for (int piece = kCentre; piece <= kBottomLeft; ++piece) {
    Sprite* s = sprite->getPiece(piece);
    ASSERT_NE(s, nullptr) << piece;
    EXPECT_EQ(s->getContentSize(), Size(30, 10)) << piece;
    EXPECT_EQ(s->getTag(), piece);
    // The centre draws at z 0, edges at 1 and corners at 2, so corners lie above edges.
    EXPECT_EQ(s->getLocalZOrder(), piece == kCentre ? 0 : piece <= kBottom ? 1 : 2);
  }
  // The region of a piece is cut from the texture's top-left corner down.
  EXPECT_TRUE(sprite->getPiece(kTopRight)->getTextureRect().equals(Rect(60, 0, 30, 10)));
  EXPECT_TRUE(sprite->getPiece(kBottom)->getTextureRect().equals(Rect(30, 20, 30, 10)));

  // The original size gives every piece scale 1.
  sprite->setPreferredSize(Size(90, 30));
  for (int piece = kCentre; piece <= kBottomLeft; ++piece) {
    EXPECT_EQ(sprite->getPiece(piece)->getScaleX(), 1) << piece;
    EXPECT_EQ(sprite->getPiece(piece)->getScaleY(), 1) << piece;
  }
  // Piece positions grow upward from the bottom-left, so the top-right corner sits at (60, 20).
  EXPECT_EQ(sprite->getPiece(kTopRight)->getPosition(), Point(60, 20));
}

TEST_F(Scale9SpriteTest, ASizeBelowTheCornersScalesThemAndTheCentreVanishes) {
  Scale9Sprite* sprite = Scale9Sprite::create("ui_cells.png");
  sprite->setPreferredSize(Size(40, 30));
  // A width of 40 is below the two 30-wide corners (60 in all), so the side columns shrink by 40 /
  // 60.
  const float capScale = 40.0f / 60.0f;
  for (int piece : {kBottomLeft, kBottomRight, kTopLeft, kTopRight, kLeft, kRight}) {
    EXPECT_FLOAT_EQ(sprite->getPiece(piece)->getScaleX(), capScale) << piece;
  }
  EXPECT_EQ(sprite->getPiece(kCentre)->getScaleX(), 0);
  // The right column starts at 30 x 2/3 = 20.
  EXPECT_FLOAT_EQ(sprite->getPiece(kBottomRight)->getPositionX(), 20);
  EXPECT_FLOAT_EQ(sprite->getPiece(kRight)->getPositionX(), 20);

  // A centre column of zero width: scale 0, never a division by zero.
  Scale9Sprite* noCentre = Scale9Sprite::create("ui_cells.png", Rect::ZERO, Rect(30, 10, 0, 10));
  ASSERT_NE(noCentre, nullptr);
  noCentre->setPreferredSize(Size(120, 30));
  EXPECT_EQ(noCentre->getPiece(kCentre)->getScaleX(), 0);
  // Even at width 120 the right column's position stays a finite number.
  EXPECT_TRUE(std::isfinite(noCentre->getPiece(kRight)->getPositionX()));
}

TEST_F(Scale9SpriteTest, MarginsBecomeInsetsAndAllZeroMarginsRestoreThirds) {
  Scale9Sprite* sprite = Scale9Sprite::create("ui_cells.png");
  sprite->setPreferredSize(Size(120, 40));
  sprite->setInsetLeft(5);
  // A left margin of 5 with the others at zero gives insets at x 5, y 0, 90 - 5 = 85 wide and 30
  // high.
  EXPECT_TRUE(sprite->getCapInsets().equals(Rect(5, 0, 85, 30)));
  // The top-left corner is the left margin wide and the top margin (0) high.
  EXPECT_EQ(sprite->getPiece(kTopLeft)->getContentSize(), Size(5, 0));
  EXPECT_EQ(sprite->getContentSize(), Size(120, 40));  // kept across the rebuild
  sprite->setInsetLeft(0);
  // With every margin back at zero the insets become Rect::ZERO, which again means thirds.
  EXPECT_TRUE(sprite->getCapInsets().equals(Rect::ZERO));
  EXPECT_EQ(sprite->getPiece(kTopLeft)->getContentSize(), Size(30, 10));
}

TEST_F(Scale9SpriteTest, ColourIsKeptAcrossRebuildsButNotBeforeTheFirstBuild) {
  Scale9Sprite* empty = Scale9Sprite::create();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getPiece(kCentre), nullptr);
  empty->setColor(Color3B(10, 20, 30));
  ASSERT_TRUE(empty->initWithFile("ui_cells.png"));
  // A colour set before the first build is not applied to the pieces.
  EXPECT_EQ(empty->getPiece(kCentre)->getColor(), Color3B::WHITE);
  empty->setColor(Color3B(10, 20, 30));
  empty->setOpacity(99);
  empty->setCapInsets(Rect(10, 5, 70, 20));
  // After the build, colour and opacity carry over when new insets rebuild the pieces.
  EXPECT_EQ(empty->getPiece(kCentre)->getColor(), Color3B(10, 20, 30));
  EXPECT_EQ(empty->getPiece(kTop)->getOpacity(), 99);

  // No image at all: the creators fail.
  EXPECT_EQ(Scale9Sprite::create(std::string()), nullptr);
  // An unknown frame name gives the placeholder picture.
  EXPECT_NE(Scale9Sprite::createWithSpriteFrameName("no such frame"), nullptr);
  // A copy with other insets over the same texture region.
  Scale9Sprite* copy = empty->resizableSpriteWithCapInsets(Rect(1, 1, 88, 28));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getPiece(kTopLeft)->getContentSize(), Size(1, 1));
  // The copy shares the original's batch node.
  EXPECT_EQ(copy->getBatchNode(), empty->getBatchNode());
}

TEST_F(Scale9SpriteTest, PreferredSizeLaysOutAtOnceContentSizeAtTheNextDraw) {
  Scale9Sprite* sprite = Scale9Sprite::create("ui_frame.png", Rect::ZERO, Rect(4, 4, 4, 4));
  ASSERT_NE(sprite, nullptr);
  sprite->setPosition(Point(40, 40));
  runWithRoot(sprite);
  sprite->setPreferredSize(Size(40, 20));
  // With 4-point corners and a 40 by 20 size, the top-right corner sits at (40 - 4, 20 - 4).
  EXPECT_EQ(sprite->getPiece(kTopRight)->getPosition(), Point(36, 16));
  sprite->setContentSize(Size(60, 30));
  // setContentSize does not lay out at once; the pieces move only at the next draw.
  EXPECT_EQ(sprite->getPiece(kTopRight)->getPosition(), Point(36, 16));
  const test::RgbaImage picture = drawFrame();
  // Now 60 by 30: (60 - 4, 30 - 4).
  EXPECT_EQ(sprite->getPiece(kTopRight)->getPosition(), Point(56, 26));
  // Spans 10..70 × 25..55: a red frame 4 wide, the white top-left corner, green inside.
  EXPECT_TRUE(test::colourNear(test::pixel(picture, 12, 53), Color4B(255, 255, 255, 255)));
  EXPECT_TRUE(test::colourNear(test::pixel(picture, 40, 26), Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(test::colourNear(test::pixel(picture, 68, 40), Color4B(255, 0, 0, 255)));
  EXPECT_TRUE(test::colourNear(test::pixel(picture, 40, 40), Color4B(0, 255, 0, 255)));
  // The point x 8 lies left of the sprite's span, so the black background shows there.
  EXPECT_TRUE(test::colourNear(test::pixel(picture, 8, 40), Color4B(0, 0, 0, 255)));
}

TEST_F(Scale9SpriteTest, AFrameOfTheWholeTextureCutsTheSamePiecesAsItsFile) {
  Scale9Sprite* upright = Scale9Sprite::create("ui_frame.png", Rect::ZERO, Rect(4, 4, 4, 4));
  ASSERT_NE(upright, nullptr);
  kite::Texture2D* texture = upright->getPiece(kCentre)->getTexture();
  kite::SpriteFrame* frame = kite::SpriteFrame::createWithTexture(texture, Rect(0, 0, 12, 12),
                                                                  false, Point::ZERO, Size(12, 12));
  Scale9Sprite* fromFrame = Scale9Sprite::createWithSpriteFrame(frame, Rect(4, 4, 4, 4));
  ASSERT_NE(fromFrame, nullptr);
  for (int piece = kCentre; piece <= kBottomLeft; ++piece) {
    EXPECT_TRUE(fromFrame->getPiece(piece)->getTextureRect().equals(
        upright->getPiece(piece)->getTextureRect()))
        << piece;
  }
}

TEST_F(Scale9SpriteTest, ARotatedFrameShowsTheSamePictureAsAnUnrotatedOne) {
  Scale9Sprite* upright = Scale9Sprite::create("ui_frame.png", Rect::ZERO, Rect(4, 4, 4, 4));
  Sprite* stored = Sprite::create("ui_frame_rotated.png");
  ASSERT_NE(upright, nullptr);
  ASSERT_NE(stored, nullptr);
  kite::SpriteFrame* frame = kite::SpriteFrame::createWithTexture(
      stored->getTexture(), Rect(0, 0, 12, 12), true, Point::ZERO, Size(12, 12));
  Scale9Sprite* rotated = Scale9Sprite::createWithSpriteFrame(frame, Rect(4, 4, 4, 4));
  ASSERT_NE(rotated, nullptr);
  kite::Node* root = kite::Node::create();
  for (Scale9Sprite* sprite : {upright, rotated}) {
    sprite->setPreferredSize(Size(30, 30));
    root->addChild(sprite);
  }
  upright->setPosition(Point(20, 40));
  rotated->setPosition(Point(60, 40));
  runWithRoot(root);
  const test::RgbaImage picture = drawFrame();
  int compared = 0;
  for (int y = 26; y < 55; y += 2) {
    for (int x = 6; x < 35; x += 2) {
      // The sprites stand 40 apart, so each sampled pixel of the upright one is compared with the
      // pixel 40 to the right, within a tolerance of 8.
      EXPECT_TRUE(test::colourNear(test::pixel(picture, x + 40, y), test::pixel(picture, x, y), 8))
          << "at (" << x << ", " << y << ")";
      ++compared;
    }
  }
  // Sampling every second pixel from 26 to 54 and from 6 to 34 gives 15 rows and 15 columns.
  EXPECT_EQ(compared, 15 * 15);
  // The white corner stays at the top left.
  EXPECT_TRUE(test::colourNear(test::pixel(picture, 47, 53), Color4B(255, 255, 255, 255)));
}

TEST_F(Scale9SpriteTest, NewInsetsOnADrawnSpriteKeepItsPiecesAndDrawAsAFreshOne) {
  Scale9Sprite* fresh = Scale9Sprite::create("ui_frame.png", Rect::ZERO, Rect(4, 4, 4, 4));
  Scale9Sprite* changed = Scale9Sprite::create("ui_frame.png", Rect::ZERO, Rect(2, 2, 8, 8));
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(changed, nullptr);
  kite::Node* root = kite::Node::create();
  for (Scale9Sprite* sprite : {fresh, changed}) {
    sprite->setPreferredSize(Size(30, 30));
    root->addChild(sprite);
  }
  fresh->setPosition(Point(20, 40));
  changed->setPosition(Point(60, 40));
  runWithRoot(root);
  // The changed sprite is drawn once before its insets change, so the rebuild happens on a sprite
  // that has already been drawn.
  drawFrame();
  Sprite* corner = changed->getPiece(kTopLeft);
  changed->setCapInsets(Rect(4, 4, 4, 4));
  // Changing the insets reuses the existing piece sprites instead of creating new ones.
  EXPECT_EQ(changed->getPiece(kTopLeft), corner);
  // The 30 by 30 preferred size survives the change.
  EXPECT_EQ(changed->getContentSize(), Size(30, 30));
  for (int piece = kCentre; piece <= kBottomLeft; ++piece) {
    EXPECT_TRUE(
        changed->getPiece(piece)->getTextureRect().equals(fresh->getPiece(piece)->getTextureRect()))
        << piece;
  }
  const test::RgbaImage picture = drawFrame();
  for (int y = 26; y < 55; y += 2) {
    for (int x = 6; x < 35; x += 2) {
      // After the change, both sprites must draw almost pixel for pixel alike, within a tolerance
      // of 2.
      EXPECT_TRUE(test::colourNear(test::pixel(picture, x + 40, y), test::pixel(picture, x, y), 2))
          << "at (" << x << ", " << y << ")";
    }
  }
}

}  // namespace
