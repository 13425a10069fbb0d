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
  const test::RgbaImage picture = drawGlobalScene(40);
  EXPECT_EQ(globalNumber("updates"), 20);
  EXPECT_TRUE(test::matchesGolden(picture, "lua_scene_bindings"));
}

}  // namespace
