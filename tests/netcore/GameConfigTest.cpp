// Reading single settings from the scripts' GameConfig table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/runtime/GameConfig.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "netcore/LuaGameTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Tests look for this configuration error text as a substring of the captured log or of a script's
// error message.
const char kConfigError[] = "读取Config.lua配置数据错误!";

class GameConfigTest : public test::LuaGameTest {
 protected:
  // Reads outside any script call, capturing the log.
  template <class Read>
  auto readLogged(Read read, std::string* logged) {
    // The stack top is recorded first, so a read that leaves values on the Lua stack fails the
    // check after it.
    const int top = lua_gettop(L);
    testing::internal::CaptureStdout();
    auto value = read();
    *logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lua_gettop(L), top);
    return value;
  }
};

TEST_F(GameConfigTest, LogSettings) {
  expectLua("GameConfig = {Log_Show = true, Log_Limit_Level = 'WARN'}");
  loadLogSettings();
  EXPECT_TRUE(getLogSettings().show);
  // 'WARN' gives 3, the same number logLevelFromName gives below.
  EXPECT_EQ(getLogSettings().limitLevel, 3);
  EXPECT_TRUE(getLogSettings().exclusive.empty());

  expectLua("GameConfig = {Log_Limit_Level = 'warn', Log_Exclusive = {'net', 'ui', 3}}");
  loadLogSettings();
  // Log_Show is absent here, so show is false.
  EXPECT_FALSE(getLogSettings().show);
  // Names match case-sensitively, so 'warn' gives 0.
  EXPECT_EQ(getLogSettings().limitLevel, 0);
  Lines exclusive = getLogSettings().exclusive;
  std::sort(exclusive.begin(), exclusive.end());
  // The number 3 in the list comes back as the text "3". Sorting makes the comparison independent
  // of the order the entries are read in.
  EXPECT_EQ(exclusive, (Lines{"3", "net", "ui"}));

  expectLua("GameConfig = {}");
  loadLogSettings();
  // With no Log_Limit_Level the level is 1, the number for DEBUG.
  EXPECT_EQ(getLogSettings().limitLevel, 1);
  EXPECT_TRUE(getLogSettings().exclusive.empty());

  for (const auto& [name, level] : std::vector<std::pair<std::string, int>>{
           {"DEBUG", 1}, {"INFO", 2}, {"WARN", 3}, {"ERROR", 4}, {"Error", 0}, {"", 0}}) {
    // Only the exact upper-case names map; "Error" and "" both give 0.
    EXPECT_EQ(logLevelFromName(name), level) << name;
  }
}

TEST_F(GameConfigTest, ValuesAndKeys) {
  // The number 5 is read as the text "5", and the integer key 7 is reached through the string "7".
  expectLua("GameConfig = {Version = 5, Name = 'tavrin', [7] = 'seven', Cpp_Versions = '1.2'}");
  std::string logged;
  EXPECT_EQ(readLogged([] { return GameConfig::getString("Version", "x"); }, &logged), "5");
  EXPECT_EQ(readLogged([] { return GameConfig::getString("7", "x"); }, &logged), "seven");
  // Test_Versions is absent (only Cpp_Versions exists), so the default is returned.
  EXPECT_EQ(readLogged([] { return GameConfig::getString("Test_Versions", "1.0.0.1"); }, &logged),
            "1.0.0.1");
  EXPECT_TRUE(GameConfig::hasKey(L, "Name"));
  EXPECT_TRUE(GameConfig::hasKey(L, "7"));
  // Key lookup is case-sensitive: "name" does not find Name.
  EXPECT_FALSE(GameConfig::hasKey(L, "name"));
  // None of the hasKey calls leaves anything on the stack.
  EXPECT_EQ(lua_gettop(L), 0);

  // A number read as a boolean is the configuration error: logged, and the default used.
  EXPECT_TRUE(readLogged([] { return GameConfig::getBool("Version", true); }, &logged));
  EXPECT_NE(logged.find(kConfigError), std::string::npos) << logged;
  // The list starts with "kept" to show that a failed array read leaves it unchanged.
  std::vector<std::string> list = {"kept"};
  readLogged(
      [&] {
        GameConfig::getStringArray("Name", list);
        return 0;
      },
      &logged);
  EXPECT_NE(logged.find(kConfigError), std::string::npos) << logged;
  EXPECT_EQ(list, Lines{"kept"});
}

TEST_F(GameConfigTest, MissingTable) {
  expectLua("GameConfig = nil");
  std::string logged;
  EXPECT_EQ(readLogged([] { return GameConfig::getString("Log_Limit_Level", "DEBUG"); }, &logged),
            "DEBUG");
  EXPECT_NE(logged.find(kConfigError), std::string::npos) << logged;
  EXPECT_NE(logged.find("its field Log_Limit_Level cannot be read"), std::string::npos) << logged;
  // With no table, hasKey answers false and logs the same error.
  EXPECT_FALSE(readLogged([this] { return GameConfig::hasKey(L, "Log_Show"); }, &logged));
  EXPECT_NE(logged.find(kConfigError), std::string::npos) << logged;
}

// Inside a script call the error reaches the script, naming the setting and what is wrong
// with it.
TEST_F(GameConfigTest, ErrorsReachTheCallingScript) {
  expectLua("GameConfig = {Log_Show = 5}");
  // Inside a script call the error is raised into the script, and `run` returns its text instead
  // of the error being logged.
  std::string error = run("Game:startup()");
  EXPECT_NE(error.find(kConfigError), std::string::npos) << error;
  EXPECT_NE(error.find("GameConfig.Log_Show is a number, not a boolean"), std::string::npos)
      << error;
  expectLua("GameConfig = {Log_Exclusive = 'net'}");
  error = run("Game:startup()");
  EXPECT_NE(error.find("GameConfig.Log_Exclusive is a string, not a table"), std::string::npos)
      << error;
  // Without the global (a --script run does not read Config/Config.lua): the global and the
  // field Game:startup reads first.
  expectLua("GameConfig = nil");
  error = run("Game:startup()");
  EXPECT_NE(error.find(kConfigError), std::string::npos) << error;
  EXPECT_NE(error.find("The global GameConfig is nil, not a table, so its field Log_Show cannot "
                       "be read"),
            std::string::npos)
      << error;
  // The error can be caught with pcall. Once a valid table is restored, startup succeeds and
  // creates the dispatcher.
  expectLua(R"(
    GameConfig = nil
    local ok, message = pcall(Game.startup, Game)
    assert(not ok and message:find("Config.lua", 1, true), message)
    GameConfig = {Log_Show = true}
    Game:startup()
    assert(Game:getDispatcher() ~= nil)
  )");
  // The last successful startup read Log_Show = true.
  EXPECT_TRUE(getLogSettings().show);
}

}  // namespace
