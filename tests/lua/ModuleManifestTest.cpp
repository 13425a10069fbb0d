// The "cc" module checked against its manifest (tests/lua/cc_manifest.txt, written from the
// class tables, not from the binding description): every class with its Lua base, every
// function on its own class table, the hand-written additions, and both type-name maps.
// Classes the live module holds beyond the manifest (physics, extensions) are reported.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LuaBindingsFixture.h"
#include "kite/scripting/lua/tolua_fix.h"
#include "support/SourcePath.h"

namespace {

struct ManifestClass {
  int position = 0;
  std::string name;
  std::string base;  // "" for none
  std::vector<std::string> functions;
};

struct Manifest {
  std::vector<ManifestClass> classes;
  std::vector<std::pair<std::string, std::string>> manual;  // class, function
};

Manifest readManifest() {
  Manifest manifest;
  std::ifstream in(test::sourcePath("tests/lua/cc_manifest.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "manual") {
      std::string cls, name;
      words >> cls >> name;
      manifest.manual.emplace_back(cls, name);
      continue;
    }
    ManifestClass entry;
    entry.position = std::stoi(first);
    words >> entry.name >> entry.base;
    if (entry.base == "-") entry.base.clear();
    for (std::string name; words >> name;) entry.functions.push_back(name);
    manifest.classes.push_back(entry);
  }
  return manifest;
}

class ModuleManifestTest : public test::LuaBindingsFixture {
 protected:
  // Pushes the class table of "cc.<name>" from the registry (nil when not registered).
  void pushClass(const std::string& name) {
    lua_pushstring(L, ("cc." + name).c_str());
    lua_rawget(L, LUA_REGISTRYINDEX);
  }

  // The function `name` set on the class table itself, not inherited.
  bool ownFunction(const std::string& cls, const std::string& name) {
    pushClass(cls);
    bool found = false;
    if (lua_istable(L, -1)) {
      lua_pushstring(L, name.c_str());
      lua_rawget(L, -2);
      found = lua_isfunction(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
  }
};

TEST_F(ModuleManifestTest, EveryClassBaseAndFunctionOfTheModuleIsThere) {
  const Manifest manifest = readManifest();
  ASSERT_EQ(manifest.classes.size(), 241u);
  size_t registrations = 0;
  for (const auto& entry : manifest.classes) registrations += entry.functions.size();
  ASSERT_EQ(registrations, 1308u);
  ASSERT_EQ(manifest.manual.size(), 85u);

  std::set<std::string> listed;
  for (size_t i = 0; i < manifest.classes.size(); ++i) {
    const ManifestClass& entry = manifest.classes[i];
    SCOPED_TRACE("cc." + entry.name);
    EXPECT_EQ(entry.position, int(i + 1));
    listed.insert(entry.name);

    // The class table is the registry's type table and the module's field.
    pushClass(entry.name);
    ASSERT_TRUE(lua_istable(L, -1));
    lua_getglobal(L, "cc");
    lua_getfield(L, -1, entry.name.c_str());
    EXPECT_TRUE(lua_rawequal(L, -1, -3)) << "cc." << entry.name << " is not the class table";
    lua_pop(L, 2);

    // The Lua base: the class table's metatable is the base's table; no base, no cc class.
    ASSERT_TRUE(lua_getmetatable(L, -1));
    if (entry.base.empty()) {
      lua_pushstring(L, "tolua_commonclass");
      lua_rawget(L, LUA_REGISTRYINDEX);
      EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "a class without a base";
      lua_pop(L, 1);
    } else {
      pushClass(entry.base);
      EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "base cc." << entry.base;
      lua_pop(L, 1);
    }
    lua_pop(L, 2);

    for (const std::string& function : entry.functions) {
      EXPECT_TRUE(ownFunction(entry.name, function)) << "cc." << entry.name << "." << function;
    }

    // Both type-name maps, the type key as the compilers write it.
    const std::string key = entry.name == "SimpleAudioEngine"
                                ? "N9KiteAudio17SimpleAudioEngineE"
                                : "N4kite" + std::to_string(entry.name.size()) + entry.name + "E";
    auto byType = luaTypeByRuntimeType.find(key);
    ASSERT_NE(byType, luaTypeByRuntimeType.end()) << key;
    EXPECT_EQ(byType->second, "cc." + entry.name);
    auto byName = luaTypeByClassName.find(entry.name);
    ASSERT_NE(byName, luaTypeByClassName.end());
    EXPECT_EQ(byName->second, "cc." + entry.name);
  }
  EXPECT_EQ(luaTypeByRuntimeType.at("N4kite4NodeE"), "cc.Node");
  EXPECT_EQ(luaTypeByRuntimeType.at("N9KiteAudio17SimpleAudioEngineE"), "cc.SimpleAudioEngine");

  for (const auto& [cls, function] : manifest.manual) {
    EXPECT_TRUE(ownFunction(cls, function)) << "hand-written cc." << cls << "." << function;
  }

  // Classes of other modules that live in "cc" are reported, not failed.
  std::vector<std::string> others;
  lua_getglobal(L, "cc");
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      const std::string name = lua_tostring(L, -2);
      if (!listed.count(name)) others.push_back(name);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  std::string report;
  for (const std::string& name : others) report += (report.empty() ? "" : " ") + name;
  RecordProperty("classes_beyond_the_manifest", report);
  std::cout << "[ manifest ] " << others.size() << " cc classes beyond the manifest: " << report
            << "\n";
}

}  // namespace
