#include "game/dispatch/DataBundle.h"

#include <cstdlib>

#include "game/base/TextUtils.h"

DataBundle* DataBundle::create() {
  auto* bundle = new DataBundle();
  bundle->autorelease();
  return bundle;
}

void DataBundle::setString(const std::string& key, const std::string& text) { _values[key] = text; }

std::string DataBundle::getString(const std::string& key, const std::string& defaultValue) const {
  auto found = _values.find(key);
  return found != _values.end() ? found->second : defaultValue;
}

void DataBundle::setNumber(const std::string& key, double number) {
  _values[key] = formatText("%f", number);
}

double DataBundle::getNumber(const std::string& key, double defaultValue) const {
  auto found = _values.find(key);
  const std::string text = found != _values.end() ? found->second : formatText("%f", defaultValue);
  return std::atof(text.c_str());
}

void DataBundle::setBoolean(const std::string& key, bool flag) {
  _values.insert_or_assign(key, std::string(1, flag ? '1' : '0'));
}

bool DataBundle::getBoolean(const std::string& key, bool defaultValue) const {
  auto found = _values.find(key);
  return found != _values.end() ? found->second == "1" : defaultValue;
}
