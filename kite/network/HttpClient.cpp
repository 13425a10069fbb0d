/*
 * Runs HTTP transfers through libcurl on one worker thread and hands the results back on the main
 * thread. send copies a request's method, address, body, headers and limits into a Job under
 * _requestMutex and wakes the worker. workerLoop takes jobs in order and transfer fills an
 * Outcome, which goes onto _responses under _responseMutex and queues one deliverOne on the
 * scheduler. deliverOne, on the main thread, turns the oldest Outcome into an HttpResponse, calls
 * the request's callback and drops both references. The destructor stops and joins the worker
 * before releasing what is left.
 */
#include "kite/network/HttpClient.h"

#include <curl/curl.h>

#include <cstring>
#include <system_error>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"
#include "kite/network/TransferSettings.h"

namespace kite::network {

namespace {

// Read by deliverOne, so a delivery still queued after destroyInstance finds null and does
// nothing.
HttpClient* s_httpClient = nullptr;

// Per-transfer context given to libcurl as the user data of the body, header and progress
// callbacks; it lives on transfer's stack for the length of curl_easy_perform.
struct TransferBuffers {
  std::vector<char>* body;
  std::vector<char>* header;
  size_t maxBody;
  const std::atomic<bool>* abort;
};

size_t appendHttpBody(char* data, size_t size, size_t count, void* target) {
  auto* buffers = static_cast<TransferBuffers*>(target);
  // The limit is checked before appending, so the body never grows past maxBody.
  const size_t length = size * count;
  if (buffers->body->size() + length > buffers->maxBody) return 0;  // fails the transfer
  buffers->body->insert(buffers->body->end(), data, data + length);
  return length;
}

size_t appendHttpHeader(char* data, size_t size, size_t count, void* target) {
  auto* buffers = static_cast<TransferBuffers*>(target);
  const size_t length = size * count;
  // Headers are held to the same limit, counted separately from the body.
  if (buffers->header->size() + length > buffers->maxBody) return 0;
  buffers->header->insert(buffers->header->end(), data, data + length);
  return length;
}

// A nonzero return makes libcurl abort, which is how the destructor's _abort cuts a transfer in
// flight; libcurl calls this only because transfer turns NOPROGRESS off.
int abortHttpTransfer(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TransferBuffers*>(target)->abort->load() ? 1 : 0;
}

bool followRedirects(CURL* curl) {
  return curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(HttpClient::kMaxRedirects)) == CURLE_OK;
}

}  // namespace

HttpClient* HttpClient::getInstance() {
  if (!s_httpClient) {
    // Registered only on the first creation, so the client is ended once at program end.
    atProgramEnd(EndStep::kHttpRequests, destroyInstance);
    s_httpClient = new HttpClient();
  }
  return s_httpClient;
}

void HttpClient::destroyInstance() {
  HttpClient* client = s_httpClient;
  // Cleared before the delete so deliverOne calls already queued see no client.
  s_httpClient = nullptr;
  delete client;
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(_requestMutex);
    // Set under the mutex so the worker's wait predicate cannot miss it. _abort then stops a
    // transfer already running, because the worker checks _stopping only between jobs.
    _stopping = true;
  }
  _abort = true;
  _wake.notify_all();
  if (_worker.joinable()) _worker.join();
  // The worker has ended: what it left is the main thread's alone. Every request left is one
  // whose callback never runs: not sent, cut in flight, or answered but not delivered.
  std::vector<HttpRequest*> cut;
  for (Job& job : _requests) cut.push_back(job.request);
  for (Outcome& outcome : _responses) cut.push_back(outcome.request);
  for (HttpRequest* request : cut) {
    log("HTTP client: the request to %s is cut: the client is ending",
        loggedAddress(request->getUrl()).c_str());
    request->release();
  }
  if (_scheduler) _scheduler->release();
}

void HttpClient::send(HttpRequest* request) {
  startWorker();
  // The worker is started first, so a null request still starts it.
  if (!request) return;
  request->retain();
  {
    std::lock_guard lock(_requestMutex);
    // Everything the worker needs is copied here, including the current timeouts and size limit.
    // Setter calls made after this affect only later sends, and the worker never reads the
    // request.
    _requests.push_back({request, request->getRequestType(), request->getUrl(),
                         request->getRequestData(), request->getHeaders(), _timeoutForConnect,
                         _timeoutForRead, _maxResponseSize});
  }
  _wake.notify_one();
}

void HttpClient::startWorker() {
  // If starting the thread failed earlier, _worker is not joinable and the next send tries again;
  // jobs already queued wait until then.
  if (_worker.joinable()) return;
  initialiseCurl();
  if (!_scheduler) {
    // Fetched and retained on the main thread; the worker uses this pointer only to queue
    // deliveries.
    _scheduler = Director::getInstance()->getScheduler();
    _scheduler->retain();
  }
  try {
    _worker = std::thread([this] { workerLoop(); });
  } catch (const std::system_error& error) {
    log("HTTP client: cannot start its worker: %s", error.what());
  }
}

void HttpClient::workerLoop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_requestMutex);
      // The predicate guards against spurious wakeups. _stopping wins even with jobs still queued,
      // which the destructor then releases.
      _wake.wait(lock, [this] { return _stopping || !_requests.empty(); });
      if (_stopping) return;
      job = std::move(_requests.front());
      _requests.pop_front();
    }
    Outcome outcome;
    outcome.request = job.request;
    transfer(job, outcome);
    {
      std::lock_guard lock(_responseMutex);
      _responses.push_back(std::move(outcome));
    }
    {
      std::lock_guard lock(_requestMutex);
      // Checked again so no delivery is queued once the destructor has begun; the outcome stays in
      // _responses for the destructor to release.
      if (_stopping) return;
    }
    // One deliverOne is queued per stored outcome, so each call pops exactly one.
    _scheduler->performFunctionInMainThread(&HttpClient::deliverOne);
  }
}

void HttpClient::transfer(const Job& job, Outcome& outcome) {
  if (job.type == HttpRequest::Type::UNKNOWN) {
    outcome.error = "the request has no method";
    return;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    outcome.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return;
  }
  // Cleared so a failure libcurl leaves unexplained gives an empty error rather than an earlier
  // transfer's text.
  _errorBuffer[0] = '\0';
  TransferBuffers buffers{&outcome.body, &outcome.header, job.maxResponseSize, &_abort};
  curl_slist* headers = nullptr;
  for (const std::string& line : job.headers) headers = curl_slist_append(headers, line.c_str());

  // Each step runs only while every earlier one succeeded. The first failing option skips the rest
  // and the transfer, leaving succeeded false.
  bool ok = curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, _errorBuffer) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(job.timeoutForRead)) == CURLE_OK;
  ok =
      ok && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(job.timeoutForConnect)) == CURLE_OK;
  ok = ok && applyTransferSettings(curl);
  if (ok && headers) ok = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendHttpBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffers) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHttpHeader) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_HEADERDATA, &buffers) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortHttpTransfer) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &buffers) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  const char* body = job.body.empty() ? nullptr : job.body.data();
  const auto bodyLength = static_cast<curl_off_t>(job.body.size());
  // Only GET and DELETE follow redirects. POST and PUT send the body through POSTFIELDS, and PUT
  // does so by renaming the method.
  switch (job.type) {
    case HttpRequest::Type::GET:
      ok = ok && followRedirects(curl);
      break;
    case HttpRequest::Type::POST:
      ok = ok && curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK;
      ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body) == CURLE_OK;
      ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, bodyLength) == CURLE_OK;
      break;
    case HttpRequest::Type::PUT:
      ok = ok && curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT") == CURLE_OK;
      ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body) == CURLE_OK;
      ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, bodyLength) == CURLE_OK;
      break;
    case HttpRequest::Type::DELETE:
      ok = ok && curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK;
      ok = ok && followRedirects(curl);
      break;
    case HttpRequest::Type::UNKNOWN:
      ok = false;
      break;
  }
  if (ok) {
    long code = -1;
    // code stays -1 if the transfer or the status lookup fails. A 404 is recorded but leaves
    // succeeded false, while a 204 succeeds.
    if (curl_easy_perform(curl) == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) {
      outcome.responseCode = code;
      outcome.succeeded = code >= 200 && code <= 299;
    }
  }
  if (!outcome.succeeded) {
    // Forces a terminator so the copy stops inside the 256-byte buffer.
    _errorBuffer[sizeof _errorBuffer - 1] = '\0';
    outcome.error = _errorBuffer;
  }
  // The handle is cleaned up before the header list it was given.
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
}

void HttpClient::deliverOne() {
  // Static because the scheduler calls it without an object; it reaches the client through the
  // global pointer.
  HttpClient* client = s_httpClient;
  if (!client) return;
  Outcome outcome;
  {
    std::lock_guard lock(client->_responseMutex);
    if (client->_responses.empty()) return;
    outcome = std::move(client->_responses.front());
    client->_responses.pop_front();
  }
  HttpRequest* request = outcome.request;
  auto* response = new HttpResponse(request);
  response->_succeeded = outcome.succeeded;
  response->_responseCode = outcome.responseCode;
  response->_responseData = std::move(outcome.body);
  response->_responseHeader = std::move(outcome.header);
  response->_errorBuffer = std::move(outcome.error);
  // A callback takes precedence over a target and selector; with neither, the response is built
  // and released unseen.
  if (request->getCallback()) {
    request->getCallback()(client, response);
  } else if (request->getTarget() && request->getSelector()) {
    (request->getTarget()->*request->getSelector())(client, response);
  }
  response->release();
  // Balances the retain in send.
  request->release();
}

}  // namespace kite::network
