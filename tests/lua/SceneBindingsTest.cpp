// A scene built by a Lua script through the generated "cc" bindings, run by the director
// headless and compared with a reference picture: layers, draw-node shapes, actions and a
// per-frame script update, all reached from Lua.
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "kite/2d/Scene.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"

namespace {

constexpr int kSize = 96;

class SceneBindingsTest : public test::LuaBindingsFixture {
 protected:
  SceneBindingsTest() : LuaBindingsFixture(kSize) {}

  double globalNumber(const char* name) {
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
};

TEST_F(SceneBindingsTest, ScriptSceneWithActionsAndUpdatesMatchesTheReference) {
  ASSERT_EQ(runScript("scene_golden.lua"), "");
  lua_getglobal(L, "scene");
  ASSERT_TRUE(luaval_is_usertype(L, -1, "cc.Scene", 0));
  auto* scene = static_cast<kite::Scene*>(tolua_tousertype(L, -1, nullptr));
  lua_pop(L, 1);
  ASSERT_NE(scene, nullptr);

  test::RgbaImage picture;
  int frames = 0;
  _director->getEventDispatcher()->addCustomEventListener(
      kite::Director::EVENT_AFTER_DRAW, [&](kite::EventCustom*) {
        ++frames;
        picture = test::readFramebuffer(kSize, kSize);
      });

  runScene(scene);
  while (frames < 40) tick(1.0 / 60);
  EXPECT_EQ(globalNumber("updates"), 20);
  EXPECT_TRUE(test::matchesGolden(picture, "lua_scene_bindings"));
}

}  // namespace
