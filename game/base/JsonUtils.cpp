/*
 * Wraps JsonCpp for reading. parseJsonText turns text into a Json::Value, and getJsonMember and
 * getJsonString read one member of an object, or of one element of an array. A missing member
 * answers JsonCpp's shared null value, and no members are ever created.
 */
#include "game/base/JsonUtils.h"

#include <json/reader.h>

#include <memory>

#include "kite/base/Log.h"

bool parseJsonText(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  // Comments are accepted in the input but not stored on the values.
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // The parse goes into a local value, so a failed parse leaves the caller's value untouched.
  Json::Value parsed;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
      // The parser's message is cut to kLoggedBodyBytes in the log.
      kite::log("JSON: cannot parse text of %zu bytes: %s", text.size(),
                kite::loggedText(errors, kite::kLoggedBodyBytes).c_str());
      return false;
    }
  } catch (const Json::Exception& error) {
    // Nesting deeper than the reader's stack limit is reported by a throw.
    kite::log("JSON: cannot parse text of %zu bytes: %s", text.size(), error.what());
    return false;
  }
  value = std::move(parsed);
  return true;
}

Json::Value* makeJsonValue() { return new Json::Value(); }

void freeJsonValue(Json::Value* value) { delete value; }

namespace {

const Json::Value& memberOf(const Json::Value& value, const std::string& key) {
  if (value.isObject()) {
    // find takes a begin and end pair, so the key matches by its full length, embedded zero bytes
    // included.
    if (const Json::Value* member = value.find(key.data(), key.data() + key.size())) {
      return *member;
    }
  }
  return Json::Value::nullSingleton();
}

}  // namespace

const Json::Value& getJsonMember(const Json::Value& value, const std::string& key, int index) {
  if (value.isArray() && !value.empty()) {
    const Json::ArrayIndex count = value.size();
    // Example: with three elements, index 2 picks element 2, while 5 or -1 pick element 0. An
    // empty array falls through to memberOf, which answers null because an array is no object.
    const Json::ArrayIndex at = index < 0 || static_cast<Json::ArrayIndex>(index) >= count
                                    ? 0
                                    : static_cast<Json::ArrayIndex>(index);
    return memberOf(value[at], key);
  }
  return memberOf(value, key);
}

std::string getJsonString(const Json::Value& value, const std::string& key, int index) {
  const Json::Value& member = getJsonMember(value, key, index);
  // No conversion takes place: a number or boolean member gives the empty text, as a missing one
  // does.
  return member.isString() ? member.asString() : std::string();
}
