#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Fetches the login settings (the server list) before the scripts need them, from the
// configured "LoginSettingUrl", falling back to "BackupLoginSettingUrl" when the first
// answer is not 200 or does not arrive, and keeps the answer as text; the same for a list
// document. Nothing starts it at launch.
// Process-wide singleton. The requests run on their own threads; the getters may be called
// from any thread and see the old or the new text.
class PreLoad : public std::enable_shared_from_this<PreLoad> {
 public:
  static PreLoad* getInstance();
  // Forgets the instance; requests still in flight finish without it.
  static void destroyInstance();

  void startPreLoad();
  void requestServerList(const std::string& url);
  void requestListJson(const std::string& url);

  std::optional<std::string> _serverList() const;
  std::optional<std::string> _listJson() const;
  std::optional<std::string> _serverId() const { return std::nullopt; }

 private:
  PreLoad() = default;
  // A failed answer from `url` is followed by one request to `backup` unless they are equal.
  void sendServerListRequest(const std::string& url, const std::string& backup);

  mutable std::mutex _mutex;
  std::optional<std::string> _serverListText;
  std::optional<std::string> _listJsonText;
};
