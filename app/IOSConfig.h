#pragma once

#include <string>

#include "kite/base/Value.h"

// The shell's key/value store: publisher and server settings from the bundle's property
// lists "SDKConfig.plist" and "Info.plist" (Info wins), values set at run time, and device
// identifiers that stay the same across launches ("uuid" in the platform settings, "idfa"
// in the keychain file). Nothing set here is written back to the property lists.
// Main thread only.
class IOSConfig {
 public:
  static IOSConfig* getInstance();
  static void destroyInstance();

  // The value stored under the key; otherwise "gameName" (from "R8Config.plist"), "adid",
  // "idfa" and "uuid" are worked out, and any other key gives the empty string.
  kite::Value getConfigVal(const std::string& key);
  // Stores the value in memory.
  void setConfigVal(const std::string& key, const kite::Value& value);

 private:
  IOSConfig() = default;
  void loadIfNeeded();
  std::string keychainIdentifier();
  std::string vendorIdentifier();

  kite::ValueMap _confinDict;
  bool _loaded = false;
};
