// The image and render-texture bindings run by a Lua script on a headless surface, writing
// into a temporary writable folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "director/DirectorFixture.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/GLView.h"
#include "kite/platform/Image.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/renderer/Renderer.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace {

class ImageBindingsTest : public test::DirectorFixture {
 protected:
  void SetUp() override {
    kite::CCEAGLView::setHeadless(true);
    DirectorFixture::SetUp();
    _view = kite::GLView::createWithRect("image bindings", kite::Rect(0, 0, 64, 64));
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
    char pattern[] = "/tmp/image-bindings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    _folder = std::string(pattern) + "/";
    kite::FileUtilsLinux::setWritablePath(_folder);
    _engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
    L = _engine->getLuaStack()->getLuaState();
  }

  void TearDown() override {
    if (_director) purge();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
    kite::ScriptHandlerMgr::destroyInstance();
    kite::FileUtilsLinux::setWritablePath("");
    if (!_folder.empty()) std::filesystem::remove_all(_folder);
  }

  std::string call(int status) {
    std::string error = status != 0 ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    return error;
  }

  kite::GLView* _view = nullptr;
  kite::LuaEngine* _engine = nullptr;
  lua_State* L = nullptr;
  std::string _folder;
};

TEST_F(ImageBindingsTest, ImagesLoadAndSaveAndRenderTexturesDrawReadAndSave) {
  const std::string dot = std::string(TAVRIN_SOURCE_DIR) + "/tests/fixtures/particles/dot.png";
  lua_pushstring(L, dot.c_str());
  lua_setglobal(L, "IMAGE");
  lua_pushstring(L, _folder.c_str());
  lua_setglobal(L, "WRITABLE");
  const std::string script =
      std::string(TAVRIN_SOURCE_DIR) + "/tests/lua/bindings/image_forms.lua";
  ASSERT_EQ(call(luaL_loadfile(L, script.c_str()) || lua_pcall(L, 0, 0, 0)), "");

  _director->getRenderer()->render();
  lua_getglobal(L, "readBack");
  EXPECT_EQ(call(lua_pcall(L, 0, 0, 0)), "");

  kite::Image shot;
  ASSERT_TRUE(shot.initWithImageFile(_folder + "shot.png"));
  ASSERT_EQ(shot.getWidth(), 8);
  ASSERT_GE(shot.getDataLen(), 4);
  const unsigned char* pixel = shot.getData();
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(_folder).parent_path().parent_path() /
                                       "x.png"));
}

}  // namespace
