#include "LuaBindingsFixture.h"

#include "kite/base/ScriptSupport.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

namespace test {

void LuaBindingsFixture::SetUp() {
  if (_viewSize > 0) kite::CCEAGLView::setHeadless(true);
  DirectorFixture::SetUp();
  if (_viewSize > 0) {
    _view = kite::GLView::createWithRect("lua bindings", kite::Rect(0, 0, _viewSize, _viewSize));
    if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
    _director->setOpenGLView(_view);
  }
  _engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
  L = _engine->getLuaStack()->getLuaState();
}

void LuaBindingsFixture::TearDown() {
  DirectorFixture::TearDown();
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  kite::ScriptHandlerMgr::destroyInstance();
}

std::string LuaBindingsFixture::result(int status) {
  std::string error = status != 0 ? lua_tostring(L, -1) : "";
  lua_settop(L, 0);
  return error;
}

std::string LuaBindingsFixture::runCode(const std::string& code) {
  int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  return result(status);
}

std::string LuaBindingsFixture::runFile(const std::string& path) {
  int status = luaL_loadfile(L, path.c_str());
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  return result(status);
}

std::string LuaBindingsFixture::runScript(const std::string& name) {
  return runFile(std::string(TAVRIN_SOURCE_DIR) + "/tests/lua/bindings/" + name);
}

}  // namespace test
