/*
 * Fetches a version text into a string or a package into an open file over libcurl, each capped at
 * a byte limit. Both public functions fill a Sink and hand it to perform, which builds a fresh
 * easy handle, runs the transfer and turns any failure into a message. During the transfer,
 * receive counts and stores the bytes, and reportProgress checks the abort flag and forwards the
 * progress.
 */
#include "extensions/assets-manager/UpdateTransfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "kite/network/TransferSettings.h"

namespace kite::extension {

namespace {

// Seconds; used when the options give a connect timeout of zero.
constexpr long kDefaultConnectTimeout = 30;

struct EasyHandle {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Only one target is used: text when it is set, otherwise fd.
struct Sink {
  const TransferOptions* options;
  std::string* text = nullptr;  // the version text, or
  int fd = -1;                  // the package file
  uint64_t limit = 0;
  uint64_t received = 0;
  bool overLimit = false;
  bool writeFailed = false;
  const std::function<void(int64_t, int64_t)>* progress = nullptr;
};

size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // Checked before counting, so the limit is never passed. For example, with a limit of 100 and 90
  // bytes received, a 20-byte chunk is refused. Returning fewer bytes than given makes libcurl
  // stop with a write error.
  if (sink->received + bytes > sink->limit) {
    sink->overLimit = true;
    return 0;
  }
  sink->received += bytes;
  if (sink->text) {
    sink->text->append(data, bytes);
    return bytes;
  }
  size_t done = 0;
  // write may store only part of the chunk, so the loop continues from where it stopped and
  // retries after EINTR.
  while (done < bytes) {
    const ssize_t written = ::write(sink->fd, data + done, bytes - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      sink->writeFailed = true;
      return 0;
    }
    done += size_t(written);
  }
  return bytes;
}

int reportProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* sink = static_cast<Sink*>(user);
  // A nonzero return makes libcurl abort the transfer.
  if (sink->options->abort && sink->options->abort->load()) return 1;
  if (sink->progress && *sink->progress) (*sink->progress)(int64_t(total), int64_t(now));
  return 0;
}

bool perform(const std::string& url, Sink& sink, std::string& failure) {
  network::initialiseCurl();
  std::unique_ptr<CURL, EasyHandle> handle(curl_easy_init());
  if (!handle) {
    failure = "cannot make a transfer handle";
    return false;
  }
  CURL* curl = handle.get();
  char errorText[CURL_ERROR_SIZE] = {};
  // Failures accumulate in ok, so a single refused option fails the setup.
  bool ok = network::applyTransferSettings(curl);
  ok &= curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink) == CURLE_OK;
  // Together with the next line, this aborts a transfer that stays below 1 byte per second for 5
  // seconds.
  ok &= curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 5L) == CURLE_OK;
  const long connectTimeout =
      sink.options->connectTimeout ? long(sink.options->connectTimeout) : kDefaultConnectTimeout;
  ok &= curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout) == CURLE_OK;
  if (!ok) {
    failure = "the transfer cannot be set up";
    return false;
  }
  const CURLcode result = curl_easy_perform(curl);
  if (result == CURLE_OK) return true;
  // These flags come first because libcurl reports only a generic write error in these cases.
  if (sink.overLimit) {
    failure = "the answer is longer than " + std::to_string(sink.limit) + " bytes";
  } else if (sink.writeFailed) {
    failure = "cannot write the package file";
  } else {
    failure = errorText[0] ? errorText : curl_easy_strerror(result);
  }
  return false;
}

}  // namespace

bool fetchVersionText(const std::string& url, const TransferOptions& options, std::string& text,
                      std::string& failure) {
  // Cleared so the text holds only this answer, even after a failure.
  text.clear();
  Sink sink{&options};
  sink.text = &text;
  sink.limit = kMaxVersionTextBytes;
  return perform(url, sink, failure);
}

bool downloadPackage(const std::string& url, int fd, uint64_t maxBytes,
                     const TransferOptions& options,
                     const std::function<void(int64_t, int64_t)>& progress, std::string& failure) {
  // Bytes go to fd at its current offset.
  Sink sink{&options};
  sink.fd = fd;
  sink.limit = maxBytes;
  sink.progress = &progress;
  return perform(url, sink, failure);
}

}  // namespace kite::extension
