// Reference pictures of rich text: a markup sample with every kind of element, and a log
// growing upward line by line.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

#include "game/dfont/FontUtils.h"
#include "game/richtext/CCHTMLLabel.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "richtext/RichTextTestSupport.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"
#include "support/SetUpPackages.h"
#include "support/SourcePath.h"

namespace {

using namespace kite::extension;

class RichGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test::richTextGLReady(&why)) GTEST_SKIP() << "no headless GL context: " << why;
    if (!FontUtils::createFont("golden-dejavu", test::kDejaVuSansFile, 0xFFFFFFFF, 14)) {
      TEST_SKIP_WITHOUT_PACKAGE("fonts-dejavu-core") << "its font is not installed";
    }
    kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/richtext/")});
    kite::SpriteFrameCache::getInstance()->addSpriteFrames("rich_frames.plist");
  }
  void TearDown() override { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }

  // Draws the tree into an off-screen picture of its own size, one unit one pixel, origin
  // bottom left.
  static test::RgbaImage drawOffscreen(kite::Node* root, int width, int height) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    // Through the state cache, so that the glyph pages are bound again afterwards.
    kite::GL::bindTexture2D(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    test::RgbaImage image;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
      kmMat4 projection;
      kmMat4OrthographicProjection(&projection, 0, float(width), 0, float(height), -1024, 1024);
      kmGLMatrixMode(KM_GL_PROJECTION);
      kmGLLoadMatrix(&projection);
      kmGLMatrixMode(KM_GL_MODELVIEW);
      kmGLLoadIdentity();
      kite::Renderer renderer;
      renderer.initGLView();
      glViewport(0, 0, width, height);
      test::drawFrame(root, &renderer, kite::Color4B(0, 0, 40, 255));
      image = test::readFramebuffer(width, height);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &framebuffer);
    kite::GL::deleteTexture(texture);
    return image;
  }
};

TEST_F(RichGoldenTest, MarkupWithTablesPicturesAndAButton) {
  // Every tag; the armature shows nothing, no armature data of its name being loaded.
  const std::string markup = kite::FileUtils::getInstance()->getStringFromFile("sample.html");
  ASSERT_FALSE(markup.empty());
  CCHTMLLabel* label =
      CCHTMLLabel::createWithString(markup.c_str(), kite::Size(196, 0), "golden-dejavu");
  ASSERT_TRUE(label);
  label->setPosition(2, 2);
  kite::Node* root = kite::Node::create();
  root->addChild(label);
  const test::RgbaImage image = drawOffscreen(root, 200, 140);
  ASSERT_EQ(image.width, 200);
  // The table's frame is cyan, the button's background a half red over the dark blue, and a
  // cell's own colour shows over the table's.
  int cyan = 0, halfRed = 0, brown = 0;
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 200; ++x) {
      const kite::Color4B p = test::pixel(image, x, y);
      if (p.r < 30 && p.g > 220 && p.b > 220) ++cyan;
      if (p.r > 110 && p.r < 140 && p.g < 20) ++halfRed;
      if (p.r == 0x80 && p.g == 0x40 && p.b == 0) ++brown;
    }
  }
  EXPECT_GT(cyan, 2 * 180);
  EXPECT_GT(halfRed, 40);
  EXPECT_GT(brown, 200);
  EXPECT_TRUE(test::matchesGolden(image, "richtext_label_table_media"));
}

TEST_F(RichGoldenTest, AppendGrowsTheLogUpward) {
  kite::Node* root = kite::Node::create();
  CCHTMLLabel* before =
      CCHTMLLabel::createWithString("line one", kite::Size(60, 0), "golden-dejavu");
  CCHTMLLabel* after =
      CCHTMLLabel::createWithString("line one", kite::Size(60, 0), "golden-dejavu");
  ASSERT_TRUE(before && after);
  after->appendString("<font color=\"#FF8080\">two</font>");
  after->appendString("<u>three</u>");
  before->setPosition(2, 6);
  after->setPosition(66, 6);
  root->addChild(before);
  root->addChild(after);
  // The bottom stays where the label stands; the old line moves up.
  EXPECT_GT(after->getContentSize().height, 2.5f * before->getContentSize().height);
  const test::RgbaImage image = drawOffscreen(root, 128, 64);
  EXPECT_TRUE(test::matchesGolden(image, "richtext_label_append"));
}

}  // namespace
