// The sprite, sprite-frame, animation, progress-timer, clipping, motion-streak and node-grid
// bindings run by Lua scripts against textures and sprite frames made by the engine on a
// headless surface.
#include <gtest/gtest.h>

#include <string>

#include "director/DirectorFixture.h"
#include "kite/2d/ActionAppearance.h"
#include "kite/2d/Animation.h"
#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrame.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/renderer/Texture2D.h"
#include "kite/renderer/TextureCache.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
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

TEST_F(SpriteBindingsTest, FramesAndAnimationsRunWithAnimate) {
  const std::string folder = std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/sprites/";
  kite::SpriteFrameCache::getInstance()->addSpriteFrames(folder + "sheet_f1.plist");
  lua_pushstring(L, (folder + "sheet.png").c_str());
  lua_setglobal(L, "SHEET");
  const std::string script =
      std::string(TAVRIN_SOURCE_DIR) + "/tests/lua/bindings/animation_forms.lua";
  std::string error;
  if (luaL_loadfile(L, script.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    error = lua_tostring(L, -1);
  }
  EXPECT_EQ(error, "");
  lua_settop(L, 0);

  lua_getglobal(L, "ANIMATION");
  auto* animation = static_cast<kite::Animation*>(tolua_tousertype(L, -1, nullptr));
  lua_settop(L, 0);
  ASSERT_NE(animation, nullptr);
  auto* quad = kite::SpriteFrameCache::getInstance()->getSpriteFrame("f1_quad.png");
  auto* dot = kite::SpriteFrameCache::getInstance()->getSpriteFrame("f1_dot.png");
  kite::Sprite* sprite = kite::Sprite::create();
  sprite->retain();
  kite::Animate* animate = kite::Animate::create(animation);
  ASSERT_NE(animate, nullptr);
  animate->retain();
  animate->startWithTarget(sprite);
  animate->update(0.25f);
  EXPECT_TRUE(sprite->isFrameDisplayed(quad));
  animate->update(0.75f);
  EXPECT_TRUE(sprite->isFrameDisplayed(dot));
  EXPECT_EQ(sprite->getTextureRect().size.width, 12);
  animate->release();
  sprite->release();
  kite::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(folder + "sheet_f1.plist");
}

}  // namespace
