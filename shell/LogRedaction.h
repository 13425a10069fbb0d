#pragma once

#include <string>
#include <string_view>

// Identifiers and tokens never reach the log as they are: the values of "token",
// "serviceToken", "gameKey", "Game_Key", "QD_Key" ("qdKey" in forms), "identityId", "uuid"
// and "super_user_id" are shown only by their length and last four characters. Any thread.
namespace shell {

// "<redacted N chars …abcd>"; values of four characters or fewer show only their length.
std::string redactedValue(std::string_view value);

// The text with the value of every secret key replaced by its redacted form, wherever the
// key appears as a JSON member ("key": "value" or "key": 123) or a form field (key=value).
std::string redactSecrets(std::string_view text);

}  // namespace shell
