// The menu, tile map and parallax bindings run by Lua scripts against items made from
// pictures and a fixture map on a headless surface.
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "kite/base/ScriptSupport.h"
#include "support/SourcePath.h"

namespace {

class MenuBindingsTest : public test::LuaBindingsFixture {
 protected:
  MenuBindingsTest() : LuaBindingsFixture(64) {}
};

TEST_F(MenuBindingsTest, ItemsMenusTapsAndLayouts) {
  const std::string images = test::sourcePath("res/Image/");
  lua_pushstring(L, (images + "badge.png").c_str());
  lua_setglobal(L, "BADGE");
  lua_pushstring(L, (images + "ship.png").c_str());
  lua_setglobal(L, "SHIP");
  EXPECT_EQ(runScript("menu_items.lua"), "");
}

TEST_F(MenuBindingsTest, TileMapsObjectGroupsAndParallax) {
  const std::string map = test::sourcePath("tests/fixtures/tmx/ortho.tmx");
  lua_pushstring(L, map.c_str());
  lua_setglobal(L, "ORTHO");
  EXPECT_EQ(runScript("tilemap_parallax.lua"), "");
}

}  // namespace
