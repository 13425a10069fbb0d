#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kite/base/Ref.h"

namespace kite::network {
class HttpClient;
class HttpRequest;
class HttpResponse;
}  // namespace kite::network

// The scripts' "cc.XMLHttpRequest": open a method and URL, add request headers, send, and get
// the handler registered for XMLHTTPREQUEST_READY_STATE_CHANGE called once per answer on the
// main thread; then read status, headers and the body as text or bytes. Transfers go through
// kite::network::HttpClient; gzip bodies are inflated (capped).
//
// Ownership: "new" returns the object autoreleased. It holds its HTTP request until "send";
// the request then retains the object as its callback target until the answer has been
// delivered. A later "open" makes a new request, so one object may be used again.
// Main thread.
class LuaMinXmlHttpRequest : public kite::Ref {
 public:
  enum class ReadyState { UNSENT = 0, OPENED = 1, DONE = 4 };
  enum class ResponseType { STRING = 0, ARRAY_BUFFER = 1, JSON = 4 };

  // The largest inflated gzip body; a larger one counts as not inflated.
  static constexpr size_t kMaxInflatedSize = 32u << 20;

  LuaMinXmlHttpRequest();
  ~LuaMinXmlHttpRequest() override;

  void open(const std::string& method, const std::string& url, bool isAsync);
  // Sends with the given body when the method is "post" or "POST".
  void send(const std::string* body);
  void setRequestHeader(const std::string& name, const std::string& value);
  std::string getAllResponseHeaders() const;
  std::optional<std::string> getResponseHeader(const std::string& name) const;

  // Called by the HTTP client on the main thread.
  void onResponse(kite::network::HttpClient* client, kite::network::HttpResponse* response);

  // Header fields (trimmed values, later ones of a name win) and the status text ("code
  // reason") of raw header bytes, as received.
  static void parseResponseHeaders(std::string_view bytes,
                                   std::map<std::string, std::string>& fields,
                                   std::string& statusText);
  // A gzip or zlib body inflated, or nothing when it is not valid or inflates past `cap`.
  static std::optional<std::string> inflateBody(std::string_view body,
                                                size_t cap = kMaxInflatedSize);

  ReadyState _readyState = ReadyState::UNSENT;
  int _status = 0;
  std::string _statusText;
  ResponseType _responseType = ResponseType::STRING;
  unsigned int _timeout = 0;
  bool _isAsync = true;
  bool _withCredentials = true;
  std::string _url;
  std::string _method;
  std::string _data;  // the body of the last successful answer, whole
  std::map<std::string, std::string> _responseHeaders;
  std::map<std::string, std::string> _requestHeaders;

 private:
  kite::network::HttpRequest* _httpRequest;  // owned until "send"; null afterwards
};
