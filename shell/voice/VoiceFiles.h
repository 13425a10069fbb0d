#pragma once

#include <string>
#include <string_view>

// Names and places of voice message files. Names that come from other players, from the
// voice server or from the player's data become file and folder names only when each is
// a single name.
namespace voice {

// Above this size a voice file is neither played nor kept from a download (20 seconds of
// speech take about 40 KB).
constexpr size_t kMaxVoiceFileBytes = 2 << 20;

// Not empty, not "." or "..", and without "/", "\" or NUL.
bool isSingleName(std::string_view name);
// An http or https address (the scheme in any case).
bool isWebAddress(std::string_view url);
// Every byte except letters, digits and "-._~" as "%XX".
std::string percentEncode(std::string_view name);

// The local voice folder: the writable folder's "voice/", then "<server id>/<playerId>/"
// when the selected server id and the player's "playerId" are both set. Made with its
// parents when missing. Empty (with a log line) when the player id is no single name or the
// folder cannot be made. Main thread (it reads the shell's data store).
std::string voiceDirectory();

// `base` and `name` with exactly one "/" between them.
std::string joinUrl(const std::string& base, const std::string& name);

}  // namespace voice
