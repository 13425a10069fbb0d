// Colour and gradient layers: their corner colours, and the layers drawn headless with
// opacity and colour cascading through them.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>

#include "kite/2d/DrawNode.h"
#include "kite/2d/LayerColor.h"
#include "kite/2d/LayerGradient.h"
#include "kite/2d/Scene.h"
#include "kite/base/Director.h"
#include "kite/math/Mat4.h"
#include "kite/renderer/Renderer.h"
#include "renderer/RenderingFixture.h"
#include "support/GoldenImage.h"

namespace {

using kite::Color3B;
using kite::Color4B;
using kite::Color4F;
using kite::LayerColor;
using kite::LayerGradient;
using kite::Point;

void expectColorNear(const Color4F& actual, const Color4F& expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-3f);
  EXPECT_NEAR(actual.g, expected.g, 1e-3f);
  EXPECT_NEAR(actual.b, expected.b, 1e-3f);
  EXPECT_NEAR(actual.a, expected.a, 1e-3f);
}

void expectPixelNear(const Color4B& actual, const Color4B& expected, int tolerance = 2) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

class LayerColorTest : public test::RenderingTest {
 protected:
  LayerColorTest() : RenderingTest(96, 96) {}

  void SetUp() override {
    RenderingTest::SetUp();
    if (IsSkipped()) return;
    kite::Director::getInstance()->setWinSizeInPoints(kite::Size(96, 96));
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

TEST_F(LayerColorTest, ColourLayerCornersCarryTheDisplayedColourAndOpacity) {
  LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 128), 30, 20);
  ASSERT_NE(layer, nullptr);
  for (int i = 0; i < 4; ++i) expectColorNear(layer->getSquareColors()[i], {1, 0, 0, 0.502f});
  EXPECT_EQ(layer->getOpacity(), 128);
  EXPECT_EQ(layer->getBlendFunc(), kite::BlendFunc::ALPHA_NON_PREMULTIPLIED);

  const kite::Vertex2F* v = layer->getSquareVertices();
  EXPECT_EQ(v[3].x, 30);
  EXPECT_EQ(v[3].y, 20);
  layer->changeWidth(40);
  layer->changeHeight(10);
  EXPECT_EQ(layer->getContentSize(), kite::Size(40, 10));
  EXPECT_EQ(v[1].x, 40);
  EXPECT_EQ(v[1].y, 0);
  EXPECT_EQ(v[2].x, 0);
  EXPECT_EQ(v[2].y, 10);
  layer->changeWidthAndHeight(5, 6);
  EXPECT_EQ(v[3].x, 5);
  EXPECT_EQ(v[3].y, 6);

  // Without arguments: transparent black over the window.
  LayerColor* plain = LayerColor::create();
  EXPECT_EQ(plain->getContentSize(), kite::Size(96, 96));
  expectColorNear(plain->getSquareColors()[0], {0, 0, 0, 0});
  plain->setTag(3);
  EXPECT_EQ(plain->getDescription(), "<LayerColor | Tag = 3>");
}

TEST_F(LayerColorTest, GradientCornersFollowTheVector) {
  const Color4F red(1, 0, 0, 1), blue(0, 0, 1, 1);
  struct Case {
    const char* name;
    Point vector;
    bool compressed;
    // Corners (0, 0), (w, 0), (0, h), (w, h): the share of the start colour.
    float share[4];
  };
  const Case cases[] = {
      {"down", {0, -1}, true, {0, 0, 1, 1}},
      {"right", {1, 0}, true, {1, 0, 1, 0}},
      {"right, not compressed", {1, 0}, false, {0.85355f, 0.14645f, 0.85355f, 0.14645f}},
      {"diagonal", {1, 1}, true, {1, 0.5f, 0.5f, 0}},
      {"no vector: flat start colour", {0, 0}, true, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerGradient* layer =
        LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), c.vector);
    layer->setCompressedInterpolation(c.compressed);
    for (int i = 0; i < 4; ++i) {
      const float s = c.share[i];
      expectColorNear(layer->getSquareColors()[i],
                      {red.r * s + blue.r * (1 - s), 0, red.b * s + blue.b * (1 - s), 1});
    }
  }

  // Opacities: the start's and the end's, both scaled by the layer's own.
  LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 51));
  EXPECT_EQ(layer->getEndOpacity(), 51);
  EXPECT_EQ(layer->getOpacity(), 255);
  layer->setOpacity(128);
  expectColorNear(layer->getSquareColors()[2], {1, 0, 0, 128 / 255.0f});
  expectColorNear(layer->getSquareColors()[0], {0, 0, 1, 51 * (128 / 255.0f) / 255.0f});
  layer->setStartColor(Color3B(0, 255, 0));
  layer->setEndColor(Color3B(255, 255, 255));
  layer->setStartOpacity(255);
  layer->setEndOpacity(255);
  layer->setOpacity(255);
  expectColorNear(layer->getSquareColors()[3], {0, 1, 0, 1});
  expectColorNear(layer->getSquareColors()[1], {1, 1, 1, 1});
  EXPECT_EQ(layer->getStartColor(), Color3B(0, 255, 0));

  LayerGradient* plain = LayerGradient::create();
  expectColorNear(plain->getSquareColors()[0], {0, 0, 0, 1});
  EXPECT_EQ(plain->getVector(), Point(0, -1));
  EXPECT_TRUE(plain->isCompressedInterpolation());
  plain->setTag(4);
  EXPECT_EQ(plain->getDescription(), "<LayerGradient | Tag = 4>");
}

TEST_F(LayerColorTest, ColourAndGradientLayersDrawn) {
  kite::Node* root = kite::Node::create();

  LayerColor* blue = LayerColor::create(Color4B(40, 60, 230, 255), 40, 40);
  blue->setPosition(4, 52);
  root->addChild(blue);
  LayerColor* halfRed = LayerColor::create(Color4B(255, 0, 0, 128), 28, 28);
  halfRed->setPosition(28, 60);
  root->addChild(halfRed);

  LayerGradient* down = LayerGradient::create(Color4B(255, 230, 0, 255), Color4B(0, 160, 60, 255));
  down->changeWidthAndHeight(40, 40);
  down->setPosition(52, 52);
  root->addChild(down);

  // Left to right, compressed and not; the end fades to a quarter opacity.
  LayerGradient* compressed =
      LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 64), Point(1, 0));
  compressed->changeWidthAndHeight(40, 40);
  compressed->setPosition(4, 4);
  root->addChild(compressed);
  LayerGradient* spread =
      LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 64), Point(1, 0));
  spread->setCompressedInterpolation(false);
  spread->changeWidthAndHeight(40, 40);
  spread->setPosition(52, 4);
  root->addChild(spread);

  clear();
  render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(_renderer->getDrawnBatches(), 5u);
  EXPECT_EQ(_renderer->getDrawnVertices(), 20u);
  const test::RgbaImage image = readFramebuffer();
  EXPECT_TRUE(test::matchesGolden(image, "layers_colour_and_gradient"));

  expectPixelNear(pixelAt(10, 60), Color4B(40, 60, 230, 255));
  // Half red over blue, and over the black background.
  expectPixelNear(pixelAt(34, 66), Color4B(128 + 20, 30, 115, 255));
  expectPixelNear(pixelAt(50, 80), Color4B(128, 0, 0, 255));
  // Downwards: start colour at the top, end colour at the bottom.
  expectPixelNear(pixelAt(72, 91), Color4B(255, 230, 0, 255), 8);
  expectPixelNear(pixelAt(72, 52), Color4B(0, 160, 60, 255), 8);
  // Compressed, the whole range lies across the layer; spread, the edges fall short.
  expectPixelNear(pixelAt(4, 24), Color4B(250, 0, 0, 255), 8);
  expectPixelNear(pixelAt(43, 24), Color4B(0, 0, 68, 255), 8);
  EXPECT_LT(pixelAt(52, 24).r, 230);
  EXPECT_GT(pixelAt(91, 24).r, pixelAt(43, 24).r + 5);
}

TEST_F(LayerColorTest, OpacityAndColourCascadeThroughLayers) {
  kite::Scene* scene = kite::Scene::create();

  // A yellow panel at half opacity that passes its colour and opacity on.
  LayerColor* panel = LayerColor::create(Color4B(255, 255, 0, 255), 80, 80);
  panel->setPosition(8, 8);
  panel->setCascadeColorEnabled(true);
  panel->setCascadeOpacityEnabled(true);
  scene->addChild(panel);

  // White child: shown in the panel's colour at the panel's opacity.
  LayerColor* tinted = LayerColor::create(Color4B(255, 255, 255, 255), 30, 30);
  tinted->setPosition(6, 44);
  panel->addChild(tinted);

  // A gradient child whose start colour takes the tint; its end colour does not.
  LayerGradient* gradient =
      LayerGradient::create(Color4B(255, 255, 255, 255), Color4B(0, 200, 255, 255));
  gradient->changeWidthAndHeight(30, 30);
  gradient->setPosition(44, 44);
  panel->addChild(gradient);

  // A child that does not cascade: its own child keeps its colour and opacity.
  LayerColor* cyan = LayerColor::create(Color4B(0, 255, 255, 200), 68, 30);
  cyan->setPosition(6, 6);
  panel->addChild(cyan);
  LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 255), 16, 16);
  red->setPosition(8, 7);
  cyan->addChild(red);

  // Drawn in the same frame: a draw node, which keeps its own colours.
  kite::DrawNode* dot = kite::DrawNode::create();
  dot->drawDot(Point(64, 22), 6, Color4F(1, 1, 1, 1));
  panel->addChild(dot);

  panel->setOpacity(128);
  panel->setColor(Color3B(255, 255, 0));

  EXPECT_EQ(tinted->getDisplayedOpacity(), 128);
  EXPECT_EQ(tinted->getDisplayedColor(), Color3B(255, 255, 0));
  EXPECT_EQ(gradient->getDisplayedColor(), Color3B(255, 255, 0));
  EXPECT_EQ(cyan->getDisplayedOpacity(), 100);  // 200 × 128 / 255
  EXPECT_EQ(cyan->getDisplayedColor(), Color3B(0, 255, 0));
  EXPECT_EQ(red->getDisplayedOpacity(), 255);
  EXPECT_EQ(red->getDisplayedColor(), Color3B(255, 0, 0));

  clear();
  render(scene);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const test::RgbaImage image = readFramebuffer();
  EXPECT_TRUE(test::matchesGolden(image, "layers_cascading"));

  // Panel: yellow at half over black. Tinted child: yellow at half over the panel.
  expectPixelNear(pixelAt(10, 10), Color4B(128, 128, 0, 255));
  expectPixelNear(pixelAt(20, 70), Color4B(191, 191, 0, 255));
  // The child of the non-cascading child: plain opaque red.
  expectPixelNear(pixelAt(25, 25), Color4B(255, 0, 0, 255));
  expectPixelNear(pixelAt(72, 30), Color4B(255, 255, 255, 255));
}

}  // namespace
