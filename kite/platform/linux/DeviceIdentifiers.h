#pragma once

#include <string>

// Device identifiers of the shell, standing in for the platform's advertising and vendor
// identifiers. Main thread only.
namespace kite::device {

// A new random (version 4) UUID as 36 upper-case characters, 8-4-4-4-12.
std::string makeRandomUUID();

// The advertising identifier: a random UUID made on first use and kept in the keychain file
// (service "advertisingIdentifier", account "adid"), so it stays across launches.
std::string advertisingIdentifier();
// Advertising tracking is never limited here.
bool isAdvertisingTrackingEnabled();

// An identifier stable for this machine and the program's maker: a UUID derived from
// /etc/machine-id, or a random one when the machine has none.
std::string identifierForVendor();

// The operating system's version (the kernel release, such as "6.1.0-18-amd64").
std::string systemVersion();

}  // namespace kite::device
