// The identity check of the login road against a loopback identity server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ShellServicesFixture.h"
#include "app/IOSConfig.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/NotificationCenter.h"
#include "shell/SDKDataMgr.h"
#include "shell/listeners/LoginListeners.h"
#include "support/CapturedStdout.h"
#include "support/HostileText.h"
#include "support/SetUpPackages.h"
#include "support/Waits.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Fields = std::vector<std::pair<std::string, std::string>>;

class IdentityTest : public test::ShellServicesTest, public ::testing::WithParamInterface<bool> {
 protected:
  IdentityTest() : ShellServicesTest(GetParam()) {}

  void SetUp() override {
    ShellServicesTest::SetUp();
    if (GetParam()) {
      TEST_SKIP_WITHOUT_TEST_CERTIFICATES();
    }
    registerEventHandler();
    // A token with the characters that would add or replace fields if sent as they are.
    IOSGameShellAPI::getInstance()->getLoginDelegate()->login({
        {"super_user_id", kite::Value("SU-31415926")},
        {"token", kite::Value("TK&step=99+%=é-27182818")},
        {"tstamp", kite::Value("0")},
        {"serverId", kite::Value("3")},
    });
    settle();
    clearEvents();
    _alerts.clear();
  }

  // Asks for the identity of server 3 and waits until the reply has been handled.
  void checkIdentity() {
    EXPECT_EQ(callShellFromLua("ToShell_GetIdentity", "3"), "");
    // The wait indicator is asked for before the call returns.
    EXPECT_THAT(events(), ElementsAre("ToGame_showWaiting@BR@nil"));
    ASSERT_TRUE(test::pumpUntil([this] { return events().size() >= 2; }));
    settle();
  }
};

TEST_P(IdentityTest, AnAcceptedPlayerReachesTheScriptsWithTheReply) {
  int authSuccess = 0;
  NotificationCenter::defaultCenter()->addObserver(this, "AuthSuccess",
                                                   [&](const auto&) { ++authSuccess; });
  const long before = static_cast<long>(time(nullptr));
  checkIdentity();
  const long after = static_cast<long>(time(nullptr));
  NotificationCenter::defaultCenter()->removeObserver(this);

  EXPECT_THAT(events(),
              ElementsAre("ToGame_showWaiting@BR@nil", "ToGame_hideWaiting@BR@nil",
                          R"(ToGame_IdentityResult@BR@{"code":0,"identityId":"ID-90817263"})"));
  EXPECT_TRUE(_alerts.empty());
  EXPECT_EQ(authSuccess, 1);
  EXPECT_EQ(shell::member(SDKDataMgr::getInstance()->getBridgeInfo(), "identityId"), "ID-90817263");

  const auto requests = _identity.requests("/auth");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_GE(std::stol(requests[0].query), before);
  EXPECT_LE(std::stol(requests[0].query), after);
  // "&serverId=3" first, then each login pair once; "serverId" twice.
  const std::string& body = requests[0].body;
  EXPECT_EQ(body.rfind("&serverId=3&", 0), 0u) << body;
  EXPECT_THAT(body, Not(HasSubstr("&step=")));
  EXPECT_THAT(formFields(body), ElementsAre(std::pair<std::string, std::string>("serverId", "3"),
                                            Fields::value_type("gameKey", "GK-55667788"),
                                            Fields::value_type("serverId", "3"),
                                            Fields::value_type("super_user_id", "SU-31415926"),
                                            Fields::value_type("token", "TK&step=99+%=é-27182818"),
                                            Fields::value_type("tstamp", "0")));
  // Steps 15 (sent) and 16 (accepted) went to the report server.
  EXPECT_THAT(reportedSteps("step"), ::testing::IsSupersetOf({15, 16}));
}

TEST_P(IdentityTest, FailuresEndInTheAlertAndNoResult) {
  GetIdentityListener::setRequestTimeout(1);
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool late;
  };
  const Case cases[] = {
      {"code 1", 200, R"({"code":1,"identityId":"x"})", false},
      {"no code", 200, R"({"identityId":"x"})", false},
      {"a code that is no number", 200, R"({"code":{"v":0}})", false},
      {"not JSON", 200, "<html>busy</html>", false},
      {"status 500", 500, "Internal error", false},
      {"huge", 200, R"({"code":0,"pad":")" + std::string(2 << 20, 'x') + "\"}", false},
      {"late", 200, R"({"code":0})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answerIdentity(c.status, c.body, c.late);
    clearEvents();
    _alerts.clear();
    const test::Stopwatch watch;
    checkIdentity();
    // The late answer fails at the 1 s set, well before the 10 s default.
    EXPECT_TRUE(watch.within(std::chrono::seconds(8)));
    EXPECT_THAT(events(), ElementsAre("ToGame_showWaiting@BR@nil", "ToGame_hideWaiting@BR@nil"));
    ASSERT_EQ(_alerts.size(), 1u);
    EXPECT_EQ(_alerts[0].title, "提示");
    EXPECT_EQ(_alerts[0].message, "auth failed");
    EXPECT_EQ(_alerts[0].cancelButtonTitle, "确认");
  }
  // Only the accepted step 15 was reported each time; never 16.
  EXPECT_THAT(reportedSteps("step"), Not(::testing::Contains(16)));
}

// The server's words are logged on the line that shows the reply, whatever they hold.
TEST_P(IdentityTest, TheServersReplyStaysOnItsLogLine) {
  const std::string body = R"({"code":1,"note":")" + std::string(test::kHostileText) + "\"}";
  answerIdentity(200, body);
  test::CapturedStdout captured;
  checkIdentity();
  EXPECT_TRUE(
      test::logShowsEscaped(captured.take(), "HttpResponseBody " + body, kite::kLoggedBodyBytes));
}

TEST_P(IdentityTest, NoIdentityServerIsATransportError) {
  IOSConfig::getInstance()->setConfigVal(
      "AuthUrl", kite::Value("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/auth"));
  checkIdentity();
  EXPECT_THAT(events(), ElementsAre("ToGame_showWaiting@BR@nil", "ToGame_hideWaiting@BR@nil"));
  ASSERT_EQ(_alerts.size(), 1u);
  EXPECT_EQ(_alerts[0].message, "auth failed");
}

INSTANTIATE_TEST_SUITE_P(Schemes, IdentityTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

}  // namespace
