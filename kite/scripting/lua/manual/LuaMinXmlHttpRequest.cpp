// "cc.XMLHttpRequest": the scripts' HTTP requests (LuaMinXmlHttpRequest.h) and their Lua face.
// Written by hand: the class has variables and keeps a Lua handler.
#include "kite/scripting/lua/manual/LuaMinXmlHttpRequest.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "kite/base/ScriptSupport.h"
#include "kite/network/HttpClient.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaModules.h"
#include "kite/scripting/lua/LuaStack.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"

using kite::network::HttpRequest;
using HandlerType = kite::ScriptHandlerMgr::HandlerType;

namespace {

// Size of the stack buffer that each inflate call fills; a call that fills it completely means
// more output may follow.
constexpr size_t kInflateChunk = 5840;
// Step by which the reserved capacity of the inflated output grows, and the size of its first
// reservation.
constexpr size_t kInflateStep = 2048;

// Strips spaces, tabs and carriage returns from both ends, so " \tgzip\r" gives "gzip"; text made
// only of those characters gives an empty view.
std::string_view trimmedHeaderText(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Each object starts out holding one request; open and send build a new one whenever an earlier
// send has cleared the pointer.
LuaMinXmlHttpRequest::LuaMinXmlHttpRequest() : _httpRequest(new HttpRequest()) {}

// Drops every Lua handler registered for this object, so none is called for it afterwards, and
// releases the request if it is still held, which is the case until send runs.
LuaMinXmlHttpRequest::~LuaMinXmlHttpRequest() {
  kite::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
  if (_httpRequest) _httpRequest->release();
}

// Stores the url, method and async flag, moves to OPENED and sets up the held request.
void LuaMinXmlHttpRequest::open(const std::string& method, const std::string& url, bool isAsync) {
  if (!_httpRequest) _httpRequest = new HttpRequest();
  _url = url;
  _method = method;
  _readyState = ReadyState::OPENED;
  _isAsync = isAsync;
  // A url longer than five characters that ends in ".json" switches the response type to JSON; any
  // other url leaves the current type as it is, so an earlier JSON setting stays.
  if (url.size() > 5 && url.compare(url.size() - 5, 5, ".json") == 0) {
    _responseType = ResponseType::JSON;
  }
  // Only "post" and "POST" map to POST; any other method, such as "PUT" or "Post", is sent as GET.
  _httpRequest->setRequestType(method == "post" || method == "POST" ? HttpRequest::Type::POST
                                                                    : HttpRequest::Type::GET);
  _httpRequest->setUrl(url);
}

void LuaMinXmlHttpRequest::send(const std::string* body) {
  if (!_httpRequest) _httpRequest = new HttpRequest();
  // The body is attached only to a POST with a non-empty body; for any other method it is dropped.
  if (body && !body->empty() && (_method == "post" || _method == "POST")) {
    _httpRequest->setRequestData(body->data(), body->size());
  }
  std::vector<std::string> lines;
  // Each stored header becomes one "name: value" line; headers are set only when at least one was
  // added.
  for (const auto& [name, value] : _requestHeaders) lines.push_back(name + ": " + value);
  if (!lines.empty()) _httpRequest->setHeaders(std::move(lines));
  // The response comes back through onResponse on this same object.
  _httpRequest->setResponseCallback(this, httpresponse_selector(LuaMinXmlHttpRequest::onResponse));
  kite::network::HttpClient::getInstance()->send(_httpRequest);
  // After handing the request to the client, this object drops its reference and clears the
  // pointer, so the next open or send builds a new request.
  _httpRequest->release();
  _httpRequest = nullptr;
}

void LuaMinXmlHttpRequest::setRequestHeader(const std::string& name, const std::string& value) {
  // A repeated name is appended with a comma and no space: setting Accept to "a" and then to "b"
  // stores "a,b".
  auto found = _requestHeaders.find(name);
  if (found != _requestHeaders.end()) {
    found->second += "," + value;
  } else {
    _requestHeaders[name] = value;
  }
}

// Gives one "name: value" line per parsed response header, each ending in a newline, in the map's
// name order.
std::string LuaMinXmlHttpRequest::getAllResponseHeaders() const {
  std::string all;
  for (const auto& [name, value] : _responseHeaders) all += name + ": " + value + "\n";
  return all;
}

// The lookup is by exact name, so the case must match the parsed header; an absent name gives
// nullopt, which the Lua getter turns into no result.
std::optional<std::string> LuaMinXmlHttpRequest::getResponseHeader(const std::string& name) const {
  auto found = _responseHeaders.find(name);
  if (found == _responseHeaders.end()) return std::nullopt;
  return found->second;
}

// Splits the raw header block into lines on '\n' and drops a trailing '\r' from each line.
void LuaMinXmlHttpRequest::parseResponseHeaders(std::string_view bytes,
                                                std::map<std::string, std::string>& fields,
                                                std::string& statusText) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    // A line with a colon is a field: the name is kept untrimmed and the value is trimmed, and a
    // later line with the same name overwrites the earlier value.
    if (colon != std::string_view::npos) {
      fields[std::string(line.substr(0, colon))] = trimmedHeaderText(line.substr(colon + 1));
      continue;
    }
    // A line without a colon is split into space-separated tokens, and runs of spaces are skipped.
    std::vector<std::string_view> tokens;
    size_t position = 0;
    while (position < line.size()) {
      const size_t start = line.find_first_not_of(' ', position);
      if (start == std::string_view::npos) break;
      const size_t stop = std::min(line.find(' ', start), line.size());
      tokens.push_back(line.substr(start, stop - start));
      position = stop;
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
      // A token containing "HTTP" takes the next two tokens as the code and the reason, so
      // "HTTP/1.1 200 OK" gives statusText "200 OK"; missing tokens become empty.
      if (tokens[i].find("HTTP") == std::string_view::npos) continue;
      const std::string_view code = i + 1 < tokens.size() ? tokens[i + 1] : std::string_view();
      const std::string_view reason = i + 2 < tokens.size() ? tokens[i + 2] : std::string_view();
      statusText = std::string(code) + " " + std::string(reason);
      i += 2;
    }
  }
}

// Inflates a gzip or zlib body; gives nullopt when zlib cannot start, when the data is bad, or
// when the output would exceed cap bytes.
std::optional<std::string> LuaMinXmlHttpRequest::inflateBody(std::string_view body, size_t cap) {
  z_stream stream{};
  // 47 is 15 window bits plus 32, which lets zlib detect either a gzip or a zlib header.
  const int started = inflateInit2(&stream, 47);
  if (started != Z_OK) {
    std::printf("inflateInit2 error:%d\n", started);
    return std::nullopt;
  }
  // zlib only reads through next_in, so casting away const leaves the body untouched.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  std::string output;
  output.reserve(kInflateStep);
  unsigned char chunk[kInflateChunk];
  for (;;) {
    stream.next_out = chunk;
    stream.avail_out = kInflateChunk;
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
        result == Z_STREAM_ERROR) {
      inflateEnd(&stream);
      return std::nullopt;
    }
    // The amount of the chunk that this inflate call filled.
    const size_t produced = kInflateChunk - stream.avail_out;
    // The check comes before the append, so the output never grows past cap.
    if (output.size() + produced > cap) {
      inflateEnd(&stream);
      return std::nullopt;
    }
    size_t capacity = output.capacity();
    while (capacity <= output.size() + kInflateChunk) capacity += kInflateStep;
    output.reserve(capacity);
    output.append(reinterpret_cast<const char*>(chunk), produced);
    // A chunk left partly empty means inflate had no more output to give, so the loop ends.
    if (stream.avail_out != 0) break;
  }
  inflateEnd(&stream);
  return output;
}

void LuaMinXmlHttpRequest::onResponse(kite::network::HttpClient*,
                                      kite::network::HttpResponse* response) {
  // A failed request sets status to 0 and leaves readyState and the data as they were, but the
  // handler below is still notified.
  if (!response->isSucceed()) {
    _status = 0;
  } else {
    const std::vector<char>& header = response->getResponseHeader();
    parseResponseHeaders(std::string_view(header.data(), header.size()), _responseHeaders,
                         _statusText);
    const std::vector<char>& body = response->getResponseData();
    std::string text(body.begin(), body.end());
    // The body is inflated only when Content-Encoding contains "gzip"; if inflating fails, the raw
    // bytes are kept.
    auto encoding = _responseHeaders.find("Content-Encoding");
    if (encoding != _responseHeaders.end() && encoding->second.find("gzip") != std::string::npos) {
      if (std::optional<std::string> inflated = inflateBody(text)) text = std::move(*inflated);
    }
    _readyState = ReadyState::DONE;
    _status = static_cast<int>(response->getResponseCode());
    // The text is appended, not replaced, to the data that responseText and response read.
    _data += text;
  }
  // A handler of 0 means no Lua function is registered for this object.
  const int handler = kite::ScriptHandlerMgr::getInstance()->getObjectHandler(
      this, HandlerType::XMLHTTPREQUEST_READY_STATE_CHANGE);
  if (handler == 0) return;
  kite::ScriptEngineProtocol* engine = kite::ScriptEngineManager::getInstance()->getScriptEngine();
  if (!engine) return;
  // The handler id travels in a common script event with an empty name, and the engine calls the
  // handler.
  kite::CommonScriptData data(handler, "");
  kite::ScriptEvent event(kite::kCommonEvent, &data);
  engine->sendEvent(&event);
}

// --- Lua face ---

namespace {

constexpr const char* kXhrType = "cc.XMLHttpRequest";

// Null when toSelf rejects argument 1 for this type.
LuaMinXmlHttpRequest* xhrSelf(lua_State* L, const char* function) {
  LuaMinXmlHttpRequest* self = nullptr;
  return kite::lua::toSelf(L, kXhrType, function, &self) ? self : nullptr;
}

// Missing or non-string arguments give an empty string; numbers count as strings in Lua and are
// converted, and using the length keeps any embedded zero bytes.
std::string xhrStringArgument(lua_State* L, int index) {
  std::string text;
  if (lua_gettop(L) >= index && lua_isstring(L, index)) {
    size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    text.assign(bytes, length);
  }
  return text;
}

int xhrNew(lua_State* L) {
  auto* request = kite::autoreleased(new LuaMinXmlHttpRequest());
  kite::lua::pushObject(L, kXhrType, request);
  return 1;
}

int xhrOpen(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "open");
  if (!self || lua_gettop(L) < 3) return 0;
  // Without a fourth argument the request is asynchronous; a fourth argument of nil or false makes
  // it synchronous.
  const bool isAsync = lua_gettop(L) >= 4 ? lua_toboolean(L, 4) != 0 : true;
  self->open(xhrStringArgument(L, 2), xhrStringArgument(L, 3), isAsync);
  return 0;
}

int xhrSend(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "send");
  if (!self) return 0;
  // A body is passed only when send gets exactly one string or number; any other call sends with
  // no body.
  if (lua_gettop(L) == 2 && lua_isstring(L, 2)) {
    const std::string body = xhrStringArgument(L, 2);
    self->send(&body);
  } else {
    self->send(nullptr);
  }
  return 0;
}

int xhrAbort(lua_State* L) {
  xhrSelf(L, "abort");
  return 0;
}

int xhrSetRequestHeader(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "setRequestHeader");
  if (!self || lua_gettop(L) != 3) return 0;
  self->setRequestHeader(xhrStringArgument(L, 2), xhrStringArgument(L, 3));
  return 0;
}

int xhrGetAllResponseHeaders(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "getAllResponseHeaders");
  if (!self || lua_gettop(L) != 1) return 0;
  const std::string all = self->getAllResponseHeaders();
  lua_pushlstring(L, all.data(), all.size());
  return 1;
}

int xhrGetResponseHeader(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "getResponseHeader");
  if (!self || lua_gettop(L) != 2) return 0;
  std::optional<std::string> value = self->getResponseHeader(xhrStringArgument(L, 2));
  if (!value) return 0;
  lua_pushlstring(L, value->data(), value->size());
  return 1;
}

int xhrRegisterScriptHandler(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "registerScriptHandler");
  if (!self || lua_gettop(L) != 2 || !lua_isfunction(L, 2)) return 0;
  kite::ScriptHandlerMgr::getInstance()->addObjectHandler(
      self, toluafix_ref_function(L, 2, 0), HandlerType::XMLHTTPREQUEST_READY_STATE_CHANGE);
  return 0;
}

int xhrUnregisterScriptHandler(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "unregisterScriptHandler");
  if (!self || lua_gettop(L) != 1) return 0;
  kite::ScriptHandlerMgr::getInstance()->removeObjectHandler(
      self, HandlerType::XMLHTTPREQUEST_READY_STATE_CHANGE);
  return 0;
}

// Variables: the getter gets (object), the setter (object, value).
int xhrGetResponseType(lua_State* L) {
  // Pushes the response type as the integer value of its enum.
  LuaMinXmlHttpRequest* self = xhrSelf(L, "responseType");
  if (!self) return 0;
  lua_pushinteger(L, static_cast<int>(self->_responseType));
  return 1;
}

int xhrSetResponseType(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "responseType");
  // A value that is not a number leaves the type unchanged.
  if (!self || !lua_isnumber(L, 2)) return 0;
  int value = 0;
  kite::lua::toIntOrZero(L, 2, &value);
  self->_responseType = static_cast<LuaMinXmlHttpRequest::ResponseType>(value);
  return 0;
}

int xhrGetWithCredentials(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "withCredentials");
  if (!self) return 0;
  lua_pushboolean(L, self->_withCredentials);
  return 1;
}

int xhrSetWithCredentials(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "withCredentials");
  if (!self) return 0;
  // Any value sets the flag; only nil and false give false.
  self->_withCredentials = lua_toboolean(L, 2) != 0;
  return 0;
}

int xhrGetTimeout(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "timeout");
  if (!self) return 0;
  lua_pushnumber(L, self->_timeout);
  return 1;
}

int xhrSetTimeout(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "timeout");
  if (!self || !lua_isnumber(L, 2)) return 0;
  const double value = lua_tonumber(L, 2);
  // Values at or below zero, NaN, and values from 2^32 upward all store 0; fractions are
  // truncated, so 2.9 stores 2.
  self->_timeout = value > 0 && value < 4294967296.0 ? static_cast<unsigned int>(value) : 0;
  return 0;
}

int xhrGetReadyState(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "readyState");
  if (!self) return 0;
  lua_pushinteger(L, static_cast<int>(self->_readyState));
  return 1;
}

int xhrGetStatus(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "status");
  if (!self) return 0;
  lua_pushinteger(L, self->_status);
  return 1;
}

int xhrGetStatusText(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "statusText");
  if (!self) return 0;
  lua_pushlstring(L, self->_statusText.data(), self->_statusText.size());
  return 1;
}

int xhrGetResponseText(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "responseText");
  if (!self) return 0;
  lua_pushlstring(L, self->_data.data(), self->_data.size());
  return 1;
}

int xhrGetResponse(lua_State* L) {
  LuaMinXmlHttpRequest* self = xhrSelf(L, "response");
  if (!self) return 0;
  // Any type other than ARRAY_BUFFER returns the bytes as one Lua string.
  if (self->_responseType != LuaMinXmlHttpRequest::ResponseType::ARRAY_BUFFER) {
    lua_pushlstring(L, self->_data.data(), self->_data.size());
    return 1;
  }
  // The bytes as an array of numbers, on the caller's thread.
  lua_createtable(L, int(self->_data.size()), 0);
  // Indices start at 1, so the data "AB" gives {65, 66}.
  int index = 1;
  for (unsigned char byte : self->_data) {
    lua_pushinteger(L, byte);
    lua_rawseti(L, -2, index++);
  }
  return 1;
}

// The setter for read-only variables: assignments from Lua are ignored.
int xhrReadOnly(lua_State*) { return 0; }

}  // namespace

// Declares cc.XMLHttpRequest as a subclass of cc.Ref inside the cc module, then adds its variables
// and methods.
int register_xml_http_request(lua_State* L) {
  tolua_open(L);
  tolua_usertype(L, kXhrType);
  tolua_module(L, nullptr, 0);
  tolua_beginmodule(L, nullptr);
  tolua_module(L, "cc", 0);
  tolua_beginmodule(L, "cc");
  tolua_cclass(L, "XMLHttpRequest", kXhrType, "cc.Ref", nullptr);
  tolua_beginmodule(L, "XMLHttpRequest");
  // Each variable pairs a getter with a setter; the last five use xhrReadOnly, so they can be read
  // but not assigned.
  tolua_variable(L, "responseType", xhrGetResponseType, xhrSetResponseType);
  tolua_variable(L, "withCredentials", xhrGetWithCredentials, xhrSetWithCredentials);
  tolua_variable(L, "timeout", xhrGetTimeout, xhrSetTimeout);
  tolua_variable(L, "readyState", xhrGetReadyState, xhrReadOnly);
  tolua_variable(L, "status", xhrGetStatus, xhrReadOnly);
  tolua_variable(L, "statusText", xhrGetStatusText, xhrReadOnly);
  tolua_variable(L, "responseText", xhrGetResponseText, xhrReadOnly);
  tolua_variable(L, "response", xhrGetResponse, xhrReadOnly);
  static const luaL_Reg methods[] = {
      {"new", kite::luaCFunction<xhrNew>},
      {"open", kite::luaCFunction<xhrOpen>},
      {"send", kite::luaCFunction<xhrSend>},
      {"abort", kite::luaCFunction<xhrAbort>},
      {"setRequestHeader", kite::luaCFunction<xhrSetRequestHeader>},
      {"getAllResponseHeaders", kite::luaCFunction<xhrGetAllResponseHeaders>},
      {"getResponseHeader", kite::luaCFunction<xhrGetResponseHeader>},
      {"registerScriptHandler", kite::luaCFunction<xhrRegisterScriptHandler>},
      {"unregisterScriptHandler", kite::luaCFunction<xhrUnregisterScriptHandler>},
  };
  kite::lua::registerMethods(L, kXhrType, methods);
  // The three endmodule calls close XMLHttpRequest, cc and the global module, in the reverse of
  // the order they were opened.
  tolua_endmodule(L);
  tolua_endmodule(L);
  tolua_endmodule(L);
  // Records the Lua type under both the runtime type name and the class name, so a lookup by
  // either one finds cc.XMLHttpRequest.
  luaTypeByRuntimeType[typeid(LuaMinXmlHttpRequest).name()] = kXhrType;
  luaTypeByClassName["XMLHttpRequest"] = kXhrType;
  return 1;
}
