// The menu, tile map and parallax bindings run by Lua scripts against items made from
// pictures and a fixture map on a headless surface.
#include <gtest/gtest.h>

#include <string>

#include "director/DirectorFixture.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace {

class MenuBindingsTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    DirectorFixture::SetUp();
    _view = kite::GLView::createWithRect("menu bindings", kite::Rect(0, 0, 64, 64));
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
    _engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
    L = _engine->getLuaStack()->getLuaState();
  }

  void TearDown() override {
    if (_director) purge();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
    kite::ScriptHandlerMgr::destroyInstance();
  }

  std::string run(const std::string& name) {
    const std::string script = std::string(TAVRIN_SOURCE_DIR) + "/tests/lua/bindings/" + name;
    std::string error;
    if (luaL_loadfile(L, script.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      error = lua_tostring(L, -1);
    }
    lua_settop(L, 0);
    return error;
  }

  kite::GLView* _view = nullptr;
  kite::LuaEngine* _engine = nullptr;
  lua_State* L = nullptr;
};

TEST_F(MenuBindingsTest, ItemsMenusTapsAndLayouts) {
  const std::string images = std::string(TAVRIN_SOURCE_DIR) + "/res/Image/";
  lua_pushstring(L, (images + "badge.png").c_str());
  lua_setglobal(L, "BADGE");
  lua_pushstring(L, (images + "ship.png").c_str());
  lua_setglobal(L, "SHIP");
  EXPECT_EQ(run("menu_items.lua"), "");
}

TEST_F(MenuBindingsTest, TileMapsObjectGroupsAndParallax) {
  const std::string map = std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/tmx/ortho.tmx";
  lua_pushstring(L, map.c_str());
  lua_setglobal(L, "ORTHO");
  EXPECT_EQ(run("tilemap_parallax.lua"), "");
}

}  // namespace
