/*
 * Gives each test a fresh Lua engine over a temporary folder tree, binds a small Ref class
 * hierarchy to Lua, and provides helpers that run Lua snippets and count table entries. SetUp
 * creates the bundle and writable folders, points the Linux file layer at them, installs the
 * engine as the script engine and registers the classes. TearDown drains the autorelease pool
 * before and after removing the engine, destroys the singletons and deletes the folder tree. The
 * Widget bindings share one argument check that raises a Lua error instead of returning a null
 * object.
 */
#include "LuaTestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <typeinfo>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/scripting/lua/LuaBasicConversions.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/tolua_fix.h"

namespace test {

namespace {

// Raises a Lua error when argument 1 is not a "test.Widget" userdata, and a separate "invalid
// 'cobj'" error when no object can be taken from it, so callers only continue with a non-null
// Widget.
Widget* widgetArgument(lua_State* L, const char* function) {
  tolua_Error error;
  if (!tolua_isusertype(L, 1, "test.Widget", 0, &error)) {
    tolua_error(L, "#ferror in function 'test.Widget'.", &error);
  }
  Widget* widget = nullptr;
  luaval_to_object(L, 1, "test.Widget", &widget);
  if (!widget) luaL_error(L, "invalid 'cobj' in function '%s'", function);
  return widget;
}

int widgetGetValue(lua_State* L) {
  lua_pushinteger(L, widgetArgument(L, "getValue")->value);
  return 1;
}

int widgetSetValue(lua_State* L) {
  Widget* widget = widgetArgument(L, "setValue");
  // luaL_checkinteger raises a Lua error when argument 2 is not an integer; the result is narrowed
  // to int.
  widget->value = int(luaL_checkinteger(L, 2));
  return 0;
}

int widgetCreate(lua_State* L) {
  // The new object's single reference goes to the current autorelease pool, so the pushed userdata
  // stays valid until drainPool runs unless something retains it.
  auto* widget = new Widget();
  widget->autorelease();
  object_to_luaval(L, "test.Widget", widget);
  return 1;
}

// Reads argument 1 as "cc.Ref", so retain and release also apply to Widget and Gadget through the
// base-class chain registered below.
int refRetain(lua_State* L) {
  kite::Ref* object = nullptr;
  luaval_to_object(L, 1, "cc.Ref", &object);
  if (!object) return luaL_error(L, "invalid 'cobj' in function 'retain'");
  object->retain();
  return 0;
}

int refRelease(lua_State* L) {
  kite::Ref* object = nullptr;
  luaval_to_object(L, 1, "cc.Ref", &object);
  if (!object) return luaL_error(L, "invalid 'cobj' in function 'release'");
  object->release();
  return 0;
}

}  // namespace

// Usertype names are declared before the classes, and each tolua_cclass names its base, giving the
// chain test.Gadget, test.Widget, cc.Ref; Gadget inherits every function and declares none of its
// own.
void registerTestClasses(lua_State* L) {
  tolua_open(L);
  tolua_usertype(L, "cc.Ref");
  tolua_usertype(L, "test.Widget");
  tolua_usertype(L, "test.Gadget");
  tolua_module(L, nullptr, 0);
  tolua_beginmodule(L, nullptr);
  tolua_module(L, "cc", 0);
  tolua_beginmodule(L, "cc");
  tolua_cclass(L, "Ref", "cc.Ref", "", nullptr);
  tolua_beginmodule(L, "Ref");
  tolua_function(L, "retain", kite::luaCFunction<refRetain>);
  tolua_function(L, "release", kite::luaCFunction<refRelease>);
  tolua_endmodule(L);
  tolua_endmodule(L);
  tolua_module(L, "test", 0);
  tolua_beginmodule(L, "test");
  tolua_cclass(L, "Widget", "test.Widget", "cc.Ref", nullptr);
  tolua_beginmodule(L, "Widget");
  tolua_function(L, "create", kite::luaCFunction<widgetCreate>);
  tolua_function(L, "getValue", kite::luaCFunction<widgetGetValue>);
  tolua_function(L, "setValue", kite::luaCFunction<widgetSetValue>);
  tolua_endmodule(L);
  tolua_cclass(L, "Gadget", "test.Gadget", "test.Widget", nullptr);
  tolua_endmodule(L);
  tolua_endmodule(L);
  // Clears whatever the module calls left behind, so each test starts with an empty stack.
  lua_settop(L, 0);

  // Links C++ run-time type names to Lua class names; the LuaValue push test depends on this,
  // since a Widget pushed under "cc.Ref" comes out as "test.Widget".
  luaTypeByRuntimeType[typeid(kite::Ref).name()] = "cc.Ref";
  luaTypeByRuntimeType[typeid(Widget).name()] = "test.Widget";
  luaTypeByRuntimeType[typeid(Gadget).name()] = "test.Gadget";
  luaTypeByClassName["Widget"] = "test.Widget";
  luaTypeByClassName["Gadget"] = "test.Gadget";
}

void LuaTest::SetUp() {
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern then holds the created folder; the
  // ASSERT ends SetUp if creation fails.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-lua-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  _root = pattern + "/";
  _bundle = _root + "bundle/";
  std::filesystem::create_directories(_bundle);
  std::filesystem::create_directories(_root + "writable");
  kite::FileUtilsLinux::setBundlePath(_bundle);
  kite::FileUtilsLinux::setWritablePath(_root + "writable/");

  _engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
  _stack = _engine->getLuaStack();
  L = _stack->getLuaState();
  registerTestClasses(L);
}

void LuaTest::TearDown() {
  // Draining on both sides of the engine's removal leaves the pool empty before the singletons are
  // destroyed.
  drainPool();
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  drainPool();
  kite::ScriptHandlerMgr::destroyInstance();
  kite::FileUtils::destroyInstance();
  // Resets the writable path so it no longer names the folder removed below.
  kite::FileUtilsLinux::setWritablePath("");
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::error_code error;
  std::filesystem::remove_all(_root, error);
}

std::string LuaTest::run(const std::string& code) {
  int top = lua_gettop(L);
  std::string error;
  // The "=" prefix makes Lua print the chunk name "test" as given; a compile error or a runtime
  // error leaves its message on top of the stack.
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    error = message ? message : "(error object is not a string)";
  }
  // Restores the stack height on success and on failure alike.
  lua_settop(L, top);
  return error;
}

void LuaTest::expectLua(const std::string& code) {
  std::string error = run(code);
  EXPECT_EQ(error, "") << code;
}

std::string LuaTest::writeBundleFile(const std::string& name, const std::string& bytes) {
  std::string full = _bundle + name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream file(full, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  EXPECT_TRUE(file.good()) << full;
  return full;
}

int LuaTest::tableSize(int index) {
  // Makes a negative index absolute because the pushed nil key moves the top; for example, with
  // top 3, index -1 becomes 3. Each key is counted, not only the array part.
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    ++count;
    lua_pop(L, 1);
  }
  return count;
}

// Answers -1 when the registry key is missing or not a table, and pops the fetched value so the
// stack is unchanged.
int LuaTest::registryTableSize(const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_REGISTRYINDEX);
  int count = lua_istable(L, -1) ? tableSize(-1) : -1;
  lua_pop(L, 1);
  return count;
}

void LuaTest::drainPool() { kite::PoolManager::getInstance()->getCurrentPool()->clear(); }

}  // namespace test
