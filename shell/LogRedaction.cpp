/*
 * Scans log text for the listed keys and swaps each one's value for a length-and-tail summary,
 * copying every other byte as it is. A key counts as a quoted JSON member name followed, after
 * spaces, by a colon, or as a form field name at the text's start or after '&' or '?' followed by
 * '='. `jsonValueEnd` finds where a JSON value ends.
 */
#include "shell/LogRedaction.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell {
namespace {

constexpr std::array<std::string_view, 9> kSecretKeys = {
    "token", "serviceToken", "gameKey", "Game_Key",     "QD_Key",
    "qdKey", "identityId",   "uuid",    "super_user_id"};

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The end of a JSON value starting at `start`: a string with its escapes, or a bare token.
size_t jsonValueEnd(std::string_view text, size_t start) {
  if (start < text.size() && text[start] == '"') {
    size_t i = start + 1;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
  }
  size_t i = start;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' &&
         !isSpace(text[i])) {
    ++i;
  }
  return i;
}

}  // namespace

std::string redactedValue(std::string_view value) {
  std::string result = "<redacted " + std::to_string(value.size()) + " chars";
  // "abcdef12" gives "<redacted 8 chars …ef12>"; "abcd" gives "<redacted 4 chars>".
  if (value.size() > 4) result += " \xE2\x80\xA6" + std::string(value.substr(value.size() - 4));
  return result + ">";
}

std::string redactSecrets(std::string_view text) {
  // Most log lines name no secret: they are copied without the scan.
  const bool namesSecret = std::any_of(kSecretKeys.begin(), kSecretKeys.end(), [&](auto key) {
    return text.find(key) != std::string_view::npos;
  });
  if (!namesSecret) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (std::string_view key : kSecretKeys) {
      const size_t keyEnd = i + 1 + key.size();
      // "key" : value
      if (text[i] == '"' && text.substr(i + 1, key.size()) == key && keyEnd < text.size() &&
          text[keyEnd] == '"') {
        size_t colon = keyEnd + 1;
        while (colon < text.size() && isSpace(text[colon])) ++colon;
        // No colon: this key is not a member name here; the other keys are tried, then the byte is
        // copied.
        if (colon >= text.size() || text[colon] != ':') continue;
        size_t valueStart = colon + 1;
        while (valueStart < text.size() && isSpace(text[valueStart])) ++valueStart;
        size_t valueEnd = jsonValueEnd(text, valueStart);
        std::string_view value = text.substr(valueStart, valueEnd - valueStart);
        // Quotes are stripped so the count covers only the content, and re-added below; a bare
        // value such as 123 comes out as a quoted string.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
          value = value.substr(1, value.size() - 2);
        }
        out.append(text.substr(i, valueStart - i));
        out += '"' + redactedValue(value) + '"';
        i = valueEnd;
        replaced = true;
        break;
      }
      // key=value in form text
      if ((i == 0 || text[i - 1] == '&' || text[i - 1] == '?') &&
          text.substr(i, key.size()) == key && i + key.size() < text.size() &&
          text[i + key.size()] == '=') {
        size_t valueStart = i + key.size() + 1;
        size_t valueEnd = valueStart;
        while (valueEnd < text.size() && text[valueEnd] != '&' && !isSpace(text[valueEnd])) {
          ++valueEnd;
        }
        out.append(text.substr(i, valueStart - i));
        out += redactedValue(text.substr(valueStart, valueEnd - valueStart));
        i = valueEnd;
        replaced = true;
        break;
      }
    }
    // Nothing matched here: one byte is copied and the scan moves on.
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace shell
