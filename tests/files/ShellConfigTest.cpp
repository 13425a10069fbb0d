/*
 * Exercises IOSConfig, a singleton that answers configuration keys from plist files in the bundle,
 * from values set at run time, and from device identifiers kept in the user settings and in a
 * keychain file. The fixture destroys the instance after each test. relaunch also drops the
 * PlatformUserDefaults singleton, so the next getInstance reloads from disk as a new launch would.
 * Identifiers are checked against the uppercase 8-4-4-4-12 UUID form.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "FileTestSupport.h"
#include "app/IOSConfig.h"
#include "kite/platform/linux/DeviceIdentifiers.h"
#include "kite/platform/linux/Keychain.h"
#include "kite/platform/linux/PlatformUserDefaults.h"

namespace {

using kite::Value;

// Wraps key/value elements in a plist dict with no XML declaration; the config readers accept this
// bare form.
std::string plist(const std::string& body) { return "<plist><dict>" + body + "</dict></plist>"; }

// regex_match needs the whole text to fit, so lowercase hex, braces or surrounding spaces fail.
// The pattern is compiled once, on first use.
bool looksLikeUUID(const std::string& text) {
  static const std::regex pattern("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return std::regex_match(text, pattern);
}

class ShellConfigTest : public test::FileLayerTest {
 protected:
  void TearDown() override {
    IOSConfig::destroyInstance();
    FileLayerTest::TearDown();
  }
  // Drops both singletons, so the identifiers must come back from files written during the
  // previous launch.
  void relaunch() {
    IOSConfig::destroyInstance();
    kite::PlatformUserDefaults::destroyInstance();
  }
};

// Info.plist wins over SDKConfig.plist for Game_Key, while gameName from SDKConfig wins over
// R8Config's gameNameForR8. An unknown key yields an empty string, and a value set at run time
// reads back.
TEST_F(ShellConfigTest, BundleSettingsWithInfoOnTop) {
  writeFile("bundle/SDKConfig.plist",
            plist("<key>LoginSettingUrl</key><string>http://sdk/login</string>"
                  "<key>Game_Key</key><string>sdk-key</string>"
                  "<key>gameName</key><string>From SDK</string>"
                  "<key>QD_Code1</key><integer>17</integer>"));
  writeFile("bundle/Info.plist", plist("<key>Game_Key</key><string>info-key</string>"));
  writeFile("bundle/R8Config.plist", plist("<key>gameNameForR8</key><string>From R8</string>"));
  IOSConfig* config = IOSConfig::getInstance();
  EXPECT_EQ(config->getConfigVal("LoginSettingUrl").asString(), "http://sdk/login");
  EXPECT_EQ(config->getConfigVal("Game_Key").asString(), "info-key");
  EXPECT_EQ(config->getConfigVal("gameName").asString(), "From SDK");
  EXPECT_EQ(config->getConfigVal("QD_Code1").asInt(), 17);
  EXPECT_EQ(config->getConfigVal("unknown").asString(), "");
  config->setConfigVal("userId", Value("push-token"));
  EXPECT_EQ(config->getConfigVal("userId").asString(), "push-token");
}

// R8Config.plist is written after the instance exists and still shows up, so the fallback is
// looked up on each call, not once at load.
TEST_F(ShellConfigTest, GameNameFallsBackToR8ConfigEachTime) {
  IOSConfig* config = IOSConfig::getInstance();
  EXPECT_EQ(config->getConfigVal("gameName").asString(), "");
  writeFile("bundle/R8Config.plist", plist("<key>gameNameForR8</key><string>Tavrin</string>"));
  EXPECT_EQ(config->getConfigVal("gameName").asString(), "Tavrin");
  // Without SDKConfig a value set at run time still sticks.
  config->setConfigVal("createOrderUrl", Value("http://orders"));
  EXPECT_EQ(config->getConfigVal("createOrderUrl").asString(), "http://orders");
}

TEST_F(ShellConfigTest, IdentifiersStayAcrossLaunches) {
  IOSConfig* config = IOSConfig::getInstance();
  std::string uuid = config->getConfigVal("uuid").asString();
  std::string idfa = config->getConfigVal("idfa").asString();
  std::string adid = config->getConfigVal("adid").asString();
  EXPECT_TRUE(looksLikeUUID(uuid)) << uuid;
  EXPECT_TRUE(looksLikeUUID(idfa)) << idfa;
  EXPECT_EQ(idfa, adid) << "tracking is on: the keychain keeps the advertising identifier";

  // After a relaunch all three identifiers must equal the first ones, so they were stored rather
  // than generated again.
  relaunch();
  config = IOSConfig::getInstance();
  EXPECT_EQ(config->getConfigVal("uuid").asString(), uuid);
  EXPECT_EQ(config->getConfigVal("idfa").asString(), idfa);
  EXPECT_EQ(config->getConfigVal("adid").asString(), adid);

  // "Reinstalling" drops the settings but not the keychain.
  relaunch();
  // Deleting the settings file leaves the keychain file in place. idfa is restored from the
  // keychain, while uuid only has to be a well-formed UUID again.
  std::filesystem::remove(_writable + "UserDefaults.plist");
  config = IOSConfig::getInstance();
  EXPECT_EQ(config->getConfigVal("idfa").asString(), idfa);
  EXPECT_TRUE(looksLikeUUID(config->getConfigVal("uuid").asString()));

  // Values set at run time override the stored identifiers.
  config->setConfigVal("uuid", Value("set-uuid"));
  config->setConfigVal("idfa", Value("set-idfa"));
  EXPECT_EQ(config->getConfigVal("uuid").asString(), "set-uuid");
  EXPECT_EQ(config->getConfigVal("idfa").asString(), "set-idfa");
}

TEST_F(ShellConfigTest, KeychainFileIsOwnerOnly) {
  EXPECT_EQ(kite::Keychain::read("idfaData", "idfa"), "");
  ASSERT_TRUE(kite::Keychain::write("idfaData", "idfa", "first"));
  ASSERT_TRUE(kite::Keychain::write("other", "account", "second"));
  // A second write to the same service and account replaces its value. The other pair stays
  // separate, and an unknown account reads as empty.
  ASSERT_TRUE(kite::Keychain::write("idfaData", "idfa", "replaced"));
  EXPECT_EQ(kite::Keychain::read("idfaData", "idfa"), "replaced");
  EXPECT_EQ(kite::Keychain::read("other", "account"), "second");
  EXPECT_EQ(kite::Keychain::read("other", "missing"), "");
  struct stat info {};
  ASSERT_EQ(stat(kite::Keychain::getFilePath().c_str(), &info), 0);
  // Only the owner may read or write the keychain file: its permission bits must be exactly 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // An empty or broken item gives a new identifier, which is stored.
  writeFile(kite::Keychain::getFilePath(), "garbage");
  // With unreadable keychain content, a fresh UUID is made and written back under idfaData/idfa.
  std::string idfa = IOSConfig::getInstance()->getConfigVal("idfa").asString();
  EXPECT_TRUE(looksLikeUUID(idfa));
  EXPECT_EQ(kite::Keychain::read("idfaData", "idfa"), idfa);
}

TEST_F(ShellConfigTest, RandomUUIDsDiffer) {
  std::string a = kite::device::makeRandomUUID();
  std::string b = kite::device::makeRandomUUID();
  EXPECT_TRUE(looksLikeUUID(a)) << a;
  EXPECT_NE(a, b);
  // Index 14 is the first character of the third group (8 + 1 + 4 + 1), which holds the UUID
  // version.
  EXPECT_EQ(a[14], '4') << "version 4";
  // identifierForVendor is stable: two calls give the same value.
  EXPECT_EQ(kite::device::identifierForVendor(), kite::device::identifierForVendor());
}

}  // namespace
