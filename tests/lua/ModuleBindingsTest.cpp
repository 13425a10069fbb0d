// The rest of the "cc" module as scripts see it: caches, files and user defaults written
// into a temporary writable folder, grid, spline and call-function actions run by frames,
// tile-map parse results, listeners fed with dispatched events, console commands reached by a
// loopback client, and views made by scripts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "LuaBindingsFixture.h"
#include "kite/base/Console.h"
#include "kite/base/EventAcceleration.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventTouch.h"
#include "kite/base/Touch.h"
#include "kite/base/UserDefault.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/renderer/GLProgram.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "support/CommaLocale.h"
#include "support/ScratchDir.h"
#include "support/SetUpPackages.h"
#include "support/SourcePath.h"
#include "support/Waits.h"
#include "support/WritableFolderEscapes.h"

namespace {

// Appends `name` to the fixtures folder with no separator of its own, so a name such as
// "tmx/ortho.tmx" carries its subfolder and a name ending in "/" gives a folder path a script can
// extend.
std::string moduleFixture(const std::string& name) {
  return test::sourcePath("tests/fixtures/") + name;
}

// Pushes the value with its explicit length, so a value holding a zero byte is kept whole rather
// than cut at it. lua_setglobal then pops it, leaving the stack as it was.
void moduleSetGlobal(lua_State* L, const char* name, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setglobal(L, name);
}

// Gives each test its own scratch folder as the engine's writable path and drops the settings
// singletons on both sides of the test, so no store keeps the file of another test's folder.
class ModuleBindingsTest : public test::LuaBindingsFixture {
 protected:
  ModuleBindingsTest() : LuaBindingsFixture(64) {}

  void SetUp() override {
    LuaBindingsFixture::SetUp();
    // A skipped base set-up returns here, before the writable path or the settings store is
    // touched for a test that will not run.
    if (IsSkipped()) return;
    // The trailing "/" lets every test and script join file names straight onto the folder, as in
    // `_folder + "plain.vsh"` or `WRITABLE .. 'kept.plist'`.
    _folder = test::scratchDir().string() + "/";
    // Set before the settings store is destroyed and made again, so the next store opens its file
    // in this folder.
    kite::FileUtilsLinux::setWritablePath(_folder);
    // The settings store reads its file once, from the writable folder of its first use.
    kite::PlatformUserDefaults::destroyInstance();
  }

  // The base tears down first; then both settings singletons go, so the next test's first use
  // reads its own folder. The writable path is emptied last so nothing later writes into this
  // scratch folder.
  void TearDown() override {
    LuaBindingsFixture::TearDown();
    kite::UserDefault::destroyInstance();
    kite::PlatformUserDefaults::destroyInstance();
    kite::FileUtilsLinux::setWritablePath("");
  }

  // Creates or truncates the file; a failed open writes nothing and reports nothing.
  void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  // Always ends with "/", as set in SetUp.
  std::string _folder;
};

TEST_F(ModuleBindingsTest, CachesFilesUserDefaultsAndTheirDestroyedSingletons) {
  kite::UserDefault::destroyInstance();  // the store of an earlier test's folder
  test::WritableFolderEscapes escapes(_folder);
  lua_newtable(L);
  // Numbering from 1 makes REFUSED a Lua sequence that `ipairs` and `#` see whole.
  int index = 1;
  for (const auto& refused : escapes.refusedNames("escaped.plist")) {
    lua_pushlstring(L, refused.name.data(), refused.name.size());
    // The name sits on top and the table just below it at -2; lua_rawseti stores the name at
    // `index` and pops it, so the table is back on top for the next round.
    lua_rawseti(L, -2, index++);
  }
  // Pops the table into the global REFUSED, leaving the stack empty again.
  lua_setglobal(L, "REFUSED");
  moduleSetGlobal(L, "WRITABLE", _folder);
  moduleSetGlobal(L, "SHEET", moduleFixture("sprites/hero.plist"));
  moduleSetGlobal(L, "SHEET_IMAGE", moduleFixture("sprites/hero.png"));
  // The shader pair lives in the writable folder, and the script reaches it through the VERTEX and
  // FRAGMENT globals set below.
  writeFile(_folder + "plain.vsh",
            "attribute vec4 a_position; void main() { gl_Position = CC_MVPMatrix * a_position; }");
  writeFile(_folder + "plain.fsh", "void main() { gl_FragColor = vec4(1.0); }");
  moduleSetGlobal(L, "VERTEX", _folder + "plain.vsh");
  moduleSetGlobal(L, "FRAGMENT", _folder + "plain.fsh");

  // An empty answer means the script ran to its end; any other text is the error, printed by the
  // failed expectation.
  EXPECT_EQ(runScript("cache_file_forms.lua"), "");
  // After the script, `outsideUntouched` must hold for "escaped.plist", the name the REFUSED
  // entries were made for.
  EXPECT_TRUE(escapes.outsideUntouched("escaped.plist"));
  // A save made under a bare file name must land in the writable folder.
  EXPECT_TRUE(std::filesystem::exists(_folder + "relative.plist"));
}

// writeToFile answers true only for a table that reads back as it is: every entry at its place
// with its value, a number as text that tonumber turns into the same number. Any other table is
// refused with one log line naming the rule and where it broke, and the file written before is
// kept byte for byte. Each case is written from the main chunk and from a coroutine, as game
// code often does.
TEST_F(ModuleBindingsTest, WriteToFileWritesATableWholeOrNotAtAll) {
  // Ends with "/", so the chunks below join file names onto it directly.
  moduleSetGlobal(L, "WRITABLE", _folder);
  // The chunk defines globals that later chunks in the same state call. nested(3) builds
  // root.inner.inner with leaf = 'x', three tables deep. shared(5, leaf) wraps {leaf} five times
  // in {a = t, b = t}, so the leaf list is reached at 2^5 = 32 places. `same` compares a table
  // with what was read back: numbers come back as strings, and functions and userdata count as
  // left out.
  ASSERT_EQ(runCode(R"(
    function nested(levels)
      local root = {}
      local inner = root
      for _ = 2, levels do
        inner.inner = {}
        inner = inner.inner
      end
      inner.leaf = 'x'
      return root
    end
    function shared(levels, leaf)
      local t = {leaf}
      for _ = 1, levels do t = {a = t, b = t} end
      return {graph = t}
    end
    -- A table of `count` functions, left out of a save, held at 2^levels places.
    function sharedFunctions(count, levels)
      local t = {}
      for i = 1, count do t['f' .. i] = print end
      for _ = 1, levels do t = {a = t, b = t} end
      return {graph = t}
    end
    -- The key of `read` that stands for `key`: a number key of a map comes back as its text.
    local function keyIn(read, key, isList)
      if type(key) ~= 'number' or isList then return key end
      for k in pairs(read) do
        if tonumber(k) == key then return k end
      end
    end
    -- Whether `b` read back holds what `a` held; the table written is a map whatever its keys.
    function same(a, b, written)
      if type(a) == 'number' then return type(b) == 'string' and tonumber(b) == a end
      if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end
      local isList = not written and rawget(a, 1) ~= nil
      local count = 0
      for key, value in pairs(a) do
        if type(value) ~= 'function' and type(value) ~= 'userdata' then
          count = count + 1
          local at = keyIn(b, key, isList)
          if at == nil or not same(value, b[at]) then return false end
        end
      end
      for _ in pairs(b) do count = count - 1 end
      return count == 0
    end
    files = cc.FileUtils:getInstance()
    assert(files:writeToFile({kept = 'before'}, WRITABLE .. 'kept.plist') == true)
  )"),
            "");
  // Reads the whole file as bytes; a missing file gives an empty string.
  const auto contents = [this](const std::string& name) {
    std::ifstream in(_folder + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // A snapshot of the file the helper chunk wrote; every refused case must leave it byte for byte
  // as it was.
  const std::string before = contents("kept.plist");
  std::string deepest = "inner";
  // Levels 2 to 64 append 63 more ".inner", giving 64 segments. nested(65) holds 65 tables, so the
  // first one past 64 levels sits under 64 "inner" keys. nested(70) is refused at that same table,
  // so both cases share the path.
  for (int level = 2; level <= 64; ++level) deepest += ".inner";
  // The log shortens a long key to its first 64 characters followed by its size, here the 40000
  // bytes of string.rep('k', 40000).
  const std::string longKey = std::string(64, 'k') + "...(40000 bytes)";
  struct Case {
    const char* table;  // a Lua expression
    // For a refused table, the rule and the place the log line names; empty for one written.
    std::string rule;
    std::string where;
  } cases[] = {
      // Control characters, raw and in a text, in keys and strings, and U+FFFE and U+FFFF.
      {R"({['\1'] = '\1', ['a\1b'] = 'c\1d', ['\11'] = 'v\11', ['\31x'] = '\31'})", "", ""},
      {R"({['\239\191\190'] = '\239\191\191', ['\239\191\191'] = 'x\239\191\190'})", "", ""},
      {R"({['\r'] = 'a\r\nb\r', list = {'\1', {['\11'] = '\239\191\190'}, '\31'}})", "", ""},
      // Nils after a list's last entry, and one table under two keys: nothing is lost.
      {"{list = {'a', 'b', nil, nil}}", "", ""},
      {"(function() local shared = {'x'} return {a = shared, b = {shared}} end)()", "", ""},
      {"nested(64)", "", ""},
      // Numbers past 14 digits, as values and as keys; functions and nodes in a map left out.
      {"{id = 123456789012345, max = 2^53 - 1, third = 1 / 3, sum = 0.1 + 0.2, tiny = 1e-300}", "",
       ""},
      {"{[123456789012345] = 'a', [123456789012346] = 'b', list = {2^53 - 1, 2^53 - 2, -0.1}}", "",
       ""},
      {"{f = print, node = cc.Node:create(), [print] = print, kept = {x = 1}}", "", ""},
      {"{[1] = 'root is a map', [2] = 'whatever its keys', name = 'x', [2.5] = 'y'}", "", ""},
      {R"({['a\0b'] = 'x'})", "a key holds a zero byte", "the top level"},
      {R"({text = 'before\0after'})", "a string holds a zero byte", "text"},
      {R"({deep = {list = {'x', '\0'}}})", "a string holds a zero byte", "deep.list.2"},
      {"nested(65)", "nested deeper than 64 levels", deepest},
      {"nested(70)", "nested deeper than 64 levels", deepest},
      {"(function() local t = {leaf = 'x'} t.inner = t return t end)()", "a table holds itself",
       "inner"},
      {"(function() local t = {'x'} t[2] = {t} return {list = t} end)()", "a table holds itself",
       "list.2.1"},
      // A hole whatever the length operator answers: 3 for the first, 1 for the second.
      {"{best = 1, list = {1, nil, 3}}", "a list has a hole", "list.2"},
      {"(function() local t = {'a'} t[3] = 'c' return {list = t} end)()", "a list has a hole",
       "list.2"},
      {"{a = {b = {'x', nil, nil, 'y'}}}", "a list has a hole", "a.b.2"},
      // A list keeps its entries 1 to n only, and each at its place.
      {"{list = {1, 2, name = 'x'}}", "holds the key \"name\", which a list does not keep", "list"},
      {"{list = {[0] = 'z', 'a'}}", "holds the key 0, which a list does not keep", "list"},
      {"{list = {'a', [2.5] = 'b'}}", "holds the key 2.5, which a list does not keep", "list"},
      {"{inventory = {1, print, 3}}", "a list holds a function", "inventory.2"},
      {"{inventory = {'a', cc.Node:create()}}", "a list holds a userdata", "inventory.2"},
      // Keys: two that are written as one text, and keys of other kinds.
      {"{bag = {[2] = 'a', ['2'] = 'b'}}", R"(the keys "2" and 2 are both written as the text 2)",
       "bag"},
      {"{[true] = 't'}", "the key true is neither a string nor a number", "the top level"},
      {"{a = {[{}] = 1}}", "the key a table is neither a string nor a number", "a"},
      // A table held at many places is written at each: past the budget (32 MiB held at 32
      // places), refused at once.
      {"shared(5, string.rep('x', 1024 * 1024))", "more than the 16777216 bytes a save may take",
       "graph."},
      // Its entries left out are looked at in each place too, and counted: 8,388,608 entries,
      // twice the count a save may look at, which a save without that count writes.
      {"sharedFunctions(1024, 13)", "look at more than 4194304 entries, left-out ones included",
       "graph."},
      // Texts the writer makes longer than the conversion counts them: refused by the writer.
      {"{save = {list = {string.rep('&', 4 * 1024 * 1024)}}}",
       "larger than the 16777216 bytes a property list written may take", "save.list.1"},
      // Keys in the place named with their control characters escaped, a long one shortened.
      {R"({['line\nbreak\27[31m\\'] = {1, nil, 3}})", "a list has a hole",
       "line\\10break\\27[31m\\\\.2"},
      {"{[string.rep('k', 40000)] = {1, nil, 3}}", "a list has a hole", longKey + ".2"},
      {R"({list = {'a', ['b\n'] = 1}})", R"(holds the key "b\10", which a list does not keep)",
       "list"},
  };
  // Copied into a vector so cases that only LuaJIT can build are appended below.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // LuaJIT's 64-bit integers: as text they would read back as another double.
  if (runCode("assert(jit)").empty()) {
    // 9007199254740993 is 2^53 + 1, which no double holds: written as text it would read back as
    // 9007199254740992, so the cdata must be refused.
    all.push_back({"{big = loadstring('return 9007199254740993LL')(), f = print}",
                   "a map holds a cdata", "big"});
    all.push_back({"{list = {loadstring('return 1ULL')()}}", "a list holds a cdata", "list.1"});
  }
  for (const Case& c : all) {
    // Each case runs twice, once from the main chunk and once inside `coroutine.wrap`, and both
    // runs must give the same outcome.
    for (const char* mode : {"main", "coroutine"}) {
      SCOPED_TRACE(std::string(c.table) + " from the " + mode);
      // A table that must be written goes to its own file; one that must be refused aims at
      // kept.plist, so the byte check below shows the refusal left the earlier file as it was.
      moduleSetGlobal(L, "NAME", c.rule.empty() ? "written.plist" : "kept.plist");
      moduleSetGlobal(L, "RUN", mode);
      // The refusal's log line is checked below, so standard output is captured only around the
      // write.
      testing::internal::CaptureStdout();
      // `map` and `written` are globals so the checks in later runCode calls can read them.
      const std::string error = runCode(std::string(R"(
        local function write()
          map = )") + c.table + R"(
          written = files:writeToFile(map, WRITABLE .. NAME)
        end
        if RUN == 'main' then write() else coroutine.wrap(write)() end
      )");
      const std::string logged = testing::internal::GetCapturedStdout();
      // A script error stops the test here, since the checks below would read `map` and `written`
      // from an earlier case.
      ASSERT_EQ(error, "");
      if (c.rule.empty()) {
        EXPECT_EQ(runCode("assert(written == true)"), "");
        EXPECT_EQ(logged, "");
        // Passing true for `written` makes `same` compare the root as a map, since a written root
        // is read back as a map whatever its keys.
        EXPECT_EQ(runCode("assert(same(map, files:getValueMapFromFile(WRITABLE .. NAME), true))"),
                  "");
        continue;
      }
      EXPECT_EQ(runCode("assert(written == false)"), "");
      // Exactly one newline: a single log line per refusal, in each mode.
      EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
      EXPECT_NE(logged.find("cannot write property list " + _folder + "kept.plist: "),
                std::string::npos)
          << logged;
      EXPECT_NE(logged.find(c.rule), std::string::npos) << logged;
      // The place follows ", at " in the log line; "the top level" stands for the root table
      // itself.
      EXPECT_NE(logged.find(", at " + c.where), std::string::npos) << logged;
      EXPECT_TRUE(contents("kept.plist") == before);
    }
  }

  // A number is written as Lua's own text when that reads back as the same number, else as the
  // shortest longer text that does.
  ASSERT_EQ(runCode("assert(files:writeToFile({n = {42, 0.1, 1e-300, 123456789012345, 2^53 - 1, "
                    "1 / 3, 0.1 + 0.2}}, WRITABLE .. 'numbers.plist'))"),
            "");
  std::string texts;
  const std::string numbers = contents("numbers.plist");
  // Steps through every "<string>" tag; the next search starts at at + 1 so the same tag is not
  // found again.
  for (size_t at = numbers.find("<string>"); at != std::string::npos;
       at = numbers.find("<string>", at + 1)) {
    // at + 8 skips the 8 characters of "<string>", and the text runs up to the next '<'. Lua's
    // 14-digit text of 0.1 + 0.2 is "0.3", which reads back as another double, so the 17-digit
    // "0.30000000000000004" is written. 1 / 3 needs 16 digits, and 2^53 - 1 fits in 16.
    texts += numbers.substr(at + 8, numbers.find('<', at + 8) - at - 8) + " ";
  }
  EXPECT_EQ(texts,
            "42 0.1 1e-300 123456789012345 9007199254740991 0.3333333333333333 "
            "0.30000000000000004 ");
}

// A game that sets a locale whose decimal point is a comma (os.setlocale) saves its numbers
// with "." all the same: tonumber gives each back, under that locale and after it, and so do
// the settings' numbers.
TEST_F(ModuleBindingsTest, ASaveKeepsItsNumbersUnderADecimalCommaLocale) {
  std::string why;
  // An empty name means no usable comma locale was found, and `why` holds the reason given in the
  // skip message.
  const std::string comma = test::commaLocale(&why);
  if (comma.empty())
    TEST_SKIP_WITHOUT_PACKAGE("locales") << "no locale with a decimal comma: " << why;
  const test::LocaleFolderNamed folder;
  moduleSetGlobal(L, "WRITABLE", _folder);
  moduleSetGlobal(L, "COMMA", comma);
  // The settings are written under the comma locale too, and `check` must pass after switching
  // back to 'C', so neither the save nor the settings store may have written a comma.
  ASSERT_EQ(runCode(R"(
    local files = cc.FileUtils:getInstance()
    local defaults = cc.UserDefault:getInstance()
    local save = {half = 0.5, sum = 0.1 + 0.2, tiny = 1e-320, list = {2.5, -0.75, 1 / 3, 1e300}}
    local function check()
      local read = files:getValueMapFromFile(WRITABLE .. 'numbers.plist')
      for _, key in ipairs({'half', 'sum', 'tiny'}) do
        assert(tonumber(read[key]) == save[key], key .. ' read back as ' .. tostring(read[key]))
      end
      assert(#read.list == #save.list)
      for i, number in ipairs(save.list) do
        assert(tonumber(read.list[i]) == number, 'list ' .. i .. ': ' .. tostring(read.list[i]))
      end
      assert(defaults:getDoubleForKey('ratio') == 0.1 + 0.2)
      assert(defaults:getStringForKey('volume') == '0.75', defaults:getStringForKey('volume'))
    end
    assert(os.setlocale(COMMA) == COMMA)
    assert(files:writeToFile(save, WRITABLE .. 'numbers.plist') == true)
    defaults:setDoubleForKey('ratio', 0.1 + 0.2)
    defaults:setFloatForKey('volume', 0.75)
    defaults:flush()
    -- The reference Lua's own tonumber reads with the locale's decimal point; LuaJIT's with ".".
    if jit then check() end
    os.setlocale('C')
    check()
  )"),
            "");
  // The raw file is read back after the script has restored the 'C' locale.
  std::ifstream in(_folder + "numbers.plist", std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(saved.find("<string>0.5</string>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<string>0.30000000000000004</string>"), std::string::npos) << saved;
  // No ',' anywhere in the file shows that no number was written with the locale's decimal point.
  EXPECT_EQ(saved.find(','), std::string::npos) << saved;
}

TEST_F(ModuleBindingsTest, GridSplineTweenCallFunctionAndLayerActionsRunInFrames) {
  // The script starts actions that need frames to advance; ASSERT stops the test before frames are
  // drawn for a script that failed.
  ASSERT_EQ(runScript("grid_spline_forms.lua"), "");
  // Ninety frames give the script's actions time to run to their end.
  drawGlobalScene(90);
  // `afterFrames` is a function the script left as a global; it checks the end states once the
  // frames are drawn.
  lua_getglobal(L, "afterFrames");
  // lua_pcall pops the function, and `result` turns its status into error text, empty when the
  // check passed.
  EXPECT_EQ(result(lua_pcall(L, 0, 0, 0)), "");
}

TEST_F(ModuleBindingsTest, PolygonsUniformsAndBlendFunctionsFromNumbers) {
  writeFile(_folder + "tint.vsh",
            "attribute vec4 a_position; void main() { gl_Position = a_position; }");
  writeFile(_folder + "tint.fsh",
            "uniform mediump vec3 u_tint; void main() { gl_FragColor = vec4(u_tint, 1.0); }");
  moduleSetGlobal(L, "VERTEX", _folder + "tint.vsh");
  moduleSetGlobal(L, "FRAGMENT", _folder + "tint.fsh");
  // Each green polygon call is malformed: too few points for its count, a number where a point
  // should be, a string where a colour should be, or one argument too many. None may draw, so the
  // pixel test below sees only the red square, whose count of 4.9 is still accepted.
  ASSERT_EQ(runCode(R"(
    scene = cc.Scene:create()
    local node = cc.DrawNode:create()
    scene:addChild(node)
    local square = {{x = 0, y = 0}, {x = 64, y = 0}, {x = 64, y = 64}, {x = 0, y = 64}}
    local red, green = {r = 1, g = 0, b = 0, a = 1}, {r = 0, g = 1, b = 0, a = 1}
    local none = {r = 0, g = 0, b = 0, a = 0}
    node:drawPolygon({{x = 0, y = 0}, {x = 64, y = 0}}, 3, green, 0, none)
    node:drawPolygon({square[1], square[2], 7, square[4]}, 4, green, 0, none)
    node:drawPolygon(square, 4, green, 0, 'no colour')
    node:drawPolygon(square, 4, green, 0, none, 1)
    node:drawPolygon(square, 4.9, red, 0, none)
    node:setBlendFunc(1, 0)
    assert(node:setBlendFunc(1) == nil, 'one number')
    assert(cc.Sprite:create().setBlendFunc ~= nil and cc.ParticleSystemQuad.setBlendFunc ~= nil)

    program = cc.GLProgram:create(VERTEX, FRAGMENT)
    program:bindAttribLocation('a_position', 0)
    assert(program:link() == true, 'links when the script asks')
    program:use()
    location = program:getUniformLocation('u_tint')
    assert(location >= 0)
    program:setUniformLocationF32(location, 0.1, 0.2, 0.3)
    program:setUniformLocationF32(location, 0.5, 0.5, 0.5, 0.5, 0.5)
    programName = program:getProgram()
  )"),
            "");
  lua_getglobal(L, "programName");
  // The script's numbers come back through the Lua stack as doubles and are narrowed to GL's types
  // here.
  const auto name = GLuint(lua_tonumber(L, -1));
  lua_getglobal(L, "location");
  const auto location = GLint(lua_tonumber(L, -1));
  // Clears the two globals pushed above.
  lua_settop(L, 0);
  GLfloat values[3] = {0, 0, 0};
  // Reads u_tint straight from GL, so the check sees what the binding set. The later five-number
  // call must not have changed it, since the values expected are still 0.1, 0.2 and 0.3.
  glGetUniformfv(name, location, values);
  // Compared with float literals because the script's doubles reach GL as single-precision floats.
  EXPECT_EQ(values[0], 0.1f);
  EXPECT_EQ(values[1], 0.2f);
  EXPECT_EQ(values[2], 0.3f);

  const test::RgbaImage frame = drawGlobalScene(2);
  ASSERT_EQ(frame.width, 64);
  // Pixel (32, 32) lies inside the 64 by 64 square the script drew.
  const uint8_t* centre = frame.at(32, 32);
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[1], 0) << "only the red polygon was drawn";
  EXPECT_EQ(centre[2], 0);
}

TEST_F(ModuleBindingsTest, TileMapInfosLayersAtlasesAndParallax) {
  moduleSetGlobal(L, "ORTHO", moduleFixture("tmx/ortho.tmx"));
  moduleSetGlobal(L, "MAPS", moduleFixture("tmx/"));
  moduleSetGlobal(L, "ATLAS_TILES", moduleFixture("tmx/atlas_tiles.png"));
  moduleSetGlobal(L, "ATLAS_MAP", moduleFixture("tmx/atlas_2x2.tga"));
  EXPECT_EQ(runScript("tmx_info_forms.lua"), "");
}

TEST_F(ModuleBindingsTest, ListenersCallTheirHandlersAndClonesCopyThem) {
  // Handlers register under numeric event types. Mouse events are dispatched from Lua here, while
  // keyboard, touch and acceleration events come from C++ below.
  ASSERT_EQ(runCode(R"(
    got = {}
    local dispatcher = cc.Director:getInstance():getEventDispatcher()
    keyboard = cc.EventListenerKeyboard:create()
    assert(tolua.type(keyboard) == 'cc.EventListenerKeyboard')
    assert(cc.EventListenerKeyboard:create(1) == nil, 'one argument too many')
    keyboard:registerScriptHandler(function(code, event) got.pressed = code end, 40)
    keyboard:registerScriptHandler(function(code, event)
      got.released = code
      got.keyEvent = tolua.type(event)
    end, 39)
    dispatcher:addEventListenerWithFixedPriority(keyboard, 1)

    touch = cc.EventListenerTouchOneByOne:create()
    touch:setSwallowTouches(true)
    touch:registerScriptHandler(function(t, event)
      got.began = (got.began or 0) + 1
      return t:getId() == 1
    end, 40)
    touch:registerScriptHandler(function(t) got.moved = (got.moved or 0) + 1 end, 41)
    touch:registerScriptHandler(function(t) got.ended = t:getId() end, 42)
    dispatcher:addEventListenerWithFixedPriority(touch, 1)
    local copy = touch:clone()
    assert(tolua.type(copy) == 'cc.EventListenerTouchOneByOne' and copy:isSwallowTouches())

    touches = cc.EventListenerTouchAllAtOnce:create()
    touches:registerScriptHandler(function(list, event) got.count = #list end, 44)
    dispatcher:addEventListenerWithFixedPriority(touches, 2)

    assert(cc.EventListenerMouse:create() == nil, 'mouse create wants one argument')
    mouse = cc.EventListenerMouse:create(0)
    mouse:registerScriptHandler(function(event)
      got.mouse = event:getCursorX()
      got.mouseType = tolua.type(event)
    end, 48)
    mouse:registerScriptHandler(function(event) error('mouse handler fails') end, 50)
    local mouseCopy = mouse:clone()
    mouseCopy:registerScriptHandler(function(event) got.copyScroll = true end, 51)
    dispatcher:addEventListenerWithFixedPriority(mouseCopy, 1)

    custom = cc.EventListenerCustom:create(nil, function(event) got.custom = event:getEventName() end)
    dispatcher:addEventListenerWithFixedPriority(custom, 1)
    acceleration = cc.EventListenerAcceleration:create(function(event, x, y, z, t)
      got.acc = {x, y, z}
    end)
    dispatcher:addEventListenerWithFixedPriority(acceleration, 1)

    local down = cc.EventMouse:new(1)
    down:setCursorPosition(12, 34)
    dispatcher:dispatchEvent(down)
    local move = cc.EventMouse:new(3)
    dispatcher:dispatchEvent(move)
    local scroll = cc.EventMouse:new(4)
    scroll:setScrollData(0, 1)
    dispatcher:dispatchEvent(scroll)
    dispatcher:dispatchEvent(cc.EventCustom:new(''))
    assert(cc.EventCustom:new() == nil, 'a custom event needs a name')
  )"),
            "");
  kite::EventDispatcher* dispatcher = _director->getEventDispatcher();
  kite::EventKeyboard pressed(kite::EventKeyboard::KeyCode::KEY_A, true);
  // KEY_A is expected to reach the released handler as code 65.
  kite::EventKeyboard released(kite::EventKeyboard::KeyCode::KEY_A, false);
  dispatcher->dispatchEvent(&pressed);
  dispatcher->dispatchEvent(&released);

  // Touch 1 is claimed; touch 2 is not, so its move and end reach nobody one by one.
  for (int id : {1, 2}) {
    // The autorelease pool owns each touch, and every event made in the inner loop refers to it.
    auto* touch = new kite::Touch();
    touch->autorelease();
    touch->setTouchInfo(id, 5, 5);
    // BEGAN comes first so the one-by-one listener's began handler, which claims only id 1,
    // decides whether that touch's MOVED and ENDED reach it. That yields began 2, moved 1 and
    // ended 1.
    for (auto code : {kite::EventTouch::EventCode::BEGAN, kite::EventTouch::EventCode::MOVED,
                      kite::EventTouch::EventCode::ENDED}) {
      kite::EventTouch event;
      event.setEventCode(code);
      event.setTouches({touch});
      dispatcher->dispatchEvent(&event);
    }
  }
  // The values 0.5, -1 and 2 are what the acceleration handler must see as x, y and z.
  kite::Acceleration value;
  value.x = 0.5;
  value.y = -1;
  value.z = 2;
  kite::EventAcceleration accelerated(value);
  dispatcher->dispatchEvent(&accelerated);

  EXPECT_EQ(runCode(R"(
    assert(got.pressed == nil, 'type 40 registers nothing on a keyboard listener')
    assert(got.released == 65, 'the released key')
    assert(got.keyEvent == 'cc.EventKeyboard', got.keyEvent)
    assert(got.began == 2 and got.moved == 1 and got.ended == 1,
           'began ' .. tostring(got.began) .. ' moved ' .. tostring(got.moved))
    assert(got.mouse == 12 and got.mouseType == 'cc.EventMouse', 'the clone has the down handler')
    assert(got.copyScroll == true, 'a failing move handler, then the scroll goes on')
    assert(got.count == 1, 'the unclaimed touch reaches the all-at-once listener')
    assert(got.custom == '', 'a nil name listens for the empty name')
    assert(got.acc[1] == 0.5 and got.acc[2] == -1 and got.acc[3] == 2, 'acceleration')
    local empty = cc.EventListenerKeyboard:create():clone()
    assert(tolua.type(empty) == 'cc.EventListenerKeyboard', 'clone without handlers')
  )"),
            "");
}

// A loopback client of the console: runs the frames while it waits for text.
class ModuleConsoleClient {
 public:
  explicit ModuleConsoleClient(int port) {
    // The client is meant for the engine's console on this machine, so it connects over IPv4 to
    // the loopback address.
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect is recorded rather than thrown; the test checks connected() before using
    // the client.
    _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // A 20 ms (20000 µs) receive timeout makes each recv in waitFor return when no text is
    // waiting, so frames can run in between.
    timeval wait{0, 20000};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  }
  // Closes the socket even when the connect failed.
  ~ModuleConsoleClient() { ::close(_fd); }

  bool connected() const { return _connected; }
  // MSG_NOSIGNAL makes sending to a closed peer fail with an error return instead of raising
  // SIGPIPE and ending the test run.
  void send(const std::string& text) { ::send(_fd, text.data(), text.size(), MSG_NOSIGNAL); }

  // Reads until `expected` has arrived, calling `frame` in between; false after the hang guard.
  template <class Frame>
  bool waitFor(const std::string& expected, Frame frame) {
    // Text piles up across calls, so `expected` is searched in all text received so far; waiting
    // for two prompts counts the one already seen.
    return test::pumpUntil(
        [&] {
          char buffer[512];
          const ssize_t got = ::recv(_fd, buffer, sizeof(buffer), 0);
          // A timeout or a closed peer returns 0 or -1 and appends nothing, and the frame still
          // runs.
          if (got > 0) _text.append(buffer, size_t(got));
          frame();
        },
        [&] { return _text.find(expected) != std::string::npos; });
  }
  const std::string& text() const { return _text; }

 private:
  int _fd = -1;
  bool _connected = false;
  std::string _text;
};

TEST_F(ModuleBindingsTest, ConsoleCommandsAddedByScriptsAnswerALoopbackClient) {
  kite::Console* console = _director->getConsole();
  // The address is zeroed, so its port is 0 and the system picks a free port when binding;
  // getsockname reads that port back.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The console takes this already-listening descriptor instead of opening a port of its own.
  ASSERT_TRUE(console->listenOnFileDescriptor(listener));
  // Exposes the director's console to scripts as a cc.Console object.
  kite::lua::pushObject(L, "cc.Console", console);
  lua_setglobal(L, "console");
  // A connected descriptor that is no client of the console.
  int stranger[2];
  // One end goes to the script as STRANGER; the other end is read below to show nothing was sent
  // to it.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, stranger), 0);
  lua_pushnumber(L, stranger[0]);
  lua_setglobal(L, "STRANGER");

  // Both `send` calls name descriptors that are not clients, and the `wait` calls with 0 and a
  // negative time must return without an error.
  ASSERT_EQ(runCode(R"(
    assert(console:addCommand(5, function() end) == nil, 'no table: nothing')
    console:addCommand({name = 'hello', help = 'says hello'}, function(fd, args, connection)
      heard, heardFd, heardConnection = args, fd, connection
      console:send(fd, 'hello back: ' .. args .. '\n')
    end)
    console:send(STRANGER, 'not a client')
    console:send(99999, 'not a client either')
    console:wait(0)
    console:wait(-3)
  )"),
            "");
  char leaked = 0;
  // MSG_DONTWAIT makes recv return -1 at once when nothing arrived, rather than block.
  EXPECT_EQ(::recv(stranger[1], &leaked, 1, MSG_DONTWAIT), -1) << "sent to a stranger";
  ::close(stranger[0]);
  ::close(stranger[1]);
  ModuleConsoleClient client(ntohs(address.sin_port));
  ASSERT_TRUE(client.connected());
  // The line's prompt comes at once, before any frame runs the handler; the handler's text
  // comes at the next frame with nothing after it: a following line's answer is next.
  const std::string prompt("> \0", 3);
  // No frame runs while waiting, which shows the prompt is sent without one.
  ASSERT_TRUE(client.waitFor(prompt, [] {}));
  client.send("hello   a    b\n");
  // The second prompt also arrives without a frame, before the handler has run.
  ASSERT_TRUE(client.waitFor(prompt + prompt, [] {})) << client.text();
  // The handler runs only in a frame, so tick is called while waiting. The runs of spaces in
  // "hello   a    b" reach it as the arguments "a b".
  EXPECT_TRUE(client.waitFor("hello back: a b\n", [this] { tick(); })) << client.text();
  client.send("debugmsg\n");
  EXPECT_TRUE(client.waitFor("Debug message is: off\n" + prompt, [] {})) << client.text();
  // The whole text in order: the handler's answer sits between the second prompt and the next
  // line's answer, with no prompt of its own.
  EXPECT_EQ(client.text(), prompt + prompt + "hello back: a b\nDebug message is: off\n" + prompt);
  EXPECT_EQ(runCode("assert(heard == 'a b', tostring(heard))"), "");
  // Text for another connection than the one holding the descriptor: dropped, one log line.
  testing::internal::CaptureStdout();
  // heardConnection + 1 names a connection other than the one that holds the descriptor, so the
  // text must be dropped.
  EXPECT_EQ(runCode("console:send(heardFd, 'stale\\n', heardConnection + 1)"), "");
  const std::string logged = testing::internal::GetCapturedStdout();
  const size_t line = logged.find("cc.Console:send: client ");
  EXPECT_NE(line, std::string::npos) << logged;
  // The first "text dropped" after the line is also the last one in the log, so exactly one is
  // logged.
  EXPECT_EQ(logged.find("text dropped", line), logged.rfind("text dropped")) << logged;
  client.send("help\n");
  EXPECT_TRUE(client.waitFor("says hello", [this] { tick(); })) << client.text();
  // The dropped text never reached the client, even after frames ran for the help command.
  EXPECT_EQ(client.text().find("stale"), std::string::npos) << client.text();
  console->stop();
}

TEST_F(ModuleBindingsTest, ScriptMadeViewsKeepTheDirectorsFrameClock) {
  // The frame clock is started before the script runs, so it already has a display link for the
  // script's views to leave alone.
  kite::CCDirectorCaller* clock = kite::CCDirectorCaller::sharedDirectorCaller();
  clock->startMainLoop();
  ASSERT_NE(clock->displayLink(), nullptr);
  EXPECT_EQ(runCode(R"(
    local director = cc.Director:getInstance()
    local main = director:getOpenGLView()
    assert(tolua.type(main) == 'cc.GLView', 'the director answers its view')
    assert(main:getFrameSize().width == 64 and main:isOpenGLReady())
    local view = cc.GLView:createWithRect('script view', {x = 0, y = 0, width = 32, height = 16})
    assert(tolua.type(view) == 'cc.GLView', 'a script-made view')
    assert(view:getFrameSize().width == 32 and view:getFrameSize().height == 16)
    local zoomed = cc.GLView:createWithRect('zoomed', {x = 0, y = 0, width = 8, height = 8}, 2)
    assert(zoomed:getFrameSize().width == 8, 'the frame keeps its size')
    assert(cc.GLView:createWithRect('bad', {x = 0, y = 0, width = 8, height = 8}, 0) == nil)
    view:setDesignResolutionSize(16, 8)
    assert(view:getDesignResolutionSize().width == 32, 'policy missing: nothing')
    view:setDesignResolutionSize(16, 8, 2)
    assert(view:getDesignResolutionSize().width == 16 and view:getResolutionPolicy() == 2)
    view:setViewName('named')
    assert(view:getViewName() == 'named')
    assert(director:setOpenGLView(view) == nil and director:getOpenGLView() == main,
           'the director keeps its view')
    view:swapBuffers()
    view['end'](view)
    assert(view:isOpenGLReady() == false)
    assert(cc.GLViewProtocol.getFrameSize(director) == nil, 'receivers are checked')
  )"),
            "");
  // After the script has made, renamed and ended its own views, the shared caller is still the
  // same one and still has its display link.
  EXPECT_EQ(kite::CCDirectorCaller::sharedDirectorCaller(), clock);
  EXPECT_NE(clock->displayLink(), nullptr);
  // Tears the shared caller down at the end of the test.
  kite::CCDirectorCaller::destroy();
}

}  // namespace
