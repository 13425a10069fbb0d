/*
 * Fetches two texts with asynchronous POST requests and keeps them in one shared instance.
 * startPreLoad and requestServerList read the primary and backup URLs from the configuration. The
 * server-list completion stores a 200 body under the mutex, or on any other outcome retries once
 * at the backup. requestListJson stores its 200 body with no retry. The getters return a copy
 * under the same mutex, empty until a first success.
 */
#include "app/PreLoad.h"

#include "app/IOSConfig.h"
#include "kite/base/Log.h"
#include "shell/LogRedaction.h"
#include "shell/ShellValues.h"
#include "shell/net/ShellHttp.h"

namespace {

std::mutex s_instanceMutex;
// Owned by a shared_ptr because shared_from_this in the callbacks needs one.
std::shared_ptr<PreLoad> s_sharedPreLoad;

void logResponse(const ShellHttpResponse& response) {
  kite::log("HttpResponseCode:%d", static_cast<int>(response.statusCode));
  kite::log("HttpResponseBody %s",
            kite::loggedText(shell::redactSecrets(response.body), kite::kLoggedBodyBytes).c_str());
}

// A POST with no body and a 10-second limit.
ShellHttpRequest requestFor(const std::string& url) {
  ShellHttpRequest request;
  request.url = ShellHttp::urlWithTimestamp(url);
  request.method = "POST";
  request.timeoutSeconds = 10;
  return request;
}

}  // namespace

PreLoad* PreLoad::getInstance() {
  std::lock_guard lock(s_instanceMutex);
  // make_shared cannot reach the private constructor.
  if (!s_sharedPreLoad) s_sharedPreLoad = std::shared_ptr<PreLoad>(new PreLoad());
  return s_sharedPreLoad.get();
}

void PreLoad::destroyInstance() {
  std::lock_guard lock(s_instanceMutex);
  s_sharedPreLoad.reset();
}

void PreLoad::startPreLoad() {
  requestServerList(shell::textOf(IOSConfig::getInstance()->getConfigVal("LoginSettingUrl")));
}

// The backup is read here, on the main thread, because the configuration store is not
// meant for other threads.
void PreLoad::requestServerList(const std::string& url) {
  sendServerListRequest(
      url, shell::textOf(IOSConfig::getInstance()->getConfigVal("BackupLoginSettingUrl")));
}

void PreLoad::sendServerListRequest(const std::string& url, const std::string& backup) {
  ShellHttp::sendAsynchronous(
      requestFor(url), [self = shared_from_this(), url, backup](const ShellHttpResponse& response) {
        const bool tryBackup = response.transportError || response.statusCode != 200;
        if (response.transportError) {
          kite::log("Httperror:%s %d", kite::loggedText(response.errorDescription).c_str(),
                    response.errorCode);
        } else {
          logResponse(response);
          if (response.statusCode == 200) {
            std::lock_guard lock(self->_mutex);
            self->_serverListText = response.body;
          }
        }
        // Example: a failed primary re-sends with both arguments set to the backup; if that fails
        // too, backup equals url and the chain stops, so at most two requests go out.
        if (tryBackup && !backup.empty() && backup != url)
          self->sendServerListRequest(backup, backup);
      });
}

void PreLoad::requestListJson(const std::string& url) {
  ShellHttp::sendAsynchronous(
      requestFor(url), [self = shared_from_this()](const ShellHttpResponse& response) {
        if (response.transportError) {
          kite::log("Httperror:%s %d", kite::loggedText(response.errorDescription).c_str(),
                    response.errorCode);
          return;
        }
        logResponse(response);
        if (response.statusCode != 200) return;
        std::lock_guard lock(self->_mutex);
        self->_listJsonText = response.body;
      });
}

std::optional<std::string> PreLoad::_serverList() const {
  std::lock_guard lock(_mutex);
  return _serverListText;
}

std::optional<std::string> PreLoad::_listJson() const {
  std::lock_guard lock(_mutex);
  return _listJsonText;
}
