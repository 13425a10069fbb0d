/*
 * Turns each build-time hexadecimal default into bytes, and lets a non-empty environment variable
 * of the same name replace it. Each accessor keeps its result in a function-local static, so the
 * first call reads the environment and decodes the default, and every later call returns that same
 * string. C++ makes that first initialization thread-safe. Settings given a required length fall
 * back to the build default when the environment value has another length; the log line then names
 * only the variable and the length, never the value.
 */
#include "kite/base/BuildSettings.h"

#include <cstdlib>

#include "kite/base/Log.h"

// The build passes each default as the hexadecimal form of its bytes, so that any character
// survives the command line.
#ifndef TAVRIN_SCRIPT_KEY_HEX
#error "TAVRIN_SCRIPT_KEY_HEX must be defined by the build"
#endif
#ifndef TAVRIN_SIGN_TAG_HEX
#error "TAVRIN_SIGN_TAG_HEX must be defined by the build"
#endif
#ifndef TAVRIN_RESOURCE_KEY_HEX
#error "TAVRIN_RESOURCE_KEY_HEX must be defined by the build"
#endif
#ifndef TAVRIN_RESOURCE_SMALL_HEADER_HEX
#error "TAVRIN_RESOURCE_SMALL_HEADER_HEX must be defined by the build"
#endif
#ifndef TAVRIN_HEAD_KEY_HEX
#error "TAVRIN_HEAD_KEY_HEX must be defined by the build"
#endif
#ifndef TAVRIN_RESOURCE_LARGE_HEADER_HEX
#error "TAVRIN_RESOURCE_LARGE_HEADER_HEX must be defined by the build"
#endif

namespace kite::build {

namespace {

// The value 0–15 of one hex digit in either case. Any other character gives -1, which stops the
// decoding.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string fromHex(const char* hex) {
  std::string bytes;
  // Two digits make one byte: "4a" gives 4*16+10 = 74. A lone trailing digit is dropped, and the
  // loop stops at the first pair holding a bad digit, keeping the bytes decoded so far.
  for (const char* p = hex; p[0] && p[1]; p += 2) {
    int high = hexDigit(p[0]);
    int low = hexDigit(p[1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(char(high * 16 + low));
  }
  return bytes;
}

// The environment's value when it is set and acceptable, else the build's default.
std::string setting(const char* name, const char* defaultHex, std::size_t requiredLength = 0) {
  const char* fromEnvironment = std::getenv(name);
  // A variable that is set but empty counts as unset, so the build default applies.
  if (fromEnvironment && *fromEnvironment) {
    std::string value(fromEnvironment);
    // A required length of 0 accepts any length. The decoded default is returned without checking
    // its length.
    if (requiredLength == 0 || value.size() == requiredLength) return value;
    log("%s ignored: it must be %zu bytes long", name, requiredLength);
  }
  return fromHex(defaultHex);
}

}  // namespace

const std::string& scriptCipherKey() {
  static const std::string value = setting("TAVRIN_SCRIPT_KEY", TAVRIN_SCRIPT_KEY_HEX);
  return value;
}

const std::string& signatureTag() {
  static const std::string value = setting("TAVRIN_SIGN_TAG", TAVRIN_SIGN_TAG_HEX);
  return value;
}

const std::string& resourceCodeKey() {
  static const std::string value = setting("TAVRIN_RESOURCE_KEY", TAVRIN_RESOURCE_KEY_HEX);
  return value;
}

const std::string& resourceSmallHeader() {
  static const std::string value = setting("TAVRIN_RESOURCE_SMALL_HEADER",
                                           TAVRIN_RESOURCE_SMALL_HEADER_HEX, kResourceHeaderLength);
  return value;
}

const std::string& resourceLargeHeader() {
  static const std::string value = setting("TAVRIN_RESOURCE_LARGE_HEADER",
                                           TAVRIN_RESOURCE_LARGE_HEADER_HEX, kResourceHeaderLength);
  return value;
}

const std::string& fixedHeadKey() {
  static const std::string value =
      setting("TAVRIN_HEAD_KEY", TAVRIN_HEAD_KEY_HEX, kFixedHeadKeyLength);
  return value;
}

}  // namespace kite::build
