#pragma once

#include "shell/IcallShellHandler.h"

// Listeners that answer a value at once and change nothing. Main thread.

// "ToShell_GetConfig": the configuration value of the key in jsonParams.
class GetConfigListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_GetVersion": the client version, "0.0.0.0" when there is none. The scripts also
// reach callHandleZ through the native bridge, with an argument table that it ignores.
class GetVersionListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
  static kite::Value callHandleZ(const kite::ValueMap& arguments);
};

// "ToShell_GetChannelName", "ToShell_GetChannelNum": the SDK delegate's answer, else empty.
class GetChannelNameListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};
class GetChannelNumListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_GetPhoneModel" ("Linux"), "ToShell_GetPhoneVer" (the system's version).
class GetPhoneModelListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};
class GetPhoneVerListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_MD5": the MD5 of the text as 32 lower-case hex digits.
class GetMD5Listener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_NetStatus", "ToShell_GetPreLoadData", "ToShell_RecorderCancel": the empty text.
class NetStatusListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value&) override { return kite::Value(""); }
};
class GetPreLoadDataListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value&) override { return kite::Value(""); }
};
class RecorderCanelListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value&) override { return kite::Value(""); }
};

// "ToShell_OpenBrowser": opens a web address (http and https only).
class OpenURLListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};
