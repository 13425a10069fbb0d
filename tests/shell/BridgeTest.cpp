/*
 * Tests of the bridge between Lua scripts and the native shell, driven through the ShellTest
 * fixture's helpers. Events sent with IOSGameShellCom::callGameFunction reach the script handler
 * that registerEventHandler installs, and events() returns them as "name@BR@payload", with "nil"
 * for an absent payload. Calls from scripts go through LuaObjcBridge.callStaticMethod into
 * callShellFunction, where a ToCallShell listener answers them or NotificationCenter posts them by
 * name. Other tests cover log redaction, the SDK delegate, opening web addresses, the login store
 * and version comparison. Tests that change shared singletons, PATH or signal actions restore them
 * before they end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "ShellTestSupport.h"
#include "app/IOSConfig.h"
#include "kite/platform/linux/ProcessEnvironment.h"
#include "kite/scripting/lua/LuaBridge.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/IOSGameShellCom.h"
#include "shell/LogRedaction.h"
#include "shell/NotificationCenter.h"
#include "shell/SDKDataMgr.h"
#include "shell/ToCallShell.h"
#include "shell/UrlOpener.h"
#include "shell/listeners/LoginListeners.h"
#include "support/CapturedStdout.h"
#include "support/HostileText.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// No members of its own: each test gets the ShellTest fixture's Lua state `L` and its helpers.
class BridgeTest : public test::ShellTest {};

// An SDK delegate that only records what the shell asks of it.
class RecordingDelegate : public ISDKDelegate {
 public:
  void loginSDK() override { ++logins; }
  void paySDK(const kite::ValueMap& order) override { orders.push_back(order); }
  // Counters only. The tests read them after each call to see whether the shell reached the
  // delegate.
  int logins = 0;
  std::vector<kite::ValueMap> orders;
};

TEST_F(BridgeTest, RegistrationDeliversStartUpBeforeTheCallReturns) {
  // Registering makes one ToGame_StartUp with no payload. The script's globals show it had already
  // arrived when the registering call returned, and that the call answered an empty string.
  registerEventHandler();
  EXPECT_EQ(run("assert(registrationAnswer == '', 'answer') "
                "assert(eventsAtReturn == 1, 'delivered during the call')"),
            "");
  IOSGameShellCom::callGameFunction(std::string("ToGame_StartUp"), std::string());
  // An empty string payload is kept as "" and an absent one as "nil", so the two StartUp entries
  // below differ only after "@BR@".
  IOSGameShellCom::callGameFunction(std::string("ToGame_LoginSuccess"), std::nullopt);
  // An absent event name is dropped: it adds no entry to the expected list.
  IOSGameShellCom::callGameFunction(std::nullopt, std::string("dropped"));
  EXPECT_THAT(events(), ElementsAre("ToGame_StartUp@BR@nil", "ToGame_StartUp@BR@",
                                    "ToGame_LoginSuccess@BR@nil"));
}

TEST_F(BridgeTest, ASecondHandlerReleasesTheFirst) {
  registerEventHandler();
  const int first = IOSGameShellCom::getInstance()->getScriptHandler();
  // Keeps the Lua table that the first handler fills, so the test can later show that handler got
  // nothing more once it was replaced.
  ASSERT_EQ(run("firstEvents = events"), "");
  registerEventHandler();
  const int second = IOSGameShellCom::getInstance()->getScriptHandler();
  EXPECT_NE(first, second);
  // The first function is forgotten: its id no longer pushes anything.
  EXPECT_EQ(kite::LuaBridge::pushLuaFunctionById(first), 0);
  IOSGameShellCom::callGameFunction(std::string("ToGame_LogoClosed"), std::nullopt);
  EXPECT_EQ(run("assert(#firstEvents == 1, 'first handler got ' .. #firstEvents)"), "");
  EXPECT_THAT(events(), ElementsAre("ToGame_StartUp@BR@nil", "ToGame_LogoClosed@BR@nil"));

  // Unregistering releases the current id the same way.
  IOSGameShellCom::unregisterScriptHandler();
  EXPECT_EQ(kite::LuaBridge::pushLuaFunctionById(second), 0);
}

TEST_F(BridgeTest, EventsWithoutAHandlerAreDroppedNotQueued) {
  testing::internal::CaptureStdout();
  IOSGameShellCom::callGameFunction(std::string("ToGame_EndCheckUpdate"), std::nullopt);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("IOSGameShellCom, scriptHandler == nil: the event ToGame_EndCheckUpdate "
                        "is dropped, as no script has registered a shell handler"));
  // Only the registration's StartUp appears, so the earlier ToGame_EndCheckUpdate was logged and
  // dropped, not held for the handler.
  registerEventHandler();
  EXPECT_THAT(events(), ElementsAre("ToGame_StartUp@BR@nil"));
}

TEST_F(BridgeTest, EventsFromOtherThreadsWaitForTheMainThread) {
  registerEventHandler();
  std::atomic<bool> returned = false;
  std::thread sender([&] {
    IOSGameShellCom::callGameFunction(std::string("ToGame_RecorderPlayEnd"), std::nullopt);
    returned = true;
  });
  // Nothing runs the queued delivery yet, so the sender is still waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  EXPECT_EQ(events().size(), 1u);
  EXPECT_TRUE(test::pumpUntil([&] { return returned.load(); }));
  // Join only after `returned` is true, so the thread has left callGameFunction.
  sender.join();
  EXPECT_THAT(events(), ElementsAre("ToGame_StartUp@BR@nil", "ToGame_RecorderPlayEnd@BR@nil"));
}

// A script's call name and parameters are its own text: the lines naming them keep them on
// the line, whatever they hold.
TEST_F(BridgeTest, AScriptsCallNameAndParametersStayOnTheirLogLines) {
  // The hostile text goes in as a Lua global with its explicit length, so any embedded bytes reach
  // the script whole.
  const std::string hostile(test::kHostileText);
  lua_pushlstring(L, hostile.data(), hostile.size());
  lua_setglobal(L, "hostile");
  const struct {
    const char* call;
    std::string line;
  } cases[] = {
      {"{callType = hostile, jsonParams = '{}'}", "callHandler callType = " + hostile},
      {"{jsonParams = hostile}", "type= nil  jsonParams= " + hostile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    test::CapturedStdout captured;
    EXPECT_EQ(run(std::string("LuaObjcBridge.callStaticMethod('IOSGameShellCom', "
                              "'callShellFunction', ") +
                  c.call + ")"),
              "");
    // Each log line must show the text escaped and cut at kLoggedBodyBytes, never split across
    // lines.
    EXPECT_TRUE(test::logShowsEscaped(captured.take(), c.line, kite::kLoggedBodyBytes));
  }
}

TEST_F(BridgeTest, UnknownCallsArePostedByNameAndAnswerEmpty) {
  std::vector<std::pair<std::string, std::string>> posted;
  auto observe = [&](const std::string& name) {
    NotificationCenter::defaultCenter()->addObserver(
        this, name, [&](const NotificationCenter::Notification& notification) {
          posted.emplace_back(notification.name, notification.object.asString());
        });
  };
  observe("ToShell_CreateRole");
  // An empty argument map has no callType, and it is posted under the literal name "nil", with
  // "nil" as its object.
  observe("nil");
  testing::internal::CaptureStdout();
  EXPECT_EQ(callShellFromLua("ToShell_CreateRole", "{}"), "");
  // Not observed and without a listener: it is only logged as not found, and it still answers "".
  EXPECT_EQ(callShellFromLua("ToShell_NoSuchCall", "x"), "");
  EXPECT_EQ(IOSGameShellCom::callShellFunction({}).asString(), "");
  const std::string log = testing::internal::GetCapturedStdout();
  // Removed before asserting, so the lambdas that capture `posted` cannot fire after the test
  // ends.
  NotificationCenter::defaultCenter()->removeObserver(this);

  EXPECT_THAT(log, HasSubstr("callHandler callType = ToShell_NoSuchCall not find; the shell's "
                             "calls are listed in docs/launch.md, \"Shell calls\""));
  EXPECT_THAT(log, HasSubstr("IOSGameShellCom, callShellFunction type= nil  jsonParams= nil"));
  EXPECT_THAT(posted, ElementsAre(std::pair<std::string, std::string>("ToShell_CreateRole", "{}"),
                                  std::pair<std::string, std::string>("nil", "nil")));

  // The section the line sends a script's writer to lists every call the shell serves: those
  // with a listener and those observed by name.
  std::ifstream page(test::sourcePath("docs/launch.md"));
  const std::string text{std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()};
  const size_t start = text.find("\n## Shell calls\n");
  ASSERT_NE(start, std::string::npos);
  // If no later "## " heading exists, find gives npos, and substr clamps the count, so the section
  // runs to the end of the page.
  const std::string section = text.substr(start, text.find("\n## ", start + 1) - start);
  std::vector<std::string> served = ToCallShell::getInstance()->callTypes();
  for (const char* observed : {"ToShell_Register_callGameFunction", "ToShell_CreateRole",
                               "ToShell_UpgradeLvl", "ToShell_LogTest", "ToShell_OpenGmShop",
                               "ToShell_OpenResourceStore", "ToShell_OpenSuperDiscount"}) {
    served.push_back(observed);
  }
  // More than 30 names guards against an empty or cut-short callTypes(), which would make the loop
  // below pass vacuously.
  EXPECT_GT(served.size(), 30u);
  for (const std::string& call : served) {
    EXPECT_THAT(section, HasSubstr("`" + call + "`"));
  }
}

TEST_F(BridgeTest, ListenersAnswerAtOnce) {
  // Game_Key is set here so that ToShell_GetConfig has a known value to return.
  IOSConfig::getInstance()->setConfigVal("Game_Key", kite::Value("gk-1"));
  struct Case {
    const char* callType;
    const char* params;
    const char* answer;
  };
  const Case cases[] = {
      {"ToShell_GetVersion", "", "0.0.0.0"},
      {"ToShell_NetStatus", "anything", ""},
      {"ToShell_GetPreLoadData", "", ""},
      {"ToShell_RecorderCancel", "", ""},
      {"ToShell_GetChannelName", "", ""},
      {"ToShell_GetChannelNum", "", ""},
      {"ToShell_MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"ToShell_GetConfig", "Game_Key", "gk-1"},
      {"ToShell_GetConfig", "NoSuchKey", ""},
      {"ToShell_GetPhoneModel", "", "Linux"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(callShellFromLua(c.callType, c.params), c.answer) << c.callType;
  }
  // The phone version depends on the host, so only a non-empty answer is checked.
  EXPECT_THAT(callShellFromLua("ToShell_GetPhoneVer", ""), Not(""));

  IOSConfig::getInstance()->setConfigVal("ClientVersion", kite::Value("1.2.0.5"));
  EXPECT_EQ(callShellFromLua("ToShell_GetVersion", ""), "1.2.0.5");
  IOSConfig::getInstance()->setConfigVal("ClientVersion", kite::Value("1.2"));
  IOSConfig::getInstance()->setConfigVal("CFBundleVersion", kite::Value("7.7.7"));
  EXPECT_EQ(callShellFromLua("ToShell_GetVersion", ""), "7.7.7");
  // A class method with one argument, which it ignores: called with a table only.
  EXPECT_EQ(run(R"(
    local ok, answer = LuaObjcBridge.callStaticMethod('GetVersionListener', 'callHandleZ', {})
    assert(ok and answer == '7.7.7', tostring(answer))
    ok, answer = LuaObjcBridge.callStaticMethod('GetVersionListener', 'callHandleZ', {x = 1})
    assert(ok and answer == '7.7.7', tostring(answer))
    ok, answer = LuaObjcBridge.callStaticMethod('GetVersionListener', 'callHandleZ', nil)
    assert(not ok and answer == -5, tostring(answer)))"),
            "");
}

// Calls and events are not traced, so neither they nor their payloads reach the log; a call
// without a type is logged, with the values of its secrets redacted.
TEST_F(BridgeTest, CallsAreNotTracedAndSecretsStayOutOfTheLog) {
  registerEventHandler();
  // The token in this payload is 12 characters long, so its redacted form below shows "12 chars"
  // and its last four, "3456".
  const std::string payload = R"({"token":"abcdef123456","name":"ann"})";
  testing::internal::CaptureStdout();
  callShellFromLua("ToShell_NetStatus", payload);
  IOSGameShellCom::callGameFunction(std::string("ToGame_IdentityResult"),
                                    std::string(R"({"code":0,"identityId":"ID-998877"})"));
  IOSGameShellCom::callShellFunction({{"jsonParams", kite::Value(payload)}});
  const std::string log = testing::internal::GetCapturedStdout();
  // The NetStatus call and the IdentityResult event leave no trace at all: neither their names nor
  // their secret values appear in the log.
  for (const char* hidden : {"abcdef123456", "ID-998877", "ToShell_NetStatus", "ToGame_Identity"}) {
    EXPECT_THAT(log, Not(HasSubstr(hidden)));
  }
  EXPECT_THAT(log, HasSubstr("IOSGameShellCom, callShellFunction type= nil  jsonParams= "
                             R"({"token":"<redacted 12 chars )"
                             "\xE2\x80\xA6"
                             R"(3456>","name":"ann"})"));
  // The scripts still get the real payload.
  EXPECT_EQ(events().back(), R"(ToGame_IdentityResult@BR@{"code":0,"identityId":"ID-998877"})");
}

TEST(LogRedaction, OnlyTheValuesOfSecretKeysAreHidden) {
  // Keys match whole, in JSON or query form, so mytoken, tokens, serviceTokenX, token_ and a bare
  // "token" in text stay visible. Numbers are quoted once redacted. Values of 2 or 3 characters
  // show only their length, and those of 7 or more also show their last four. The count covers the
  // raw characters, so k\"ey-value is 11.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"token": "abcdef123456", "n": 1})", R"({"token": "<redacted 12 chars …3456>", "n": 1})"},
      {R"({"uuid":12345678,"x":"uuid"})", R"({"uuid":"<redacted 8 chars …5678>","x":"uuid"})"},
      {R"({"super_user_id":"abc"})", R"({"super_user_id":"<redacted 3 chars>"})"},
      {R"({"QD_Key":"k\"ey-value"})", R"({"QD_Key":"<redacted 11 chars …alue>"})"},
      {"a=1&gameKey=GK-998877&Game_Key=XY&b=2",
       "a=1&gameKey=<redacted 9 chars …8877>&Game_Key=<redacted 2 chars>&b=2"},
      {"identityId=ID-5555", "identityId=<redacted 7 chars …5555>"},
      {"mytoken=visible&tokens=visible", "mytoken=visible&tokens=visible"},
      {R"({"serviceTokenX":"visible","token_":"visible"})",
       R"({"serviceTokenX":"visible","token_":"visible"})"},
      {"plain text with token in it", "plain text with token in it"},
  };
  for (auto [text, redacted] : cases) EXPECT_EQ(shell::redactSecrets(text), redacted) << text;
}

TEST_F(BridgeTest, PayReachesTheDelegateOnlyWithJson) {
  RecordingDelegate delegate;
  IOSGameShellAPI::getInstance()->setSDKDelegate(&delegate);
  // A body that is not JSON never reaches paySDK, and the call still answers "".
  EXPECT_EQ(callShellFromLua("ToShell_Pay", "not json"), "");
  EXPECT_TRUE(delegate.orders.empty());
  EXPECT_EQ(callShellFromLua("ToShell_Pay", R"({"money":"6","gold":60,"productId":"p1"})"), "");
  ASSERT_EQ(delegate.orders.size(), 1u);
  EXPECT_EQ(delegate.orders[0]["productId"].asString(), "p1");
  // The order's numbers stay numbers: "gold":60 reads back as the int 60.
  EXPECT_EQ(delegate.orders[0]["gold"].asInt(), 60);
  callShellFromLua("ToShell_SdkLogin", "");
  EXPECT_EQ(delegate.logins, 1);
  IOSGameShellAPI::getInstance()->setSDKDelegate(nullptr);
  // With no delegate, SdkLogin is a no-op, and the earlier count stays at 1.
  callShellFromLua("ToShell_SdkLogin", "");
  EXPECT_EQ(delegate.logins, 1);
}

TEST_F(BridgeTest, OnlyWebAddressesAreOpenedWithoutAShell) {
  std::vector<std::vector<std::string>> launched;
  // The recording launcher replaces the real launch, so nothing is started and each argv can be
  // compared.
  shell::setProgramLauncher([&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return true;
  });
  for (const char* address :
       {"https://example.org/a?b=1&c=2", "HTTP://example.org/$(reboot)", "file:///etc/passwd",
        "/tmp/page.html", "javascript:alert(1)", "itms-services://?action=download-manifest",
        "httpx://example.org", ""}) {
    callShellFromLua("ToShell_OpenBrowser", address);
  }
  // The web view opens web pages the same way, but only once the SDK delegate is set.
  callShellFromLua("ToShell_OpenWebView", "https://example.org/web");
  RecordingDelegate delegate;
  IOSGameShellAPI::getInstance()->setSDKDelegate(&delegate);
  callShellFromLua("ToShell_OpenWebView", "https://example.org/web");
  // A path to no file is an address like any other (local pages: WebPageTest.cpp).
  callShellFromLua("ToShell_OpenWebView", (test::scratchDir() / "missing.html").string());
  IOSGameShellAPI::getInstance()->setSDKDelegate(nullptr);

  using Argv = std::vector<std::string>;
  // Only http and https schemes pass, in any letter case. The launch is a plain argv with no
  // shell, so "$(reboot)" arrives as literal text. The web view's call before the delegate was
  // set, and the path to a missing file, launch nothing.
  EXPECT_THAT(launched, ElementsAre(Argv{"xdg-open", "https://example.org/a?b=1&c=2"},
                                    Argv{"xdg-open", "HTTP://example.org/$(reboot)"},
                                    Argv{"xdg-open", "https://example.org/web"}));
}

// The program also gets the default action for SIGXFSZ, even from a process that ignores it.
TEST_F(BridgeTest, TheOpenedPagesProgramGetsTheUsersEnvironmentAndTheDefaultSignalActions) {
  // A stand-in for the desktop's opener, found first in PATH, that writes out its environment
  // and the signals it ignores.
  const std::filesystem::path dir = test::scratchDir();
  // Rather than asserting on a half-written file, the stub writes to ".part" and renames it, and
  // waitUntil polls for the final name.
  const std::filesystem::path written = dir / "environment";
  {
    std::ofstream opener(dir / "xdg-open");
    opener << "#!/bin/sh\n{ env; grep '^SigIgn:' /proc/$$/status; } >'" << written.string()
           << ".part' && mv '" << written.string() << ".part' '" << written.string() << "'\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  // Putting the scratch directory first in PATH makes the stub the xdg-open that openURL finds.
  setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
  // Variables the program sets for itself, as the audio layer does before main: one the user
  // gave another value, one the user did not set.
  setenv("TAVRIN_TEST_USERS", "user", 1);
  unsetenv("TAVRIN_TEST_PROGRAMS");
  // setForThisProcess changes only this process's view. The opener must see the user's "user" and
  // must not see TAVRIN_TEST_PROGRAMS at all.
  kite::setForThisProcess("TAVRIN_TEST_USERS", "program");
  kite::setForThisProcess("TAVRIN_TEST_PROGRAMS", "program");
  setenv("TAVRIN_TEST_PLAIN", "plain", 1);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  // The test process ignores SIGXFSZ, so the child's clear bit proves the launch resets the
  // action.
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);

  const bool opened = shell::openURL("https://example.org/");
  // PATH and the signal action are restored before any ASSERT can return early, so later tests
  // never inherit them.
  setenv("PATH", path.c_str(), 1);
  sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(written); }));
  std::vector<std::string> environment;
  std::string ignored;
  std::ifstream in(written);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("TAVRIN_TEST_")) environment.push_back(line);
    if (line.starts_with("SigIgn:")) ignored = line.substr(7);
  }
  EXPECT_THAT(environment,
              UnorderedElementsAre("TAVRIN_TEST_USERS=user", "TAVRIN_TEST_PLAIN=plain"));
  // The test process itself still sees the value that setForThisProcess gave it.
  EXPECT_STREQ(std::getenv("TAVRIN_TEST_USERS"), "program");
  ASSERT_FALSE(ignored.empty()) << "the opener did not say which signals it ignores";
  // SigIgn is a hex mask in which signal n is bit n-1, so SIGXFSZ's bit must be 0.
  EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGXFSZ - 1)), 0u) << ignored;
}

TEST_F(BridgeTest, TheLoginStoreFollowsTheScripts) {
  registerEventHandler();
  std::vector<std::string> posted;
  // Observed to show that PlayerInfo is both posted by name and stored by the listener.
  NotificationCenter::defaultCenter()->addObserver(
      this, "ToShell_PlayerInfo",
      [&](const NotificationCenter::Notification& n) { posted.push_back(n.name); });
  callShellFromLua("ToShell_ServerListResult",
                   R"({"serversList":[{"id":1,"name":"one","clientVer":"1.2.10"},
                                      {"id":2,"name":"two","clientVer":"1.3"}]})");
  callShellFromLua("ToShell_PlayerInfo", R"({"playerId":"p-9","playerName":"Ann","lvl":12})");
  NotificationCenter::defaultCenter()->removeObserver(this);
  EXPECT_THAT(posted, ElementsAre("ToShell_PlayerInfo"));

  IOSGameShellLogin* login = IOSGameShellAPI::getInstance()->getLoginDelegate();
  EXPECT_EQ(login->getPlayerInfoByKey("lvl").asInt(), 12);
  // A missing key reads as the empty string.
  EXPECT_EQ(login->getPlayerInfoByKey("missing").asString(), "");
  EXPECT_EQ(SDKDataMgr::getInstance()->getServerMap().size(), 2u);

  // A list without "serversList" keeps the map.
  callShellFromLua("ToShell_ServerListResult", R"({"other":true})");
  // A result without "serversList" leaves the two stored servers in place.
  EXPECT_EQ(SDKDataMgr::getInstance()->getServerMap().size(), 2u);

  // Choosing a server checks the client's version against the one it requires.
  IOSConfig::getInstance()->setConfigVal("ClientVersion", kite::Value("1.2.9"));
  // Clearing first means only the events from choosing a server are compared.
  clearEvents();
  // Server 1 requires 1.2.10, and the client has 1.2.9, so ToGame_ShowVersionUpdateDlg carries
  // both versions.
  callShellFromLua("ToShell_LocalServerId", "1");
  EXPECT_EQ(login->getSelectServerId(), 1);
  EXPECT_EQ(login->getSelectServerInfo()["name"].asString(), "one");
  IOSConfig::getInstance()->setConfigVal("ClientVersion", kite::Value("1.3.0.1"));
  callShellFromLua("ToShell_LocalServerId", "2");
  // There is no server 3 in the map, which also yields ToGame_EndCheckUpdate.
  callShellFromLua("ToShell_LocalServerId", "3");
  EXPECT_THAT(
      events(),
      ElementsAre(R"(ToGame_ShowVersionUpdateDlg@BR@{"curVersion":"1.2.9","version":"1.2.10"})",
                  "ToGame_EndCheckUpdate@BR@nil", "ToGame_EndCheckUpdate@BR@nil"));
}

// The update check compares as the launch does: every part, a missing one counting as 0.
TEST_F(BridgeTest, VersionsCompareAsTheLaunchComparesThem) {
  struct Case {
    const char* required;
    const char* current;
    bool update;
  };
  const Case cases[] = {
      {"1.2.10", "1.2.9", true}, {"1.3", "1.3.0.1", false}, {"1.2", "1.10", false},
      {"2.0", "1.9.9", true},    {"1.02", "1.2", false},    {"", "1.0", false},
      {"1.3.0.1", "1.3", true},  {"1.3.0.0", "1.3", false}, {"1.0", "", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(VersionUpdateCheckerListener::requiresUpdate(c.required, c.current), c.update)
        << c.required << " vs " << c.current;
  }
}

TEST_F(BridgeTest, ClosingTheLogoTellsTheScriptsFirst) {
  registerEventHandler();
  // ToShell_ToCloseLogo sends ToGame_LogoClosed to the scripts.
  callShellFromLua("ToShell_ToCloseLogo", "");
  EXPECT_THAT(events(), ElementsAre("ToGame_StartUp@BR@nil", "ToGame_LogoClosed@BR@nil"));
  // Destroying the services tells the scripts too.
  IOSGameShellAPI::destroyInstance();
  // Destroying the API singleton sends ToGame_GetLocalNotificationData with an empty payload, not
  // an absent one.
  EXPECT_EQ(events().back(), "ToGame_GetLocalNotificationData@BR@");
}

}  // namespace
