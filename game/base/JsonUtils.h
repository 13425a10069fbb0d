#pragma once

#include <json/value.h>

#include <string>

// A thin layer over JsonCpp for the game core's small JSON reads (the "Ver" entry of
// "resList.json"). Any thread may call these on values it owns.

// Parses `text` (comments allowed) and, on success, replaces `value` with the result.
// On failure `value` is left as it was, and a log line gives the parser's message.
bool parseJsonText(const std::string& text, Json::Value& value);

// A new null value, owned by the caller until freeJsonValue.
Json::Value* makeJsonValue();
void freeJsonValue(Json::Value* value);

// The member `key` of `value`, or of the element `index` when `value` is a non-empty array
// (an index out of range, -1 among them, means the first element). A null value when there
// is no such member.
const Json::Value& getJsonMember(const Json::Value& value, const std::string& key, int index);

// The text of getJsonMember when it is a JSON string; otherwise the empty text.
std::string getJsonString(const Json::Value& value, const std::string& key, int index);
