#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "kite/base/Value.h"

// The publisher's login and payment framework, simulated. It accepts the calls the game
// makes of the real one and answers through the same callbacks, always later and on the
// main thread (queued through the scheduler), from a small JSON file
// ("SDKConfig.json" in the bundle unless another is loaded):
//   "initStatus"         "success" or "fail": the answer to the launch (onResponse); any
//                        other value is refused with a line naming the file, and the start
//                        fails, since the file cannot be trusted
//   "initMessage"        the message that goes with it
//   "loginOutcome"       "success", "failure" or "cancel"
//   "loginSuperUserId"   the account id a successful login reports
//   "loginToken"         the token a successful login reports
//   "logoutOutcome"      "success" (logOutCallBack) or "failure" (nothing)
//   "payOutcome"         "success", "failure" or "cancel" for an order
// After a start that failed, every login fails (no login callback, one line) until a later
// start succeeds. Every call is recorded (selector and arguments) for tests.
// Process-wide singleton. Main thread.
class ZRXCoreEntityDelegate {
 public:
  virtual ~ZRXCoreEntityDelegate() = default;
  virtual void zarn_LightGetChannelLoginCallBack(const kite::ValueMap& info) = 0;
  virtual void logOutCallBack(const kite::ValueMap& info) = 0;
  virtual void rechargeCallBack(const kite::ValueMap& info) = 0;
  virtual void getUpdateRoleCallBack(const kite::ValueMap& info) = 0;
  virtual void getPaySuccessCallBack(const kite::ValueMap& info) = 0;
  virtual void getPayFailCallBack(const kite::ValueMap& info) = 0;
  virtual void onResponse(const std::string& status, const std::string& message) = 0;
};

class ZRXCoreEntity {
 public:
  enum class Outcome { SUCCESS, FAILURE, CANCEL };

  struct Config {
    bool initSucceeds = true;
    std::string initMessage;
    Outcome loginOutcome = Outcome::SUCCESS;
    std::string loginSuperUserId = "100001";
    std::string loginToken = "sim-token-0001";
    bool logoutSucceeds = true;
    Outcome payOutcome = Outcome::SUCCESS;
  };

  struct Call {
    std::string selector;
    std::vector<std::string> arguments;
  };

  static ZRXCoreEntity* sharedInstance();
  // The shared instance when there is one; never makes it.
  static ZRXCoreEntity* existingInstance();
  static void destroyInstance();

  // A configuration is a few hundred bytes; a file past this is refused unread.
  static constexpr size_t kMaxConfigBytes = size_t(1) << 20;

  // Reads the answers from a JSON file; fields it lacks keep their defaults. Answers false
  // (logged) when the file is larger than kMaxConfigBytes, cannot be read, is not a JSON
  // object or holds an outcome it does not know: then only the start's answer changes, to a
  // failure. `source` names the text in log lines.
  bool loadConfigFile(const std::string& path);
  static bool parseConfig(const std::string& text, Config& config,
                          const std::string& source = "SDKConfig.json");
  void setConfig(const Config& config) { _config = config; }
  const Config& config() const { return _config; }

  // Recorded calls, oldest first.
  std::vector<Call> calls() const;
  std::vector<Call> callsOf(const std::string& selector) const;
  void clearCalls();

  // Application life cycle, forwarded by the application delegate.
  // Starts the SDK: its outcome (the configuration's, as it is now) is answered through
  // onResponse once a listener is set, and decides whether logins can succeed.
  bool application_didFinishLaunchingWithOptions();
  // Whether the latest start failed. False before the first start.
  bool startFailed() const { return _startFailed; }
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  bool application_handleOpenURL(const std::string& url);
  bool application_openURL(const std::string& url, const std::string& sourceApplication);
  // Portrait and both landscapes.
  int application_supportedInterfaceOrientationsForWindow();

  // The game's calls.
  // The object that hears every callback (borrowed; null forgets it). The answer to the
  // launch waits for a listener when there is none yet.
  void zarn_setStartLoginListener(ZRXCoreEntityDelegate* listener);
  ZRXCoreEntityDelegate* listener() const { return _listener; }
  void zarn_lightLoginStart();
  void zarn_logout();
  void zarn_canEnterGameWithServiceID(const std::string& serviceId, const std::string& serviceName);
  void zarn_superRoleUpdate(const std::string& roleJson);
  void zarn_superOrder(const std::string& orderJson);
  void zarn_openGmShop();
  void zarn_openResourceStore();
  void zarn_openSuperDiscount();

  // What the player does inside the publisher's own screens.
  void simulatePlayerLogout();
  void simulateRecharge();

 private:
  ZRXCoreEntity();
  void record(const std::string& selector, std::vector<std::string> arguments = {});
  // Queues the callback; it runs only if the listener is still set by then.
  void deliver(void (*callback)(ZRXCoreEntityDelegate*, const kite::ValueMap&),
               kite::ValueMap info);
  void deliverInitAnswer();

  Config _config;
  ZRXCoreEntityDelegate* _listener = nullptr;
  bool _initAnswerPending = false;
  bool _startFailed = false;
  mutable std::mutex _callsMutex;
  std::vector<Call> _calls;
};
