/*
 * Makes the identifiers the device reports: random version-4 UUIDs, an advertising identifier made
 * once and kept in the keychain, a vendor identifier derived as a version-3 UUID from the MD5 of
 * the machine id, and the kernel release. UUIDs come out as 32 uppercase hex digits in five
 * dash-separated groups.
 */
#include "kite/platform/linux/DeviceIdentifiers.h"

#include <sys/random.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/Keychain.h"

namespace kite::device {

namespace {

std::string formatUUID(unsigned char bytes[16]) {
  // 32 hex digits, 4 dashes and the terminating null.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

void markVersion(unsigned char bytes[16], int version) {
  // Puts the version in byte 6's high nibble and sets byte 8's top two bits to 10: version 4 turns
  // 0xA7 into 0x47, and 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | (version << 4));
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
}

int hexDigit(char c) {
  // Lowercase only: an uppercase digest yields -1 and so a random UUID.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string makeRandomUUID() {
  unsigned char bytes[16];
  // A failed or short read falls back to std::random_device for all 16 bytes.
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    std::random_device device;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  markVersion(bytes, 4);
  return formatUUID(bytes);
}

std::string advertisingIdentifier() {
  std::string identifier = Keychain::read("advertisingIdentifier", "adid");
  // An empty entry counts as none: a new UUID is made and stored for later calls.
  if (identifier.empty()) {
    identifier = makeRandomUUID();
    Keychain::write("advertisingIdentifier", "adid", identifier);
  }
  return identifier;
}

bool isAdvertisingTrackingEnabled() { return true; }

std::string identifierForVendor() {
  std::ifstream file("/etc/machine-id");
  std::string machineId;
  std::getline(file, machineId);
  // A missing or empty machine id gives a fresh random UUID on each call.
  if (machineId.empty()) return makeRandomUUID();
  // A name-based (version 3) UUID of the machine id within the program's own name space.
  std::string digest = FileUtils::md5HexString("tavrin:" + machineId);
  if (digest.size() != 32) return makeRandomUUID();
  unsigned char bytes[16];
  // Two hex characters per byte: "3f" becomes 0x3F.
  for (int i = 0; i < 16; ++i) {
    int high = hexDigit(digest[2 * i]);
    int low = hexDigit(digest[2 * i + 1]);
    if (high < 0 || low < 0) return makeRandomUUID();
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  markVersion(bytes, 3);
  return formatUUID(bytes);
}

std::string systemVersion() {
  struct utsname name {};
  // Empty when uname fails.
  if (uname(&name) != 0) return "";
  return name.release;
}

}  // namespace kite::device
