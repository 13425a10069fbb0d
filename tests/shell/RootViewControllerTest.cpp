/*
 * Tests RootViewController against a simulated SDK singleton (ZRXCoreEntity) that records every
 * call, a loopback HTTP server that answers order requests, and an alert responder that records
 * alerts and chooses the button. The fixture seeds configuration, the server list, the selected
 * server, bridge info and player info, then creates and registers the controller and clears the
 * recorded calls and events. Each test therefore sees only what it causes itself. Scripts drive
 * the controller through callShellFromLua notifications, and results are read from the recorded
 * SDK calls, game events, alerts and captured stdout. SDK callbacks and HTTP answers land on the
 * scheduler, so tests pump or update it before checking.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "ShellTestSupport.h"
#include "app/IOSConfig.h"
#include "app/RootViewController.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/IOSGameShellCom.h"
#include "shell/MainThread.h"
#include "shell/NotificationCenter.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellAlert.h"
#include "shell/ShellValues.h"
#include "shell/net/ShellHttp.h"
#include "shell/sdk/ZRXCoreEntity.h"
#include "support/CapturedStdout.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class RootViewControllerTest : public test::ShellTest {
 protected:
  // Every value is in place before the controller exists. The spaces, ampersands and equals signs
  // in them ("q 2", "GK&1", "A&B=C", "Sev & en", the services URL) are what the order test later
  // expects percent-encoded in the request body.
  void SetUp() override {
    ShellTest::SetUp();
    IOSConfig* config = IOSConfig::getInstance();
    config->setConfigVal("QD_Code1", kite::Value("q1"));
    config->setConfigVal("QD_Code2", kite::Value("q 2"));
    config->setConfigVal("Game_Key", kite::Value("GK&1"));
    registerEventHandler();
    // The server list reaches the shell as a script would send it. Its id 7 matches the selected
    // server set next, which is why the reports and orders carry service_id "7" and service_name
    // "Sev & en".
    callShellFromLua("ToShell_ServerListResult",
                     R"({"serversList":[{"id":7,"name":"Sev & en",
                                         "servicesUrl":"http://x/?a=1&b=2"}]})");
    SDKDataMgr::getInstance()->setSelServerId("7");
    SDKDataMgr::getInstance()->setBridgeInfo({{"identityId", kite::Value("ID 42")}});
    IOSGameShellAPI::getInstance()->getLoginDelegate()->setPlayerInfo(
        R"({"playerId":"p-1","playerName":"A&B=C","lvl":12})");
    // The responder captures this and reads _pressButton when each alert shows, not when it is
    // set. A test can change the answer at any time, and -1 presses nothing.
    shell::setAlertResponder([this](const AlertView& alert) {
      _alerts.push_back(alert);
      return _pressButton;
    });

    // The retain taken here is balanced by the release in TearDown.
    _controller = RootViewController::create();
    _controller->retain();
    IOSGameShellAPI::getInstance()->setSDKDelegate(_controller);
    _controller->initAndRegisterSDK();
    // Clearing after registration keeps the registration's own SDK calls and events out of every
    // test. For example, the first test can expect exactly one zarn_superRoleUpdate: call.
    sdk()->clearCalls();
    clearEvents();
  }

  // Pending HTTP requests are drained and queued callbacks are run before the controller is
  // released. This keeps a late answer from reaching a released controller.
  void TearDown() override {
    EXPECT_TRUE(test::pumpUntil([] { return ShellHttp::pendingRequests() == 0; }));
    for (int i = 0; i < 3; ++i) kite::Director::getInstance()->getScheduler()->update(0);
    _controller->release();
    // Restores the order time-out that EveryRefusedOrderEndsInTheFailureAlert lowers to 1, so
    // later tests wait the usual 10.
    RootViewController::setOrderRequestTimeout(10);
    ShellTest::TearDown();
  }

  static ZRXCoreEntity* sdk() { return ZRXCoreEntity::sharedInstance(); }

  // Lets the callbacks the SDK queued run.
  static void runQueuedCallbacks() {
    // Three zero-time updates of the director's scheduler. Callbacks the SDK queued run only when
    // the scheduler is updated, not when they are queued.
    for (int i = 0; i < 3; ++i) kite::Director::getInstance()->getScheduler()->update(0);
  }

  // Events are recorded as "name@BR@payload" strings and must match whole, payload included.
  bool hasEvent(const std::string& event) {
    auto all = events();
    return std::find(all.begin(), all.end(), event) != all.end();
  }

  void pay(const std::string& json) { callShellFromLua("ToShell_Pay", json); }

  RootViewController* _controller = nullptr;
  std::vector<AlertView> _alerts;
  // The button index the responder returns; -1 by default.
  int _pressButton = -1;
  // Started only by tests that register routes on it; requests() reports what each route received.
  test::LoopbackServer _server;
};

TEST_F(RootViewControllerTest, TheFirstEntryReportsTheRoleOnce) {
  callShellFromLua("ToShell_PlayerInfo", R"({"playerId":"p-1","playerName":"A&B=C","lvl":12})");
  callShellFromLua("ToShell_PlayerInfo", R"({"playerId":"p-1","playerName":"A&B=C","lvl":13})");
  auto checks = sdk()->callsOf("zarn_canEnterGameWithServiceID:ServiceName:");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_THAT(checks[0].arguments, ElementsAre("7", "Sev & en"));
  // Both entries were checked with the SDK, but the role was reported only for the first. The
  // second entry at level 13 sent no report, and the report still says level "12".
  auto reports = sdk()->callsOf("zarn_superRoleUpdate:");
  ASSERT_EQ(reports.size(), 1u);
  auto report = shell::parseJsonObject(reports[0].arguments[0]);
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["role_type"].asString(), "enterserver");
  EXPECT_EQ((*report)["service_id"].asString(), "7");
  EXPECT_EQ((*report)["service_name"].asString(), "Sev & en");
  EXPECT_EQ((*report)["role_id"].asString(), "p-1");
  EXPECT_EQ((*report)["role_name"].asString(), "A&B=C");
  EXPECT_EQ((*report)["role_level"].asString(), "12");
  EXPECT_EQ((*report)["describe"].asString(), "describe");
  EXPECT_EQ((*report)["money"].asString(), "");
  // Ten keys in all, with "money" present but empty and "describe" holding the literal text
  // "describe".
  EXPECT_EQ(report->size(), 10u);
  EXPECT_TRUE(RootViewController::roleReported());

  // Creating a role and levelling up each report again, whatever roleReported says, giving three
  // reports in all.
  callShellFromLua("ToShell_CreateRole", "");
  callShellFromLua("ToShell_UpgradeLvl", "");
  reports = sdk()->callsOf("zarn_superRoleUpdate:");
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_THAT(reports[1].arguments[0], HasSubstr(R"("role_type" : "createrole")"));
  EXPECT_THAT(reports[2].arguments[0], HasSubstr(R"("role_type" : "levelup")"));
}

TEST_F(RootViewControllerTest, RegisteringAgainDoesNotDoubleTheObservers) {
  // Two more registrations still leave one observer per notification. They also record no SDK
  // calls, because the selector list below holds only the three openings.
  _controller->initAndRegisterSDK();
  _controller->initAndRegisterSDK();
  for (const char* name : {"ToShell_PlayerInfo", "ToShell_CreateRole", "ToShell_UpgradeLvl",
                           "ToShell_ChangeAccount", "ToShell_LogTest", "ToShell_OpenGmShop",
                           "ToShell_OpenResourceStore", "ToShell_OpenSuperDiscount"}) {
    EXPECT_EQ(NotificationCenter::defaultCenter()->observerCount(name), 1) << name;
  }
  // Each opening notification leads to exactly one SDK call, in the order sent. A doubled observer
  // would show as a repeated selector.
  callShellFromLua("ToShell_OpenGmShop", "");
  callShellFromLua("ToShell_OpenResourceStore", "");
  callShellFromLua("ToShell_OpenSuperDiscount", "");
  std::vector<std::string> selectors;
  for (const auto& call : sdk()->calls()) selectors.push_back(call.selector);
  EXPECT_THAT(selectors,
              ElementsAre("zarn_openGmShop", "zarn_openResourceStore", "zarn_openSuperDiscount"));
}

// The test covers a log-out the game asked for and one made from the SDK's own screen.
TEST_F(RootViewControllerTest, OnlyLogOutsTheGameDidNotAskForReachTheScripts) {
  callShellFromLua("ToShell_SdkLogin", "");
  ASSERT_TRUE(test::pumpUntil([&] { return hasEvent("ToGame_LoginSuccess@BR@nil"); }));
  callShellFromLua("ToShell_PlayerInfo", "{}");
  // A log-out the game asked for calls zarn_logout once and clears the stored user id. It does not
  // send ToGame_ChangeAccount back to the scripts, and it resets roleReported.
  callShellFromLua("ToShell_ChangeAccount", "");
  EXPECT_EQ(sdk()->callsOf("zarn_logout").size(), 1u);
  ASSERT_TRUE(test::pumpUntil([&] { return _controller->super_user_id().empty(); }));
  EXPECT_FALSE(hasEvent("ToGame_ChangeAccount@BR@nil"));
  EXPECT_FALSE(RootViewController::roleReported());

  // Until the next entry the request flag holds; then a log-out from the SDK's own screen
  // reaches the scripts once, and the entry reported the role again.
  callShellFromLua("ToShell_PlayerInfo", "{}");
  // Two reports: the entry before the log-out and this one. The reset roleReported let the entry
  // report again.
  EXPECT_EQ(sdk()->callsOf("zarn_superRoleUpdate:").size(), 2u);
  // A log-out that began in the SDK reaches the scripts exactly once and also leaves the user id
  // empty.
  sdk()->simulatePlayerLogout();
  runQueuedCallbacks();
  auto all = events();
  EXPECT_EQ(std::count(all.begin(), all.end(), "ToGame_ChangeAccount@BR@nil"), 1);
  EXPECT_EQ(_controller->super_user_id(), "");

  // A recharge the SDK starts turns into ToGame_CallGamePayView with an empty payload.
  sdk()->simulateRecharge();
  runQueuedCallbacks();
  EXPECT_TRUE(hasEvent("ToGame_CallGamePayView@BR@"));
}

TEST_F(RootViewControllerTest, ASuccessfulLoginIsStoredAndResumesTheDirector) {
  // The director is paused first, so the isPaused check afterwards shows that the successful login
  // resumed it.
  kite::Director::getInstance()->pause();
  callShellFromLua("ToShell_SdkLogin", "");
  EXPECT_THAT(sdk()->calls().back().selector, "zarn_lightLoginStart");
  ASSERT_TRUE(test::pumpUntil([&] { return hasEvent("ToGame_LoginSuccess@BR@nil"); }));
  EXPECT_FALSE(kite::Director::getInstance()->isPaused());
  // "100001" and "sim-token-0001" come from the simulated SDK's login answer. The login params
  // combine that token with Game_Key "GK&1" and the selected server "7" from SetUp.
  EXPECT_EQ(_controller->super_user_id(), "100001");
  EXPECT_EQ(_controller->serviceToken(), "sim-token-0001");
  const kite::ValueMap& login = IOSGameShellAPI::getInstance()->getLoginDelegate()->loginParams();
  EXPECT_EQ(shell::member(login, "gameKey"), "GK&1");
  EXPECT_EQ(shell::member(login, "tstamp"), "0");
  EXPECT_EQ(shell::member(login, "serverId"), "7");
  EXPECT_EQ(shell::member(login, "token"), "sim-token-0001");
}

TEST_F(RootViewControllerTest, FailedOrCancelledLoginsTellTheScriptsNothing) {
  // The configuration is set afresh for each outcome. Neither a failure nor a cancel sends the
  // success event or stores a user id.
  for (auto outcome : {ZRXCoreEntity::Outcome::FAILURE, ZRXCoreEntity::Outcome::CANCEL}) {
    ZRXCoreEntity::Config config;
    config.loginOutcome = outcome;
    sdk()->setConfig(config);
    callShellFromLua("ToShell_SdkLogin", "");
    runQueuedCallbacks();
    EXPECT_FALSE(hasEvent("ToGame_LoginSuccess@BR@nil"));
    EXPECT_EQ(_controller->super_user_id(), "");
  }
}

TEST_F(RootViewControllerTest, AFailedSdkStartOffersRetryAndExit) {
  ZRXCoreEntity::Config config;
  config.initSucceeds = false;
  config.initMessage = "network down";
  sdk()->setConfig(config);
  // The SDK start fails with "network down" before any login is asked for.
  sdk()->application_didFinishLaunchingWithOptions();
  runQueuedCallbacks();
  EXPECT_TRUE(_alerts.empty());  // nobody listens yet: the answer waits

  // "重试" once: the SDK starts again, fails again, and the alert shows again.
  _pressButton = 1;
  // std::exchange makes the first alert answer 1, which retries the start, and resets the answer
  // to -1. The second alert, from the retry's failure, presses nothing, so the retries stop after
  // one.
  shell::setAlertResponder([this](const AlertView& alert) {
    _alerts.push_back(alert);
    return std::exchange(_pressButton, -1);
  });
  // Asking to log in after the failed start shows the waiting failure alert. That alert is the
  // first of the two counted below.
  _controller->loginSDK();
  runQueuedCallbacks();
  ASSERT_EQ(_alerts.size(), 2u);
  EXPECT_EQ(_alerts[0].title, "提示");
  EXPECT_EQ(_alerts[0].message, "初始化SDK失败，network down");
  EXPECT_EQ(_alerts[0].cancelButtonTitle, "退出");
  EXPECT_THAT(_alerts[0].otherButtonTitles, ElementsAre("重试"));
  EXPECT_EQ(_alerts[0].tag, 1);
  EXPECT_EQ(_alerts[1].message, _alerts[0].message);
  // Two starts: the one this test made and the one the retry made.
  EXPECT_EQ(sdk()->callsOf("application:didFinishLaunchingWithOptions:").size(), 2u);
  // "重试" registered again, still once per notification.
  EXPECT_EQ(NotificationCenter::defaultCenter()->observerCount("ToShell_PlayerInfo"), 1);

  // A later successful response shows no further alert, so the count stays at two.
  _controller->onResponse("success", "fine");
  EXPECT_EQ(_alerts.size(), 2u);
}

// What a script sees: after a failed start no login succeeds, however often it asks or the
// start is retried and fails again; once a retry has started the SDK, the next login does.
TEST_F(RootViewControllerTest, AFailedStartLogsNobodyInUntilARetryStartsTheSdk) {
  ZRXCoreEntity::Config config;
  config.initSucceeds = false;
  sdk()->setConfig(config);
  sdk()->application_didFinishLaunchingWithOptions();
  // Counts login successes heard by the scripts, since a single boolean would hide a doubled
  // success.
  auto loginsHeard = [this] {
    auto all = events();
    return std::count(all.begin(), all.end(), "ToGame_LoginSuccess@BR@nil");
  };
  // Presses button 1 on the newest alert directly, the same index the earlier test used to retry,
  // and then runs what the SDK queued.
  auto retry = [this] {
    _controller->alertViewClickedButtonAtIndex(_alerts.back(), 1);
    runQueuedCallbacks();
  };

  // With the start failed and the responder pressing nothing, the login leaves one alert. The
  // retry below fails again and adds a second.
  callShellFromLua("ToShell_SdkLogin", "");
  runQueuedCallbacks();
  ASSERT_EQ(_alerts.size(), 1u);
  retry();
  ASSERT_EQ(_alerts.size(), 2u);
  callShellFromLua("ToShell_SdkLogin", "");
  runQueuedCallbacks();
  // Both login attempts did reach the SDK as zarn_lightLoginStart, but neither produced a success
  // or a user id.
  EXPECT_EQ(sdk()->callsOf("zarn_lightLoginStart").size(), 2u);
  EXPECT_EQ(loginsHeard(), 0);
  EXPECT_EQ(_controller->super_user_id(), "");

  config.initSucceeds = true;
  sdk()->setConfig(config);
  // With the start now succeeding, the retry shows no alert, and the count stays at two.
  retry();
  EXPECT_EQ(_alerts.size(), 2u);
  EXPECT_EQ(loginsHeard(), 0);  // a start logs nobody in by itself
  callShellFromLua("ToShell_SdkLogin", "");
  ASSERT_TRUE(test::pumpUntil([&] { return loginsHeard() > 0; }));
  EXPECT_EQ(loginsHeard(), 1);
  EXPECT_EQ(_controller->super_user_id(), "100001");
}

TEST_F(RootViewControllerTest, ToShellLogTestKeepsTheAccountIdOutOfTheLog) {
  // The account id is put into the configuration so the log can be checked for it.
  IOSConfig::getInstance()->setConfigVal("super_user_id", kite::Value("SUPERSECRET99"));
  testing::internal::CaptureStdout();
  callShellFromLua("ToShell_LogTest", R"({"token":"TOKENVALUE77","note":"hello"})");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("ToShell_LogTest++++"));
  EXPECT_THAT(log, HasSubstr("hello"));
  EXPECT_THAT(log, Not(HasSubstr("SUPERSECRET99")));
  EXPECT_THAT(log, Not(HasSubstr("TOKENVALUE77")));
  // The log still carries a tail of the id ("SUPERSECRET99" ends in "ET99") followed by ">". The
  // full id and the token value are absent, while the note "hello" remains.
  EXPECT_THAT(log, HasSubstr("ET99>"));
}

TEST_F(RootViewControllerTest, OrientationAnswers) {
  EXPECT_TRUE(_controller->shouldAutorotateToInterfaceOrientation(3));
  EXPECT_TRUE(_controller->shouldAutorotateToInterfaceOrientation(4));
  EXPECT_FALSE(_controller->shouldAutorotateToInterfaceOrientation(1));
  EXPECT_FALSE(_controller->shouldAutorotateToInterfaceOrientation(2));
  EXPECT_EQ(_controller->supportedInterfaceOrientations(), 26);
  EXPECT_TRUE(_controller->prefersStatusBarHidden());
}

// Order tests start from a logged-in account and point the shell's createOrderUrl at a chosen
// server route.
class OrderTest : public RootViewControllerTest {
 protected:
  void SetUp() override {
    RootViewControllerTest::SetUp();
    // The channel login stores super_user_id "u 1", which the order body sends as userId=u+1 and
    // the SDK record as "u 1".
    _controller->zarn_LightGetChannelLoginCallBack(
        {{"super_user_id", kite::Value("u 1")}, {"token", kite::Value("tok")}});
    // Clearing after the login means an order's events are exactly showWaiting followed by
    // hideWaiting.
    clearEvents();
  }
  void orderAt(const std::string& url) {
    IOSConfig::getInstance()->setConfigVal("createOrderUrl", kite::Value(url));
  }
  // An order attempt is over only when no request is pending and the waiting indicator was hidden.
  // Accepted and refused orders both end with the hide event.
  bool finished() {
    return test::pumpUntil(
        [&] { return ShellHttp::pendingRequests() == 0 && hasEvent("ToGame_hideWaiting@BR@nil"); });
  }
};

TEST_F(OrderTest, AnAcceptedOrderGoesToTheSdkWithEveryValueEncoded) {
  _server.on("/order", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"code":0,"desc":"ORD-1"})", "application/json");
  });
  _server.start();
  orderAt(_server.url("/order"));
  test::CapturedStdout captured;
  // The product id contains "&x=1", so it must be encoded as a value and not split into a new
  // field.
  pay(R"({"money":"6","gold":"60","productId":"com.p.60&x=1"})");
  // The waiting indicator is shown as soon as the payment is asked for, before the server answers.
  EXPECT_EQ(events().front(), "ToGame_showWaiting@BR@nil");
  ASSERT_TRUE(finished());
  // Paid, and so not named as an order the end left unpaid.
  EXPECT_THAT(captured.take(), Not(HasSubstr("is not paid")));

  auto requests = _server.requests("/order");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].query.empty());
  // Each value is form-encoded: a space becomes "+", "&" becomes %26, "=" becomes %3D, and "/",
  // "?" and ":" become %2F, %3F and %3A. For example, "A&B=C" becomes A%26B%3DC. playerId comes
  // from the bridge's identityId, playerOther from the player id, and the product id goes under
  // the key "-".
  EXPECT_EQ(requests[0].body,
            "qdCode1=q1&qdCode2=q+2&serverId=7&playerId=ID+42&playerName=A%26B%3DC"
            "&playerOther=p-1&identityName=Sev+%26+en&exchangeUrl=http%3A%2F%2Fx%2F%3Fa%3D1%26b%3D2"
            "&gameKey=GK%261&userId=u+1&gold=60&money=6&goodsId=&-=com.p.60%26x%3D1");

  auto orders = sdk()->callsOf("zarn_superOrder:");
  ASSERT_EQ(orders.size(), 1u);
  auto record = shell::parseJsonObject(orders[0].arguments[0]);
  ASSERT_TRUE(record);
  // With no goods id in the payment, good_id is "123". game_order_sn is the server's desc "ORD-1",
  // and remark is empty.
  const std::pair<const char*, const char*> expected[] = {{"good_id", "123"},
                                                          {"good_name", "金币"},
                                                          {"game_order_sn", "ORD-1"},
                                                          {"super_user_id", "u 1"},
                                                          {"money", "6"},
                                                          {"service_id", "7"},
                                                          {"service_name", "Sev & en"},
                                                          {"role_id", "p-1"},
                                                          {"role_name", "A&B=C"},
                                                          {"remark", ""}};
  for (auto [key, value] : expected) EXPECT_EQ(shell::member(*record, key), value) << key;
  EXPECT_EQ(record->size(), 10u);
  EXPECT_TRUE(_alerts.empty());
  EXPECT_THAT(events(), ElementsAre("ToGame_showWaiting@BR@nil", "ToGame_hideWaiting@BR@nil"));

  // With a goods id, the id goes in the body and the record.
  pay(R"({"money":"6","gold":"60","refId":"g-5","productId":"p"})");
  ASSERT_TRUE(test::pumpUntil([&] { return sdk()->callsOf("zarn_superOrder:").size() == 2; }));
  EXPECT_THAT(_server.requests("/order")[1].body, HasSubstr("&goodsId=g-5&-=p"));
  EXPECT_THAT(sdk()->callsOf("zarn_superOrder:")[1].arguments[0],
              HasSubstr(R"("good_id" : "g-5")"));
}

TEST_F(OrderTest, EveryRefusedOrderEndsInTheFailureAlert) {
  // The server's handler thread may still be waking up after the test body ends, so the
  // gate it waits at is shared with it rather than living on this stack.
  auto late = std::make_shared<test::Gate>();
  // Builds a route handler that answers with the given status and body.
  auto answer = [](int status, std::string body) {
    return [status, body](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "application/json");
    };
  };
  // Each route refuses differently: a nonzero code, an HTTP 500 even with code 0, a body that is
  // not JSON, and JSON without a code.
  _server.on("/code1", answer(200, R"({"code":1,"desc":"no"})"));
  _server.on("/status500", answer(500, R"({"code":0,"desc":"ORD"})"));
  _server.on("/notjson", answer(200, "<html>"));
  _server.on("/nocode", answer(200, R"({"desc":"ORD"})"));
  // This route holds its answer until the gate opens, which happens only after the loop. The
  // one-second time-out set below ends the wait first.
  _server.on("/late", [late](const httplib::Request&, httplib::Response& response) {
    late->waitOpen();
    response.set_content(R"({"code":0,"desc":"LATE"})", "application/json");
  });
  _server.start();
  RootViewController::setOrderRequestTimeout(1);

  // A port nothing listens on, so the connection itself is refused.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/order";
  for (const std::string& url :
       {_server.url("/code1"), _server.url("/status500"), _server.url("/notjson"),
        _server.url("/nocode"), refused, _server.url("/late")}) {
    _alerts.clear();
    clearEvents();
    orderAt(url);
    pay(R"({"money":"1","gold":"10","productId":"p"})");
    ASSERT_TRUE(finished()) << url;
    // Each refusal shows exactly one alert and never calls zarn_superOrder:.
    ASSERT_EQ(_alerts.size(), 1u) << url;
    EXPECT_EQ(_alerts[0].title, "提示");
    EXPECT_EQ(_alerts[0].message, "请求支付订单失败");
    EXPECT_EQ(_alerts[0].cancelButtonTitle, "确认");
    EXPECT_TRUE(sdk()->callsOf("zarn_superOrder:").empty()) << url;
  }
  // Lets the late handler's thread answer, long after the client stopped waiting for it.
  late->open();
}

// An order whose answer the program's end does not wait for is named in the log.
TEST_F(OrderTest, AnOrderRequestTheEndCutsIsNamed) {
  auto held = std::make_shared<test::Gate>();
  _server.on("/held", [held](const httplib::Request&, httplib::Response& response) {
    held->waitOpen();
    response.set_content(R"({"code":1,"desc":"no"})", "application/json");
  });
  _server.start();
  orderAt(_server.url("/held"));
  test::CapturedStdout captured;
  pay(R"({"money":"6","gold":"60","productId":"p-cut"})");
  // Waits until the server has received the request, so the finish below cuts a request that is
  // actually in flight.
  ASSERT_TRUE(test::waitUntil([&] { return _server.requests("/held").size() == 1; }));
  // A zero wait makes the finish cut the held request at once. The log is taken before the gate
  // opens, so its line comes from the cut and not from an answer.
  ShellHttp::finish(std::chrono::milliseconds(0));
  const std::string log = captured.take();
  held->open();
  EXPECT_THAT(log, HasSubstr("the order request for p-cut is cut: the client is ending\n"));
  // Even a cut order still ends with the waiting indicator hidden.
  ASSERT_TRUE(finished());
}

// Once the main loop has ended (the program's end), what the shell can no longer hand to the
// main thread is named in the log: an order the server made in the last moment, the failure
// alert of a refused one, a game event sent from another thread. Its own entry: the end is the
// process's.
TEST_F(OrderTest, WorkDroppedAfterTheMainLoopEndedIsNamed) {
  _server.on("/made", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"code":0,"desc":"ORD-LAST"})", "application/json");
  });
  _server.on("/refused", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"code":1,"desc":"no"})", "application/json");
  });
  _server.start();
  // From here on nothing can be handed to the main thread, so each outcome below is expected only
  // as a log line.
  shell::endMainThreadWork();
  test::CapturedStdout captured;
  for (const char* path : {"/made", "/refused"}) {
    orderAt(_server.url(path));
    pay(R"({"money":"6","gold":"60","productId":"p-last"})");
    // Only pending requests are waited for, because a hideWaiting event cannot arrive once
    // main-thread work has ended.
    ASSERT_TRUE(test::pumpUntil([] { return ShellHttp::pendingRequests() == 0; })) << path;
  }
  // The game event is sent from another thread, and join ensures its log line is written before
  // the capture is taken.
  std::thread([] { IOSGameShellCom::callGameFunction("ToGame_Late", "{}"); }).join();
  const std::string log = captured.take();

  EXPECT_THAT(log,
              HasSubstr("the order ORD-LAST made for p-last is not paid: the client is ending"));
  EXPECT_THAT(log, HasSubstr("the alert \"请求支付订单失败\" is not shown: the client is ending"));
  EXPECT_THAT(log, HasSubstr("the event ToGame_Late is dropped: the client is ending"));
  // Neither the order made in the last moment nor the refusal's alert reached the SDK or the
  // responder.
  EXPECT_TRUE(sdk()->callsOf("zarn_superOrder:").empty());
  EXPECT_TRUE(_alerts.empty());
}

TEST_F(OrderTest, OrdersGoOverVerifiedHttps) {
  TEST_SKIP_WITHOUT_TEST_CERTIFICATES();
  // A loopback server over TLS, with its own routes separate from the fixture's plain server.
  test::LoopbackServer secure(true);
  secure.on("/order", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"code":0,"desc":"TLS-1"})", "application/json");
  });
  secure.start();
  orderAt(secure.url("/order"));
  pay(R"({"money":"1","gold":"10","productId":"p"})");
  ASSERT_TRUE(finished());
  EXPECT_EQ(_alerts.size(), 1u);  // the test CA is not trusted yet
  // With the test CA not yet trusted, the handshake fails before any request reaches the route,
  // and the order ends in the failure alert.
  EXPECT_TRUE(secure.requests().empty());

  // Once the test CA file is set, the same order is verified and goes through, and the server's
  // desc "TLS-1" reaches the SDK record.
  ShellHttp::setCertificateAuthorityFile(test::testCertificates().caFile);
  clearEvents();
  pay(R"({"money":"1","gold":"10","productId":"p"})");
  ASSERT_TRUE(finished());
  ASSERT_EQ(sdk()->callsOf("zarn_superOrder:").size(), 1u);
  EXPECT_THAT(sdk()->callsOf("zarn_superOrder:")[0].arguments[0], HasSubstr("TLS-1"));
}

TEST(SimulatedSdkConfig, TheBundledFileParses) {
  std::ifstream file(test::sourcePath("res/SDKConfig.json"));
  std::stringstream text;
  text << file.rdbuf();
  ZRXCoreEntity::Config config;
  // initSucceeds starts false, so the true read afterwards proves the bundled file set it.
  config.initSucceeds = false;
  ASSERT_TRUE(ZRXCoreEntity::parseConfig(text.str(), config));
  EXPECT_TRUE(config.initSucceeds);
  EXPECT_EQ(config.loginOutcome, ZRXCoreEntity::Outcome::SUCCESS);
  EXPECT_FALSE(config.loginSuperUserId.empty());

  ZRXCoreEntity::Config unchanged;
  // An unknown outcome value and JSON that is not an object both fail the parse.
  EXPECT_FALSE(ZRXCoreEntity::parseConfig(R"({"payOutcome":"maybe"})", unchanged));
  EXPECT_FALSE(ZRXCoreEntity::parseConfig("[1,2]", unchanged));
  // A file naming only some fields is accepted. Here payOutcome becomes CANCEL and initStatus
  // "fail" makes initSucceeds false.
  ASSERT_TRUE(
      ZRXCoreEntity::parseConfig(R"({"payOutcome":"cancel","initStatus":"fail"})", unchanged));
  EXPECT_EQ(unchanged.payOutcome, ZRXCoreEntity::Outcome::CANCEL);
  EXPECT_FALSE(unchanged.initSucceeds);
}

// Only "success" and "fail" are starts the file can ask for; anything else is refused with
// one line naming the file and the value, and the start fails. The other answers are read.
TEST(SimulatedSdkConfig, AnUnknownInitStatusOrAnUnusableFileFailsTheStart) {
  struct Case {
    const char* json;
    bool succeeds;
    const char* logged;  // null: nothing
  };
  // Only the exact lowercase strings are recognised. "Success", an empty string, true and null
  // each fail the start and log one line.
  const Case cases[] = {
      {R"("success")", true, nullptr},
      {R"("fail")", false, nullptr},
      {R"("failed")", false, R"(initStatus "failed" is neither)"},
      {R"("error")", false, R"(initStatus "error" is neither)"},
      {R"("Success")", false, R"(initStatus "Success" is neither)"},
      {R"("")", false, R"(initStatus "" is neither)"},
      {"true", false, "initStatus true is neither"},
      {"null", false, "initStatus null is neither"},
  };
  const std::filesystem::path file = test::scratchDir() / "SDKConfig.json";
  for (const Case& c : cases) {
    std::ofstream(file) << R"({"loginToken":"T-1","initStatus":)" << c.json << "}";
    ZRXCoreEntity::Config config;
    // initSucceeds starts as the opposite of the expected result, so each case proves the load set
    // it.
    config.initSucceeds = !c.succeeds;
    ZRXCoreEntity* sdk = ZRXCoreEntity::sharedInstance();
    sdk->setConfig(config);
    test::CapturedStdout output;
    // The load reports success even for an unknown initStatus. The file is usable, and its
    // loginToken "T-1" is read.
    EXPECT_TRUE(sdk->loadConfigFile(file.string())) << c.json;
    const std::string log = output.take();
    EXPECT_EQ(sdk->config().initSucceeds, c.succeeds) << c.json;
    EXPECT_EQ(sdk->config().loginToken, "T-1") << c.json;
    if (c.logged) {
      EXPECT_THAT(log, HasSubstr(file.string() + ": " + c.logged)) << c.json;
      // Exactly one newline, so a refused status logs one line and nothing more.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    } else {
      EXPECT_EQ(log, "") << c.json;
    }
  }

  // A file that cannot be used at all cannot be trusted either.
  for (const char* text : {R"({"loginOutcome":"maybe"})", "[1,2]", "{"}) {
    std::ofstream(file) << text;
    ZRXCoreEntity* sdk = ZRXCoreEntity::sharedInstance();
    sdk->setConfig(ZRXCoreEntity::Config());
    EXPECT_FALSE(sdk->loadConfigFile(file.string())) << text;
    EXPECT_FALSE(sdk->config().initSucceeds) << text;
    EXPECT_EQ(sdk->config().loginOutcome, ZRXCoreEntity::Outcome::SUCCESS) << text;
  }
  // Drops the shared instance these cases configured.
  ZRXCoreEntity::destroyInstance();
}

// A configuration is kilobytes: a file past the limit is refused before it is read (a sparse
// gibibyte would otherwise be read whole), with one line, and the start fails as for any
// unusable file. A file of exactly the limit is read.
TEST(SimulatedSdkConfig, AFileLargerThanAConfigurationIsRefusedUnread) {
  const std::filesystem::path file = test::scratchDir() / "SDKConfig.json";
  const std::string json = R"({"loginToken":"T-2"})";
  struct SizeCase {
    std::uintmax_t size;
    bool written;  // else made sparse, never written
    bool read;
  };
  // The cases are the limit itself, which is read, one byte past it, which is refused, and a
  // sparse gibibyte, which is refused.
  const SizeCase cases[] = {
      {ZRXCoreEntity::kMaxConfigBytes, true, true},
      {ZRXCoreEntity::kMaxConfigBytes + 1, true, false},
      {std::uintmax_t(1) << 30, false, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.size);
    // Each case starts with no file at all.
    std::filesystem::remove(file);
    if (c.written) {
      // Pads the 20-byte JSON with spaces to exactly the case's size. Trailing whitespace is still
      // valid JSON, so a file of the limit parses.
      std::ofstream(file) << json << std::string(c.size - json.size(), ' ');
    } else {
      // The temporary stream creates an empty file and closes it at once. resize_file then extends
      // it to a gibibyte without writing any data.
      std::ofstream{file};
      std::filesystem::resize_file(file, c.size);
    }
    ASSERT_EQ(std::filesystem::file_size(file), c.size);
    ZRXCoreEntity* sdk = ZRXCoreEntity::sharedInstance();
    sdk->setConfig(ZRXCoreEntity::Config());
    test::CapturedStdout output;
    // A file that was read is one that loaded. A file that has a loginToken but no initStatus
    // leaves initSucceeds true.
    EXPECT_EQ(sdk->loadConfigFile(file.string()), c.read);
    const std::string log = output.take();
    EXPECT_EQ(sdk->config().initSucceeds, c.read);
    if (c.read) {
      EXPECT_EQ(sdk->config().loginToken, "T-2");
      EXPECT_EQ(log, "");
    } else {
      // A refused file logs one line with its path and the 1024 KiB limit, and loginToken stays at
      // the default configuration's value.
      EXPECT_THAT(log, HasSubstr(file.string() + " is larger than 1024 KiB")) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      EXPECT_EQ(sdk->config().loginToken, ZRXCoreEntity::Config().loginToken);
    }
  }
  std::filesystem::remove(file);
  ZRXCoreEntity::destroyInstance();
}

}  // namespace
