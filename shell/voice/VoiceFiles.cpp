/*
 * Checks and builds the names and paths used for voice files: a single-name check, a web-address
 * check, percent-encoding of names, the per-server, per-player voice folder under the writable
 * path, and joining a base URL to a name.
 */
#include "shell/voice/VoiceFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellValues.h"

namespace voice {

bool isSingleName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length of 3 keeps the NUL in the set; a view built from the bare literal would
  // stop before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool isWebAddress(std::string_view url) {
  auto startsWith = [url](std::string_view scheme) {
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return startsWith("http://") || startsWith("https://");
}

std::string percentEncode(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // High nibble, then low nibble: a space (0x20) becomes "%20".
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

std::string voiceDirectory() {
  std::string folder = kite::FileUtils::getInstance()->getWritablePath() + "voice/";
  SDKDataMgr* store = SDKDataMgr::getInstance();
  const std::string serverId = store->getSelServerId().value_or("");
  const std::string playerId = shell::member(store->getPayerInfoJson(), "playerId");
  // When either id is empty, the folder stays the shared "voice/".
  if (!serverId.empty() && !playerId.empty()) {
    if (!isSingleName(playerId)) {
      kite::log("voice folder refused: the player id is no single name");
      return "";
    }
    folder += std::to_string(shell::intValueOf(serverId)) + "/" + playerId + "/";
  }
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    kite::log("voiceDirectory ===%s", folder.c_str());
    std::filesystem::create_directories(folder, error);
    if (error) {
      kite::log("voice folder %s cannot be made: %s", folder.c_str(), error.message().c_str());
      return "";
    }
  }
  return folder;
}

std::string joinUrl(const std::string& base, const std::string& name) {
  std::string url = base;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/" + name;
}

}  // namespace voice
