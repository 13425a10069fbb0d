// Every argument the API reference writes "T or nil" takes nil without an error line: the
// list is read from docs/api, so a new such argument is checked as soon as it is documented.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "LuaBindingsFixture.h"
#include "extensions/scripting/LuaExtensionModules.h"
#include "game/scripting/LuaGameCore.h"
#include "support/SourcePath.h"

namespace {

struct Entry {
  std::string className;
  std::string form;
};

// The forms of the reference's tables that hold a "T or nil" argument, with their class.
std::vector<Entry> nilArgumentForms() {
  std::vector<Entry> entries;
  const std::regex heading(R"(^### (\S+))");
  const std::regex row(R"(^\| (?:`\w+`)? \| `([^`]*)` \|)");
  for (const auto& page : std::filesystem::directory_iterator(test::sourcePath("docs/api"))) {
    if (page.path().extension() != ".md") continue;
    std::ifstream in(page.path());
    std::string className;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line, match, heading)) {
        className = match[1];
      } else if (std::regex_search(line, match, row) &&
                 match[1].str().find(" or nil") != std::string::npos) {
        entries.push_back({className, match[1]});
      }
    }
  }
  return entries;
}

int captureBegin(lua_State*) {
  testing::internal::CaptureStdout();
  return 0;
}

int captureEnd(lua_State* L) {
  const std::string text = testing::internal::GetCapturedStdout();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

class NilArgumentsTest : public test::LuaBindingsFixture {
 protected:
  NilArgumentsTest() : LuaBindingsFixture(64) {}
  void SetUp() override {
    installExtensionLuaModules();
    LuaBindingsFixture::SetUp();
    if (!L) return;
    register_all_TavrinCoreLua(L);
    lua_settop(L, 0);
  }
};

TEST_F(NilArgumentsTest, EveryDocumentedOrNilArgumentTakesNilQuietly) {
  const std::vector<Entry> entries = nilArgumentForms();
  // The reference lists a few hundred such forms; none found means it was not read.
  ASSERT_GT(entries.size(), 100u);

  lua_newtable(L);
  for (size_t i = 0; i < entries.size(); ++i) {
    lua_newtable(L);
    lua_pushstring(L, entries[i].className.c_str());
    lua_setfield(L, -2, "class");
    lua_pushstring(L, entries[i].form.c_str());
    lua_setfield(L, -2, "form");
    lua_rawseti(L, -2, int(i + 1));
  }
  lua_setglobal(L, "ENTRIES");
  lua_register(L, "captureBegin", captureBegin);
  lua_register(L, "captureEnd", captureEnd);

  ASSERT_EQ(runScript("nil_arguments.lua"), "");

  lua_getglobal(L, "CALLED");
  EXPECT_EQ(lua_tointeger(L, -1), lua_Integer(entries.size()));
  lua_getglobal(L, "FAILURES");
  const int failures = int(lua_objlen(L, -1));
  for (int i = 1; i <= failures; ++i) {
    lua_rawgeti(L, -1, i);
    ADD_FAILURE() << lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_settop(L, 0);
}

}  // namespace
