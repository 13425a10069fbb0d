// The image and render-texture bindings run by a Lua script on a headless surface, writing
// into a temporary writable folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LuaBindingsFixture.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/platform/Image.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/renderer/Renderer.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"

namespace {

class ImageBindingsTest : public test::LuaBindingsFixture {
 protected:
  ImageBindingsTest() : LuaBindingsFixture(64) {}

  // A skipped test returns before the writable path is touched; otherwise a new scratch folder,
  // with a trailing slash, becomes the writable path the script's WRITABLE points at.
  void SetUp() override {
    LuaBindingsFixture::SetUp();
    if (IsSkipped()) return;
    _folder = test::scratchDir().string() + "/";
    kite::FileUtilsLinux::setWritablePath(_folder);
  }

  // The writable path is set back to empty after the base teardown, so later tests do not write
  // into this scratch folder.
  void TearDown() override {
    LuaBindingsFixture::TearDown();
    kite::FileUtilsLinux::setWritablePath("");
  }

  std::string _folder;
};

TEST_F(ImageBindingsTest, ImagesLoadAndSaveAndRenderTexturesDrawReadAndSave) {
  const std::string dot = test::sourcePath("tests/fixtures/particles/dot.png");
  lua_pushstring(L, dot.c_str());
  lua_setglobal(L, "IMAGE");
  lua_pushstring(L, _folder.c_str());
  lua_setglobal(L, "WRITABLE");
  ASSERT_EQ(runScript("image_forms.lua"), "");

  // One render runs before readBack, the function the script left as a global, is called with no
  // arguments.
  _director->getRenderer()->render();
  lua_getglobal(L, "readBack");
  EXPECT_EQ(result(lua_pcall(L, 0, 0, 0)), "");

  kite::Image shot;
  ASSERT_TRUE(shot.initWithImageFile(_folder + "shot.png"));
  ASSERT_EQ(shot.getWidth(), 8);
  ASSERT_GE(shot.getDataLen(), 4);
  const unsigned char* pixel = shot.getData();
  // The first pixel of shot.png must be pure red in its first three bytes.
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 0);
  // Two folders above the scratch folder, neither x.png nor image-bindings-escaped.png may have
  // been written.
  const std::filesystem::path parent = std::filesystem::path(_folder).parent_path().parent_path();
  EXPECT_FALSE(std::filesystem::exists(parent / "x.png"));
  EXPECT_FALSE(std::filesystem::exists(parent / "image-bindings-escaped.png"));
}

}  // namespace
