#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kite/base/Ref.h"
#include "kite/scripting/lua/LuaEngine.h"

namespace test {

// Engine objects for the tests, bound to Lua as "test.Widget" (derived from "cc.Ref") and
// "test.Gadget" (derived from "test.Widget"). "getValue" and "setValue" raise the Lua error
// "invalid 'cobj' ..." for a userdata whose object has died.
class Widget : public kite::Ref {
 public:
  Widget() = default;
  int value = 0;
};

class Gadget : public Widget {};

// A plain Ref subclass with no Lua class of its own (pushed under its static type's name).
class Plain : public kite::Ref {
 public:
  Plain() = default;
};

// A fresh Lua engine installed as the script engine, a temporary bundle folder as the file
// layer's root, and the test classes registered. Everything is torn down afterwards.
class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs Lua code in a protected call; answers the error message, or "" on success.
  std::string run(const std::string& code);
  // Runs Lua code and fails the test with the Lua error, if any.
  void expectLua(const std::string& code);
  // Writes a file under the bundle folder, creating folders.
  std::string writeBundleFile(const std::string& name, const std::string& bytes);
  // Number of entries of a table in the registry (or of a global table when `global`).
  int registryTableSize(const char* name);
  int tableSize(int index);
  // Releases every autoreleased object.
  static void drainPool();

  kite::LuaEngine* _engine = nullptr;
  kite::LuaStack* _stack = nullptr;
  lua_State* L = nullptr;
  std::string _root;    // ends in "/"
  std::string _bundle;  // _root + "bundle/"
};

// Registers "cc.Ref", "test.Widget" and "test.Gadget" and their run-time type names.
void registerTestClasses(lua_State* L);

}  // namespace test
