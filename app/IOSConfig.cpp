/*
 * A lazily built singleton map of settings: the first read or write merges the bundle's SDKConfig
 * and Info property lists, with Info winning, and later writes stay in memory. Keys missing from
 * the map fall back to worked-out values. Of these, "uuid" is then cached in the map, while
 * "gameName", "adid" and "idfa" are worked out again on each call. The two device identifiers
 * persist across launches through the keychain file and the platform settings.
 */
#include "app/IOSConfig.h"

#include <cstdlib>

#include "kite/base/Log.h"
#include "kite/platform/linux/DeviceIdentifiers.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/Keychain.h"
#include "kite/platform/linux/PlatformUserDefaults.h"

namespace {

IOSConfig* s_sharedConfig = nullptr;

kite::ValueMap bundlePropertyList(const std::string& name) {
  return kite::FileUtils::getInstance()->getValueMapFromFile(kite::FileUtilsLinux::getBundlePath() +
                                                             name + ".plist");
}

// Major and minor number of a version text such as "6.1.0-18-amd64".
bool isVersionBelow(const std::string& version, int major, int minor) {
  // Example: "6.1.0-18-amd64" gives major 6 and minor 1, so it is not below 6.0. Text that does
  // not start with a digit gives major 0 and counts as below.
  char* end = nullptr;
  long versionMajor = std::strtol(version.c_str(), &end, 10);
  long versionMinor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
  return versionMajor < major || (versionMajor == major && versionMinor < minor);
}

}  // namespace

IOSConfig* IOSConfig::getInstance() {
  if (!s_sharedConfig) s_sharedConfig = new IOSConfig();
  return s_sharedConfig;
}

void IOSConfig::destroyInstance() {
  delete s_sharedConfig;
  s_sharedConfig = nullptr;
}

void IOSConfig::loadIfNeeded() {
  if (_loaded) return;
  // Set before reading so that a missing or empty list is not read again on later calls.
  _loaded = true;
  _confinDict = bundlePropertyList("SDKConfig");
  for (auto& [key, value] : bundlePropertyList("Info")) _confinDict[key] = std::move(value);
}

kite::Value IOSConfig::getConfigVal(const std::string& key) {
  loadIfNeeded();
  auto found = _confinDict.find(key);
  // Stored keys shadow worked-out ones, so a "uuid" or "idfa" set at run time is returned as it
  // stands.
  if (found != _confinDict.end()) return found->second;

  if (key == "gameName") {
    kite::ValueMap r8 = bundlePropertyList("R8Config");
    auto name = r8.find("gameNameForR8");
    return name == r8.end() ? kite::Value("") : name->second;
  }
  if (key == "adid") return kite::Value(kite::device::advertisingIdentifier());
  if (key == "idfa") return kite::Value(keychainIdentifier());
  if (key == "uuid") {
    kite::Value uuid(vendorIdentifier());
    _confinDict["uuid"] = uuid;
    return uuid;
  }
  return kite::Value("");
}

void IOSConfig::setConfigVal(const std::string& key, const kite::Value& value) {
  loadIfNeeded();
  // Loading first matters: a later first load assigns the whole map and would drop this value.
  _confinDict[key] = value;
}

std::string IOSConfig::keychainIdentifier() {
  std::string identifier = kite::Keychain::read("idfaData", "idfa");
  // Only an empty read makes a new identifier, which is written back so that the next launch reads
  // the same one.
  if (!identifier.empty()) return identifier;
  identifier = kite::device::isAdvertisingTrackingEnabled() ? kite::device::advertisingIdentifier()
                                                            : kite::device::makeRandomUUID();
  kite::Keychain::write("idfaData", "idfa", identifier);
  return identifier;
}

std::string IOSConfig::vendorIdentifier() {
  auto* defaults = kite::PlatformUserDefaults::getInstance();
  if (const kite::Value* stored = defaults->objectForKey("uuid")) return stored->asString();
  std::string version = kite::device::systemVersion();
  kite::log("system version %s", kite::loggedText(version).c_str());
  std::string identifier = isVersionBelow(version, 6, 0) ? kite::device::makeRandomUUID()
                                                         : kite::device::identifierForVendor();
  defaults->setObject("uuid", kite::Value(identifier));
  defaults->synchronize();
  return identifier;
}
