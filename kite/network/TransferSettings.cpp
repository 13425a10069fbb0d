/*
 * Sets up libcurl once per process and applies the same verification, protocol and signal options
 * to every easy handle. It holds the certificate authority path shared across threads, and makes
 * addresses fit for logs by removing their credentials and query.
 */
#include "kite/network/TransferSettings.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "kite/base/Log.h"

namespace kite::network {

namespace {

std::mutex s_caMutex;
std::string s_caFile;

}  // namespace

void initialiseCurl() {
  static std::once_flag once;
  // std::call_once runs curl_global_init a single time, even when several threads make their first
  // handle at once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool applyTransferSettings(CURL* handle) {
  // Copied under the mutex, so a concurrent setCertificateAuthorityFile cannot change the text
  // while it is being read.
  const std::string caFile = certificateAuthorityFile();
  bool ok = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!caFile.empty()) ok &= curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  return ok;
}

void setCertificateAuthorityFile(const std::string& path) {
  std::lock_guard lock(s_caMutex);
  s_caFile = path;
}

std::string certificateAuthorityFile() {
  std::lock_guard lock(s_caMutex);
  return s_caFile;
}

std::string loggedAddress(const std::string& url) {
  constexpr const char* kUnreadable = "(an address that does not parse)";
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  // Accepts schemes libcurl itself does not support, so such addresses still log instead of being
  // called unreadable.
  const unsigned int anyScheme = CURLU_NON_SUPPORT_SCHEME;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), anyScheme) != CURLUE_OK) {
    return kUnreadable;
  }
  for (CURLUPart secret : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY,
                           CURLUPART_FRAGMENT}) {
    // Setting a part to null clears it, so only scheme, host, port and path remain.
    curl_url_set(parsed.get(), secret, nullptr, 0);
  }
  char* address = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &address, 0) != CURLUE_OK) return kUnreadable;
  std::string shown = loggedText(address);
  curl_free(address);
  return shown;
}

}  // namespace kite::network
