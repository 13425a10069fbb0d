/*
 * Runs HTTP requests through libcurl, either blocking in `send` or on a worker thread in
 * `sendAsynchronous`, and builds URLs and form bodies. `send` makes one easy handle per call, caps
 * the reply body through `appendBody` and turns libcurl failures into a transport-error response.
 * `sendAsynchronous` counts each request in `s_pending` and hands it to the `RequestThreads`
 * registry, which joins finished threads whenever a new one starts. `finish` is registered once as
 * a program-end step and waits a bounded time for what is left.
 */
#include "shell/net/ShellHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/network/TransferSettings.h"

namespace {

// Counts requests from `sendAsynchronous` whose completion has not returned. It is raised before
// the thread starts and lowered after the completion, so a thread that was detached still counts.
std::atomic<int> s_pending{0};

// The body received so far and the most it may grow to.
struct BodySink {
  std::string* body;
  size_t limit;
};

// Write callback that accepts a chunk only if it fits in what the limit leaves. With the default 4
// MiB limit (4194304) and 4194000 bytes already held, 304 bytes remain, so a 400-byte chunk
// returns 0, the transfer fails and `send` clears the partial body.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  // Returning less than given makes libcurl end the transfer with a write error.
  if (size * count > sink->limit - std::min(sink->limit, sink->body->size())) return 0;
  sink->body->append(data, size * count);
  return size * count;
}

}  // namespace

ShellHttpResponse ShellHttp::send(const ShellHttpRequest& request) {
  kite::network::initialiseCurl();
  ShellHttpResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.transportError = true;
    response.errorCode = CURLE_FAILED_INIT;
    response.errorDescription = curl_easy_strerror(CURLE_FAILED_INIT);
    return response;
  }
  // libcurl writes its detailed message here; the array must live until `curl_easy_perform`
  // returns, which it does on this stack frame.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;

  kite::network::applyTransferSettings(curl);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  BodySink sink{&response.body, request.maxBodyBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Only POST sends the body and content type; any other method is set as a custom verb and sends
  // no body.
  if (request.method == "POST") {
    headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CURLcode result = curl_easy_perform(curl);
  // The status is read only when the transfer completed; otherwise it stays 0 and any partial body
  // is dropped, as the response type promises for transport errors.
  if (result == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.statusCode);
  } else {
    response.transportError = true;
    response.errorCode = result;
    response.errorDescription = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
    response.body.clear();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

namespace {

// The request threads, joined once their work is done: a thread still alive when the
// process exits would take its TLS library state with it unreleased.
class RequestThreads {
 public:
  static RequestThreads& instance() {
    // Made once, on first use, and never deleted, so no joinable std::thread is ever destroyed;
    // that first call also registers `finish` as the program-end step.
    static RequestThreads* threads = [] {
      auto* made = new RequestThreads();
      kite::atProgramEnd(kite::EndStep::kShellRequests, [] { ShellHttp::finish(); });
      return made;
    }();
    return *threads;
  }

  // `cutLine` is what the log says should the end leave the work unfinished.
  void start(std::function<void()> work, std::string cutLine) {
    // The flag is shared with the thread and set as its last act, so `joinFinished` joins only
    // threads whose work is done and each join returns at once.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
      work();
      *done = true;
    });
    std::lock_guard lock(_mutex);
    joinFinished();
    _threads.push_back({std::move(thread), std::move(done), std::move(cutLine)});
  }

  // Waits up to `limit` for the work under way; what takes longer is named and left behind.
  void finish(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::lock_guard lock(_mutex);
    // Polls every 5 ms while holding the lock, so a `start` from another thread waits until this
    // returns. With the 2-second default, work still running after 2000 ms is logged by its cut
    // line and detached.
    while (true) {
      joinFinished();
      if (_threads.empty() || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (Entry& entry : _threads) {
      kite::log("%s", entry.cutLine.c_str());
      entry.thread.detach();
    }
    _threads.clear();
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::string cutLine;
  };

  void joinFinished() {
    for (auto it = _threads.begin(); it != _threads.end();) {
      if (*it->done) {
        it->thread.join();
        it = _threads.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex _mutex;
  std::vector<Entry> _threads;
};

}  // namespace

void ShellHttp::sendAsynchronous(ShellHttpRequest request,
                                 std::function<void(const ShellHttpResponse&)> completion) {
  struct Job {
    ShellHttpRequest request;
    std::function<void(const ShellHttpResponse&)> completion;
  };
  // An empty cut line is filled in here, while the URL is still at hand to name.
  std::string cutLine = request.cutLine.empty()
                            ? "the HTTP request to " + kite::network::loggedAddress(request.url) +
                                  " is cut: the client is ending"
                            : request.cutLine;
  // Held by a shared pointer so the worker lambda stays copyable for std::function and the request
  // outlives this call.
  auto job = std::make_shared<Job>(Job{std::move(request), std::move(completion)});
  // Counted before the thread exists, so `pendingRequests` already includes a request that is only
  // about to start.
  ++s_pending;
  try {
    RequestThreads::instance().start(
        [job] {
          ShellHttpResponse response = send(job->request);
          if (job->completion) job->completion(response);
          --s_pending;
        },
        std::move(cutLine));
  } catch (const std::system_error& error) {
    // No thread to send it on: the request fails like a transport error, on this thread.
    --s_pending;
    kite::log("HTTP request to %s not sent: %s", kite::loggedText(job->request.url).c_str(),
              error.what());
    // When no thread can be started, the completion still runs once, with CURLE_FAILED_INIT and
    // the thread error's text.
    ShellHttpResponse failed;
    failed.transportError = true;
    failed.errorCode = CURLE_FAILED_INIT;
    failed.errorDescription = error.what();
    if (job->completion) job->completion(failed);
  }
}

int ShellHttp::pendingRequests() { return s_pending.load(); }

void ShellHttp::finish(std::chrono::milliseconds limit) {
  RequestThreads::instance().finish(limit);
}

void ShellHttp::setCertificateAuthorityFile(const std::string& path) {
  kite::network::setCertificateAuthorityFile(path);
}

std::string ShellHttp::certificateAuthorityFile() {
  return kite::network::certificateAuthorityFile();
}

std::string ShellHttp::urlWithTimestamp(const std::string& url) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return url +
         "?t=" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string ShellHttp::formEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size() * 3);
  // Each byte is encoded on its own, so a two-byte UTF-8 character becomes two %XX groups. For
  // example, "a b/" gives "a+b%2F", because '/' is 0x2F: the high nibble is 2 and the low nibble
  // is F.
  for (unsigned char c : value) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      encoded += static_cast<char>(c);
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

// For example, {{"a","x y"},{"b","1&2"}} gives "a=x+y&b=1%262", and an empty list gives the empty
// text.
std::string ShellHttp::formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name + '=' + formEncode(value);
  }
  return body;
}
