/*
 * Builds the GL setting each texture test runs in. SetUp makes a fresh temporary bundle folder,
 * opens a headless view of the requested size and hands it to the director, after dropping shader
 * programs and cached GL state left by an earlier context. TearDown drains the autorelease pool,
 * ends the director and runs one more loop while the context still lives, then deletes the folder.
 * Between the two, tick moves the test clock and runs one frame, the file helpers put fixture
 * bytes where relative names resolve, and the pixel helpers clear, read back and compare colours.
 */
#include "TextureTestSupport.h"

#include <GLES2/gl2.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kite/base/AutoreleasePool.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/GLView.h"
#include "kite/platform/Image.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/renderer/GLStateCache.h"
#include "kite/renderer/Renderer.h"
#include "kite/renderer/ShaderCache.h"
#include "kite/renderer/Texture2D.h"
#include "support/SourcePath.h"

namespace test {

Bytes imageFixture(const std::string& name) {
  // When the fixture cannot be opened, a non-fatal failure is recorded and the byte vector comes
  // back empty.
  std::ifstream file(test::sourcePath("tests/fixtures/images/") + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void TextureTest::SetUp() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "tavrin-textures-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the path of the folder it created.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  _bundle = pattern + "/";
  kite::FileUtilsLinux::setBundlePath(_bundle);

  kite::CCEAGLView::setHeadless(true);
  _view = kite::GLView::createWithRect("textures", kite::Rect(0, 0, float(_width), float(_height)));
  // GTEST_SKIP only leaves this SetUp, which is why subclass SetUps check IsSkipped before using
  // the director.
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";

  // Programs and cached GL state of an earlier test's context mean nothing in this one.
  kite::ShaderCache::destroyInstance();
  kite::GL::invalidateStateCache();

  _director = kite::Director::getInstance();
  // Must come before setOpenGLView; restrictGLPaths in the header only stores the flags, which are
  // read here.
  _director->getRenderer()->restrictGLPaths(_allowVAO, _allowMapBuffer);
  _director->setOpenGLView(_view);
  _director->setProjection(kite::Director::Projection::_2D);
  clear();
}

void TextureTest::TearDown() {
  if (_director) {
    // Autoreleased textures go while their context lives.
    kite::PoolManager::getInstance()->getCurrentPool()->clear();
    _director->end();
    // end only asks the director to stop; the loop run after it carries the stop out while the
    // context still exists.
    _director->mainLoop();
    _director = nullptr;
    kite::CCDirectorCaller::destroy();
  }
  kite::ShaderCache::destroyInstance();
  std::error_code error;
  // The error_code overload reports a failed removal through error instead of throwing from
  // TearDown.
  std::filesystem::remove_all(_bundle, error);
}

void TextureTest::tick(double seconds) {
  _clock.advanceSeconds(seconds);
  _director->mainLoop();
}

kite::TextureCache* TextureTest::cache() const { return _director->getTextureCache(); }

std::string TextureTest::writeBundleFile(const std::string& name, const Bytes& bytes) {
  const std::string path = _bundle + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  EXPECT_TRUE(file.good()) << path;
  return path;
}

std::string TextureTest::copyFixture(const std::string& name) {
  return writeBundleFile(name, imageFixture(name));
}

kite::Image* TextureTest::decodeFixture(const std::string& name) {
  const Bytes bytes = imageFixture(name);
  auto* image = new kite::Image();
  EXPECT_TRUE(image->initWithImageData(bytes.data(), ssize_t(bytes.size()))) << name;
  return image;
}

void TextureTest::clear(const kite::Color4B& colour) {
  glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Resets the clear colour to opaque black so later clears that do not set a colour are not
  // affected by this one.
  glClearColor(0, 0, 0, 1);
}

RgbaImage TextureTest::readFramebuffer() const { return test::readFramebuffer(_width, _height); }

kite::Color4B TextureTest::pixelAt(int x, int y) { return readPixel(x, y); }

void TextureTest::drawUnblended(kite::Texture2D* texture, float x, float y, float scale) {
  kite::GL::blendFunc(GL_ONE, GL_ZERO);
  // Nearest filtering keeps each texel a solid block when scale is above 1, so single pixels can
  // be read exactly.
  texture->setAliasTexParameters();
  texture->drawInRect(kite::Rect(x, y, float(texture->getPixelsWide()) * scale,
                                 float(texture->getPixelsHigh()) * scale));
}

::testing::AssertionResult near(const kite::Color4B& actual, const kite::Color4B& expected,
                                int tolerance) {
  // The differences are computed in int, so a channel below its expected value gives a negative
  // number; with the default tolerance of 1, a value of 254 still matches 255.
  const int diffs[] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b,
                       actual.a - expected.a};
  for (int diff : diffs) {
    if (std::abs(diff) > tolerance) {
      return ::testing::AssertionFailure()
             << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
             << int(actual.a) << ") instead of (" << int(expected.r) << ", " << int(expected.g)
             << ", " << int(expected.b) << ", " << int(expected.a) << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test
