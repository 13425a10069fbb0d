// Layouts drawn headless by the director and compared with reference pictures:
// backgrounds, stencil and scissor clipping nested in each other and in clipping nodes.
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "kite/2d/ClippingNode.h"
#include "kite/2d/DrawNode.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/LayerGradient.h"
#include "kite/2d/Node.h"
#include "kite/2d/Sprite.h"
#include "kite/ui/Layout.h"
#include "kite/ui/Scale9Sprite.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::LayerColor;
using kite::Node;
using kite::Point;
using kite::Rect;
using kite::Size;
using kite::ui::Layout;

// The colours the pixel checks compare with: black where nothing was drawn, and grey matching the
// (80, 80, 80) fill used by the clipping tests.
const Color4B kLayoutBlack(0, 0, 0, 255);
const Color4B kLayoutRed(255, 0, 0, 255);
const Color4B kLayoutGreen(0, 255, 0, 255);
const Color4B kLayoutBlue(0, 0, 255, 255);
const Color4B kLayoutGrey(80, 80, 80, 255);

// A layout whose protected children a test can count.
class ProtectedCountLayout : public Layout {
 public:
  static ProtectedCountLayout* create() {
    auto* layout = new ProtectedCountLayout();
    return kite::autoreleasedOrNull(layout, layout->init());
  }
  // The number of the layout's protected children, which is where its background renderers are
  // expected to be.
  ssize_t protectedCount() const { return _protectedChildren.size(); }
};

class LayoutDrawingTest : public test::UiSceneTest {
 protected:
  // The default clippingType of −1 leaves clipping off; any value from 0 up sets that type and
  // then turns clipping on.
  static Layout* layoutAt(const Point& position, const Size& size, int clippingType = -1) {
    Layout* layout = Layout::create();
    layout->setSize(size);
    layout->setPosition(position);
    if (clippingType >= 0) {
      layout->setClippingType(clippingType);
      layout->setClippingEnabled(true);
    }
    return layout;
  }
  static void fill(Layout* layout, const Color3B& colour) {
    layout->setBackGroundColorType(kite::ui::BG_COLOR_SOLID);
    layout->setBackGroundColor(colour);
  }
  // A layer far larger than the view: whatever shows of it is the clip.
  static LayerColor* flood(const Color4B& colour) {
    // 400 × 400 from (−200, −200) spans −200..200 on both axes of its parent, which takes in every
    // pixel the checks look at.
    LayerColor* layer = LayerColor::create(colour, 400, 400);
    layer->setPosition(Point(-200, -200));
    return layer;
  }
  static kite::ClippingNode* clippingRect(const Point& position, const Size& size) {
    // The stencil is a filled white rectangle from the node's origin to `size` with no border, so
    // the clip is position..position + size; for example (5, 10) with 30 × 60 clips to x 5..35, y
    // 10..70.
    kite::DrawNode* stencil = kite::DrawNode::create();
    const Point corners[4] = {Point(0, 0), Point(size.width, 0), Point(size.width, size.height),
                              Point(0, size.height)};
    stencil->drawPolygon(corners, 4, kite::Color4F(1, 1, 1, 1), 0, kite::Color4F(1, 1, 1, 1));
    kite::ClippingNode* clipper = kite::ClippingNode::create(stencil);
    clipper->setPosition(position);
    return clipper;
  }
  // Passes when colourNear finds the pixel within `tolerance` of `expected`; the coordinates are
  // added to the message so a failure says where it happened.
  static ::testing::AssertionResult at(const test::RgbaImage& picture, int x, int y,
                                       const Color4B& expected, int tolerance = 2) {
    return test::colourNear(test::pixel(picture, x, y), expected, tolerance)
           << " at (" << x << ", " << y << ")";
  }
};

TEST_F(LayoutDrawingTest, ColourGradientImageAndNineSliceBackgrounds) {
  Node* root = Node::create();
  // Four 36 × 36 layouts sit in a 2 × 2 grid with 4-pixel gaps. The solid one covers x 2..38 and y
  // 42..78, so (20, 60) lies inside it.
  Layout* solid = layoutAt(Point(2, 42), Size(36, 36));
  fill(solid, Color3B(200, 40, 40));
  Layout* gradient = layoutAt(Point(42, 42), Size(36, 36));
  gradient->setBackGroundColorType(kite::ui::BG_COLOR_GRADIENT);
  gradient->setBackGroundColor(Color3B(255, 255, 0), Color3B(0, 0, 255));
  Layout* image = layoutAt(Point(2, 2), Size(36, 36));
  image->setBackGroundImage("ui_solid_blue.png");
  Layout* nineSlice = layoutAt(Point(42, 2), Size(36, 36));
  nineSlice->setBackGroundImage("ui_frame.png");
  nineSlice->setBackGroundImageCapInsets(Rect(4, 4, 4, 4));
  nineSlice->setBackGroundImageScale9Enabled(true);
  for (Layout* layout : {solid, gradient, image, nineSlice}) root->addChild(layout);
  runWithRoot(root);

  EXPECT_EQ(image->getBackGroundImageTextureSize(), Size(8, 8));
  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(at(picture, 20, 60, Color4B(200, 40, 40, 255)));
  // The gradient runs from the top row down; pixel centres sit half a pixel inside.
  EXPECT_TRUE(at(picture, 60, 77, Color4B(255, 255, 0, 255), 6));
  EXPECT_TRUE(at(picture, 60, 43, Color4B(0, 0, 255, 255), 14));
  // Halfway up the gradient's 42..78, between (255, 255, 0) and (0, 0, 255), each channel is about
  // 255 / 2 ≈ 128.
  EXPECT_TRUE(at(picture, 60, 60, Color4B(128, 128, 128, 255), 6));
  // The image layout's centre is 2 + 18 = 20. An 8 × 8 image there covers 16..24, so (20, 20) is
  // blue and (8, 8) is not covered.
  EXPECT_TRUE(at(picture, 20, 20, kLayoutBlue));
  EXPECT_TRUE(at(picture, 8, 8, kLayoutBlack));  // the image is 8 × 8 in the centre
  // The nine-slice layout covers x 42..78, y 2..38. (60, 20) is its middle, (60, 3) one pixel
  // above its bottom edge, and (43, 36) is near its top-left corner, each showing a different
  // slice of the frame picture.
  EXPECT_TRUE(at(picture, 60, 20, kLayoutGreen));
  EXPECT_TRUE(at(picture, 60, 3, kLayoutRed));
  EXPECT_TRUE(at(picture, 43, 36, Color4B(255, 255, 255, 255)));  // the top-left corner
  EXPECT_TRUE(test::matchesGolden(picture, "ui_layout_backgrounds"));

  // A disabled layout draws nothing, its background included.
  solid->setEnabled(false);
  EXPECT_TRUE(at(drawFrame(), 20, 60, kLayoutBlack));
}

TEST_F(LayoutDrawingTest, BackgroundRenderersFollowTypeOpacityAndNineSliceSwitch) {
  auto* layout = ProtectedCountLayout::create();
  layout->setSize(Size(20, 20));
  // Set while no colour renderer exists yet; the renderer that setBackGroundColorType makes later
  // is expected to take the 128 over.
  layout->setBackGroundColorOpacity(128);
  EXPECT_EQ(layout->getBackGroundColorOpacity(), 128);
  layout->setBackGroundColorType(kite::ui::BG_COLOR_SOLID);
  ASSERT_EQ(layout->protectedCount(), 1);
  // The colour renderer is looked up under tag −1, where the layout is expected to keep it, and it
  // is sized to the layout's 20 × 20.
  Node* colour = layout->getProtectedChildByTag(-1);
  EXPECT_NE(dynamic_cast<kite::LayerColor*>(colour), nullptr);
  EXPECT_EQ(colour->getOpacity(), 128);
  EXPECT_EQ(colour->getContentSize(), Size(20, 20));
  // Switching to a gradient replaces the solid layer rather than adding a second one: the count
  // stays 1 and the opacity carries across.
  layout->setBackGroundColorType(kite::ui::BG_COLOR_GRADIENT);
  ASSERT_EQ(layout->protectedCount(), 1);
  Node* gradient = layout->getProtectedChildByTag(-1);
  EXPECT_NE(dynamic_cast<kite::LayerGradient*>(gradient), nullptr);
  EXPECT_EQ(gradient->getLocalZOrder(), -2);
  EXPECT_EQ(gradient->getOpacity(), 128);

  Layout* framed = layoutAt(Point(0, 0), Size(30, 30));
  // An empty file name makes no image renderer.
  framed->setBackGroundImage("");
  EXPECT_EQ(framed->getBackGroundImageRenderer(), nullptr);
  // The insets are given before any image exists; the nine-slice renderer made later is expected
  // to carry them.
  framed->setBackGroundImageCapInsets(Rect(4, 4, 4, 4));
  framed->setBackGroundImage("ui_frame.png");
  EXPECT_NE(dynamic_cast<kite::Sprite*>(framed->getBackGroundImageRenderer()), nullptr);
  // Turning nine-slice on swaps the plain Sprite for a Scale9Sprite. It keeps the picture's 12 ×
  // 12 original size but is stretched to the layout's 30 × 30 and centred at (15, 15).
  framed->setBackGroundImageScale9Enabled(true);
  auto* scale9 = dynamic_cast<kite::extension::Scale9Sprite*>(framed->getBackGroundImageRenderer());
  ASSERT_NE(scale9, nullptr);
  EXPECT_TRUE(scale9->getCapInsets().equals(Rect(4, 4, 4, 4)));
  EXPECT_EQ(scale9->getOriginalSize(), Size(12, 12));
  EXPECT_EQ(scale9->getContentSize(), Size(30, 30));
  EXPECT_EQ(scale9->getPosition(), Point(15, 15));
  // Removing the image clears the renderer, and the reported texture size falls back to 0 × 0.
  framed->removeBackGroundImage();
  EXPECT_EQ(framed->getBackGroundImageRenderer(), nullptr);
  EXPECT_EQ(framed->getBackGroundImageTextureSize(), Size(0, 0));
}

TEST_F(LayoutDrawingTest, NestedStencilLayoutsDrawWhereBothBitsAreSet) {
  Layout* outer = layoutAt(Point(10, 10), Size(40, 40), kite::ui::LAYOUT_CLIPPING_STENCIL);
  fill(outer, Color3B(80, 80, 80));
  // Outer covers world 10..50 on both axes; inner, at (20, 20) within it, covers 30..70. Green
  // shows only in 30..50, where both stencils pass. (55, 40), inside inner alone, stays black, and
  // (20, 20), inside outer alone, shows outer's grey fill.
  Layout* inner = layoutAt(Point(20, 20), Size(40, 40), kite::ui::LAYOUT_CLIPPING_STENCIL);
  inner->addChild(flood(kLayoutGreen));
  outer->addChild(inner);
  runWithRoot(outer);
  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(at(picture, 20, 20, kLayoutGrey));
  EXPECT_TRUE(at(picture, 40, 40, kLayoutGreen));
  EXPECT_TRUE(at(picture, 55, 40, kLayoutBlack));
  EXPECT_TRUE(at(picture, 5, 5, kLayoutBlack));
  EXPECT_TRUE(test::matchesGolden(picture, "ui_layout_nested_stencil"));
}

TEST_F(LayoutDrawingTest, ScissorInsideScissorRestoresTheOuterBoxForLaterSiblings) {
  Layout* outer = layoutAt(Point(10, 10), Size(40, 40), kite::ui::LAYOUT_CLIPPING_SCISSOR);
  fill(outer, Color3B(80, 80, 80));
  // Outer covers world 10..50. Inner, at (5, 5) within it, covers 15..30, so red shows at (20, 20)
  // and outer's grey at (12, 40).
  Layout* inner = layoutAt(Point(5, 5), Size(15, 15), kite::ui::LAYOUT_CLIPPING_SCISSOR);
  inner->addChild(flood(kLayoutRed));
  outer->addChild(inner);
  // The blue layer spans world x 30..130, y −30..70 and is drawn after inner (z 1). Once inner's
  // scissor ends, outer's 10..50 box must be back in force, so blue shows at (40, 20) but not at
  // (60, 20) or (40, 5).
  LayerColor* later = LayerColor::create(kLayoutBlue, 100, 100);
  later->setPosition(Point(20, -40));
  outer->addChild(later, 1);
  runWithRoot(outer);
  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(at(picture, 20, 20, kLayoutRed));
  EXPECT_TRUE(at(picture, 12, 40, kLayoutGrey));
  EXPECT_TRUE(at(picture, 40, 20, kLayoutBlue));
  EXPECT_TRUE(at(picture, 60, 20, kLayoutBlack));  // the later sibling is still clipped
  EXPECT_TRUE(at(picture, 40, 5, kLayoutBlack));
  EXPECT_TRUE(test::matchesGolden(picture, "ui_layout_nested_scissor"));
}

TEST_F(LayoutDrawingTest, AScissorLayoutMovedAfterItsFirstFrameClipsWhereItIsNow) {
  // On the first frame the 20 × 20 layout at (10, 10) covers 10..30, so (20, 20) is yellow.
  Layout* layout = layoutAt(Point(10, 10), Size(20, 20), kite::ui::LAYOUT_CLIPPING_SCISSOR);
  layout->addChild(flood(Color4B(255, 255, 0, 255)));
  Node* root = Node::create();
  root->addChild(layout);
  runWithRoot(root);
  EXPECT_TRUE(at(drawFrame(), 20, 20, Color4B(255, 255, 0, 255)));
  layout->setPosition(Point(40, 40));
  // After the moves the layout sits at (40, 40) inside a root shifted by (5, 0), so its world box
  // is x 45..65, y 40..60. (47, 50) is inside it; (43, 50) would be inside only if the root's
  // shift were ignored; (20, 20), in the old box, must turn black.
  root->setPosition(Point(5, 0));  // an ancestor moves too
  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(at(picture, 20, 20, kLayoutBlack));
  EXPECT_TRUE(at(picture, 50, 50, Color4B(255, 255, 0, 255)));
  EXPECT_TRUE(at(picture, 47, 50, Color4B(255, 255, 0, 255)));
  EXPECT_TRUE(at(picture, 43, 50, kLayoutBlack));
  EXPECT_TRUE(test::matchesGolden(picture, "ui_layout_scissor_moved"));
}

TEST_F(LayoutDrawingTest, StencilLayoutsAndClippingNodesNestInEachOther) {
  Node* root = Node::create();
  // Left: a stencil layout inside a clipping node.
  kite::ClippingNode* clipper = clippingRect(Point(5, 10), Size(30, 60));
  // The clipper passes 5..35 by 10..70. This layout, at (10, 20) within it, covers world 15..45 by
  // 30..60, so red shows only where both meet: 15..35 by 30..60.
  Layout* clipped = layoutAt(Point(10, 20), Size(30, 30), kite::ui::LAYOUT_CLIPPING_STENCIL);
  clipped->addChild(flood(kLayoutRed));
  clipper->addChild(clipped);
  root->addChild(clipper);
  // Right: a clipping node inside a stencil layout.
  Layout* holder = layoutAt(Point(45, 10), Size(30, 60), kite::ui::LAYOUT_CLIPPING_STENCIL);
  // The holder covers 45..75 by 10..70. This node, at (5, 20) within it, covers world 50..90 by
  // 30..50, so blue shows only in 50..75 by 30..50.
  kite::ClippingNode* inner = clippingRect(Point(5, 20), Size(40, 20));
  inner->addChild(flood(kLayoutBlue));
  holder->addChild(inner);
  root->addChild(holder);
  runWithRoot(root);

  const test::RgbaImage picture = drawFrame();
  EXPECT_TRUE(at(picture, 25, 40, kLayoutRed));
  EXPECT_TRUE(at(picture, 38, 40, kLayoutBlack));  // inside the layout, outside the node
  EXPECT_TRUE(at(picture, 25, 65, kLayoutBlack));  // inside the node, outside the layout
  EXPECT_TRUE(at(picture, 60, 40, kLayoutBlue));
  EXPECT_TRUE(at(picture, 78, 40, kLayoutBlack));  // inside the node, outside the layout
  EXPECT_TRUE(at(picture, 60, 55, kLayoutBlack));
  EXPECT_TRUE(test::matchesGolden(picture, "ui_layout_stencil_and_clipping_node"));
}

TEST_F(LayoutDrawingTest, TheNinthNestedStencilLayoutClipsByScissor) {
  Layout* outermost = layoutAt(Point(4, 4), Size(72, 72), kite::ui::LAYOUT_CLIPPING_STENCIL);
  Layout* parent = outermost;
  // Each level d sits 3 inside its parent with side 72 − 6d, so its world box starts at 4 + 3d.
  // Level 8 covers 28..52. Level 7 covers 25..55 and is filled with 20 × 7 = 140 red and 200 − 140
  // = 60 blue, the (140, 0, 60) expected at (26, 40) and (53, 53).
  for (int depth = 1; depth < 9; ++depth) {
    const float side = 72 - 6 * depth;
    Layout* layout = layoutAt(Point(3, 3), Size(side, side), kite::ui::LAYOUT_CLIPPING_STENCIL);
    const auto shade = uint8_t(20 * depth);
    fill(layout, Color3B(shade, 0, uint8_t(200 - shade)));
    parent->addChild(layout);
    parent = layout;
  }
  parent->addChild(flood(Color4B(255, 255, 255, 255)));
  // Stdout is captured across the setup and both frames. Expecting exactly one line over two
  // frames means the message is not printed again on the second one.
  testing::internal::CaptureStdout();
  runWithRoot(outermost);
  const test::RgbaImage picture = drawFrame();
  drawFrame();
  const std::string log = testing::internal::GetCapturedStdout();
  // The innermost one spans 28..52.
  EXPECT_TRUE(at(picture, 40, 40, Color4B(255, 255, 255, 255)));
  EXPECT_TRUE(at(picture, 29, 51, Color4B(255, 255, 255, 255)));
  EXPECT_TRUE(at(picture, 26, 40, Color4B(140, 0, 60, 255)));
  EXPECT_TRUE(at(picture, 53, 53, Color4B(140, 0, 60, 255)));
  size_t lines = 0;
  // Each search starts one past the last hit, so every occurrence is counted exactly once.
  for (size_t at = log.find("clipping by scissor"); at != std::string::npos;
       at = log.find("clipping by scissor", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_TRUE(test::matchesGolden(picture, "ui_layout_nine_stencil"));
}

}  // namespace
