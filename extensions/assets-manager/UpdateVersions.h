#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The version records of the update-package manager: the keys they are stored under and how
// two version texts are compared. Pure functions; any thread.
namespace kite::extension {

// The 64-bit string hash that names a package's records: CityHash64 as libc++ computes
// std::hash of a string on 64-bit systems. Records written by earlier installs stay
// readable only with this very function (the g++ library's std::hash gives other values).
uint64_t packageUrlHash(std::string_view text);

// The prefix followed by the hash of the package URL as a signed decimal number, e.g.
// "current-version-code-7286425919675154353" for the empty URL.
std::string versionKey(const char* prefix, const std::string& packageUrl);

// Whether two version texts name the same version. Texts made of dot-separated decimal
// numbers compare part by part by value, a missing part counting as 0 ("1.0" equals
// "1.0.0", "1.02" equals "1.2"); any other text compares as it is written.
bool sameVersion(const std::string& first, const std::string& second);

}  // namespace kite::extension
