#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kite/base/Ref.h"

namespace kite::network {

class HttpClient;
class HttpResponse;

using SEL_HttpResponse = void (Ref::*)(HttpClient* client, HttpResponse* response);
#define httpresponse_selector(_SELECTOR) static_cast<kite::network::SEL_HttpResponse>(&_SELECTOR)

// One HTTP request for HttpClient::send. The caller fills it, sends it and may release it at
// once: the client keeps it alive until its response has been delivered. A set target is
// retained until the request is destroyed. Main thread.
class HttpRequest : public Ref {
 public:
  enum class Type { GET, POST, PUT, DELETE, UNKNOWN };
  using Callback = std::function<void(HttpClient*, HttpResponse*)>;

  HttpRequest() = default;
  ~HttpRequest() override;

  void setRequestType(Type type) { _requestType = type; }
  Type getRequestType() const { return _requestType; }
  void setUrl(const std::string& url) { _url = url; }
  const std::string& getUrl() const { return _url; }
  // The body of POST and PUT, copied.
  void setRequestData(const char* data, size_t length) { _requestData.assign(data, data + length); }
  const std::vector<char>& getRequestData() const { return _requestData; }
  void setTag(const std::string& tag) { _tag = tag; }
  const std::string& getTag() const { return _tag; }
  // The target is retained while set; the callback, when set, is used instead.
  void setResponseCallback(Ref* target, SEL_HttpResponse selector);
  void setResponseCallback(Callback callback) { _callback = std::move(callback); }
  Ref* getTarget() const { return _target; }
  SEL_HttpResponse getSelector() const { return _selector; }
  const Callback& getCallback() const { return _callback; }
  void setUserData(void* userData) { _userData = userData; }
  void* getUserData() const { return _userData; }
  // Complete header lines ("Name: value", no line end); replaces the previous list.
  void setHeaders(std::vector<std::string> headers) { _headers = std::move(headers); }
  const std::vector<std::string>& getHeaders() const { return _headers; }

 private:
  Type _requestType = Type::UNKNOWN;
  std::string _url;
  std::vector<char> _requestData;
  std::string _tag;
  Ref* _target = nullptr;
  SEL_HttpResponse _selector = nullptr;
  Callback _callback;
  void* _userData = nullptr;
  std::vector<std::string> _headers;
};

}  // namespace kite::network
