// The sprite, progress-timer, clipping, motion-streak and node-grid bindings run by a Lua
// script against textures and sprite frames made by the engine on a headless surface.
#include <gtest/gtest.h>

#include <string>

#include "director/DirectorFixture.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace {

class SpriteBindingsTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    DirectorFixture::SetUp();
    _view = kite::GLView::createWithRect("sprite bindings", kite::Rect(0, 0, 64, 64));
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
    _engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
    L = _engine->getLuaStack()->getLuaState();
  }

  void TearDown() override {
    kite::SpriteFrameCache::getInstance()->removeSpriteFrameByName("badge-left");
    if (_director) purge();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
    kite::ScriptHandlerMgr::destroyInstance();
  }

  kite::GLView* _view = nullptr;
  kite::LuaEngine* _engine = nullptr;
  lua_State* L = nullptr;
};

TEST_F(SpriteBindingsTest, CreationFormsFramesTexturesAndTheOtherNodes) {
  const std::string image = std::string(TAVRIN_SOURCE_DIR) + "/res/Image/badge.png";
  kite::Texture2D* texture = _director->getTextureCache()->addImage(image);
  ASSERT_NE(texture, nullptr);
  kite::SpriteFrameCache::getInstance()->addSpriteFrame(
      kite::SpriteFrame::createWithTexture(texture, kite::Rect(0, 0, 48, 96)), "badge-left");

  lua_pushstring(L, image.c_str());
  lua_setglobal(L, "IMAGE");
  const std::string script =
      std::string(TAVRIN_SOURCE_DIR) + "/tests/lua/bindings/sprite_forms.lua";
  std::string error;
  if (luaL_loadfile(L, script.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    error = lua_tostring(L, -1);
  }
  lua_settop(L, 0);
  EXPECT_EQ(error, "");
}

}  // namespace
