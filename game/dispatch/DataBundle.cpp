/*
 * Stores every value as text in one map. Numbers go out through kite::fixedNumberText with
 * kNumberDecimals places and come back through kite::readNumber; booleans are stored as one
 * character.
 */
#include "game/dispatch/DataBundle.h"

#include "kite/math/NumberText.h"

namespace {

constexpr int kNumberDecimals = 6;

}  // namespace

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
  _values[key] = kite::fixedNumberText(number, kNumberDecimals);
}

double DataBundle::getNumber(const std::string& key, double defaultValue) const {
  auto found = _values.find(key);
  const std::string text =
      found != _values.end() ? found->second : kite::fixedNumberText(defaultValue, kNumberDecimals);
  return kite::readNumber(text.c_str());
}

void DataBundle::setBoolean(const std::string& key, bool flag) {
  _values.insert_or_assign(key, std::string(1, flag ? '1' : '0'));
}

bool DataBundle::getBoolean(const std::string& key, bool defaultValue) const {
  auto found = _values.find(key);
  // Any stored text other than "1", "true" included, reads as false.
  return found != _values.end() ? found->second == "1" : defaultValue;
}
