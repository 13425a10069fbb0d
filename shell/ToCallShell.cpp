/*
 * A process-wide map from call-type text to an owned listener. getInstance builds it and registers
 * every listener on its first call. callHandler passes the parameters to the listener found and
 * returns its answer. A call type without a listener is logged and posted through the default
 * NotificationCenter under its own name, with the parameters as the object, and is answered with
 * the empty text. destroyInstance deletes the registry, and the unique_ptrs in the map delete
 * every listener with it.
 */
#include "shell/ToCallShell.h"

#include "kite/base/Log.h"
#include "shell/NotificationCenter.h"
#include "shell/listeners/DeviceListeners.h"
#include "shell/listeners/InfoListeners.h"
#include "shell/listeners/LoginListeners.h"
#include "shell/listeners/ReportListeners.h"
#include "shell/listeners/VoiceListeners.h"

namespace {

ToCallShell* s_sharedRegistry = nullptr;

}  // namespace

ToCallShell* ToCallShell::getInstance() {
  if (!s_sharedRegistry) {
    s_sharedRegistry = new ToCallShell();
    // Listeners are registered once per instance, right after it is built. After destroyInstance
    // the next call builds a new registry with fresh listeners.
    s_sharedRegistry->registerAllHandler();
  }
  return s_sharedRegistry;
}

void ToCallShell::destroyInstance() {
  delete s_sharedRegistry;
  // Clearing the pointer lets the next getInstance rebuild the registry instead of using freed
  // memory.
  s_sharedRegistry = nullptr;
}

void ToCallShell::registerAllHandler() {
  // Each line creates its own listener object; the quoted text is the call type that callers pass
  // to callHandler.
  registerHandler("ToShell_GetConfig", std::make_unique<GetConfigListener>());
  registerHandler("ToShell_ServerListResult", std::make_unique<ServerListResultListener>());
  registerHandler("ToShell_LocalServerId", std::make_unique<VersionUpdateCheckerListener>());
  registerHandler("ToShell_AutoDownload", std::make_unique<AutoDownloadListener>());
  registerHandler("ToShell_SdkLogin", std::make_unique<SDKLoginListener>());
  registerHandler("ToShell_GetIdentity", std::make_unique<GetIdentityListener>());
  registerHandler("ToShell_Pay", std::make_unique<PayListener>());
  registerHandler("ToShell_NetStatus", std::make_unique<NetStatusListener>());
  registerHandler("ToShell_GetVersion", std::make_unique<GetVersionListener>());
  registerHandler("ToShell_PlayerInfo", std::make_unique<PlayerInfoListener>());
  registerHandler("ToShell_ToCloseLogo", std::make_unique<CloseLogoListener>());
  registerHandler("ToShell_PlayerStep", std::make_unique<PlayerStepListener>());
  registerHandler("ToShell_GetPreLoadData", std::make_unique<GetPreLoadDataListener>());
  registerHandler("ToShell_ChangeAccount", std::make_unique<ChangeAccountListener>());
  registerHandler("ToShell_OpenWebView", std::make_unique<OpenWebViewListener>());
  registerHandler("ToShell_GetChannelName", std::make_unique<GetChannelNameListener>());
  registerHandler("ToShell_GetChannelNum", std::make_unique<GetChannelNumListener>());
  registerHandler("ToShell_OpenUserCenter", std::make_unique<OpenUserCenterListener>());
  registerHandler("ToShell_SendLocalNotificationData", std::make_unique<CreateClockListener>());
  registerHandler("ToShell_GetPhoneModel", std::make_unique<GetPhoneModelListener>());
  registerHandler("ToShell_GetPhoneVer", std::make_unique<GetPhoneVerListener>());
  registerHandler("ToShell_RecorderCancel", std::make_unique<RecorderCanelListener>());
  registerHandler("ToShell_MD5", std::make_unique<GetMD5Listener>());
  registerHandler("ToShell_CopyString", std::make_unique<CopyStringListener>());
  registerHandler("ToShell_OpenBrowser", std::make_unique<OpenURLListener>());
  registerHandler("ToShell_RecorderStart", std::make_unique<RecorderStartListener>());
  registerHandler("ToShell_RecorderEnd", std::make_unique<RecorderEndListener>());
  registerHandler("ToShell_RecorderPlay", std::make_unique<RecorderPlayListener>());
  registerHandler("ToShell_RecorderPlayStop", std::make_unique<RecorderPlayListener>());
}

void ToCallShell::registerHandler(const std::string& callType,
                                  std::unique_ptr<IcallShellHandler> handler) {
  // operator[] inserts or overwrites, so an existing listener under the same call type is
  // destroyed when replaced.
  shellHandlerDict[callType] = std::move(handler);
}

std::vector<std::string> ToCallShell::callTypes() const {
  std::vector<std::string> names;
  // std::map iterates in key order, so the names come out sorted.
  for (const auto& entry : shellHandlerDict) names.push_back(entry.first);
  return names;
}

IcallShellHandler* ToCallShell::handlerFor(const std::string& callType) const {
  auto found = shellHandlerDict.find(callType);
  // The pointer is borrowed: it stays valid until the call type is registered again or the
  // registry is destroyed.
  return found == shellHandlerDict.end() ? nullptr : found->second.get();
}

kite::Value ToCallShell::callHandler(const std::string& callType, const kite::Value& jsonParams) {
  // The listener's return value is passed back as the call's answer unchanged.
  if (IcallShellHandler* handler = handlerFor(callType)) return handler->callHandle(jsonParams);
  kite::log(
      "callHandler callType = %s not find; the shell's calls are listed in docs/launch.md, "
      "\"Shell calls\"",
      kite::loggedText(callType).c_str());
  // Posting under the call type's own name lets observers of that name act on call types with no
  // listener; their handlers run before this returns, and the number called is not used.
  NotificationCenter::defaultCenter()->postNotification(callType, jsonParams);
  // The answer is the empty text whether or not any observer ran.
  return kite::Value("");
}
