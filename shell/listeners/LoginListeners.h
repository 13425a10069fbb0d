#pragma once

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
  // Whether `required` is newer than `current`, part by part over their common parts,
  // digit runs compared by value.
  static bool requiresUpdate(const std::string& required, const std::string& current);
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

// "ToShell_OpenWebView": the page through the SDK delegate (web addresses open in the
// desktop's browser; local files are not opened).
class OpenWebViewListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;
};
