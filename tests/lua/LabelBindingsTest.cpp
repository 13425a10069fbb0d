// The label and sprite-batch bindings run by Lua scripts against real fonts, and a scripted
// scene of labels compared by pixels.
#include <gtest/gtest.h>

#include <string>

#include "LuaBindingsFixture.h"
#include "kite/2d/Scene.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventDispatcher.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "support/FrameReadback.h"
#include "support/GoldenImage.h"

namespace {

class LabelBindingsTest : public test::LuaBindingsFixture {
 protected:
  static constexpr int kSize = 128;
  LabelBindingsTest() : LuaBindingsFixture(kSize) {}

  void setFontGlobals() {
    const std::string fonts = std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/fonts/";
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

}  // namespace
