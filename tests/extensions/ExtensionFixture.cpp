/*
 * Starts a headless director for the extension tests, skipping the test when no OpenGL ES 2.0
 * surface can be made, and ends it after lifting any fingers. It turns gestures into view input: a
 * tap is a touch begin and end at one point, text is one character call per code point, and a key
 * is a press then a release.
 */
#include "ExtensionFixture.h"

#include <string>

#include "kite/2d/DrawPrimitives.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "support/HeadlessDirector.h"
#include "support/SourcePath.h"

namespace test {

void ExtensionSceneTest::SetUp() {
  _director = kite::Director::getInstance();
  _view = startHeadlessDirector("extensions", kWidth, kHeight);
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/ui/")});
}

void ExtensionSceneTest::TearDown() {
  liftFingers();
  endDirector();
  kite::DrawPrimitives::free();
}

void ExtensionSceneTest::tap(float x, float y, intptr_t finger) {
  touchBegin(x, y, finger);
  touchEnd(x, y, finger);
}

void ExtensionSceneTest::typeText(const std::u32string& text) {
  for (char32_t code : text) _view->getEAGLView()->onCharacter(uint32_t(code));
}

void ExtensionSceneTest::pressKey(int key) {
  _view->getEAGLView()->onKey(key, kKeyPress, 0);
  _view->getEAGLView()->onKey(key, kKeyRelease, 0);
}

}  // namespace test
