// Step and install reports against a loopback report server, the acknowledged steps kept in
// the user defaults across restarts; the install link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ShellServicesFixture.h"
#include "ShellTestSupport.h"
#include "app/IOSConfig.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "kite/platform/linux/DeviceIdentifiers.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/SDKDataMgr.h"
#include "shell/UrlOpener.h"
#include "shell/listeners/ReportListeners.h"
#include "shell/net/ShellHttp.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using StepFields = std::vector<std::pair<std::string, std::string>>;

// Each test starts from the shell services fixture with the event handler registered, and sends
// player steps the way the scripts do.
class StepReportTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    ShellServicesTest::SetUp();
    registerEventHandler();
  }
  // The number goes as text, just as a script passes it, so text that is no number, such as "x",
  // reaches the shell unchanged.
  void step(const std::string& number) { callShellFromLua("ToShell_PlayerStep", number); }
};

// The step last answered with 200 is kept as "shellStep" in the user defaults, and only a larger
// step is reported after that.
TEST_F(StepReportTest, AShellStepIsSentOnlyAboveTheAcknowledgedOneAcrossRestarts) {
  PlayerStepListener::appStep(3);
  settle();
  ASSERT_THAT(reportBodies("step"), ::testing::SizeIs(1));
  EXPECT_THAT(formFields(reportBodies("step")[0]),
              ElementsAre(StepFields::value_type("action", "step"),
                          StepFields::value_type("uuid", "UU-11223344"),
                          StepFields::value_type("gameKey", "GK-55667788"),
                          StepFields::value_type("qdKey", "QD-44332211"),
                          StepFields::value_type("packageKey", "1.2.0.5"),
                          StepFields::value_type("resVer", "1.2.0.5"),
                          StepFields::value_type("step", "3")));
  // The stored value is written only after the report is acknowledged, and settle() waits for that
  // to happen.
  EXPECT_EQ(storedDefault("shellStep"), "3");

  // The same or a lower step is not sent again, also after a restart.
  PlayerStepListener::appStep(3);
  PlayerStepListener::appStep(2);
  // The restart reloads the user defaults, so the acknowledged 3 still limits which steps go.
  restart();
  EXPECT_EQ(storedDefault("shellStep"), "3");
  PlayerStepListener::appStep(3);
  PlayerStepListener::appStep(5);
  settle();
  // After the restart, 3 is not above the stored 3, so only 5 is reported. Together with the first
  // report, that makes two.
  EXPECT_THAT(reportedSteps("step"), ElementsAre(3, 5));

  // An answer other than 200 acknowledges nothing: the step goes again next time.
  setReportStatus(503);
  // The 503 answer leaves the stored step at 5, so 7 is still above it and is not treated as sent.
  PlayerStepListener::appStep(7);
  settle();
  EXPECT_EQ(storedDefault("shellStep"), "5");
  setReportStatus(200);
  PlayerStepListener::appStep(7);
  settle();
  // Step 7 appears twice because the first 7 got no acknowledgement.
  EXPECT_THAT(reportedSteps("step"), ElementsAre(3, 5, 7, 7));
  restart();
  EXPECT_EQ(storedDefault("shellStep"), "7");
}

// In this list, 13, 14, 17, 18 and 19 go as steps, while 20, 12, -1, 0 and "x" (read as 0) go as
// game steps.
TEST_F(StepReportTest, PlayerStepsAreShellStepsOrGameStepsByNumber) {
  for (const char* number : {"13", "14", "17", "18", "19", "20", "12", "-1", "0", "x"}) {
    step(number);
  }
  settle();
  // Sent at once, each on its own request: they may arrive in any order.
  EXPECT_THAT(reportedSteps("step"), ::testing::UnorderedElementsAre(13, 14, 17, 18, 19));
  // Nothing acknowledged a game step before these were sent; text that is no number is 0.
  EXPECT_THAT(reportedSteps("gameStep"), ::testing::UnorderedElementsAre(20, 12, -1, 0, 0));
}

// Four reports are answered in reverse order. Each stored value only grows, so an older
// acknowledgement that arrives late never lowers it.
TEST_F(StepReportTest, AcknowledgementsOutOfOrderKeepTheLargerStep) {
  // The player name and the local server id build the game step's key, "4+Ann", which is read at
  // the end.
  callShellFromLua("ToShell_PlayerInfo", R"({"playerName":"Ann","lvl":3})");
  callShellFromLua("ToShell_ServerListResult", R"({"serversList":[{"id":4,"clientVer":"1"}]})");
  callShellFromLua("ToShell_LocalServerId", "4");
  // The loopback server takes reports from here on but does not answer them until releaseReport.
  holdReports();
  step("13");
  step("14");
  step("30");
  step("31");
  // Waiting until all four have arrived guarantees that each one is held before any is released.
  ASSERT_TRUE(test::pumpUntil([this] { return reportsArrived() == 4; }));
  // The later reports are acknowledged first.
  const std::pair<const char*, int> order[] = {
      {"step", 14}, {"gameStep", 31}, {"step", 13}, {"gameStep", 30}};
  int answered = 0;
  for (const auto& [action, number] : order) {
    releaseReport(action, number);
    ++answered;
    // Each release answers exactly one request, so the number of pending requests drops by one
    // each time: 3, then 2, 1, 0.
    ASSERT_TRUE(test::pumpUntil([&] { return ShellHttp::pendingRequests() <= 4 - answered; }));
    // The reply's hop to the main thread.
    ASSERT_TRUE(test::pumpUntil([] { return true; }));
    // The scheduler runs the reply's callback on the main thread, and that callback writes the
    // defaults.
    kite::Director::getInstance()->getScheduler()->update(0);
    // Step 14 is answered first and stored. The later answer for 13 does not lower it.
    EXPECT_EQ(storedDefault("shellStep"), "14");
  }
  EXPECT_EQ(storedDefault("shellStep"), "14");
  const kite::Value* gameSteps =
      kite::PlatformUserDefaults::getInstance()->objectForKey("gameStep");
  ASSERT_NE(gameSteps, nullptr);
  ASSERT_EQ(gameSteps->getType(), kite::Value::Type::MAP);
  // Game step 31 is answered before 30, and the stored value stays 31.
  EXPECT_EQ(shell::member(gameSteps->asValueMap(), "4+Ann"), "31");
}

TEST_F(StepReportTest, GameStepsAreKeptPerServerAndPlayerWithEncodedFields) {
  // A name that would add a "step" field if it were not encoded.
  callShellFromLua("ToShell_PlayerInfo", R"({"playerName":"x&step=99 é","lvl":12})");
  callShellFromLua("ToShell_ServerListResult",
                   R"({"serversList":[{"id":3,"clientVer":"1"},{"id":5,"clientVer":"1"}]})");
  callShellFromLua("ToShell_LocalServerId", "3");
  // The identity id from the bridge info travels in the game step report as its own field.
  SDKDataMgr::getInstance()->setBridgeInfo({{"identityId", kite::Value("ID-1234567")}});
  step("21");
  settle();
  ASSERT_THAT(reportBodies("gameStep"), ::testing::SizeIs(1));
  EXPECT_THAT(
      formFields(reportBodies("gameStep")[0]),
      ElementsAre(
          StepFields::value_type("action", "gameStep"),
          StepFields::value_type("uuid", "UU-11223344"), StepFields::value_type("serverId", "3"),
          StepFields::value_type("playerName", "x&step=99 é"), StepFields::value_type("lvl", "12"),
          StepFields::value_type("identityId", "ID-1234567"), StepFields::value_type("step", "21"),
          StepFields::value_type("qdCode1", "c1"), StepFields::value_type("qdCode2", "c 2")));
  step("21");
  // On server 3, a repeated 21 and a lower 20 are not above the stored 21, so neither is reported.
  step("20");
  // Another server: its own count.
  callShellFromLua("ToShell_LocalServerId", "5");
  // Server 5 has no stored game step yet, so 20 goes.
  step("20");
  settle();
  EXPECT_THAT(reportedSteps("gameStep"), ElementsAre(21, 20));
  restart();
  const kite::Value* stored = kite::PlatformUserDefaults::getInstance()->objectForKey("gameStep");
  ASSERT_NE(stored, nullptr);
  // The key is the server id, a "+", and the raw name. The encoding applies only to the request
  // body.
  EXPECT_EQ(shell::member(stored->asValueMap(), "3+x&step=99 é"), "21");
  EXPECT_EQ(shell::member(stored->asValueMap(), "5+x&step=99 é"), "20");
}

TEST_F(StepReportTest, StepOneGoesWithTheInstallReportWhenNoPackageIsKnown) {
  // Without a GL view the install report gives the main screen's size: 640 × 960 headless.
  kite::CCEAGLView::setHeadless(true);
  PlayerStepListener::appStep(1);
  settle();
  EXPECT_THAT(reportedSteps("step"), ElementsAre(1));
  ASSERT_THAT(reportBodies("install"), ::testing::SizeIs(1));
  EXPECT_THAT(
      formFields(reportBodies("install")[0]),
      ElementsAre(
          StepFields::value_type("action", "install"),
          StepFields::value_type("uuid", "UU-11223344"),
          StepFields::value_type("gameKey", "GK-55667788"),
          StepFields::value_type("qdKey", "QD-44332211"),
          StepFields::value_type("packageKey", "1.2.0.5"),
          StepFields::value_type("widthPixels", "640"),
          StepFields::value_type("heightPixels", "960"), StepFields::value_type("density", "3.0"),
          StepFields::value_type("densityDPI", "1"), StepFields::value_type("manufacture", "apple"),
          StepFields::value_type("model", "Linux"),
          StepFields::value_type("os", kite::device::systemVersion()),
          StepFields::value_type("installType", "1"), StepFields::value_type("oldPackageKey", "")));
  // Once the install report is sent, the client's version is stored as "packageKey".
  EXPECT_EQ(storedDefault("packageKey"), "1.2.0.5");
  EXPECT_EQ(storedDefault("shellStep"), "1");
}

TEST_F(StepReportTest, TheInstallReportGoesOnlyWhileTheClientIsOlderThanTheStoredPackage) {
  struct Case {
    const char* stored;
    bool install;
  };
  // Client 1.2.0.5; versions compare by number, not by character.
  const Case cases[] = {{"1.10", true}, {"1.2.0.5", false}, {"1.2.0.10", true}, {"1.2", false}};
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Clearing the acknowledged step lets step 1 go again in every case.
    kite::PlatformUserDefaults::getInstance()->removeObject("shellStep");
    kite::PlatformUserDefaults::getInstance()->setObject("packageKey", kite::Value(c.stored));
    PlayerStepListener::appStep(1);
    settle();
    const auto installs = reportBodies("install");
    // "sent" counts the install reports from earlier cases, so each case adds either zero or one.
    ASSERT_EQ(installs.size(), static_cast<size_t>(sent + (c.install ? 1 : 0)));
    if (c.install) {
      EXPECT_EQ(formValue(installs.back(), "oldPackageKey"), c.stored);
    }
    sent = static_cast<int>(installs.size());
  }
}

// A bundle without a report address sends nothing and logs no error.
TEST_F(StepReportTest, WithoutAReportAddressNothingIsSent) {
  // An empty report address turns off all three kinds of report.
  IOSConfig::getInstance()->setConfigVal("Service_Url", kite::Value(""));
  testing::internal::CaptureStdout();
  PlayerStepListener::appStep(1);
  PlayerStepListener::appStep(2);
  step("8");
  settle();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Httperror:")));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("valueStr")));
  EXPECT_THAT(reportBodies("step"), IsEmpty());
  EXPECT_THAT(reportBodies("install"), IsEmpty());
  EXPECT_THAT(reportBodies("gameStep"), IsEmpty());
  EXPECT_EQ(storedDefault("shellStep"), "");
  // The start-up event is the only event recorded, so no other event was sent.
  EXPECT_THAT(events(), ElementsAre("ToGame_StartUp@BR@nil"));
}

// A report server that does not answer is a real failure: logged.
TEST_F(StepReportTest, AnUnansweredReportIsLogged) {
  // Nothing listens on the closed port, so the request fails instead of getting an answer.
  IOSConfig::getInstance()->setConfigVal(
      "Service_Url", kite::Value("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/"));
  testing::internal::CaptureStdout();
  PlayerStepListener::appStep(2);
  settle();
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Httperror:"));
  // A failed request acknowledges nothing, so the stored step stays empty.
  EXPECT_EQ(storedDefault("shellStep"), "");
}

TEST(InstallLink, TheDownloadAddressBecomesTheInstallLink) {
  struct Case {
    const char* address;
    float systemVersion;
    const char* link;
  };
  const Case cases[] = {
      {"http://dl.example.org/{channelKey}/{gameKey}/Client.apk", 7.0f,
       "itms-services://?action=download-manifest&url=http://dl.example.org/QD-1/GK-2/IOS.plist"
       "&t=1700000000"},
      {"https://dl.example.org/{channelKey}/{gameKey}/Client.apk", 7.1f,
       "itms-services://?action=download-manifest&url=https://dl.example.org/QD-1/GK-2/IOS.plist"
       "&t=1700000000"},
      {"https://a/{channelKey}/x/http://b/Client-Client.apk.apk", 12.0f,
       "itms-services://?action=download-manifest&url=https://a/QD-1/x/b/IOS-IOS.plist.plist"
       "&t=1700000000"},
      {"http://dl.example.org/{gameKey}/Client.apk", 7.0f,
       "http://dl.example.org/{gameKey}/Client.apk"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        AutoDownloadListener::installLink(c.address, "QD-1", "GK-2", c.systemVersion, 1700000000),
        c.link)
        << c.address;
  }
}

// Step 7 says the install link was opened: it goes only when it was.
TEST_F(StepReportTest, TheInstallLinkIsLoggedAndReportedOnlyWhenOpened) {
  // The bundle's plist supplies the channel and game keys for the link, which is why the log shows
  // QDPLIST/GKPLIST.
  std::ofstream(_root + "bundle/SDKConfig.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>QD_Key</key><string>QDPLIST</string><key>Game_Key</key><string>GKPLIST</string>
</dict></plist>)";
  std::vector<std::vector<std::string>> launched;
  // The launcher records each argument list instead of starting a program, and reports the start
  // as successful.
  shell::setProgramLauncher([&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return true;
  });
  // An install link is only logged on the desktop: not opened, not reported.
  testing::internal::CaptureStdout();
  callShellFromLua("ToShell_AutoDownload",
                   "http://dl.example.org/{channelKey}/{gameKey}/Client.apk");
  const std::string log = testing::internal::GetCapturedStdout();
  settle();
  EXPECT_THAT(log, HasSubstr("version:"));
  EXPECT_THAT(log, HasSubstr("download url = itms-services://?action=download-manifest&url="));
  EXPECT_THAT(log, HasSubstr("dl.example.org/QDPLIST/GKPLIST/IOS.plist&t="));
  EXPECT_THAT(launched, IsEmpty());
  EXPECT_THAT(reportedSteps("step"), IsEmpty());

  // A web address is opened, then reported.
  callShellFromLua("ToShell_AutoDownload", "https://dl.example.org/Client.apk");
  settle();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].back(), "https://dl.example.org/Client.apk");
  EXPECT_THAT(reportedSteps("step"), ElementsAre(7));
}

}  // namespace
