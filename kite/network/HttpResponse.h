#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kite/base/Ref.h"
#include "kite/network/HttpRequest.h"

namespace kite::network {

// The outcome of one HttpRequest, made by the client on the main thread and handed to the
// request's callback, which retains it to keep it. Retains its request. Main thread.
class HttpResponse : public Ref {
 public:
  explicit HttpResponse(HttpRequest* request);
  ~HttpResponse() override;

  HttpRequest* getHttpRequest() const { return _request; }
  // True when the transfer completed with a status from 200 to 299.
  bool isSucceed() const { return _succeeded; }
  // The body exactly as received (also for error statuses).
  const std::vector<char>& getResponseData() const { return _responseData; }
  // Every header line as received, line ends included; every response of a redirect chain.
  const std::vector<char>& getResponseHeader() const { return _responseHeader; }
  // The HTTP status, or -1 when none was obtained.
  int64_t getResponseCode() const { return _responseCode; }
  // libcurl's error text of a failed transfer, or "".
  const std::string& getErrorBuffer() const { return _errorBuffer; }

 private:
  friend class HttpClient;

  HttpRequest* _request;
  bool _succeeded = false;
  std::vector<char> _responseData;
  std::vector<char> _responseHeader;
  int64_t _responseCode = -1;
  std::string _errorBuffer;
};

}  // namespace kite::network
