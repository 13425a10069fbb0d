#pragma once

#include <map>
#include <string>

#include "kite/base/Ref.h"

// Named values carried by game events, every value kept as text: numbers with six
// decimals ("14.000000") and "." as the decimal point whatever the C library's locale,
// booleans as "1" and "0". `create` returns an autoreleased bundle. Main thread only.
class DataBundle : public kite::Ref {
 public:
  static DataBundle* create();

  void setString(const std::string& key, const std::string& text);
  std::string getString(const std::string& key, const std::string& defaultValue) const;
  // Stored as printf "%f" gives it in the "C" locale.
  void setNumber(const std::string& key, double number);
  // The stored text's leading number, read with "." as the decimal point (0 when there is
  // none); an absent key gives the default after the same round trip through "%f".
  double getNumber(const std::string& key, double defaultValue) const;
  void setBoolean(const std::string& key, bool flag);
  // True exactly when the stored text is "1".
  bool getBoolean(const std::string& key, bool defaultValue) const;

  const std::map<std::string, std::string>& getValues() const { return _values; }

 private:
  DataBundle() = default;

  std::map<std::string, std::string> _values;
};
