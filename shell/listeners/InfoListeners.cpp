/*
 * Answers the scripts' information calls with a value built at once. The config, MD5 and open-URL
 * calls read their parameter as text, and the rest ignore it. The version call is routed through
 * callHandleZ, so both of its entry points answer alike.
 */
#include "shell/listeners/InfoListeners.h"

#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/DeviceIdentifiers.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/ShellConfig.h"
#include "shell/ShellValues.h"
#include "shell/UrlOpener.h"

kite::Value GetConfigListener::callHandle(const kite::Value& jsonParams) {
  return kite::Value(shell::textOf(shell::getConfigVal(shell::textOf(jsonParams))));
}

kite::Value GetVersionListener::callHandle(const kite::Value&) {
  return callHandleZ(kite::ValueMap());
}

kite::Value GetVersionListener::callHandleZ(const kite::ValueMap&) {
  return kite::Value(IOSGameShellAPI::getInstance()->getClientVersion().value_or("0.0.0.0"));
}

kite::Value GetChannelNameListener::callHandle(const kite::Value&) {
  ISDKDelegate* delegate = IOSGameShellAPI::getInstance()->getSDKDelegate();
  // No delegate and a delegate without a target name both answer "".
  return kite::Value(delegate ? delegate->getTargetName().value_or("") : "");
}

kite::Value GetChannelNumListener::callHandle(const kite::Value&) {
  ISDKDelegate* delegate = IOSGameShellAPI::getInstance()->getSDKDelegate();
  return kite::Value(delegate ? delegate->getChannelNum().value_or("") : "");
}

kite::Value GetPhoneModelListener::callHandle(const kite::Value&) { return kite::Value("Linux"); }

kite::Value GetPhoneVerListener::callHandle(const kite::Value&) {
  return kite::Value(kite::device::systemVersion());
}

kite::Value GetMD5Listener::callHandle(const kite::Value& jsonParams) {
  const std::string digest = kite::FileUtils::md5HexString(shell::textOf(jsonParams));
  // The digest goes into the log as well as back to the script.
  kite::log("md5 ===== %s", digest.c_str());
  return kite::Value(digest);
}

kite::Value OpenURLListener::callHandle(const kite::Value& jsonParams) {
  // openURL's answer is dropped: the script gets "" whether or not the address was opened.
  shell::openURL(shell::textOf(jsonParams));
  return kite::Value("");
}
