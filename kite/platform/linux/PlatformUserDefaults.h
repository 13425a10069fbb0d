#pragma once

#include <string>

#include "kite/base/Value.h"

namespace kite {

// The platform's store of settings (what the engine's UserDefault and the shell's device
// identifiers keep): a property-list XML file, "UserDefaults.plist" in the writable folder,
// loaded on first use and rewritten atomically by `synchronize`, so that a crash or kill
// during a write leaves the previous file intact. Values are booleans, numbers and texts.
// A settings file that cannot be read is renamed to "UserDefaults.plist.damaged-<n>" (the
// first number not taken) and the settings start empty; when it cannot be renamed, it is
// left alone and nothing is stored over it. Main thread only.
class PlatformUserDefaults {
 public:
  static PlatformUserDefaults* getInstance();
  // Writes pending changes, then deletes the instance.
  static void destroyInstance();

  // The file's path: the writable folder followed by "UserDefaults.plist".
  static std::string getFilePath();

  // The stored value, or null when the key has none. Valid until the next change.
  const Value* objectForKey(const std::string& key) const;
  void setObject(const std::string& key, const Value& value);
  void removeObject(const std::string& key);

  // Writes the values when they changed since the last write. False when the write failed
  // (or a damaged file that could not be kept aside is in the way); the values stay pending
  // then.
  bool synchronize();

 private:
  explicit PlatformUserDefaults(std::string path);
  void load();

  std::string _path;
  ValueMap _values;
  bool _dirty = false;
  bool _keepFile = false;  // a damaged file that could not be moved aside
};

}  // namespace kite
