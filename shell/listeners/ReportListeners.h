#pragma once

#include <string>

#include "shell/IcallShellHandler.h"

// The reports of a player's progress to the game's report server ("Service_Url"), and the
// install link. Main thread; each report's reply comes back on its own thread and hops to
// the main thread before it touches the user defaults.

// "ToShell_PlayerStep" (text step number): 13, 14, 17, 18 and 19 are shell steps, every
// other number a game step.
//
// A shell step is sent only while it is above "shellStep", the highest step the server
// acknowledged for this installation; step 1 also sends the install report first when no
// "packageKey" is stored or the client version is older than it. A game step is sent only
// while it is above the one acknowledged under "gameStep" for "<server id>+<player name>".
// An HTTP 200 reply stores the larger of the stored and the reported step (and, for the
// install report, the client version as "packageKey") and flushes the user defaults; any
// other reply or a transport error is only logged, and the step is sent again the next
// time it is reached. With no "Service_Url" configured no report is sent and nothing is
// logged. Form values are percent-encoded.
class PlayerStepListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;

  // The shell step report (senders: launch 1, logo closed 2, SDK login 3, login stored 5,
  // install link 7, identity sent 15 and accepted 16, and the scripts).
  static void appStep(int step);
  // The game step report.
  static void gameStep(int step);

  // Seconds a report may take (10; tests shorten it).
  static void setRequestTimeout(long seconds);
  static long requestTimeout();
};

// "ToShell_AutoDownload" (text address): turns a download address holding "{channelKey}"
// into the over-the-air install link, logs it and opens it, then reports step 7 once it was
// opened. Only web addresses reach the desktop (UrlOpener); an install link is logged, not
// opened, and not reported.
class AutoDownloadListener : public IcallShellHandler {
 public:
  kite::Value callHandle(const kite::Value& jsonParams) override;

  // The rewrite: "{channelKey}" → qdKey, "{gameKey}" → gameKey, "Client" → "IOS", ".apk" →
  // ".plist", "https://" and "http://" removed, inside the http template below system
  // version 7.1 and the https one from it, with `unixSeconds`. An address without
  // "{channelKey}" comes back unchanged.
  static std::string installLink(const std::string& address, const std::string& qdKey,
                                 const std::string& gameKey, float systemVersion,
                                 long long unixSeconds);
};
