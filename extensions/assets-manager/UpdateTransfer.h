#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The two HTTP(S) transfers of an update: the version text and the package. Each makes its
// own libcurl easy handle with the client's one transfer set-up (verification on, http and
// https only, also for redirects, no signals), follows redirects, treats an HTTP error
// status as a failure, gives up when slower than 1 byte/s for 5 s and waits at most
// `connectTimeout` seconds (30 when 0) to connect. A set abort flag stops the transfer at
// the next progress report. Any thread; blocking.
namespace kite::extension {

struct TransferOptions {
  unsigned connectTimeout = 0;
  const std::atomic<bool>* abort = nullptr;
};

// The longest version text accepted.
constexpr size_t kMaxVersionTextBytes = 64 * 1024;

// The body of the version file, at most kMaxVersionTextBytes. False with the reason.
bool fetchVersionText(const std::string& url, const TransferOptions& options, std::string& text,
                      std::string& failure);

// Writes the body into the open file `fd` (at most maxBytes); `progress` hears
// (bytes expected, bytes received) as libcurl reports them. False with the reason.
bool downloadPackage(const std::string& url, int fd, uint64_t maxBytes,
                     const TransferOptions& options,
                     const std::function<void(int64_t, int64_t)>& progress, std::string& failure);

}  // namespace kite::extension
