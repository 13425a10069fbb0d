// The particle bindings run by a Lua script against a particle list fixture and the
// built-in effects on a headless surface.
#include <gtest/gtest.h>

#include <string>

#include "director/DirectorFixture.h"
#include "kite/2d/ParticleBatchNode.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace {

class ParticleBindingsTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    DirectorFixture::SetUp();
    _view = kite::GLView::createWithRect("particle bindings", kite::Rect(0, 0, 64, 64));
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

TEST_F(ParticleBindingsTest, ListsPresetsPropertiesAndBatchNodes) {
  const std::string folder = std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/particles/";
  lua_pushstring(L, (folder + "gravity.plist").c_str());
  lua_setglobal(L, "PLIST");
  lua_pushstring(L, (folder + "dot.png").c_str());
  lua_setglobal(L, "DOT");
  EXPECT_EQ(run("particle_forms.lua"), "");

  lua_getglobal(L, "BATCHES");
  ASSERT_TRUE(lua_istable(L, -1));
  const int capacities[] = {500, 20, 30};
  for (int i = 0; i < 3; ++i) {
    lua_rawgeti(L, -1, i + 1);
    auto* batch = static_cast<kite::ParticleBatchNode*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(batch, nullptr);
    ASSERT_NE(batch->getTextureAtlas(), nullptr) << i;
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), capacities[i]) << i;
  }
  lua_settop(L, 0);
}

}  // namespace
