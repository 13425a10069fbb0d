#pragma once

#include <optional>
#include <string>

#include "shell/IcallShellHandler.h"

// Listeners of the login road and of the SDK delegate: they fill the shell's store, forward
// to the shell services or post the notifications the root view controller observes.
// Each answers the empty text. Main thread.

// "ToShell_ServerListResult": stores the server list (JSON) and its server map.
class ServerListResultListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_PlayerInfo": stores the player (JSON), then posts "ToShell_PlayerInfo".
class PlayerInfoListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_LocalServerId": selects the server and compares the client's version with the
// one the server requires: "ToGame_ShowVersionUpdateDlg" {"curVersion", "version"} when
// the server wants a newer client, else "ToGame_EndCheckUpdate".
class VersionUpdateCheckerListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
  // Whether `required` is newer than `current` (compareVersions); never when either is
  // absent.
  static bool requiresUpdate(const std::string& required, const std::string& current);
};

// "ToShell_GetIdentity" (text server id): asks the identity server ("AuthUrl") to confirm
// the player. Sends "ToGame_showWaiting" and reports step 15 before it answers the empty
// text; the form body is "&serverId=<id>" followed by every pair of the login data,
// percent-encoded. The reply hops to the main thread: "ToGame_hideWaiting", then either
// the reply stored as the bridge info with "ToGame_IdentityResult" (the reply's text),
// the notification "AuthSuccess" and step 16 when its "code" is 0, or the alert
// "auth failed" (transport error, time-out, no JSON, no or another "code").
class GetIdentityListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
  // The body for a server id and login data (pairs in key order).
  static std::string identityBody(int serverId, const kite::ValueMap& loginData);
  // Posts "AuthSuccess" (no object).
  static void postInMainThread();
  // Whether a parsed reply accepts the player: its "code", a number or a text, has the
  // integer value 0.
  static bool isAccepted(const std::optional<kite::ValueMap>& reply);
  // Replies longer than this are refused.
  static constexpr size_t kMaxReplyBytes = 1 << 20;

  // Seconds the request may take (10; tests shorten it).
  static void setRequestTimeout(long seconds);
};

// "ToShell_SdkLogin": the SDK delegate's login.
class SDKLoginListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_Pay": the order (JSON object) to the SDK delegate; nothing when it is no JSON.
class PayListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_ToCloseLogo": "ToGame_LogoClosed", then the loading screen goes.
class CloseLogoListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_ChangeAccount", "ToShell_OpenUserCenter": post the notification of that name.
class ChangeAccountListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};
class OpenUserCenterListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};

// "ToShell_OpenWebView": the web page screen, once the SDK delegate is set (a local file's
// UTF-8 text as an HTML page, or a web address, in the desktop's browser).
class OpenWebViewListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};
