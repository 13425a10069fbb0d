/*
 * Connects the game's notifications, the login and payment SDK reached through ZRXCoreEntity, and
 * the shell's login delegate. initAndRegisterSDK routes the ToShell notifications to handlers that
 * report the role, log out or open SDK screens. loginSDK starts the SDK login, and its callback
 * logs the game in and resumes the director. paySDK posts an order to the configured order server
 * and, on a code 0 answer, hands the order to the SDK on the main thread. Two file-level flags,
 * shared by every instance, track whether the role was reported and whether the game asked for the
 * account change.
 */
#include "app/RootViewController.h"

#include "app/IOSConfig.h"
#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/platform/Application.h"
#include "kite/platform/linux/CCEAGLView.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/IOSGameShellCom.h"
#include "shell/LogRedaction.h"
#include "shell/MainThread.h"
#include "shell/NotificationCenter.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellConfig.h"
#include "shell/ShellValues.h"
#include "shell/net/ShellHttp.h"

namespace {

// Set once the enterserver report is sent, so showPlatForm reports only once; ChangeAccount,
// logOutCallBack and resetFlags clear it.
bool s_roleReported = false;
// True from a game-asked ChangeAccount until the next showPlatForm; while it is true,
// logOutCallBack does not send ToGame_ChangeAccount back to the game.
bool s_accountChangeRequested = false;
// Read when each order request is built, so a change affects only later requests.
long s_orderRequestTimeout = 10;

std::string configText(const std::string& key) {
  return shell::textOf(IOSConfig::getInstance()->getConfigVal(key));
}

IOSGameShellLogin* loginDelegate() { return IOSGameShellAPI::getInstance()->getLoginDelegate(); }

std::string playerValue(const std::string& key) {
  return shell::textOf(loginDelegate()->getPlayerInfoByKey(key));
}

}  // namespace

RootViewController* RootViewController::create() {
  // Installed on every create call; shell code reading the configuration afterwards goes through
  // IOSConfig.
  shell::setConfigReader(
      [](const std::string& key) { return IOSConfig::getInstance()->getConfigVal(key); });
  auto* controller = new RootViewController();
  // Returned autoreleased: a caller keeping the controller must retain it.
  controller->autorelease();
  return controller;
}

RootViewController::~RootViewController() {
  *_alive = false;
  shell::forgetAlertDelegate(this);
  NotificationCenter::defaultCenter()->removeObserver(this);
  ZRXCoreEntity* sdk = ZRXCoreEntity::existingInstance();
  // The SDK listener and the shell's SDK delegate are cleared only while they still point here, so
  // one registered by another object is left in place.
  if (sdk && sdk->listener() == this) sdk->zarn_setStartLoginListener(nullptr);
  if (IOSGameShellAPI::getInstance()->getSDKDelegate() == this) {
    IOSGameShellAPI::getInstance()->setSDKDelegate(nullptr);
  }
  if (_view) _view->release();
}

void RootViewController::setView(kite::CCEAGLView* view) {
  // Retaining the new view before releasing the old one keeps a repeat call with the same view
  // from freeing it in between.
  if (view) view->retain();
  if (_view) _view->release();
  _view = view;
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(int interfaceOrientation) const {
  return interfaceOrientation == 3 || interfaceOrientation == 4;
}

int RootViewController::supportedInterfaceOrientations() const { return 26; }

void RootViewController::didRotateFromInterfaceOrientation(int) {
  kite::Application* application = kite::Application::getInstance();
  // Returns quietly when no view is set or there is no application yet.
  if (!_view || !application) return;
  const kite::Rect bounds = _view->bounds();
  // Bounds are cut to whole points, so a width of 1334.6 is reported as 1334.
  application->applicationScreenSizeChanged(static_cast<int>(bounds.size.width),
                                            static_cast<int>(bounds.size.height));
}

bool RootViewController::roleReported() { return s_roleReported; }
bool RootViewController::accountChangeRequested() { return s_accountChangeRequested; }
void RootViewController::setOrderRequestTimeout(long seconds) { s_orderRequestTimeout = seconds; }

void RootViewController::resetFlags() {
  s_roleReported = false;
  s_accountChangeRequested = false;
}

void RootViewController::initAndRegisterSDK() {
  NotificationCenter* center = NotificationCenter::defaultCenter();
  // Removing first keeps a second call, such as the one from the retry alert, from registering
  // each handler twice.
  center->removeObserver(this);
  center->addObserver(this, "ToShell_PlayerInfo", [this](const auto&) { showPlatForm(); });
  center->addObserver(this, "ToShell_CreateRole", [this](const auto&) { createRole(); });
  center->addObserver(this, "ToShell_UpgradeLvl", [this](const auto&) { UpgradeLvl(); });
  center->addObserver(this, "ToShell_ChangeAccount", [this](const auto&) { ChangeAccount(); });
  center->addObserver(this, "ToShell_LogTest",
                      [this](const NotificationCenter::Notification& notification) {
                        ToShell_LogTest(notification.object);
                      });
  center->addObserver(this, "ToShell_OpenGmShop", [this](const auto&) { ToShell_OpenGmShop(); });
  center->addObserver(this, "ToShell_OpenResourceStore",
                      [this](const auto&) { ToShell_OpenResourceStore(); });
  center->addObserver(this, "ToShell_OpenSuperDiscount",
                      [this](const auto&) { ToShell_OpenSuperDiscount(); });
}

void RootViewController::loginSDK() {
  ZRXCoreEntity* sdk = ZRXCoreEntity::sharedInstance();
  // The listener is set before the start, so the login callback reaches this controller.
  sdk->zarn_setStartLoginListener(this);
  sdk->zarn_lightLoginStart();
}

std::string RootViewController::roleReport(const std::string& roleType) const {
  // Built fresh from the selected server and the player info at call time; money and experience
  // are always empty.
  kite::ValueMap report{
      {"super_user_id", kite::Value(_super_user_id)},
      {"role_type", kite::Value(roleType)},
      {"service_id", kite::Value(std::to_string(loginDelegate()->getSelectServerId()))},
      {"service_name", kite::Value(shell::member(loginDelegate()->getSelectServerInfo(), "name"))},
      {"role_id", kite::Value(playerValue("playerId"))},
      {"role_name", kite::Value(playerValue("playerName"))},
      {"role_level", kite::Value(playerValue("lvl"))},
      {"describe", kite::Value("describe")},
      {"money", kite::Value("")},
      {"experience", kite::Value("")},
  };
  return shell::toJson(report, true);
}

void RootViewController::showPlatForm() {
  ZRXCoreEntity* sdk = ZRXCoreEntity::sharedInstance();
  // The entered server is told to the SDK on every call, but the enterserver report goes out only
  // while s_roleReported is false.
  sdk->zarn_canEnterGameWithServiceID(
      std::to_string(loginDelegate()->getSelectServerId()),
      shell::member(loginDelegate()->getSelectServerInfo(), "name"));
  if (!s_roleReported) {
    sdk->zarn_superRoleUpdate(roleReport("enterserver"));
    s_roleReported = true;
  }
  // Ending the game-asked account change here means a later logout started in the SDK notifies the
  // game again.
  s_accountChangeRequested = false;
}

void RootViewController::createRole() {
  ZRXCoreEntity::sharedInstance()->zarn_superRoleUpdate(roleReport("createrole"));
}

void RootViewController::UpgradeLvl() {
  ZRXCoreEntity::sharedInstance()->zarn_superRoleUpdate(roleReport("levelup"));
}

void RootViewController::ChangeAccount() {
  // The flags are set before the logout, so if logOutCallBack follows it sees the change as asked
  // for and stays silent toward the game.
  s_roleReported = false;
  s_accountChangeRequested = true;
  ZRXCoreEntity::sharedInstance()->zarn_logout();
}

void RootViewController::ToShell_LogTest(const kite::Value& object) {
  // Both the object's text and the configured super_user_id are redacted before logging, and the
  // first is cut to the logged-body limit.
  kite::log("ToShell_LogTest++++%s",
            kite::loggedText(shell::redactSecrets(shell::textOf(object)), kite::kLoggedBodyBytes)
                .c_str());
  kite::log("super_user_id %s",
            kite::loggedText(shell::redactedValue(configText("super_user_id"))).c_str());
}

void RootViewController::ToShell_OpenGmShop() {
  ZRXCoreEntity::sharedInstance()->zarn_openGmShop();
}

void RootViewController::ToShell_OpenResourceStore() {
  ZRXCoreEntity::sharedInstance()->zarn_openResourceStore();
}

void RootViewController::ToShell_OpenSuperDiscount() {
  ZRXCoreEntity::sharedInstance()->zarn_openSuperDiscount();
}

void RootViewController::zarn_LightGetChannelLoginCallBack(const kite::ValueMap& info) {
  // Kept for the role reports, order bodies and payment records made later.
  _super_user_id = shell::member(info, "super_user_id");
  _serviceToken = shell::member(info, "token");
  kite::ValueMap login{
      {"super_user_id", kite::Value(_super_user_id)},
      {"token", kite::Value(_serviceToken)},
      {"tstamp", kite::Value("0")},
      {"serverId", kite::Value(std::to_string(loginDelegate()->getSelectServerId()))},
  };
  loginDelegate()->login(login);
  kite::Director::getInstance()->resume();
}

void RootViewController::logOutCallBack(const kite::ValueMap&) {
  // Until the next login, reports and orders carry an empty user id.
  _super_user_id.clear();
  s_roleReported = false;
  // Example: ChangeAccount sets the flag, so the logout it starts sends nothing to the game; a
  // logout begun in the SDK, with the flag false, sends ToGame_ChangeAccount.
  if (!s_accountChangeRequested) {
    IOSGameShellCom::callGameFunction(std::string("ToGame_ChangeAccount"), std::nullopt);
  }
}

void RootViewController::rechargeCallBack(const kite::ValueMap&) {
  // Passes an empty string, where the logout call passes no value at all.
  IOSGameShellCom::callGameFunction(std::string("ToGame_CallGamePayView"), std::string());
}

void RootViewController::getUpdateRoleCallBack(const kite::ValueMap& info) {
  kite::log(
      "getUpdateRoleCallBack %s",
      kite::loggedText(shell::redactSecrets(shell::toJson(info)), kite::kLoggedBodyBytes).c_str());
}

void RootViewController::getPaySuccessCallBack(const kite::ValueMap& info) {
  kite::log(
      "getPaySuccessCallBack %s",
      kite::loggedText(shell::redactSecrets(shell::toJson(info)), kite::kLoggedBodyBytes).c_str());
}

void RootViewController::getPayFailCallBack(const kite::ValueMap& info) {
  kite::log(
      "getPayFailCallBack %s",
      kite::loggedText(shell::redactSecrets(shell::toJson(info)), kite::kLoggedBodyBytes).c_str());
}

void RootViewController::onResponse(const std::string& status, const std::string& message) {
  // Only a "fail" status raises the alert; any other status is ignored.
  if (status != "fail") return;
  AlertView alert;
  alert.title = "提示";
  alert.message = "初始化SDK失败，" + message;
  alert.cancelButtonTitle = "退出";
  alert.otherButtonTitles = {"重试"};
  // Tag 1 marks the init-failure alert, which the click handler answers by registering again and
  // restarting the SDK.
  alert.tag = 1;
  alert.delegate = this;
  shell::showAlert(alert);
}

void RootViewController::alertViewClickedButtonAtIndex(const AlertView& alertView,
                                                       int buttonIndex) {
  // Button 0 ends the director but does not return, so with tag 1 the observers are still
  // registered again; only the SDK restart is skipped.
  if (buttonIndex == 0) kite::Director::getInstance()->end();
  if (alertView.tag == 2) {
    loginSDK();
  } else if (alertView.tag == 1) {
    initAndRegisterSDK();
    // Retrying starts the SDK again; its answer comes as the first one did.
    if (buttonIndex != 0)
      ZRXCoreEntity::sharedInstance()->application_didFinishLaunchingWithOptions();
  }
}

std::string RootViewController::orderRequestBody(const kite::ValueMap& payment) const {
  // Read once, so name and servicesUrl come from the same server info.
  const kite::ValueMap server = loginDelegate()->getSelectServerInfo();
  return ShellHttp::formBody({
      {"qdCode1", configText("QD_Code1")},
      {"qdCode2", configText("QD_Code2")},
      {"serverId", std::to_string(loginDelegate()->getSelectServerId())},
      {"playerId", shell::member(SDKDataMgr::getInstance()->getBridgeInfo(), "identityId")},
      {"playerName", playerValue("playerName")},
      {"playerOther", playerValue("playerId")},
      {"identityName", shell::member(server, "name")},
      {"exchangeUrl", shell::member(server, "servicesUrl")},
      {"gameKey", configText("Game_Key")},
      {"userId", _super_user_id},
      {"gold", shell::member(payment, "gold")},
      {"money", shell::member(payment, "money")},
      {"goodsId", shell::member(payment, "refId")},
      {"-", shell::member(payment, "productId")},
  });
}

void RootViewController::paySDK(const kite::ValueMap& payment) {
  // The waiting view is hidden first thing in the completion, whatever the outcome.
  IOSGameShellCom::callGameFunction(std::string("ToGame_showWaiting"), std::nullopt);

  ShellHttpRequest request;
  request.url = ShellHttp::urlWithTimestamp(configText("createOrderUrl"));
  request.body = orderRequestBody(payment);
  request.timeoutSeconds = s_orderRequestTimeout;
  request.cutLine = "the order request for " +
                    kite::loggedText(shell::member(payment, "productId")) +
                    " is cut: the client is ending";

  // The completion runs on its own thread; it holds its own copy of the payment and a shared copy
  // of the alive flag.
  ShellHttp::sendAsynchronous(std::move(request), [this, alive = _alive,
                                                   payment](const ShellHttpResponse& response) {
    IOSGameShellAPI::getInstance()->hideWaitViewInMainThread();
    bool ordered = false;
    if (response.transportError) {
      kite::log("Httperror:%s %d", kite::loggedText(response.errorDescription).c_str(),
                response.errorCode);
    } else {
      kite::log("HttpResponseCode:%d", static_cast<int>(response.statusCode));
      kite::log(
          "HttpResponseBody %s",
          kite::loggedText(shell::redactSecrets(response.body), kite::kLoggedBodyBytes).c_str());
      // A status other than 200 is not parsed, so it fails the same way as a transport error.
      std::optional<kite::ValueMap> answer =
          response.statusCode == 200 ? shell::parseJsonObject(response.body) : std::nullopt;
      // An answer without "code" is no order.
      if (answer && answer->count("code") && shell::intValueOf(answer->at("code")) == 0) {
        // The order is the whole payment plus orderId from the answer's desc, goodsId from refId,
        // and productId written back as it was.
        kite::ValueMap order = payment;
        order["orderId"] = kite::Value(shell::member(*answer, "desc"));
        order["productId"] = kite::Value(shell::member(payment, "productId"));
        order["goodsId"] = kite::Value(shell::member(payment, "refId"));
        bool paid = false;
        // Not run once the main thread's work has ended; nothing to pay with once the
        // controller has gone.
        (void)shell::runInMainThreadAndWait([&] {
          if (!*alive) return;
          payInMainThread(order);
          // runInMainThreadAndWait returns only after the block has run or been refused, so the
          // check below sees this value.
          paid = true;
        });
        if (!paid) {
          kite::log("the order %s made for %s is not paid: the client is ending",
                    kite::loggedText(shell::member(order, "orderId")).c_str(),
                    kite::loggedText(shell::member(order, "productId")).c_str());
        }
        // Set even when paying was skipped, so no failure alert follows an order the server made.
        ordered = true;
      }
    }
    // Transport errors, non-200 answers, unparsable bodies, a missing code and a non-zero code all
    // end in this alert.
    if (!ordered) IOSGameShellAPI::getInstance()->showAlertInMainThread("请求支付订单失败");
  });
}

void RootViewController::payInMainThread(const kite::ValueMap& order) {
  kite::log("pay gold %s", kite::loggedText(shell::member(order, "gold")).c_str());
  const std::string goodsId = shell::member(order, "goodsId");
  // good_id falls back to "123" when the order has no goodsId.
  kite::ValueMap record{
      {"good_id", kite::Value(goodsId.empty() ? "123" : goodsId)},
      {"good_name", kite::Value("金币")},
      {"game_order_sn", kite::Value(shell::member(order, "orderId"))},
      {"super_user_id", kite::Value(_super_user_id)},
      {"money", kite::Value(shell::member(order, "money"))},
      {"service_id", kite::Value(std::to_string(loginDelegate()->getSelectServerId()))},
      {"service_name", kite::Value(shell::member(loginDelegate()->getSelectServerInfo(), "name"))},
      {"role_id", kite::Value(playerValue("playerId"))},
      {"role_name", kite::Value(playerValue("playerName"))},
      {"remark", kite::Value("")},
  };
  // The record goes to the SDK as pretty-printed JSON, built on the main thread from the current
  // server and player.
  ZRXCoreEntity::sharedInstance()->zarn_superOrder(shell::toJson(record, true));
}
