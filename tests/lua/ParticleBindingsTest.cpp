// The particle bindings run by a Lua script against a particle list fixture and the
// built-in effects on a headless surface.
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "kite/2d/particles/ParticleBatchNode.h"
#include "kite/base/ScriptSupport.h"
#include "kite/renderer/TextureAtlas.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "support/SourcePath.h"

namespace {

class ParticleBindingsTest : public test::LuaBindingsFixture {
 protected:
  ParticleBindingsTest() : LuaBindingsFixture(64) {}
};

TEST_F(ParticleBindingsTest, ListsPresetsPropertiesAndBatchNodes) {
  const std::string folder = test::sourcePath("tests/fixtures/particles/");
  // The script reads PLIST and DOT as globals, given as absolute paths into the fixture folder.
  lua_pushstring(L, (folder + "gravity.plist").c_str());
  lua_setglobal(L, "PLIST");
  lua_pushstring(L, (folder + "dot.png").c_str());
  lua_setglobal(L, "DOT");
  EXPECT_EQ(runScript("particle_forms.lua"), "");

  lua_getglobal(L, "BATCHES");
  ASSERT_TRUE(lua_istable(L, -1));
  // The three BATCHES entries, in order, must have texture atlases of capacity 500, 20 and 30.
  const int capacities[] = {500, 20, 30};
  for (int i = 0; i < 3; ++i) {
    lua_rawgeti(L, -1, i + 1);
    // A value that is not a userdata gives the nullptr default, which the ASSERT_NE below reports
    // before the atlas is touched.
    auto* batch = static_cast<kite::ParticleBatchNode*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(batch, nullptr);
    ASSERT_NE(batch->getTextureAtlas(), nullptr) << i;
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), capacities[i]) << i;
  }
  lua_settop(L, 0);
}

}  // namespace
