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

// A scene held by nothing but a Lua variable is gone after its frame: handing it to the
// director is refused with the binding's line, and the running scene stays (as the guide's
// section 11 says). nil is refused the same way.
TEST_F(SceneBindingsTest, AGoneSceneGivenToTheDirectorIsLoggedAndChangesNothing) {
  ASSERT_EQ(runCode(R"(
    director = cc.Director:getInstance()
    first = cc.Scene:create()
    director:runWithScene(first)
    later = cc.Scene:create()
  )"),
            "");
  tick();
  tick();
  for (const char* call : {"replaceScene(later)", "pushScene(later)", "replaceScene(nil)"}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(runCode(std::string("director:") + call), "") << call;
    tick();
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("Invalid Native Object"), std::string::npos) << call << "\n" << logged;
    EXPECT_EQ(runCode("assert(director:getRunningScene() == first)"), "") << call;
  }
}

}  // namespace
