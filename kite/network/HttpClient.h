#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kite/network/HttpRequest.h"
#include "kite/network/HttpResponse.h"

namespace kite {
class Scheduler;
}

namespace kite::network {

// Performs HTTP transfers for the scripts without blocking the main thread. One worker thread,
// started by the first `send`, runs one transfer at a time in arrival order; each response
// reaches its request's callback on the main thread during a later scheduler update.
//
// Ownership: `send` keeps the request alive until its response has been delivered; only the
// main thread retains or releases requests and responses (the worker copies what it needs).
// `destroyInstance` aborts a transfer in progress, joins the worker and releases every request
// still pending, naming each in a line (its address, TransferSettings.h): their responses are
// never delivered.
//
// Transfers verify TLS peers and allow http and https only (TransferSettings.h). A failure
// (transport error, status outside 200-299, a body over the size limit, a request whose type
// was never set) arrives as a response with `isSucceed` false. GET and DELETE follow at most
// kMaxRedirects redirects; one more fails the transfer.
//
// Thread: the main thread (the director's scheduler must exist before the first `send`).
class HttpClient {
 public:
  static HttpClient* getInstance();
  static void destroyInstance();

  // A null request only starts the worker.
  void send(HttpRequest* request);

  // Seconds; 30 and 60 unless a test changes them. Read when a request is sent.
  void setTimeoutForConnect(int seconds) { _timeoutForConnect = seconds; }
  int getTimeoutForConnect() const { return _timeoutForConnect; }
  void setTimeoutForRead(int seconds) { _timeoutForRead = seconds; }
  int getTimeoutForRead() const { return _timeoutForRead; }
  // A longer body fails the transfer.
  void setMaxResponseSize(size_t bytes) { _maxResponseSize = bytes; }
  size_t getMaxResponseSize() const { return _maxResponseSize; }
  static constexpr size_t kDefaultMaxResponseSize = 32u << 20;
  static constexpr int kMaxRedirects = 10;

 private:
  struct Job {
    HttpRequest* request;  // retained by `send`, touched by the main thread only
    HttpRequest::Type type;
    std::string url;
    std::vector<char> body;
    std::vector<std::string> headers;
    int timeoutForConnect;
    int timeoutForRead;
    size_t maxResponseSize;
  };
  struct Outcome {
    HttpRequest* request;
    bool succeeded = false;
    int64_t responseCode = -1;
    std::vector<char> body;
    std::vector<char> header;
    std::string error;
  };

  HttpClient() = default;
  ~HttpClient();

  void startWorker();
  void workerLoop();
  void transfer(const Job& job, Outcome& outcome);
  // Hands the oldest finished response to its callback; queued once per response.
  static void deliverOne();

  int _timeoutForConnect = 30;
  int _timeoutForRead = 60;
  size_t _maxResponseSize = kDefaultMaxResponseSize;

  std::mutex _requestMutex;
  std::condition_variable _wake;
  std::deque<Job> _requests;
  bool _stopping = false;

  std::mutex _responseMutex;
  std::deque<Outcome> _responses;

  std::thread _worker;
  std::atomic<bool> _abort{false};
  Scheduler* _scheduler = nullptr;  // retained while the worker runs
  char _errorBuffer[256] = {};      // the worker's alone
};

}  // namespace kite::network
