/*
 * Sets up a director with the Lua engine installed as its script engine, and gives tests ways to
 * run Lua source, files and bundled scripts. Each runner answers the error text or an empty
 * string. SetUp can first make a headless GL view, then stores the engine's lua_State in L, which
 * every runner shares; result empties that stack after each call. drawGlobalScene reads the
 * script's global "scene", runs it, and ticks the director until an after-draw listener has
 * counted enough frames, keeping the last framebuffer it read.
 */
#include "LuaBindingsFixture.h"

#include <gtest/gtest.h>

#include "kite/2d/Scene.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "support/FrameReadback.h"
#include "support/SourcePath.h"

namespace test {

void LuaBindingsFixture::SetUp() {
  // Headless mode is switched on before the director fixture starts and before the view below is
  // created.
  if (_viewSize > 0) kite::CCEAGLView::setHeadless(true);
  DirectorFixture::SetUp();
  if (_viewSize > 0) {
    _view = kite::GLView::createWithRect("lua bindings", kite::Rect(0, 0, _viewSize, _viewSize));
    // GTEST_SKIP only returns from SetUp; gtest then skips the test body.
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
  }
  _engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
  L = _engine->getLuaStack()->getLuaState();
}

void LuaBindingsFixture::TearDown() {
  DirectorFixture::TearDown();
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  kite::ScriptHandlerMgr::destroyInstance();
}

std::string LuaBindingsFixture::result(int status) {
  // A nonzero status leaves the error value on top of the stack, so it is read before the stack is
  // cleared.
  std::string error = status != 0 ? lua_tostring(L, -1) : "";
  lua_settop(L, 0);
  return error;
}

std::string LuaBindingsFixture::runCode(const std::string& code) {
  // The "=" prefix makes Lua use "test" as the chunk's name in error messages.
  int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  return result(status);
}

std::string LuaBindingsFixture::runFile(const std::string& path) {
  int status = luaL_loadfile(L, path.c_str());
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  return result(status);
}

std::string LuaBindingsFixture::runScript(const std::string& name) {
  const std::string path = test::sourcePath("tests/lua/bindings/") + name;
  // The new thread stays on L's stack while it runs, which keeps it from being collected; the
  // settop on L drops it afterwards.
  lua_State* thread = lua_newthread(L);
  std::string error;
  if (luaL_loadfile(thread, path.c_str()) != 0) {
    error = lua_tostring(thread, -1);
  } else if (const int status = lua_resume(thread, 0); status == LUA_YIELD) {
    error = "the script yielded";
  } else if (status != 0) {
    error = lua_isstring(thread, -1) ? lua_tostring(thread, -1) : "(an error that is no text)";
  }
  lua_settop(L, 0);
  return error;
}

RgbaImage LuaBindingsFixture::drawGlobalScene(int frames) {
  lua_getglobal(L, "scene");
  // The type is checked before the cast, so a global of another type gives a null scene rather
  // than a bad pointer.
  const bool isScene = luaval_is_usertype(L, -1, "cc.Scene", 0);
  auto* scene = isScene ? static_cast<kite::Scene*>(tolua_tousertype(L, -1, nullptr)) : nullptr;
  lua_pop(L, 1);
  EXPECT_NE(scene, nullptr) << "the script left no cc.Scene in its global \"scene\"";
  RgbaImage picture;
  if (!scene) return picture;

  int drawn = 0;
  // Each draw overwrites picture, so the image returned belongs to the last frame drawn.
  _director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW, [&](kite::EventCustom*) {
        ++drawn;
        picture = readFramebuffer(_viewSize, _viewSize);
      });
  runScene(scene);
  while (drawn < frames) tick(1.0 / 60);
  return picture;
}

}  // namespace test
