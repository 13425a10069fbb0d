// Which script errors reach a game's `__G__TRACKBACK__`: the engine looks the function up when
// it starts running a file or a handler, so an error that Main.lua raises while it runs is
// only logged, even when Main.lua has defined the function above it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// The handler writes through Lua's own io, which reaches the terminal; print writes nothing in
// a game run.
constexpr const char* kHandler = R"(
print("printed by the game")
function __G__TRACKBACK__(message)
  io.stderr:write("handled: ", tostring(message), "\n")
  return message
end
)";

struct Case {
  const char* name;
  std::string config;  // Config/Config.lua
  std::string main;    // LuaScript/Main.lua
  bool handled;        // the handler hears the error; otherwise the log has it
  const char* error = "boom";
};

TEST(ScriptErrorsTest, TheTracebackHandlerHearsErrorsRaisedAfterItExists) {
  const std::string raise = "error('boom')\n";
  const Case cases[] = {
      {"Main.lua's own error, its handler defined above it", "", kHandler + raise, false},
      {"Main.lua's body run through the handler", "",
       std::string(kHandler) + "xpcall(function() " + raise + " end, __G__TRACKBACK__)\n", true},
      {"the handler defined by Config.lua", kHandler, raise, true},
      {"a Main.lua that does not parse", kHandler, "local x = = 1\n", false, "unexpected symbol"},
      {"a scheduled function's error", "",
       std::string(kHandler) +
           "local id\n"
           "id = cc.Director:getInstance():getScheduler():scheduleScriptFunc(function()\n"
           "  cc.Director:getInstance():getScheduler():unscheduleScriptEntry(id)\n"
           "  " +
           raise + "end, 0, false)\n",
       true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string run = std::to_string(index++);
    const fs::path bundle = test::scratchDir("bundle" + run);
    fs::create_directories(bundle / "Config");
    fs::create_directories(bundle / "LuaScript");
    std::ofstream(bundle / "Config" / "Config.lua") << c.config;
    std::ofstream(bundle / "LuaScript" / "Main.lua") << c.main;
    const fs::path out = bundle / "out";
    const std::string command = "'" + test::programPath() + "' --headless --bundle '" +
                                bundle.string() + "/' --writable '" +
                                test::scratchDir("writable" + run).string() + "/' --frames 10 >'" +
                                out.string() + "' 2>&1";
    const int status = test::runCommand(command).status;
    std::ifstream outFile(out);
    const std::string output((std::istreambuf_iterator<char>(outFile)),
                             std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_THAT(output, Not(HasSubstr("printed by the game")));
    if (c.handled) {
      EXPECT_THAT(output, HasSubstr("handled: "));
      EXPECT_THAT(output, HasSubstr(c.error));
      EXPECT_THAT(output, Not(HasSubstr("[LUA ERROR]"))) << output;
    } else {
      EXPECT_THAT(output, Not(HasSubstr("handled: "))) << output;
      EXPECT_THAT(output, HasSubstr("[LUA ERROR]"));
      EXPECT_THAT(output, HasSubstr(c.error));
    }
  }
}

}  // namespace
