#pragma once

#include <string>

namespace kite {

// The engine's persistent store of small settings (the scripts' "cc.UserDefault"). Values
// live in the platform settings (PlatformUserDefaults). An older store, the XML file
// "UserDefault.xml" in the writable folder's Caches/ folder, is migrated key by key: every
// access first looks the key up there, and a value found is moved into the platform
// settings and removed from the file, which disappears once it holds no key.
// Setters keep values in memory; `flush` writes them to disk. A setter whose key (or text)
// holds a character that XML cannot carry (a control character other than tab and line
// ends) sets nothing and logs one line, so that the stored file stays valid. Main thread only.
class UserDefault {
 public:
  static UserDefault* getInstance();
  static void destroyInstance();

  // Writable folder + "Caches/UserDefault.xml", fixed when the instance is created.
  static const std::string& getXMLFilePath();
  static bool isXMLFileExist();

  bool getBoolForKey(const char* key);
  bool getBoolForKey(const char* key, bool defaultValue);
  int getIntegerForKey(const char* key);
  int getIntegerForKey(const char* key, int defaultValue);
  float getFloatForKey(const char* key);
  float getFloatForKey(const char* key, float defaultValue);
  double getDoubleForKey(const char* key);
  double getDoubleForKey(const char* key, double defaultValue);
  std::string getStringForKey(const char* key);
  std::string getStringForKey(const char* key, const std::string& defaultValue);

  void setBoolForKey(const char* key, bool value);
  void setIntegerForKey(const char* key, int value);
  void setFloatForKey(const char* key, float value);
  void setDoubleForKey(const char* key, double value);
  void setStringForKey(const char* key, const std::string& value);

  // Writes the settings to disk (atomically).
  void flush();

 private:
  UserDefault() = default;
};

}  // namespace kite
