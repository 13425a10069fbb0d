#pragma once

#include <string>

typedef void CURL;

// What every HTTP transfer of the client sets, in one place: TLS peer and host verification
// on (against the system's certificate authorities, or the file given here), only http and
// https for the request and for every redirect, and no signals. The HTTP client, the
// resource downloads and the shell's requests all call `applyTransferSettings` on each easy
// handle. Any thread.
namespace kite::network {

// Initialises libcurl for the process once; every user calls it before its first handle.
void initialiseCurl();

// Sets verification, the certificate authority file, the allowed protocols and
// CURLOPT_NOSIGNAL on the handle. False when libcurl refuses one of them.
bool applyTransferSettings(CURL* handle);

// A PEM file of certificate authorities trusted instead of the system's (tests); the empty
// text returns to the system's.
void setCertificateAuthorityFile(const std::string& path);
std::string certificateAuthorityFile();

// The address as a log line names a transfer: its scheme, host, port and path, without the
// user, password, query or fragment (which may carry keys and tokens), escaped as
// kite::loggedText escapes; "(an address that does not parse)" when libcurl cannot read it.
std::string loggedAddress(const std::string& url);

}  // namespace kite::network
