#pragma once

#include <string>

// Secrets and format constants chosen when the program is built: the script cipher's base
// key and signature tag, and the resource scrambling key with its two 7-byte headers. Each
// has a default from the build (CMake cache variables of the same names) and can be replaced
// at start-up through the environment variable of the same name. The values are never
// printed or logged. Read once on first use; any thread may call these afterwards.
namespace kite::build {

// TAVRIN_SCRIPT_KEY: base key of the script cipher (10 characters by default).
const std::string& scriptCipherKey();
// TAVRIN_SIGN_TAG: the signature tag whose enciphered form marks enciphered files.
const std::string& signatureTag();
// TAVRIN_RESOURCE_KEY: the resource scrambling key (9 characters by default).
const std::string& resourceCodeKey();
// TAVRIN_RESOURCE_SMALL_HEADER, TAVRIN_RESOURCE_LARGE_HEADER: the 7-byte headers of
// scrambled files of at most 4,096 body bytes and of larger ones.
const std::string& resourceSmallHeader();
const std::string& resourceLargeHeader();

// TAVRIN_HEAD_KEY: the 11-byte text mixed into the data header key of the game core.
const std::string& fixedHeadKey();
constexpr std::size_t kFixedHeadKeyLength = 11;

// Length of both scrambling headers.
constexpr std::size_t kResourceHeaderLength = 7;

}  // namespace kite::build
