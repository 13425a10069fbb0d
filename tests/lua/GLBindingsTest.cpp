// The GL node, the "gl" table, cc.DrawPrimitives and the legacy API, run by Lua scripts with
// a current context; the GL node scenes compared by pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LuaBindingsFixture.h"
#include "kite/math/GLMatrix.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/manual/LuaGLChecks.h"
#include "support/GoldenImage.h"
#include "support/SourcePath.h"

namespace {

// The fixture uses a 64-point view; its helpers give the scripts the ship image path as the global
// SHIP and read numeric globals back.
class GLBindingsTest : public test::LuaBindingsFixture {
 protected:
  GLBindingsTest() : LuaBindingsFixture(64) {}

  void setShipGlobal() {
    const std::string ship = test::sourcePath("res/Image/ship.png");
    lua_pushstring(L, ship.c_str());
    lua_setglobal(L, "SHIP");
  }

  double globalNumber(const char* name) {
    lua_getglobal(L, name);
    // lua_tonumber gives 0 for a nil or non-numeric global, so a counter that was never set reads
    // as 0.
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
};

TEST_F(GLBindingsTest, GLNodeDrawsWithRawCallsBetweenSprites) {
  setShipGlobal();
  ASSERT_EQ(runScript("gl_node_scene.lua"), "");
  // The modelview stack depth is recorded before any frame is drawn, so the comparison after the
  // frames can see a matrix left pushed.
  const int depth = kmGLGetStackDepth(KM_GL_MODELVIEW);
  const test::RgbaImage picture = drawGlobalScene(3);
  EXPECT_TRUE(test::matchesGolden(picture, "lua_gl_node"));
  // The draw handler must have been called at least three times, matching the three frames drawn
  // above.
  EXPECT_GE(globalNumber("calls"), 3);
  // A failing handler that left a matrix pushed: the stack is back where it was.
  EXPECT_EQ(kmGLGetStackDepth(KM_GL_MODELVIEW), depth);

  // The table holds indices 1 to 16 and nothing else; the translation is the node's position.
  EXPECT_EQ(runCode("local n = 0 for k in pairs(lastTable) do n = n + 1 end "
                    "assert(n == 16 and #lastTable == 16, 'sixteen entries') "
                    "assert(lastTable[13] == 32 and lastTable[14] == 16, 'the translation')"),
            "");

  // Unregistered, the handler is no longer called.
  EXPECT_EQ(runCode("calls = 0 glNode:unregisterScriptDrawHandler()"), "");
  // Two more frames after unregistering; calls was reset to 0 just before, so any further call of
  // the handler would show.
  tick(1.0 / 60);
  tick(1.0 / 60);
  EXPECT_EQ(globalNumber("calls"), 0);
}

TEST_F(GLBindingsTest, DrawPrimitivesFromAHandler) {
  ASSERT_EQ(runScript("draw_primitives_scene.lua"), "");
  // The scene is drawn twice and then compared with the golden image lua_draw_primitives.
  EXPECT_TRUE(test::matchesGolden(drawGlobalScene(2), "lua_draw_primitives"));
}

// The scripts hold their own asserts, so an empty answer from runScript means every one of them
// passed.
TEST_F(GLBindingsTest, EntriesCheckEveryBufferAgainstWhatGLUses) {
  EXPECT_EQ(runScript("gl_entries.lua"), "");
}

TEST_F(GLBindingsTest, HostileImageSizesAreRefusedOrAnswered) {
  EXPECT_EQ(runScript("gl_image_sizes.lua"), "");
}

TEST_F(GLBindingsTest, GLNodeHandlerRulesAndMessages) {
  // raises passes 1 and true to string.find, a plain search from the start, so characters such as
  // the dot or the quotes in the expected text are matched literally and not as a pattern.
  EXPECT_EQ(runCode(R"(
    local function raises(text, f, ...)
      local ok, err = pcall(f, ...)
      assert(not ok and string.find(err, text, 1, true), text .. ': ' .. tostring(err))
    end
    local node = cc.GLNode:create()
    raises("error in function 'registerScriptDrawHandler'.", node.registerScriptDrawHandler, node, 5)
    raises("error in function 'registerScriptDrawHandler'.", node.registerScriptDrawHandler, node, nil)
    raises("error in function 'create'.", cc.GLNode.create, cc.GLNode, 1)
    raises("invalid 'self' in function 'setShaderProgram'", node.setShaderProgram, nil, nil)
    node:setShaderProgram(nil)
    -- A nil receiver passes the checks and files the handler under no node.
    node.registerScriptDrawHandler(nil, function() error('never called') end)
    raises("error in function 'drawPoints'.", cc.DrawPrimitives.drawPoints, {{x = 1, y = 1}, {x = 2, y = 2}}, 3)
    raises("error in function 'ccDrawPoly'.", cc.DrawPrimitives.drawPoly, 5, 1, true)
    raises("error in function 'drawCircle'.", cc.DrawPrimitives.drawCircle, {x = 0, y = 0}, 1, 0, 8, true, 1, 1, 1)
  )"),
            "");
}

// The fixture's own address is given to Lua as a light userdata named LIGHT; the last check
// expects tolua.cast to answer nil for it rather than a CCSprite.
TEST_F(GLBindingsTest, LegacyApi) {
  setShipGlobal();
  lua_pushlightuserdata(L, this);
  lua_setglobal(L, "LIGHT");
  EXPECT_EQ(runScript("legacy_api.lua"), "");
  EXPECT_EQ(runCode("assert(tolua.cast(LIGHT, 'CCSprite') == nil, 'light user data')"), "");
}

TEST_F(GLBindingsTest, LegacyCreatorsUnderPlainNames) {
  // The creators only act where a class table is kept under its plain name: give them one.
  setShipGlobal();
  // Each name and its class table are stored both ways in the registry, name to table and table to
  // name.
  ASSERT_EQ(runCode("local registry = debug.getregistry() "
                    "for _, name in ipairs({'Menu', 'Sequence'}) do "
                    "  local class = {} registry[class] = name registry[name] = class "
                    "end"),
            "");
  // The deprecated API is registered only after those registry entries exist, since the creators
  // act only where such a table is kept.
  register_all_kite_manual_deprecated(L);
  EXPECT_EQ(runCode(R"(
    local registry = debug.getregistry()
    local items = CCArray:create()
    items:addObject(cc.MenuItemFont:create('a'))
    items:addObject(cc.Node:create())            -- not an item: skipped
    local menu = registry.Menu.createWithArray(registry.Menu, items)
    assert(tolua.type(menu) == 'cc.Menu' and #menu:getChildren() == 1, 'menu from an array')
    local counts = CCArray:create()
    counts:addObject(CCString:create('1'))
    -- The menu itself must pass as a "Menu", which no registered class does.
    local ok, err = pcall(registry.Menu.alignItemsInColumnsWithArray, menu, counts)
    assert(not ok and err:find("'Menu' expected", 1, true), 'the receiver check')
    local actions = CCArray:create()
    assert(registry.Sequence.create(registry.Sequence, actions) == nil, 'no actions: nil')
    actions:addObject(cc.DelayTime:create(0.1))
    actions:addObject(cc.DelayTime:create(0.2))
    local sequence = registry.Sequence.create(registry.Sequence, actions)
    assert(tolua.type(sequence) == 'cc.Sequence', 'a sequence')
    assert(math.abs(sequence:getDuration() - 0.3) < 1e-6, 'both actions')
  )"),
            "");
}

// Spaces and commas both split the text, and each cut consumes one separator: a doubled space
// leaves one space at the start of the next piece, one trailing separator adds no piece, two leave
// " ", and an empty text gives one empty piece.
TEST(GLChecksTest, ExtensionStringSplit) {
  using kite::lua::gl::splitExtensions;
  const struct {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"GL_A GL_B", {"GL_A", "GL_B"}},  {"GL_A  GL_B", {"GL_A", " GL_B"}},
      {"GL_A,GL_B ", {"GL_A", "GL_B"}}, {"GL_A ", {"GL_A"}},
      {"GL_A  ", {"GL_A", " "}},        {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitExtensions(c.text), c.pieces) << c.text;
}

TEST(GLChecksTest, ImageSizes) {
  using namespace kite::lua::gl;
  // kMax is INT32_MAX, used as the largest width, height, row length or skip row count.
  constexpr int64_t kMax = INT32_MAX;
  // These three storages set only the row alignment, 1, 4 or 8 bytes.
  const PixelStorage one{1}, four{4}, eight{8};
  // Worked cases: RGB bytes at alignment 4 for 3 by 2 pad the 9-byte first row to 12 and count the
  // last row unpadded, 12 + 9 = 21; 5-6-5 at alignment 8 for 3 by 3 give 6-byte rows, 2 * 8 + 6 =
  // 22; five LUMINANCE_ALPHA floats take 8 bytes each, 40.
  const struct {
    int64_t width, height;
    GLenum format, type;
    PixelStorage storage;
    int64_t bytes;
  } cases[] = {
      {4, 4, GL_RGBA, GL_UNSIGNED_BYTE, four, 64},
      {3, 2, GL_RGB, GL_UNSIGNED_BYTE, four, 12 + 9},
      {3, 2, GL_RGB, GL_UNSIGNED_BYTE, one, 18},
      {3, 3, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, eight, 2 * 8 + 6},
      {5, 1, GL_LUMINANCE_ALPHA, GL_FLOAT, four, 40},
      {0, 9, GL_RGBA, GL_UNSIGNED_BYTE, four, 0},
      {-3, 9, GL_RGBA, GL_UNSIGNED_BYTE, four, 0},
      {2, 2, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, four, kUnknownImageFormat},
      {2, 2, 0x1234, GL_UNSIGNED_BYTE, four, kUnknownImageFormat},
      // Rows of 10 pixels, 2 rows and 3 pixels skipped; RGB rows of 3 pixels padded to 12 bytes.
      {4, 2, GL_RGBA, GL_UNSIGNED_BYTE, {4, 10, 3, 2}, (2 + 1) * 40 + (3 + 4) * 4},
      {1, 1, GL_RGB, GL_UNSIGNED_BYTE, {4, 3, 0, 1}, 12 + 3},
      // The largest sizes GL takes: some fit in 64 bits, some do not.
      {kMax, 1, GL_RGBA, GL_FLOAT, four, kMax * 16},
      {kMax, kMax, GL_LUMINANCE, GL_UNSIGNED_BYTE, one, kMax * kMax},
      {kMax, kMax, GL_RGBA, GL_UNSIGNED_BYTE, four, kImageTooLarge},
      {kMax, kMax, GL_RGBA, GL_FLOAT, eight, kImageTooLarge},
      {1, kMax, GL_RGBA, GL_FLOAT, {8, kMax, 0, kMax}, kImageTooLarge},
      {1, 1, GL_RGBA, GL_FLOAT, {8, 0, INT64_MAX, 0}, kImageTooLarge},
      // Rows of 2^30 float pixels are 2^34 bytes: 2^30 + 1 of them pass 2^64 by 2^34, a sum
      // that wraps to a positive size (2^34 + 16 bytes, or 16 bytes with one row fewer).
      {1, (1 << 30) + 2, GL_RGBA, GL_FLOAT, {4, 1 << 30, 0, 0}, kImageTooLarge},
      {1, (1 << 30) + 1, GL_RGBA, GL_FLOAT, {4, 1 << 30, 0, 0}, kImageTooLarge},
  };
  // A failing case prints its size and its format and type in hex, since several cases differ only
  // in those.
  for (const auto& c : cases) {
    EXPECT_EQ(imageBytes(c.width, c.height, c.format, c.type, c.storage), c.bytes)
        << c.width << " x " << c.height << " of 0x" << std::hex << c.format << "/0x" << c.type;
  }
}

}  // namespace
