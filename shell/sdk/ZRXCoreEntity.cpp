/*
 * Simulates the publisher SDK as a lazily made singleton whose answers come from a JSON
 * configuration read when it is made. Each call from the game or the application goes through
 * `record`, which logs it with secrets redacted and keeps it for tests. Calls that answer queue a
 * callback to the main thread through `deliver`, which drops it if the entity was destroyed or
 * replaced, or if no listener is set by then. The launch answer is parked instead of dropped and
 * is queued again by `zarn_setStartLoginListener`. Whether a login succeeds depends on
 * `_startFailed`, which the latest `application_didFinishLaunchingWithOptions` sets; before any
 * start it is false.
 */
#include "shell/sdk/ZRXCoreEntity.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "shell/LogRedaction.h"
#include "shell/MainThread.h"
#include "shell/ShellValues.h"

namespace {

// Made by `sharedInstance` and deleted by `destroyInstance`, and both of them raise
// `s_generation`.
ZRXCoreEntity* s_sharedEntity = nullptr;
// Changes whenever the shared entity is made or destroyed, so that a queued callback of a
// destroyed entity never runs.
unsigned s_generation = 0;

// A missing key leaves `outcome` as it was and counts as success; only an unknown text fails.
// "fail" is accepted as well as "failure".
bool readOutcome(const kite::ValueMap& fields, const std::string& key,
                 ZRXCoreEntity::Outcome& outcome) {
  auto found = fields.find(key);
  if (found == fields.end()) return true;
  const std::string text = shell::textOf(found->second);
  if (text == "success") {
    outcome = ZRXCoreEntity::Outcome::SUCCESS;
  } else if (text == "failure" || text == "fail") {
    outcome = ZRXCoreEntity::Outcome::FAILURE;
  } else if (text == "cancel") {
    outcome = ZRXCoreEntity::Outcome::CANCEL;
  } else {
    kite::log("SDKConfig: \"%s\" is not one of success, failure, cancel",
              kite::loggedText(key).c_str());
    return false;
  }
  return true;
}

}  // namespace

// Without the file, every field keeps its Config default, so the start succeeds.
ZRXCoreEntity::ZRXCoreEntity() {
  const std::string path = kite::FileUtils::getInstance()->fullPathForFilename("SDKConfig.json");
  if (kite::FileUtils::getInstance()->isFileExist(path)) loadConfigFile(path);
}

ZRXCoreEntity* ZRXCoreEntity::sharedInstance() {
  if (!s_sharedEntity) {
    // The raised generation gives the new entity a number that no callback queued for an earlier
    // entity carries.
    ++s_generation;
    s_sharedEntity = new ZRXCoreEntity();
  }
  return s_sharedEntity;
}

ZRXCoreEntity* ZRXCoreEntity::existingInstance() { return s_sharedEntity; }

void ZRXCoreEntity::destroyInstance() {
  delete s_sharedEntity;
  s_sharedEntity = nullptr;
  ++s_generation;
}

bool ZRXCoreEntity::parseConfig(const std::string& text, Config& config,
                                const std::string& source) {
  std::optional<kite::ValueMap> fields = shell::parseJsonObject(text);
  if (!fields) return false;
  // Fields are applied to a copy that is written back only at the end, so a refused outcome leaves
  // `config` exactly as it was.
  Config parsed = config;
  auto text_ = [&](const char* key, std::string& target) {
    auto found = fields->find(key);
    if (found != fields->end()) target = shell::textOf(found->second);
  };
  // An unknown initStatus is logged but not refused: it only turns the start into a failure, and
  // parsing goes on.
  if (auto status = fields->find("initStatus"); status != fields->end()) {
    const std::string initStatus = shell::textOf(status->second);
    parsed.initSucceeds = initStatus == "success";
    if (!parsed.initSucceeds && initStatus != "fail") {
      kite::log(
          "publisher SDK: %s: initStatus %s is neither \"success\" nor \"fail\": the "
          "start fails",
          kite::loggedText(source).c_str(),
          kite::loggedText(shell::toJson(status->second), kite::kLoggedBodyBytes).c_str());
    }
  }
  text_("initMessage", parsed.initMessage);
  text_("loginSuperUserId", parsed.loginSuperUserId);
  text_("loginToken", parsed.loginToken);
  // Logout is a bool in Config, so it passes through an Outcome and back. "cancel" is accepted
  // here and, since it is not SUCCESS, sets `logoutSucceeds` to false. The first unknown outcome
  // stops the chain.
  Outcome logout = parsed.logoutSucceeds ? Outcome::SUCCESS : Outcome::FAILURE;
  if (!readOutcome(*fields, "loginOutcome", parsed.loginOutcome) ||
      !readOutcome(*fields, "logoutOutcome", logout) ||
      !readOutcome(*fields, "payOutcome", parsed.payOutcome)) {
    return false;
  }
  parsed.logoutSucceeds = logout == Outcome::SUCCESS;
  config = parsed;
  return true;
}

bool ZRXCoreEntity::loadConfigFile(const std::string& path) {
  std::error_code error;
  // The size is checked before reading; with the 1 MiB limit the log line shows 1024 KiB. If the
  // size cannot be found, the check is skipped and the read and parse decide.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > kMaxConfigBytes) {
    kite::log("publisher SDK: %s is larger than %zu KiB, not a configuration: the start fails",
              kite::loggedText(path).c_str(), kMaxConfigBytes >> 10);
    _config.initSucceeds = false;
    return false;
  }
  const std::string text = kite::FileUtils::getInstance()->getStringFromFile(path);
  // On failure `_config` keeps its earlier answers, because parseConfig commits nothing, and only
  // the start is turned into a failure.
  if (!parseConfig(text, _config, path)) {
    kite::log("publisher SDK: %s is not a valid configuration: the start fails",
              kite::loggedText(path).c_str());
    _config.initSucceeds = false;
    return false;
  }
  return true;
}

void ZRXCoreEntity::record(const std::string& selector, std::vector<std::string> arguments) {
  std::string logged;
  // Only the logged copy is redacted and flattened onto one line; `_calls` keeps the arguments as
  // given. The lock covers only the list, not the logging.
  for (const std::string& argument : arguments) logged += " " + shell::redactSecrets(argument);
  std::replace(logged.begin(), logged.end(), '\n', ' ');
  kite::log("publisher SDK: %s%s", selector.c_str(),
            kite::loggedText(logged, kite::kLoggedBodyBytes).c_str());
  std::lock_guard lock(_callsMutex);
  _calls.push_back({selector, std::move(arguments)});
}

// Returns a copy taken under the lock, so callers can read it while other threads go on recording.
std::vector<ZRXCoreEntity::Call> ZRXCoreEntity::calls() const {
  std::lock_guard lock(_callsMutex);
  return _calls;
}

std::vector<ZRXCoreEntity::Call> ZRXCoreEntity::callsOf(const std::string& selector) const {
  std::vector<Call> matching;
  // Iterating a fresh copy lets matching calls be moved out rather than copied.
  for (Call& call : calls()) {
    if (call.selector == selector) matching.push_back(std::move(call));
  }
  return matching;
}

void ZRXCoreEntity::clearCalls() {
  std::lock_guard lock(_callsMutex);
  _calls.clear();
}

// Callbacks look the entity up again when they run: it may have gone in the meantime.
void ZRXCoreEntity::deliver(void (*callback)(ZRXCoreEntityDelegate*, const kite::ValueMap&),
                            kite::ValueMap info) {
  ZRXCoreEntity* self = this;
  // The generation is captured when the callback is queued. For example, a callback queued at
  // generation 1 that runs after `destroyInstance` has raised it to 2 sees 2 ≠ 1 and returns
  // before reading `self`. The listener is read only when the callback runs, so a listener swapped
  // in meanwhile receives it and a cleared one drops it.
  shell::runInMainThread([self, generation = s_generation, callback, info = std::move(info)] {
    if (generation != s_generation || !self->_listener) return;
    callback(self->_listener, info);
  });
}

void ZRXCoreEntity::deliverInitAnswer() {
  ZRXCoreEntity* self = this;
  // The start result and message are read when this runs, not when it is queued. With no listener,
  // the answer is parked in `_initAnswerPending` rather than lost.
  shell::runInMainThread([self, generation = s_generation] {
    if (generation != s_generation) return;
    if (!self->_listener) {
      self->_initAnswerPending = true;
      return;
    }
    self->_initAnswerPending = false;
    self->_listener->onResponse(self->_startFailed ? "fail" : "success", self->_config.initMessage);
  });
}

bool ZRXCoreEntity::application_didFinishLaunchingWithOptions() {
  record("application:didFinishLaunchingWithOptions:");
  // Each launch recomputes the flag from the current configuration, so a later successful start
  // lifts an earlier failure.
  _startFailed = !_config.initSucceeds;
  deliverInitAnswer();
  return true;
}

void ZRXCoreEntity::applicationDidEnterBackground() { record("applicationDidEnterBackground:"); }

void ZRXCoreEntity::applicationWillEnterForeground() { record("applicationWillEnterForeground:"); }

bool ZRXCoreEntity::application_handleOpenURL(const std::string& url) {
  record("application:handleOpenURL:", {url});
  return false;
}

bool ZRXCoreEntity::application_openURL(const std::string& url,
                                        const std::string& sourceApplication) {
  record("application:openURL:sourceApplication:annotation:", {url, sourceApplication});
  return false;
}

int ZRXCoreEntity::application_supportedInterfaceOrientationsForWindow() {
  record("application:supportedInterfaceOrientationsForWindow:");
  return 26;
}

void ZRXCoreEntity::zarn_setStartLoginListener(ZRXCoreEntityDelegate* listener) {
  record("zarn_setStartLoginListener:");
  _listener = listener;
  // For example, the launch comes first, its queued answer finds no listener and is parked;
  // setting a listener here queues it again.
  if (_listener && _initAnswerPending) deliverInitAnswer();
}

void ZRXCoreEntity::zarn_lightLoginStart() {
  record("zarn_lightLoginStart");
  // This is checked before the configured outcome, so a failed start blocks even a configured
  // success.
  if (_startFailed) {
    kite::log("publisher SDK: login failed: the SDK's start failed and no retry has started it");
    return;
  }
  switch (_config.loginOutcome) {
    case Outcome::SUCCESS:
      deliver([](ZRXCoreEntityDelegate* listener,
                 const kite::ValueMap& info) { listener->zarn_LightGetChannelLoginCallBack(info); },
              {{"super_user_id", kite::Value(_config.loginSuperUserId)},
               {"token", kite::Value(_config.loginToken)}});
      break;
    // Failure and cancel send no callback; only the log line tells them apart.
    case Outcome::FAILURE:
      kite::log("publisher SDK: login failed");
      break;
    case Outcome::CANCEL:
      kite::log("publisher SDK: login cancelled by the player");
      break;
  }
}

void ZRXCoreEntity::zarn_logout() {
  record("zarn_logout");
  if (!_config.logoutSucceeds) {
    kite::log("publisher SDK: log-out failed");
    return;
  }
  deliver([](ZRXCoreEntityDelegate* listener,
             const kite::ValueMap& info) { listener->logOutCallBack(info); },
          {});
}

void ZRXCoreEntity::zarn_canEnterGameWithServiceID(const std::string& serviceId,
                                                   const std::string& serviceName) {
  record("zarn_canEnterGameWithServiceID:ServiceName:", {serviceId, serviceName});
}

void ZRXCoreEntity::zarn_superRoleUpdate(const std::string& roleJson) {
  record("zarn_superRoleUpdate:", {roleJson});
  // A role text that is not a JSON object is still delivered, as an empty map.
  deliver([](ZRXCoreEntityDelegate* listener,
             const kite::ValueMap& info) { listener->getUpdateRoleCallBack(info); },
          shell::parseJsonObject(roleJson).value_or(kite::ValueMap()));
}

void ZRXCoreEntity::zarn_superOrder(const std::string& orderJson) {
  record("zarn_superOrder:", {orderJson});
  kite::ValueMap order = shell::parseJsonObject(orderJson).value_or(kite::ValueMap());
  if (_config.payOutcome == Outcome::SUCCESS) {
    deliver([](ZRXCoreEntityDelegate* listener,
               const kite::ValueMap& info) { listener->getPaySuccessCallBack(info); },
            std::move(order));
    return;
  }
  // The order is answered as failed, with a "reason" that replaces any "reason" field the order
  // already carried.
  order["reason"] = kite::Value(_config.payOutcome == Outcome::CANCEL ? "cancel" : "failure");
  deliver([](ZRXCoreEntityDelegate* listener,
             const kite::ValueMap& info) { listener->getPayFailCallBack(info); },
          std::move(order));
}

void ZRXCoreEntity::zarn_openGmShop() { record("zarn_openGmShop"); }

void ZRXCoreEntity::zarn_openResourceStore() { record("zarn_openResourceStore"); }

void ZRXCoreEntity::zarn_openSuperDiscount() { record("zarn_openSuperDiscount"); }

void ZRXCoreEntity::simulatePlayerLogout() {
  kite::log("publisher SDK: the player logs out in the SDK's screen");
  // Delivers the logout callback whatever `logoutSucceeds` holds, and is not recorded.
  deliver([](ZRXCoreEntityDelegate* listener,
             const kite::ValueMap& info) { listener->logOutCallBack(info); },
          {});
}

void ZRXCoreEntity::simulateRecharge() {
  kite::log("publisher SDK: the player asks for the game's pay view");
  deliver([](ZRXCoreEntityDelegate* listener,
             const kite::ValueMap& info) { listener->rechargeCallBack(info); },
          {});
}
