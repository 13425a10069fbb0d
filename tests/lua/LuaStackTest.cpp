/*
 * Exercises LuaStack and LuaEngine directly. It covers module registration and print, require
 * through the file layer (including enciphered and scrambled files), running strings, files,
 * global functions and handlers, error reporting, reload, loaders, native asserts, shutdown during
 * os.exit, and the preloaded extensions. LuaStackTest adds globalString, which reads a global as
 * text and pops it. Tests write files into the bundle with writeBundleFile, run code with run or
 * expectLua, and often check that a call leaves the stack as deep as it found it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "LuaTestSupport.h"
#include "kite/base/BuildSettings.h"
#include "kite/base/LegacyArray.h"
#include "kite/base/LegacyBoxedValues.h"
#include "kite/base/LegacyString.h"
#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "support/HostileText.h"

namespace {

using test::LuaTest;
using testing::HasSubstr;

class LuaStackTest : public LuaTest {
 protected:
  std::string globalString(const char* name) {
    lua_getglobal(L, name);
    // Non-strings, nil included, read as a marker, so a missing global never equals the text
    // expected.
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
    lua_pop(L, 1);
    return value;
  }
};

TEST_F(LuaStackTest, RegistersEveryModuleInTheFixedOrder) {
  std::vector<std::string> names;
  for (const auto& registration : kite::LuaStack::moduleRegistrations()) {
    names.push_back(registration.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "register_all_kite", "register_all_kite_extension",
                       "register_all_kite_deprecated", "tolua_opengl_open", "register_all_kite_ui",
                       "register_all_kite_studio", "register_all_kite_manual",
                       "register_all_kite_extension_manual", "register_all_kite_manual_deprecated",
                       "register_all_kite_studio_manual", "register_all_kite_ui_manual",
                       "register_glnode_manual", "register_all_kite_physics",
                       "register_all_kite_physics_manual", "LuaObjcBridge::luaopen_luaoc",
                       "register_xml_http_request", "tolua_script_handler_mgr_open"}));

  // What the registrations and the steps around them left behind.
  expectLua(R"(
    assert(type(LuaObjcBridge.callStaticMethod) == "function")
    assert(type(ScriptHandlerMgr.getInstance) == "function")
    for _, name in ipairs{"socket.core", "mime.core", "cjson"} do
      assert(type(package.preload[name]) == "function", name)
    end
    assert(#package.loaders == 5, #package.loaders)
  )");
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  lua_rawgeti(L, -1, 2);
  // Slot 2 of the five loaders is the file-layer loader, placed ahead of Lua's own file searcher.
  EXPECT_EQ(lua_tocfunction(L, -1), &kite::kite_lua_loader);
  lua_settop(L, 0);
}

TEST_F(LuaStackTest, PrintIsSilentButRendersItsArguments) {
  testing::internal::CaptureStdout();
  expectLua("print('hello', 1, nil, true)");
  // Script print writes nothing to stdout; luaPrintLine below shows how it renders its arguments.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  lua_settop(L, 0);
  lua_pushstring(L, "x");
  lua_pushinteger(L, 12);
  lua_pushnil(L);
  lua_pushboolean(L, 0);
  lua_newtable(L);
  lua_getglobal(L, "print");
  lua_pushlightuserdata(L, L);
  lua_pushthread(L);
  // Values are joined by tabs; tables, functions, light userdata and threads render as their type
  // names.
  EXPECT_EQ(kite::luaPrintLine(L), "x\t12\tnil\tfalse\ttable\tfunction\tlightuserdata\tthread");
  EXPECT_EQ(lua_type(L, 2), LUA_TNUMBER) << "rendering leaves a number argument a number";
  lua_settop(L, 0);
}

TEST_F(LuaStackTest, RequireResolvesModuleNamesThroughTheFileLayer) {
  struct Case {
    const char* module;
    const char* file;
  };
  // Dots become slashes and .lua is added. Names ending in .lua or .luac resolve to the .lua file,
  // a name containing ".lua" is cut there, and the res case resolves with no suffix.
  const Case cases[] = {
      {"ui.main.Login", "ui/main/Login.lua"},      {"ui.main.Dialog.lua", "ui/main/Dialog.lua"},
      {"ui.main.Panel.luac", "ui/main/Panel.lua"}, {"a.lua.b", "a.lua"},
      {"res.data.k3f9", "res/data/k3f9"},          {"data.x", "data/x.lua"},
  };
  for (const Case& c : cases) {
    // Each file returns its own path, so loaded shows which file require read.
    writeBundleFile(c.file, std::string("return '") + c.file + "'");
    EXPECT_EQ(run(std::string("loaded = require('") + c.module + "')"), "") << c.module;
    EXPECT_EQ(globalString("loaded"), c.file) << c.module;
  }
}

TEST_F(LuaStackTest, RequireLoadsEncipheredAndScrambledModules) {
  kite::FileUtils* files = kite::FileUtils::getInstance();
  const std::string& key = kite::build::scriptCipherKey();
  const std::string& tag = kite::build::signatureTag();
  // The keys come from the build settings and are reset at the end, so later tests read plain
  // files.
  files->setXXTEAKeyAndSign(key.data(), int(key.size()), tag.data(), int(tag.size()));
  kite::FileUtils::setResourceCodeKey(kite::build::resourceCodeKey());

  const std::string source = "local M = {}\nfunction M.answer() return 42 end\nreturn M\n";
  const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());

  // Enciphered, as the packing tool writes it: keyed by the path the client reads.
  std::string path = _bundle + "secret/cipher.lua";
  // The full bundle path is passed, because the cipher is keyed by the path the client reads.
  kite::Data enciphered = files->encipherData(bytes, ssize_t(source.size()), path);
  ASSERT_FALSE(enciphered.isNull());
  writeBundleFile("secret/cipher.lua", std::string(reinterpret_cast<char*>(enciphered.getBytes()),
                                                   size_t(enciphered.getSize())));

  // Scrambled first, then enciphered.
  ssize_t scrambledSize = 0;
  unsigned char* scrambled =
      kite::FileUtils::encodeResourceData(bytes, ssize_t(source.size()), &scrambledSize);
  ASSERT_NE(scrambled, nullptr);
  std::string bothPath = _bundle + "secret/both.lua";
  kite::Data both = files->encipherData(scrambled, scrambledSize, bothPath);
  // The scrambled buffer is freed with free once it has been enciphered.
  std::free(scrambled);
  writeBundleFile("secret/both.lua",
                  std::string(reinterpret_cast<char*>(both.getBytes()), size_t(both.getSize())));
  ASSERT_NE(source, std::string(reinterpret_cast<char*>(both.getBytes()), size_t(both.getSize())));

  expectLua(R"(
    assert(require('secret.cipher').answer() == 42)
    assert(require('secret.both').answer() == 42)
  )");
  files->setXXTEAKeyAndSign(nullptr, 0, nullptr, 0);
  kite::FileUtils::setResourceCodeKey("");
}

TEST_F(LuaStackTest, ModulesTheFileLayerLacksGoToTheNextSearchers) {
  testing::internal::CaptureStdout();
  std::string error = run("require('nothing.here')");
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(error, HasSubstr("module 'nothing.here' not found"));
  // The failed lookup logs the resolved file name, dots turned into slashes.
  EXPECT_THAT(log, HasSubstr("can not get file data of nothing/here.lua"));

  // A module only on package.path: the Lua file searcher finds it after our loader.
  std::string outside = _root + "outside/";
  // The file lies outside the bundle, so only package.path can find it; the search path is added
  // without its trailing slash.
  writeBundleFile("../outside/lonely.lua", "return 'from package.path'");
  _stack->addSearchPath(outside.substr(0, outside.size() - 1).c_str());
  testing::internal::CaptureStdout();
  expectLua("assert(require('lonely') == 'from package.path')");
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("can not get file data of lonely.lua"));
}

TEST_F(LuaStackTest, ModuleThatDoesNotCompileRaisesTheLoadError) {
  writeBundleFile("broken/mod.lua", "return function(");
  std::string error = run("require('broken.mod')");
  // The load error names the module and its resolved file, then carries Lua's own message.
  EXPECT_THAT(error, HasSubstr("error loading module broken.mod from file broken/mod.lua :\n\t"));
  EXPECT_THAT(error, HasSubstr("broken/mod.lua"));
}

TEST_F(LuaStackTest, ExecuteStringConvertsTheChunksResult) {
  struct Case {
    const char* code;
    int result;
  };
  // Booleans give 1 or 0 and numeric strings convert; other strings give 0. Fractions truncate
  // toward zero (2.9 gives 2, -2.9 gives -2), values out of int range clamp to INT_MAX or INT_MIN,
  // and NaN, tables, syntax errors, raised errors and the empty chunk give 0.
  const Case cases[] = {
      {"return 7", 7},           {"return true", 1},
      {"return false", 0},       {"return 'abc'", 0},
      {"return '12'", 12},       {"return 2.9", 2},
      {"return -2.9", -2},       {"return 1e20", INT_MAX},
      {"return -1e20", INT_MIN}, {"return 0/0", 0},
      {"return {}", 0},          {"this is not lua", 0},
      {"error('raised')", 0},    {"", 0},
  };
  // Captured so the error logs of the failing cases stay out of the output; the text is discarded.
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    EXPECT_EQ(_stack->executeString(c.code), c.result) << c.code;
    EXPECT_EQ(lua_gettop(L), 0) << c.code;
  }
  testing::internal::GetCapturedStdout();
}

TEST_F(LuaStackTest, ScriptErrorsGoToTheScriptsHandlerOrToTheLog) {
  testing::internal::CaptureStdout();
  // With no __G__TRACKBACK__ defined, the error is logged with a traceback that names the inner
  // function.
  EXPECT_EQ(_stack->executeString("local function inner() error('boom') end inner()"), 0);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("[LUA ERROR]"));
  EXPECT_THAT(log, HasSubstr("boom"));
  EXPECT_THAT(log, HasSubstr("stack traceback:"));
  EXPECT_THAT(log, HasSubstr("inner"));

  // Once the global exists it receives the message, and nothing is printed.
  expectLua("function __G__TRACKBACK__(message) caught = message; return message end");
  testing::internal::CaptureStdout();
  EXPECT_EQ(_stack->executeString("error('second')"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(globalString("caught"), HasSubstr("second"));
  EXPECT_EQ(lua_gettop(L), 0);
}

// A module name is the script's own text: the line naming it keeps it on the line.
TEST_F(LuaStackTest, AMissingModulesNameStaysOnItsLogLine) {
  testing::internal::CaptureStdout();
  // The module name carries a newline and control bytes, which the log line must show escaped.
  std::string error = run(R"(require('x\nkite: forged line\27[31m\194\155'))");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(error, HasSubstr("not found"));
  EXPECT_TRUE(test::logShowsEscaped(
      log, "can not get file data of " + std::string(test::kHostileText) + ".lua"));
}

TEST_F(LuaStackTest, ExecuteScriptFileReadsThroughTheFileLayer) {
  writeBundleFile("scripts/five.lua", "return 5");
  EXPECT_EQ(_engine->executeScriptFile("scripts/five.lua"), 5);

  testing::internal::CaptureStdout();
  EXPECT_EQ(_engine->executeScriptFile("scripts/missing.lua"), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("can not get file data of scripts/missing.lua"));

  // Errors name the file and line however deep the bundle lies.
  const std::string deep = "scripts/a/folder/deep/enough/that/its/path/is/longer/than/sixty/";
  writeBundleFile(deep + "bad.lua", "return +");
  testing::internal::CaptureStdout();
  EXPECT_EQ(_engine->executeScriptFile((deep + "bad.lua").c_str()), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("/than/sixty/bad.lua:1:"));
  EXPECT_EQ(lua_gettop(L), 0);

  writeBundleFile(deep + "fails.lua", "local x = 1\nerror('fails here')");
  testing::internal::CaptureStdout();
  EXPECT_EQ(_engine->executeScriptFile((deep + "fails.lua").c_str()), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("/than/sixty/fails.lua:2: fails here"));
  EXPECT_EQ(lua_gettop(L), 0);
}

// The engine's start runs the three compatibility scripts in order when the game ships
// them; one that is missing is skipped without a word.
TEST_F(LuaStackTest, CompatibilityScriptsRunWhenShippedAndAreSkippedQuietly) {
  writeBundleFile("DeprecatedEnum.lua", "compat = (compat or '') .. 'enum '");
  writeBundleFile("Deprecated.lua", "compat = (compat or '') .. 'main'");
  // Removing the fixture's engine makes getInstance build a new one, whose start runs the
  // compatibility scripts. DeprecatedClass.lua is not written.
  kite::ScriptEngineManager::getInstance()->removeScriptEngine();  // the fixture's engine
  testing::internal::CaptureStdout();
  _engine = kite::LuaEngine::getInstance();
  const std::string log = testing::internal::GetCapturedStdout();
  // The new engine is installed, and _stack and L point at it, so later helpers and the teardown
  // use it.
  kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
  _stack = _engine->getLuaStack();
  L = _stack->getLuaState();
  EXPECT_EQ(globalString("compat"), "enum main");
  EXPECT_THAT(log, testing::Not(HasSubstr("DeprecatedClass.lua"))) << log;
  EXPECT_THAT(log, testing::Not(HasSubstr("can not get file data"))) << log;
}

TEST_F(LuaStackTest, ExecuteGlobalFunction) {
  expectLua("function seven() return 7 end notAFunction = 3");
  EXPECT_EQ(_engine->executeGlobalFunction("seven"), 7);
  // A global that is not a function and a missing global both answer 0.
  EXPECT_EQ(_engine->executeGlobalFunction("notAFunction"), 0);
  EXPECT_EQ(_engine->executeGlobalFunction("missing"), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, HandlerCallsEmptyTheStack) {
  expectLua("function add(a, b) return a + b end");
  lua_getglobal(L, "add");
  int handler = toluafix_ref_function(L, -1, 0);
  lua_settop(L, 0);

  lua_pushstring(L, "left below");
  _stack->pushInt(2);
  _stack->pushInt(3);
  // The value pushed below the arguments is removed too, so the stack ends empty.
  EXPECT_EQ(_stack->executeFunctionByHandler(handler, 2), 5);
  EXPECT_EQ(lua_gettop(L), 0);

  _stack->pushInt(2);
  // An unknown handler answers 0 and still removes its argument.
  EXPECT_EQ(_stack->executeFunctionByHandler(handler + 1000, 1), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, ReloadRequiresTheModuleAgainByName) {
  writeBundleFile("counter.lua", "loads = (loads or 0) + 1 return loads");
  // An empty or null name answers 1 without loading the module, as loads == 2 below shows. Each
  // named reload loads the file again even after require has cached it.
  EXPECT_EQ(_stack->reload(""), 1);
  EXPECT_EQ(_stack->reload(nullptr), 1);
  EXPECT_EQ(_stack->reload("counter"), 1);
  EXPECT_EQ(_stack->reload("counter"), 2);
  expectLua("assert(loads == 2)");

  // The name is only ever an argument of require, never code.
  testing::internal::CaptureStdout();
  // The quote and comment marker stay in the module name, so require fails with 0 and no code
  // runs.
  EXPECT_EQ(_stack->reload("x') injected = true --"), 0);
  testing::internal::GetCapturedStdout();
  expectLua("assert(injected == nil)");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, SearchPathsAndLoaders) {
  expectLua("before = package.path");
  _stack->addSearchPath("scripts");
  expectLua("assert(package.path == before .. ';scripts/?.lua', package.path)");

  expectLua("count = #package.loaders; second = package.loaders[2]");
  // A null loader is ignored.
  _stack->addLuaLoader(nullptr);
  expectLua("assert(#package.loaders == count)");
  // The new loader goes in at index 2, pushing the previous second loader to 3, and its string
  // joins require's failure message.
  _stack->addLuaLoader([](lua_State* state) -> int {
    lua_pushstring(state, "\n\tfrom the test loader");
    return 1;
  });
  expectLua(R"(
    assert(#package.loaders == count + 1)
    assert(package.loaders[3] == second)
    local ok, message = pcall(require, 'nowhere.at.all')
    assert(not ok and message:find('from the test loader', 1, true), message)
  )");
}

TEST_F(LuaStackTest, ExecuteFunctionReturnArrayBoxesResultsLastFirst) {
  expectLua("calls = 0 function three(x) calls = calls + 1 return 1, 'text', x end");
  lua_getglobal(L, "three");
  int handler = toluafix_ref_function(L, -1, 0);
  lua_settop(L, 0);

  kite::__Array* results = kite::__Array::create();
  _stack->pushBoolean(true);
  // The three results are boxed last first: x (true), 'text', then 1 as a double.
  EXPECT_EQ(_stack->executeFunctionReturnArray(handler, 1, 3, *results), 1);
  ASSERT_EQ(results->count(), 3);
  auto* flag = dynamic_cast<kite::__Bool*>(results->objectAtIndex(0));
  auto* text = dynamic_cast<kite::__String*>(results->objectAtIndex(1));
  auto* number = dynamic_cast<kite::__Double*>(results->objectAtIndex(2));
  ASSERT_TRUE(flag && text && number);
  EXPECT_TRUE(flag->getValue());
  EXPECT_STREQ(text->getCString(), "text");
  EXPECT_EQ(number->getValue(), 1.0);
  EXPECT_EQ(lua_gettop(L), 0);

  // Without arguments nothing is called.
  EXPECT_EQ(_stack->executeFunctionReturnArray(handler, 0, 3, *results), 1);
  expectLua("assert(calls == 1)");
  EXPECT_EQ(results->count(), 3);
}

TEST_F(LuaStackTest, ExecuteFunctionHandsResultsToTheReader) {
  expectLua("function size(view, index) return index * 2, index * 3 end");
  lua_getglobal(L, "size");
  int handler = toluafix_ref_function(L, -1, 0);
  lua_settop(L, 0);

  lua_pushstring(L, "caller's value");
  int base = lua_gettop(L);
  std::vector<double> read;
  auto reader = [&](lua_State* state, int count) {
    // Reading from -count upward keeps the results in order: index 5 gives 10, then 15.
    for (int i = count; i >= 1; --i) read.push_back(lua_tonumber(state, -i));
    lua_pop(state, count);
  };
  _stack->pushNil();
  _stack->pushInt(5);
  EXPECT_EQ(_stack->executeFunction(handler, 2, 2, reader), 1);
  EXPECT_EQ(read, (std::vector<double>{10, 15}));
  EXPECT_EQ(lua_gettop(L), base) << "the message handler is gone, the caller's value stays";

  // A reader that leaves its results behind, or no reader at all, still balances.
  _stack->pushNil();
  _stack->pushInt(1);
  EXPECT_EQ(_stack->executeFunction(handler, 2, 2, nullptr), 1);
  EXPECT_EQ(lua_gettop(L), base);

  // An unknown handler answers 1, and the stack is still back at base.
  EXPECT_EQ(_stack->executeFunction(handler + 1000, 0, 1, reader), 1);
  EXPECT_EQ(lua_gettop(L), base);
  lua_settop(L, 0);
}

int destructorsRun = 0;

struct Counted {
  std::string payload = std::string(100, 'x');
  ~Counted() { ++destructorsRun; }
};

// Registered through luaCFunction; the test expects alive's destructor to run when handleAssert
// raises, and the push below is not reached.
int assertingFunction(lua_State* L) {
  Counted alive;
  kite::LuaEngine::getInstance()->handleAssert(lua_tostring(L, 1));
  lua_pushstring(L, "not reached");
  return 1;
}

TEST_F(LuaStackTest, HandleAssertRaisesOnlyInsideAScriptCall) {
  // Outside any script call, handleAssert answers false.
  EXPECT_FALSE(_stack->handleAssert("outside"));

  lua_register(L, "nativeAssert", kite::luaCFunction<assertingFunction>);
  expectLua(
      "function tryAssert(text) local ok, message = pcall(nativeAssert, text) "
      "failed = message end");
  destructorsRun = 0;
  // pcall inside tryAssert catches the raise, so executeString answers 0 and failed holds the
  // prefixed message; a nil text becomes "unknown".
  EXPECT_EQ(_stack->executeString("tryAssert('bad state')"), 0);
  EXPECT_EQ(globalString("failed"), "ASSERT FAILED ON LUA EXECUTE: bad state");
  EXPECT_EQ(_stack->executeString("tryAssert(nil)"), 0);
  EXPECT_EQ(globalString("failed"), "ASSERT FAILED ON LUA EXECUTE: unknown");
  EXPECT_EQ(destructorsRun, 2) << "native frames unwind with their destructors";
}

// os.exit closes the state, whose finalizers may call os.exit again: the first call's status
// stands, and the one during its end is named and changes nothing.
TEST_F(LuaStackTest, AnOsExitDuringTheEndOfAnotherChangesNothing) {
  // With this style the child re-runs the test binary, so it starts in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kite::setLogSink([](const char* line) { std::fputs(line, stderr); });
        run(R"(
          local finalized = newproxy(true)
          getmetatable(finalized).__gc = function() os.exit(0) end
          os.exit(3)
        )");
      },
      ::testing::ExitedWithCode(3),
      "os.exit\\(0\\) during the end of os.exit\\(3\\) changes nothing: the status stays 3");
}

// What dies with the script engine may end the scripts again (as a finalizer's os.exit once
// did): it finds no manager left to delete a second time.
TEST_F(LuaStackTest, AFinalizerEndingTheScriptsWhileTheyEndDeletesNothingTwice) {
  // The lambda captures nothing, so it converts to a plain lua_CFunction.
  lua_register(L, "endTheScripts", [](lua_State*) {
    kite::ScriptEngineManager::destroyInstance();
    return 0;
  });
  // The proxy's __gc runs when the state closes and tries to destroy the manager while it is
  // already being destroyed.
  expectLua("kept = newproxy(true) getmetatable(kept).__gc = function() endTheScripts() end");
  drainPool();  // the engine holds the last reference to its stack, whose state then closes
  kite::ScriptEngineManager::destroyInstance();
  // After the second destroy, getInstance gives a fresh manager with no engine.
  EXPECT_EQ(kite::ScriptEngineManager::getInstance()->getScriptEngine(), nullptr);
}

TEST_F(LuaStackTest, ReallocateScriptHandlerStoresTheFunctionAgain) {
  expectLua("function twice(x) return x * 2 end");
  lua_getglobal(L, "twice");
  int handler = toluafix_ref_function(L, -1, 0);
  lua_settop(L, 0);

  // The same function is stored under a new, larger id, so removing the original leaves the copy
  // working: 21 doubles to 42.
  int copy = _engine->reallocateScriptHandler(handler);
  EXPECT_GT(copy, handler);
  EXPECT_EQ(lua_gettop(L), 0);
  _engine->removeScriptHandler(handler);
  _stack->pushInt(21);
  EXPECT_EQ(_stack->executeFunctionByHandler(copy, 1), 42);
  // Reallocating a removed handler answers -1.
  EXPECT_EQ(_engine->reallocateScriptHandler(handler), -1);
}

TEST_F(LuaStackTest, PreloadedExtensionsWork) {
  expectLua(R"(
    local cjson = require 'cjson'
    local decoded = cjson.decode('{"list":[1,2,3],"name":"x"}')
    assert(decoded.list[3] == 3 and decoded.name == 'x')
    assert(cjson.encode({1, 2}) == '[1,2]')
    local ok = pcall(cjson.decode, '{broken')
    assert(not ok)

    local mime = require 'mime.core'
    assert(mime.b64('hello') == 'aGVsbG8=')

    local socket = require 'socket.core'
    local server = assert(socket.tcp())
    assert(server:bind('127.0.0.1', 0))
    assert(server:listen(1))
    local _, port = server:getsockname()
    local client = assert(socket.tcp())
    assert(client:connect('127.0.0.1', port))
    local accepted = assert(server:accept())
    assert(client:send('ping\n'))
    assert(accepted:receive('*l') == 'ping')
    client:close() accepted:close() server:close()
  )");
}

TEST_F(LuaStackTest, ParseConfigCallsTheScriptsFunction) {
  // With no __onParseConfig defined, it answers false.
  EXPECT_FALSE(_engine->parseConfig(kite::ScriptEngineProtocol::ConfigType::EDITOR_DATA, "x"));
  expectLua(
      "function __onParseConfig(kind, text) seen = kind .. ':' .. text return text == 'yes' end");
  EXPECT_TRUE(_engine->parseConfig(kite::ScriptEngineProtocol::ConfigType::EDITOR_DATA, "yes"));
  // EDITOR_DATA reaches the function as 1; the answer is what the function returns.
  EXPECT_EQ(globalString("seen"), "1:yes");
  EXPECT_FALSE(_engine->parseConfig(kite::ScriptEngineProtocol::ConfigType::NONE, "no"));
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
