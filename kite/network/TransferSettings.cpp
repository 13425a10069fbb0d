#include "kite/network/TransferSettings.h"

#include <curl/curl.h>

#include <mutex>

namespace kite::network {

namespace {

std::mutex s_caMutex;
std::string s_caFile;

}  // namespace

void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool applyTransferSettings(CURL* handle) {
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

}  // namespace kite::network
