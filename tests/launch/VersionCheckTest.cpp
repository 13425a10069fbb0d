// The launch's version check in the process itself, with the settings writes made to fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/AppDelegate.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/UserDefault.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/AtomicFile.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

class VersionCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    // Nothing held from another test's writable folder.
    kite::UserDefault::destroyInstance();
    kite::PlatformUserDefaults::destroyInstance();
    _writable = test::scratchDir();
    fs::create_directories(_writable / "BremRes" / "LuaScript");
    std::ofstream(_writable / "BremRes" / "LuaScript" / "Main.lua") << "-- hot update";
    kite::FileUtilsLinux::setWritablePath(_writable.string() + "/");
    kite::LuaEngine* engine = kite::LuaEngine::getInstance();
    kite::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    engine->executeString("GameConfig = {Cpp_Versions = '2.0.0'}");
  }
  void TearDown() override {
    kite::setAtomicWriteHookForTesting(nullptr);
    kite::UserDefault::destroyInstance();
    kite::PlatformUserDefaults::destroyInstance();
    kite::ScriptEngineManager::getInstance()->removeScriptEngine();
    kite::FileUtils::destroyInstance();
    kite::FileUtilsLinux::setWritablePath("");
  }
  // Drops the settings held in memory (writing what is pending) and reads them again.
  static kite::PlatformUserDefaults* reloadSettings() {
    kite::PlatformUserDefaults::destroyInstance();
    return kite::PlatformUserDefaults::getInstance();
  }
  static std::string storedText(const char* key) {
    const kite::Value* value = kite::PlatformUserDefaults::getInstance()->objectForKey(key);
    return value ? value->asString() : "<none>";
  }
  std::string hotFolder() const { return _writable.string() + "/BremRes/"; }

  fs::path _writable;
};

// A newer version that cannot be stored leaves the hot updates and the stored values as they
// were, also once a later write succeeds; stored, it empties the folder.
TEST_F(VersionCheckTest, TheFolderIsEmptiedOnlyOnceTheNewVersionIsStored) {
  kite::PlatformUserDefaults* settings = kite::PlatformUserDefaults::getInstance();
  settings->setObject("Cpp_Versions", kite::Value("1.0.0"));
  settings->setObject("Apk_Versions", kite::Value("7"));
  ASSERT_TRUE(settings->synchronize());

  kite::setAtomicWriteHookForTesting([](const std::string&) { return false; });
  testing::internal::CaptureStdout();
  EXPECT_FALSE(AppDelegate::checkHotUpdateVersion(hotFolder()));
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("the hot-update folder is kept"), std::string::npos) << logged;
  EXPECT_TRUE(fs::exists(_writable / "BremRes" / "LuaScript" / "Main.lua"));

  kite::setAtomicWriteHookForTesting(nullptr);
  reloadSettings();
  EXPECT_EQ(storedText("Cpp_Versions"), "1.0.0");
  EXPECT_EQ(storedText("Apk_Versions"), "7");

  // Nothing stored before: the failed write leaves no version behind either.
  kite::PlatformUserDefaults::getInstance()->removeObject("Cpp_Versions");
  reloadSettings();
  kite::setAtomicWriteHookForTesting([](const std::string&) { return false; });
  EXPECT_FALSE(AppDelegate::checkHotUpdateVersion(hotFolder()));
  kite::setAtomicWriteHookForTesting(nullptr);
  reloadSettings();
  EXPECT_EQ(storedText("Cpp_Versions"), "<none>");
  EXPECT_TRUE(fs::exists(_writable / "BremRes" / "LuaScript" / "Main.lua"));

  EXPECT_TRUE(AppDelegate::checkHotUpdateVersion(hotFolder()));
  EXPECT_FALSE(fs::exists(_writable / "BremRes" / "LuaScript" / "Main.lua"));
  reloadSettings();
  EXPECT_EQ(storedText("Cpp_Versions"), "2.0.0");
  EXPECT_EQ(storedText("Apk_Versions"), "");
}

}  // namespace
