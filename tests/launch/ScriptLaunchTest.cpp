// `tavrin --headless --script FILE` goes through the game's launch: the script sees what the
// game's scripts see (file-layer keys, every module, the game-core classes, the shell bridge
// and its start-up event) and runs in place of the game's scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kite/base/BuildSettings.h"
#include "kite/platform/FileUtils.h"
#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

TEST(ScriptLaunchTest, AScriptRunsWithEverythingTheGameHas) {
  const fs::path dir = test::scratchDir();
  fs::create_directories(dir / "writable");

  // A module stored enciphered, as a shipped game's are, beside the script.
  kite::FileUtils* files = kite::FileUtils::getInstance();
  ASSERT_NE(files, nullptr);
  const std::string& key = kite::build::scriptCipherKey();
  const std::string& sign = kite::build::signatureTag();
  files->setXXTEAKeyAndSign(key.data(), int(key.size()), sign.data(), int(sign.size()));
  const std::string module = "return {answer = 42}\n";
  const fs::path modulePath = dir / "secretmodule.lua";
  kite::Data packed = files->encipherData(reinterpret_cast<const unsigned char*>(module.data()),
                                          ssize_t(module.size()), modulePath.string());
  files->setXXTEAKeyAndSign(nullptr, 0, nullptr, 0);
  ASSERT_FALSE(packed.isNull());
  std::ofstream(modulePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(packed.getBytes()), packed.getSize());

  std::ofstream(dir / "script.lua") << R"(
    assert(require("secretmodule").answer == 42, "the enciphered module")
    assert(type(xml) == "table" and require("cjson"), "xml and cjson")
    assert(DataEncoder and Game and Game.startup and LuaHandler, "game-core classes")
    assert(type(println) == "function", "global functions")
    assert(cc.Node and cc.Director:getInstance(), "cc module")
    assert(string.find(package.path, "BremRes", 1, true), "hot-update search path")
    assert(GameConfig == nil, "Config.lua does not run")
    local events = {}
    local ok = LuaObjcBridge.callStaticMethod("IOSGameShellCom", "callShellFunction", {
      callType = "ToShell_Register_callGameFunction",
      jsonParams = function(event)
        events[#events + 1] = event
        print("event " .. event)
        if #events == 2 then os.exit(events[1] == "ToGame_StartUp@BR@nil" and 7 or 1) end
      end,
    })
    assert(ok, "the shell bridge")
  )";
  const std::string command =
      "'" + test::programPath() + "' --headless --writable '" + (dir / "writable").string() +
      "/' --script '" + (dir / "script.lua").string() + "' --timeout " +
      std::to_string(test::kHangGuard.count()) + " >'" + (dir / "out").string() + "' 2>&1";
  const int status = test::runCommand(command).status;
  std::ifstream outFile(dir / "out");
  const std::string out((std::istreambuf_iterator<char>(outFile)),
                        std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << out;
  EXPECT_THAT(out, HasSubstr("event ToGame_StartUp@BR@\n"));
  // Nothing of the game's own start-up ran: its version check stored no version. (The
  // shell's launch report keeps the device identifier there.)
  std::ifstream settings(dir / "writable" / "UserDefaults.plist");
  const std::string stored((std::istreambuf_iterator<char>(settings)),
                           std::istreambuf_iterator<char>());
  EXPECT_THAT(stored, Not(HasSubstr("Cpp_Versions")));
}

}  // namespace
