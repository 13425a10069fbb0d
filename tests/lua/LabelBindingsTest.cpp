// The label and sprite-batch bindings run by Lua scripts against real fonts, and a scripted
// scene of labels compared by pixels.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "kite/2d/AtlasNode.h"
#include "kite/2d/Scene.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/Protocols.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"
#include "support/SourcePath.h"

namespace {

// The fixture uses a 128-point view; setFontGlobals gives the scripts SANS, a DejaVu font under
// the system font folder, and FNT, PLIST and DIGITS from the test fixtures.
class LabelBindingsTest : public test::LuaBindingsFixture {
 protected:
  static constexpr int kSize = 128;
  LabelBindingsTest() : LuaBindingsFixture(kSize) {}

  void setFontGlobals() {
    const std::string fonts = test::sourcePath("tests/fixtures/fonts/");
    const struct {
      const char* name;
      std::string value;
    } globals[] = {
        {"SANS", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {"FNT", fonts + "glyphs.fnt"},
        {"PLIST", fonts + "digits.plist"},
        {"DIGITS", fonts + "digits.png"},
    };
    for (const auto& global : globals) {
      lua_pushstring(L, global.value.c_str());
      lua_setglobal(L, global.name);
    }
  }
};

TEST_F(LabelBindingsTest, LabelsBatchNodesAndTextItems) {
  setFontGlobals();
  EXPECT_EQ(runScript("label_forms.lua"), "");
}

TEST_F(LabelBindingsTest, ScriptedLabelSceneMatchesTheReference) {
  setFontGlobals();
  ASSERT_EQ(runScript("label_scene.lua"), "");
  const test::RgbaImage picture = drawGlobalScene(10);
  EXPECT_TRUE(test::matchesGolden(picture, "lua_label_scene"));
}

TEST_F(LabelBindingsTest, OlderLabelClassesAndTheirBlendFunctions) {
  setFontGlobals();
  ASSERT_EQ(runScript("old_label_forms.lua"), "");
  // The two-number setter reached the inner labels; the other calls changed nothing.
  for (const char* global : {"blendedTTF", "blendedBM"}) {
    lua_getglobal(L, global);
    // With a nullptr default, tolua_tousertype gives null when the global holds no user type,
    // which the assertion below reports with the global's name.
    auto* wrapper = static_cast<kite::Node*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(wrapper, nullptr) << global;
    // The dynamic_cast gives null for a node that does not implement BlendProtocol, so only a
    // label with a blend function passes.
    auto* blended = dynamic_cast<kite::BlendProtocol*>(wrapper);
    ASSERT_NE(blended, nullptr) << global;
    // blendedTTF must end with SRC_ALPHA and ONE, while blendedBM must still have SRC_ALPHA and
    // ONE_MINUS_SRC_ALPHA.
    const kite::BlendFunc expected = std::string(global) == "blendedTTF"
                                         ? kite::BlendFunc{GL_SRC_ALPHA, GL_ONE}
                                         : kite::BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    EXPECT_EQ(blended->getBlendFunc(), expected) << global;
  }
}

TEST_F(LabelBindingsTest, AtlasNodesCharacterMapLabelsAndGrids) {
  setFontGlobals();
  EXPECT_EQ(runScript("atlas_grid_forms.lua"), "");
  // The script passes the blend factors as plain numbers, and the check below expects them to come
  // out as GL_SRC_ALPHA and GL_ONE.
  EXPECT_EQ(runCode("local n = cc.AtlasNode:create(DIGITS, 16, 24, 1)\n"
                    "n:setBlendFunc(770, 1)\n"
                    "atlasNode = n"),
            "");
  lua_getglobal(L, "atlasNode");
  // The user type is cast first to Node and then down to AtlasNode, so a different node type gives
  // null and fails the assertion.
  auto* node =
      dynamic_cast<kite::AtlasNode*>(static_cast<kite::Node*>(tolua_tousertype(L, -1, nullptr)));
  lua_pop(L, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getBlendFunc(), (kite::BlendFunc{GL_SRC_ALPHA, GL_ONE}));
}

TEST_F(LabelBindingsTest, ScriptedOlderLabelSceneMatchesTheReference) {
  setFontGlobals();
  ASSERT_EQ(runScript("old_label_scene.lua"), "");
  // The older label scene is drawn ten times before it is compared with its golden image.
  const test::RgbaImage picture = drawGlobalScene(10);
  EXPECT_TRUE(test::matchesGolden(picture, "lua_old_label_scene"));
}

}  // namespace
