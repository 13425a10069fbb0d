#pragma once

#include <string>

#include "director/DirectorFixture.h"
#include "kite/platform/GLView.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "support/RgbaImage.h"

namespace test {

// A fresh director with the Lua engine installed as its script engine, for tests that run
// scripts against the generated bindings. With a view size, a headless GL view of that size
// is made first (the test is skipped where the machine has no such surface).
class LuaBindingsFixture : public DirectorFixture {
 protected:
  explicit LuaBindingsFixture(int viewSize = 0) : _viewSize(viewSize) {}

  void SetUp() override;
  void TearDown() override;

  // Each runs in a protected call and answers the Lua error, or "" on success.
  std::string runCode(const std::string& code);
  std::string runFile(const std::string& path);
  // A script of tests/lua/bindings/, its body run inside a coroutine (resumed to its end; a
  // yield is an error), so that every binding it calls sees a coroutine's thread. The
  // functions it leaves behind are called later on the main thread.
  std::string runScript(const std::string& name);
  // Runs the scene the script left in its global "scene" (a failed expectation when there is
  // none) until `frames` frames are drawn, and answers the last frame read back.
  RgbaImage drawGlobalScene(int frames);
  // After a protected call that gave `status`: the Lua error, or ""; empties the stack.
  std::string result(int status);

  int _viewSize;
  kite::GLView* _view = nullptr;
  kite::LuaEngine* _engine = nullptr;
  lua_State* L = nullptr;
};

}  // namespace test
