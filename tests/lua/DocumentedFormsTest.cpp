// The forms the API reference documents, called as it says: every argument written "T or nil"
// takes nil without a log line, every form whose answer says that a nil is refused with a log
// line gives that line, and every setter of a mode starts at the default the reference gives.
// The lists are read from docs/api, so a form is checked as soon as it is documented.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "LuaBindingsFixture.h"
#include "extensions/scripting/LuaExtensionModules.h"
#include "game/scripting/LuaGameCore.h"
#include "support/SourcePath.h"

namespace {

using Entry = std::map<std::string, std::string>;

// The forms of the reference's tables that take nil (class, form) or refuse it with a line
// (also refusedTypes and refusalLine: the types given nil and the start of the line).
std::vector<Entry> nilArgumentForms() {
  std::vector<Entry> entries;
  const std::regex heading(R"(^### (\S+))");
  const std::regex row(R"(^\| (?:`\w+`)? \| `([^`]*)` \|)");
  const std::regex refusal(R"(a nil (.+) is refused with a log line that starts `([^`]*)`)");
  for (const auto& page : std::filesystem::directory_iterator(test::sourcePath("docs/api"))) {
    if (page.path().extension() != ".md") continue;
    std::ifstream in(page.path());
    std::string className;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line, match, heading)) {
        className = match[1];
        continue;
      }
      if (!std::regex_search(line, match, row)) continue;
      Entry entry{{"class", className}, {"form", match[1]}};
      if (std::regex_search(line, match, refusal)) {
        entry["refusedTypes"] = match[1];
        entry["refusalLine"] = match[2];
      } else if (entry["form"].find(" or nil") == std::string::npos) {
        continue;
      }
      entries.push_back(entry);
    }
  }
  return entries;
}

// The setters of values.md's "taken by" tables whose default is a new object's: class, setter
// and the default's number.
std::vector<Entry> modeDefaults() {
  std::vector<Entry> entries;
  const std::regex row(
      R"(^\| `([\w.]+):(set\w+)` \| \d+ \| `\w+` \((-?\d+)\), a new object's \|$)");
  std::ifstream in(test::sourcePath("docs/api/values.md"));
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, match, row)) {
      entries.push_back({{"class", match[1]}, {"setter", match[2]}, {"value", match[3]}});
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

class DocumentedFormsTest : public test::LuaBindingsFixture {
 protected:
  DocumentedFormsTest() : LuaBindingsFixture(64) {}
  void SetUp() override {
    installExtensionLuaModules();
    LuaBindingsFixture::SetUp();
    if (!L) return;
    register_all_TavrinCoreLua(L);
    lua_settop(L, 0);
  }

  // Runs a script of tests/lua/bindings with the entries in its global ENTRIES, expects it to
  // call each entry once (its global CALLED) and reports each text of its global FAILURES.
  void runOver(const std::vector<Entry>& entries, const std::string& script) {
    lua_newtable(L);
    for (size_t i = 0; i < entries.size(); ++i) {
      lua_newtable(L);
      for (const auto& [key, value] : entries[i]) {
        lua_pushstring(L, value.c_str());
        lua_setfield(L, -2, key.c_str());
      }
      lua_rawseti(L, -2, int(i + 1));
    }
    lua_setglobal(L, "ENTRIES");
    lua_register(L, "captureBegin", captureBegin);
    lua_register(L, "captureEnd", captureEnd);

    ASSERT_EQ(runScript(script), "");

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
};

TEST_F(DocumentedFormsTest, EveryDocumentedNilIsTakenQuietlyOrRefusedWithItsLine) {
  const std::vector<Entry> entries = nilArgumentForms();
  // The reference lists a few hundred such forms; none found means it was not read.
  ASSERT_GT(entries.size(), 100u);
  size_t refusals = 0;
  for (const Entry& entry : entries) refusals += entry.count("refusalLine");
  EXPECT_GT(refusals, 0u) << "no form of the reference says that it refuses nil";
  runOver(entries, "nil_arguments.lua");
}

TEST_F(DocumentedFormsTest, EveryModeSetterStartsAtItsDocumentedDefault) {
  const std::vector<Entry> entries = modeDefaults();
  ASSERT_FALSE(entries.empty()) << "values.md gives no setter's default";
  runOver(entries, "mode_defaults.lua");
}

}  // namespace
