/*
 * Converts between kite::Value and jsoncpp's Json::Value in both directions, walking containers
 * recursively. parseJson reads text with jsoncpp and maps the tree through fromJson. toJson maps
 * through toJsonValue and writes with a StreamWriterBuilder. textOf and intValueOf coerce single
 * values, and member combines a map lookup with textOf.
 */
#include "shell/ShellValues.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <memory>

#include "kite/base/Log.h"
#include "kite/math/NumberText.h"

namespace shell {
namespace {

std::string numberText(double number) {
  // Finite whole numbers under 1e15 in magnitude print as integers, since they fit a long long
  // exactly: 12.0 gives "12", -3.0 gives "-3". Fractions, 1e15 and above, NaN and infinities go to
  // kite::numberText.
  if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
    return std::to_string(static_cast<long long>(number));
  }
  return kite::numberText(number, 15);
}

kite::Value fromJson(const Json::Value& json) {
  switch (json.type()) {
    case Json::intValue:
      // An integer that fits an int becomes INTEGER; 3000000000 does not and becomes DOUBLE.
      if (json.isInt()) return kite::Value(json.asInt());
      return kite::Value(json.asDouble());
    case Json::uintValue:
      // Unsigned values above INT_MAX, such as 4000000000, become DOUBLE the same way.
      if (json.isInt()) return kite::Value(json.asInt());
      return kite::Value(json.asDouble());
    case Json::realValue:
      return kite::Value(json.asDouble());
    case Json::stringValue:
      return kite::Value(json.asString());
    case Json::booleanValue:
      return kite::Value(json.asBool());
    case Json::arrayValue: {
      kite::ValueVector vector;
      for (const Json::Value& element : json) vector.push_back(fromJson(element));
      return kite::Value(std::move(vector));
    }
    case Json::objectValue: {
      kite::ValueMap map;
      // Members are visited in getMemberNames order; each becomes one map key.
      for (const std::string& name : json.getMemberNames()) map[name] = fromJson(json[name]);
      return kite::Value(std::move(map));
    }
    default:
      // JSON null, and any other type, becomes a NONE value.
      return kite::Value();
  }
}

Json::Value toJsonValue(const kite::Value& value) {
  switch (value.getType()) {
    case kite::Value::Type::BYTE:
    case kite::Value::Type::INTEGER:
      // BYTE and INTEGER both write as a JSON int.
      return Json::Value(value.asInt());
    case kite::Value::Type::FLOAT:
    case kite::Value::Type::DOUBLE:
      return Json::Value(value.asDouble());
    case kite::Value::Type::BOOLEAN:
      return Json::Value(value.asBool());
    case kite::Value::Type::STRING:
      return Json::Value(value.asString());
    case kite::Value::Type::VECTOR: {
      Json::Value array(Json::arrayValue);
      for (const kite::Value& element : value.asValueVector()) array.append(toJsonValue(element));
      return array;
    }
    case kite::Value::Type::MAP: {
      Json::Value object(Json::objectValue);
      // A string-keyed map becomes a JSON object with the same keys.
      for (const auto& [key, element] : value.asValueMap()) object[key] = toJsonValue(element);
      return object;
    }
    case kite::Value::Type::INT_KEY_MAP: {
      Json::Value object(Json::objectValue);
      for (const auto& [key, element] : value.asIntKeyMap()) {
        // JSON object keys are text, so integer keys are written in decimal: key 7 becomes "7".
        object[std::to_string(key)] = toJsonValue(element);
      }
      return object;
    }
    default:
      // NONE and any type not listed write as JSON null.
      return Json::Value();
  }
}

}  // namespace

std::string textOf(const kite::Value& value) {
  switch (value.getType()) {
    case kite::Value::Type::STRING:
      return value.asString();
    case kite::Value::Type::BYTE:
    case kite::Value::Type::INTEGER:
      return std::to_string(value.asInt());
    case kite::Value::Type::FLOAT:
    case kite::Value::Type::DOUBLE:
      return numberText(value.asDouble());
    case kite::Value::Type::BOOLEAN:
      // Booleans give "1" and "0", not "true" and "false".
      return value.asBool() ? "1" : "0";
    default:
      // NONE and containers give the empty text.
      return std::string();
  }
}

// Reads by hand and stops at the first character that is not a digit. " -42abc" gives -42, while
// "abc", "" and "+" give 0.
int intValueOf(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long number = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    number = number * 10 + (text[i++] - '0');
    // Checked after each digit, so the long long never exceeds INT_MAX * 10 + 9. "99999999999"
    // saturates to INT_MAX, and its negative to INT_MIN. "-2147483648" also passes INT_MAX and so
    // yields INT_MIN.
    if (number > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -number : number);
}

int intValueOf(const kite::Value& value) {
  switch (value.getType()) {
    case kite::Value::Type::STRING:
      return intValueOf(value.asString());
    case kite::Value::Type::FLOAT:
    case kite::Value::Type::DOUBLE: {
      double number = value.asDouble();
      // NaN fails both comparisons and takes neither sign branch, so it gives 0; +inf gives
      // INT_MAX and -inf INT_MIN.
      if (!(number > INT_MIN && number < INT_MAX))
        return number > 0 ? INT_MAX : (number < 0 ? INT_MIN : 0);
      // The cast truncates toward zero: 2.9 gives 2, -2.7 gives -2.
      return static_cast<int>(number);
    }
    case kite::Value::Type::BYTE:
    case kite::Value::Type::INTEGER:
    case kite::Value::Type::BOOLEAN:
      return value.asInt();
    default:
      // NONE and containers give 0.
      return 0;
  }
}

std::optional<kite::Value> parseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  // Comments in the text are not kept on the tree.
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    // A false return means malformed text; the error text is dropped and the caller only sees
    // nullopt.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return std::nullopt;
  } catch (const Json::Exception& error) {
    // Nesting deeper than the reader's stack limit is reported by a throw.
    kite::log("JSON: cannot parse text of %zu bytes: %s", text.size(), error.what());
    return std::nullopt;
  }
  return fromJson(root);
}

std::optional<kite::ValueMap> parseJsonObject(const std::string& text) {
  std::optional<kite::Value> parsed = parseJson(text);
  // A document that parses to anything other than an object, such as "[1]" or "3", gives nullopt.
  if (!parsed || parsed->getType() != kite::Value::Type::MAP) return std::nullopt;
  return parsed->asValueMap();
}

std::string toJson(const kite::Value& value, bool pretty) {
  Json::StreamWriterBuilder builder;
  // An empty indentation makes the writer put the whole document on one line.
  builder["indentation"] = pretty ? "  " : "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, toJsonValue(value));
}

std::string toJson(const kite::ValueMap& map, bool pretty) {
  // Wraps the map in a Value so that both overloads share one writer.
  return toJson(kite::Value(map), pretty);
}

std::string member(const kite::ValueMap& map, const std::string& key) {
  auto found = map.find(key);
  // A key holding a container or NONE also gives "", the same as a missing key.
  return found == map.end() ? std::string() : textOf(found->second);
}

}  // namespace shell
