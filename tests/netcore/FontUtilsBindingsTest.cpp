// FontUtils as scripts see it: createFont with 4 to 9 arguments and the defaults of the
// omitted ones, an alias registered once, and a missing file answered false while the alias
// still draws with the fallback face.
#include <gtest/gtest.h>

#include "game/dfont/FontCatalog.h"
#include "netcore/LuaGameTestSupport.h"

namespace {

// The face file for every call except the missing one; the path checks below compare face paths
// against this exact string.
constexpr const char* kFontUtilsDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontUtilsBindingsTest : public test::LuaGameTest {};

TEST_F(FontUtilsBindingsTest, CreateFontFormsDefaultsAndFallback) {
  // The Lua line that defines `dejavu` is put in front of the raw script. Each result goes through
  // `tostring` so `luaList` can compare text. The last call passes an empty file name after a
  // default file is set: it answers false, but the alias still gets that file. The default is set
  // back to "" before the script ends.
  expectLua(std::string("dejavu = '") + kFontUtilsDejaVu + "'\n" + R"(
    results = {
      FontUtils:createFont("lua-four", dejavu, 0xff00ff00, 20),
      FontUtils:createFont("lua-nine", dejavu, 0xffffffff, 24, 2, 3.5, 0xff0000ff, 0, 7),
      -- Already registered: true, nothing changes.
      FontUtils:createFont("lua-four", dejavu, 0xffffffff, 40, 3),
      -- A missing file: the alias is registered with the fallback face, and false.
      FontUtils:createFont("lua-missing", "Fonts/missing.ttf", 0xffffffff, 18),
      -- Three arguments: no form, nothing returned.
      FontUtils:createFont("lua-three", dejavu, 0xffffffff) == nil,
    }
    for i, v in ipairs(results) do results[i] = tostring(v) end
    FontUtils:removeAllFontCache()
    FontUtils:setDefaultFontFile(dejavu)
    assert(FontUtils:createFont("lua-default-file", "", 0xffffffff, 16) == false)
    FontUtils:setDefaultFontFile("")
  )");
  // The fifth "true" is the `== nil` comparison for the three-argument call, not a createFont
  // result.
  EXPECT_EQ(luaList("results"),
            (std::vector<std::string>{"true", "true", "true", "false", "true"}));

  dfont::FontCatalog* catalog = dfont::FontCatalog::getInstance();
  dfont::GlyphFont* four = catalog->findFont("lua-four", false);
  ASSERT_NE(four, nullptr);
  // 4 arguments: style 0 (one pass), outline width 1, face 0, last setting 96.
  EXPECT_EQ(four->getPixelHeight(), 20);
  EXPECT_EQ(four->getFace()->getPassSet()->size(), 1u);
  EXPECT_EQ(four->getFace()->getPassSet()->outlinePass(0)->getColor(), 0xff00ff00u);
  EXPECT_EQ(four->getFace()->getReserved(), 96);
  dfont::GlyphFont* nine = catalog->findFont("lua-nine", false);
  ASSERT_NE(nine, nullptr);
  // The fifth argument, 2, gives two passes, where the four-argument form gives one.
  ASSERT_EQ(nine->getFace()->getPassSet()->size(), 2u);
  const dfont::IRenderPass* outline = nine->getFace()->getPassSet()->outlinePass(0);
  // The outline takes the seventh argument, 0xff0000ff, not the fill colour 0xffffffff.
  EXPECT_EQ(outline->getColor(), 0xff0000ffu);
  // The 3.5 from the nine-argument call becomes 3 whole pixels, held as 64 units per pixel: 3 * 64
  // = 192.
  EXPECT_EQ(outline->getStrokeWidth(), 3 * 64) << "the stroke is cut to whole pixels";
  EXPECT_EQ(nine->getFace()->getReserved(), 7);
  dfont::GlyphFont* missing = catalog->findFont("lua-missing", false);
  ASSERT_NE(missing, nullptr);
  // The alias exists even though its file was missing, and its face comes from some other file.
  EXPECT_NE(missing->getFace()->getPath(), kFontUtilsDejaVu);
  // A call with three arguments matches no form, so it registers nothing.
  EXPECT_EQ(catalog->findFont("lua-three", false), nullptr);
  // The empty file name took the default file, even though the call returned false.
  EXPECT_EQ(catalog->findFont("lua-default-file", false)->getFace()->getPath(), kFontUtilsDejaVu);
}

}  // namespace
