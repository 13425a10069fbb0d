#pragma once

#include <string>

namespace kite {

// Generic passwords by service and account, standing in for the platform keychain: a
// property-list file, "keychain.plist" in the writable folder, readable and writable only by
// its owner (mode 0600) and rewritten atomically. Main thread only.
class Keychain {
 public:
  // The stored text, or "" when there is none or the file cannot be read.
  static std::string read(const std::string& service, const std::string& account);
  // Stores (or replaces) the text. False when the file cannot be written.
  static bool write(const std::string& service, const std::string& account,
                    const std::string& text);

  static std::string getFilePath();
};

}  // namespace kite
