#pragma once

#include <optional>
#include <string>

#include "kite/base/Value.h"

// Conversions the shell makes between its dictionaries, text and JSON. Any thread.
namespace shell {

// The text form of a value as the shell writes it into messages: text unchanged, whole
// numbers without a fraction ("12"), other numbers shortest ("1.5"), booleans "1"/"0",
// nothing for NONE and containers.
std::string textOf(const kite::Value& value);

// The integer value of a text: leading spaces, an optional sign and the digits after them;
// 0 when there are none. Numbers are truncated.
int intValueOf(const kite::Value& value);
int intValueOf(const std::string& text);

// Parses a JSON document; nullopt when the text is not JSON. Objects become maps, arrays
// vectors, integers INTEGER (or DOUBLE when they do not fit), strings STRING, null NONE.
std::optional<kite::Value> parseJson(const std::string& text);
// The same, only for a document that is an object.
std::optional<kite::ValueMap> parseJsonObject(const std::string& text);

// A JSON text of the value, indented with two spaces per level (pretty) or compact.
std::string toJson(const kite::Value& value, bool pretty = false);
std::string toJson(const kite::ValueMap& map, bool pretty = false);

// The member's value as text, or the empty text when the map lacks it.
std::string member(const kite::ValueMap& map, const std::string& key);

}  // namespace shell
