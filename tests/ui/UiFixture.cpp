#include "UiFixture.h"

#include <string>

#include "kite/2d/DrawPrimitives.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/FileUtils.h"
#include "support/HeadlessDirector.h"
#include "support/SourcePath.h"

namespace test {

void UiSceneTest::SetUp() {
  _director = kite::Director::getInstance();
  _view = startHeadlessDirector("ui", kUiSize, kUiSize);
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  kite::FileUtils::getInstance()->setSearchPaths({test::sourcePath("tests/fixtures/ui/")});
}

void UiSceneTest::TearDown() {
  liftFingers();
  endDirector();
  // Its program belongs to this test's GL context.
  kite::DrawPrimitives::free();
  // A test that used Lua closes its state, as the game does when it ends.
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace test
