// Render textures drawn into and shown back in the scene, read back into images, and saved
// as PNG and JPEG inside the writable folder (and only there).
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RenderTexFixture.h"
#include "kite/2d/ClippingNode.h"
#include "kite/2d/DrawNode.h"
#include "kite/2d/Node.h"
#include "kite/2d/RenderTexture.h"
#include "kite/2d/Sprite.h"
#include "kite/base/Configuration.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/Image.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/Texture2D.h"
#include "support/GoldenImage.h"
#include "support/WritableFolderEscapes.h"

namespace {

using kite::Color4B;
using kite::Color4F;
using kite::DrawNode;
using kite::Image;
using kite::Node;
using kite::Point;
using kite::RenderTexture;
using kite::Sprite;

using test::kBlack;
using test::kLime;
using test::kNavy;
using test::kRed;
using test::kWhite;
using test::rect;

class RenderTextureTest : public test::RenderTexTest {
 protected:
  // A 64 × 64 render texture showing, on navy: a red square in its bottom-left quarter, a
  // white bar along its top and the quadrant picture at (48, 16).
  RenderTexture* paintedTexture() {
    RenderTexture* rt = RenderTexture::create(64, 64);
    Node* content = Node::create();
    content->addChild(rect(0, 0, 32, 32, Color4F(1, 0, 0, 1)));
    content->addChild(rect(0, 56, 64, 64, Color4F(1, 1, 1, 1)));
    Sprite* picture = Sprite::createWithTexture(quadrantTexture(16, 16));
    picture->setPosition(48, 16);
    content->addChild(picture);
    rt->beginWithClear(0, 0, 128 / 255.0f, 1);
    content->visit();
    rt->end();
    return rt;
  }

  // Pixel (x, y) of an RGBA image, row `row` counted in the image's own row order.
  static Color4B imagePixel(Image* image, int x, int row) {
    const int channels = image->hasAlpha() ? 4 : 3;
    const unsigned char* p = image->getData() + (size_t(row) * image->getWidth() + x) * channels;
    return Color4B(p[0], p[1], p[2], channels == 4 ? p[3] : 255);
  }
};

TEST_F(RenderTextureTest, DrawnIntoAndShownBackInTheScene) {
  RenderTexture* rt = paintedTexture();
  rt->setPosition(64, 64);
  Node* root = Node::create();
  root->addChild(rect(0, 0, 128, 16, Color4F(0, 1, 0, 1)));  // scene content beside it
  root->addChild(rt);
  const test::RgbaImage image = render(root);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(test::matchesGolden(image, "rendertex_render_texture"));

  // The texture sits at 32 .. 96, upright, one unit per pixel.
  EXPECT_TRUE(test::colourNear(pixel(image, 34, 34), kRed));
  EXPECT_TRUE(test::colourNear(pixel(image, 62, 62), kRed));
  EXPECT_TRUE(test::colourNear(pixel(image, 66, 66), kNavy));
  EXPECT_TRUE(test::colourNear(pixel(image, 64, 93), kWhite));
  EXPECT_TRUE(test::colourNear(pixel(image, 64, 86), kNavy));
  EXPECT_TRUE(test::colourNear(pixel(image, 32 + 42, 32 + 20), kRed));  // picture's top-left
  EXPECT_TRUE(test::colourNear(pixel(image, 32 + 54, 32 + 12), Color4B(255, 255, 0, 255)));
  EXPECT_TRUE(test::colourNear(pixel(image, 20, 64), kBlack));
  EXPECT_TRUE(test::colourNear(pixel(image, 20, 8), kLime));
}

TEST_F(RenderTextureTest, NewImageReadsThePixelsBack) {
  RenderTexture* rt = paintedTexture();
  renderer()->render();

  Image* flipped = rt->newImage(true);
  Image* asRead = rt->newImage(false);
  ASSERT_NE(flipped, nullptr);
  ASSERT_NE(asRead, nullptr);
  EXPECT_EQ(flipped->getWidth(), 64);
  EXPECT_EQ(flipped->getHeight(), 64);
  // Flipped: top row first (the white bar in row 0, the red square at the bottom).
  EXPECT_TRUE(test::colourNear(imagePixel(flipped, 10, 2), kWhite));
  EXPECT_TRUE(test::colourNear(imagePixel(flipped, 10, 60), kRed));
  EXPECT_TRUE(test::colourNear(imagePixel(flipped, 40, 30), kNavy));
  // As GL reads: bottom row first.
  EXPECT_TRUE(test::colourNear(imagePixel(asRead, 10, 2), kRed));
  EXPECT_TRUE(test::colourNear(imagePixel(asRead, 10, 61), kWhite));
  // Row for row the same picture.
  for (int row = 0; row < 64; ++row) {
    for (int x = 0; x < 64; x += 7) {
      ASSERT_EQ(imagePixel(flipped, x, row), imagePixel(asRead, x, 63 - row)) << x << "," << row;
    }
  }
  flipped->release();
  asRead->release();
}

TEST_F(RenderTextureTest, ClearKeepsTheGLClearColourAndAutoDrawDrawsChildren) {
  glClearColor(0.25f, 0.5f, 0.75f, 1);
  RenderTexture* rt = RenderTexture::create(32, 32);
  rt->clear(1, 0, 0, 1);
  renderer()->render();
  GLfloat clearColour[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  EXPECT_FLOAT_EQ(clearColour[0], 0.25f);
  EXPECT_FLOAT_EQ(clearColour[1], 0.5f);
  EXPECT_FLOAT_EQ(clearColour[2], 0.75f);
  Image* image = rt->newImage();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(test::colourNear(imagePixel(image, 16, 16), kRed));
  image->release();

  // Auto draw off: other children are never drawn.
  rt->setPosition(64, 64);
  rt->addChild(rect(0, 0, 16, 32, Color4F(0, 1, 0, 1)));
  test::RgbaImage screen = render(rt);
  EXPECT_TRUE(test::colourNear(pixel(screen, 52, 64), kRed));
  EXPECT_TRUE(test::colourNear(pixel(screen, 76, 64), kRed));
  // Auto draw on: cleared with the stored values, then the children drawn, every frame. The
  // sprite is queued before the drawing, so the screen shows it a frame later.
  rt->setAutoDraw(true);
  rt->setClearFlags(GL_COLOR_BUFFER_BIT);
  rt->setClearColor(Color4F(0, 0, 128 / 255.0f, 1));
  render(rt);
  screen = render(rt);
  EXPECT_TRUE(test::colourNear(pixel(screen, 52, 64), kLime));
  EXPECT_TRUE(test::colourNear(pixel(screen, 76, 64), kNavy));
  EXPECT_TRUE(test::colourNear(pixel(screen, 20, 64), kBlack));
}

TEST_F(RenderTextureTest, ClippingInsideATextureWithAndWithoutAStencilBuffer) {
  for (GLuint depthStencil : {GLuint(GL_DEPTH24_STENCIL8_OES), GLuint(0)}) {
    SCOPED_TRACE(depthStencil);
    RenderTexture* rt =
        RenderTexture::create(64, 64, kite::Texture2D::PixelFormat::RGBA8888, depthStencil);
    ASSERT_NE(rt, nullptr);
    DrawNode* stencil = DrawNode::create();
    const Point diamond[4] = {{32, 4}, {60, 32}, {32, 60}, {4, 32}};
    stencil->drawPolygon(diamond, 4, Color4F(1, 1, 1, 1), 0, Color4F(0, 0, 0, 0));
    kite::ClippingNode* clip = kite::ClippingNode::create(stencil);
    clip->addChild(rect(0, 0, 64, 64, Color4F(1, 0, 0, 1)));
    rt->beginWithClear(0, 0, 0, 1, 0, 0);
    clip->visit();
    rt->end();
    ::testing::internal::CaptureStdout();
    renderer()->render();
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    Image* image = rt->newImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(test::colourNear(imagePixel(image, 32, 32), kRed));
    EXPECT_TRUE(test::colourNear(imagePixel(image, 32, 8), kRed));
    if (depthStencil) {
      EXPECT_TRUE(test::colourNear(imagePixel(image, 4, 4), kBlack));
      EXPECT_TRUE(test::colourNear(imagePixel(image, 60, 60), kBlack));
    } else {
      // No stencil buffer to clip with: the children are drawn whole, and the stencil not at
      // all.
      EXPECT_TRUE(test::colourNear(imagePixel(image, 4, 4), kRed));
      EXPECT_NE(log.find("stencil bits"), std::string::npos) << log;
    }
    image->release();
  }
}

TEST_F(RenderTextureTest, ContentScaleFactorSizesTheTextureInPixels) {
  _director->setContentScaleFactor(2);
  RenderTexture* rt = RenderTexture::create(100, 50);
  ASSERT_NE(rt, nullptr);
  kite::Texture2D* texture = rt->getSprite()->getTexture();
  EXPECT_EQ(texture->getPixelsWide(), 200);
  EXPECT_EQ(texture->getPixelsHigh(), 100);
  EXPECT_EQ(texture->getContentSizeInPixels(), kite::Size(200, 100));
  _director->setContentScaleFactor(1);
  EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
}

TEST_F(RenderTextureTest, SizesAboveTheLargestTextureAreRefused) {
  const int max = kite::Configuration::getInstance()->getMaxTextureSize();
  ASSERT_GT(max, 0);
  const struct {
    int w, h;
    float scale;
    bool made;
  } cases[] = {
      {max, 1, 1, true},          {max + 1, 1, 1, false},           {1, max + 1, 1, false},
      {max / 2 + 1, 1, 2, false}, {INT32_MAX, INT32_MAX, 1, false}, {1 << 27, 1, 1, false},
      {1, INT32_MAX, 2, false},
  };
  for (const auto& c : cases) {
    _director->setContentScaleFactor(c.scale);
    EXPECT_EQ(RenderTexture::create(c.w, c.h) != nullptr, c.made)
        << c.w << " x " << c.h << " at a scale of " << c.scale;
  }
  _director->setContentScaleFactor(1);
}

TEST_F(RenderTextureTest, SavesPngAndJpegInTheWritableFolder) {
  RenderTexture* rt = paintedTexture();
  std::vector<std::pair<std::string, bool>> outcomes;
  auto record = [&outcomes](RenderTexture*, const std::string& path, bool saved) {
    outcomes.emplace_back(path, saved);
  };
  std::filesystem::create_directories(_writable + "shots");
  // Queued after the drawing of the same frame: the files hold what it drew.
  EXPECT_TRUE(rt->saveToFile("frame.png", Image::Format::PNG, record));
  EXPECT_TRUE(rt->saveToFile("frame.jpg", Image::Format::JPG, record));
  EXPECT_TRUE(rt->saveToFile("shots/frame.png", Image::Format::PNG, record));
  // Queued, but the folder is missing: the write fails and says so.
  EXPECT_TRUE(rt->saveToFile("missing/frame.png", Image::Format::PNG, record));
  ::testing::internal::CaptureStdout();
  renderer()->render();
  const std::string log = ::testing::internal::GetCapturedStdout();

  using Outcomes = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(outcomes, (Outcomes{{_writable + "frame.png", true},
                                {_writable + "frame.jpg", true},
                                {_writable + "shots/frame.png", true},
                                {_writable + "missing/frame.png", false}}));
  EXPECT_NE(log.find("could not save"), std::string::npos) << log;

  Image* expected = rt->newImage(true);
  ASSERT_NE(expected, nullptr);
  for (const char* name : {"frame.png", "shots/frame.png", "frame.jpg"}) {
    SCOPED_TRACE(name);
    const bool jpeg = std::string(name).ends_with(".jpg");
    auto* saved = new Image();
    ASSERT_TRUE(saved->initWithImageFile(_writable + name));
    EXPECT_EQ(saved->getFileType(), jpeg ? Image::Format::JPG : Image::Format::PNG);
    ASSERT_EQ(saved->getWidth(), 64);
    ASSERT_EQ(saved->getHeight(), 64);
    // Compared away from colour edges, where JPEG blurs.
    for (Point at : {Point(10, 10), Point(20, 50), Point(40, 2), Point(4, 40), Point(44, 44)}) {
      EXPECT_TRUE(test::colourNear(imagePixel(saved, int(at.x), int(at.y)),
                                   imagePixel(expected, int(at.x), int(at.y)), jpeg ? 12 : 0))
          << at.x << "," << at.y;
    }
    saved->release();
  }
  expected->release();
  EXPECT_TRUE(rt->saveToFile("again.png"));
  renderer()->render();
  EXPECT_TRUE(std::filesystem::exists(_writable + "again.png"));
}

TEST_F(RenderTextureTest, RefusesNamesThatLeaveTheWritableFolder) {
  RenderTexture* rt = RenderTexture::create(16, 16);
  test::WritableFolderEscapes escapes(_writable);
  bool called = false;
  auto record = [&called](RenderTexture*, const std::string&, bool) { called = true; };
  for (const auto& [name, what] : escapes.refusedNames("x.png")) {
    SCOPED_TRACE(std::string(what) + ": " + name);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(rt->saveToFile(name, Image::Format::PNG, record));
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("refusing to write or delete"), std::string::npos) << log;
  }
  renderer()->render();
  EXPECT_FALSE(called);
  EXPECT_TRUE(escapes.outsideUntouched("x.png"));

  // A link in the name's last place is replaced by the saved file.
  EXPECT_TRUE(rt->saveToFile("outfile", Image::Format::JPG, record));
  // Names that stay inside are fine, dots in names and absolute paths inside included.
  EXPECT_TRUE(rt->saveToFile("a..b.png", Image::Format::PNG, record));
  EXPECT_TRUE(rt->saveToFile("./sub/x.png", Image::Format::PNG, record));
  EXPECT_TRUE(rt->saveToFile(_writable + "sub/y.png", Image::Format::PNG, record));
  renderer()->render();
  EXPECT_TRUE(escapes.outsideUntouched("x.png"));
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(_writable + "outfile")));
  for (const char* saved : {"a..b.png", "sub/x.png", "sub/y.png"}) {
    EXPECT_TRUE(std::filesystem::exists(_writable + saved)) << saved;
  }
}

}  // namespace
