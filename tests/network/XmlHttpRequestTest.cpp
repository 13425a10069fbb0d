// "cc.XMLHttpRequest" from Lua against cpp-httplib peers over HTTP and HTTPS.
#include <gtest/gtest.h>

#include "kite/network/HttpClient.h"
#include "kite/scripting/lua/manual/LuaMinXmlHttpRequest.h"
#include "network/NetworkTestSupport.h"
#include "support/Waits.h"

namespace {

// This gives every byte value once, 0 to 255 in order, so the byte response can be checked entry
// by entry.
std::string xhrBinaryBody() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += char(i);
  return bytes;
}

// The bool parameter runs each test over HTTP (false) and over HTTPS (true).
class XmlHttpRequestTest : public test::NetworkTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    test::NetworkTest::SetUp();
    // Handlers are installed on the server before start(), which begins serving.
    _peer = std::make_unique<test::HttpPeer>(GetParam());
    httplib::Server& server = _peer->server();
    server.Get("/text", [](const httplib::Request& request, httplib::Response& response) {
      response.set_header("X-Twice", "first");
      response.set_header("X-Twice", "second");
      response.set_header("x-lower", "  padded  ");
      response.set_content("got " + request.get_header_value("X-Joined"), "text/plain");
    });
    server.Get("/data.json", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{\"a\":1}", "application/json");
    });
    server.Get("/.json", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("dot", "text/plain");
    });
    server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.body, "application/octet-stream");
    });
    server.Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("GET:" + request.body, "text/plain");
    });
    server.Get("/nothing",
               [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("error page", "text/html");
    });
    server.Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Encoding", "gzip");
      response.set_content(test::gzipped("inflated text"), "text/plain");
    });
    server.Get("/badgzip", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Encoding", "gzip");
      response.set_content("plain, not gzip", "text/plain");
    });
    server.Get("/binary", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(xhrBinaryBody(), "application/octet-stream");
    });
    server.Get("/reason", [](const httplib::Request&, httplib::Response& response) {
      response.status = 203;  // "Non-Authoritative Information"
      response.set_content("ok", "text/plain");
    });
    server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      // Answers only when the test ends, long after any time-out of the client.
      while (!_releaseSlow) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      response.set_content("late", "text/plain");
    });
    _peer->start();
    // BASE is the peer's root URL, and request() appends paths to it.
    lua_pushstring(L, _peer->url("").c_str());
    lua_setglobal(L, "BASE");
    // request() retains each XMLHttpRequest so it lives until TearDown releases it. Its handler
    // captures readyState, status and the texts at the moment of the call, and calls records the
    // order of handler calls.
    ASSERT_EQ(run(R"(
      calls = {}
      -- Sends a request and records its state in `results[key]` when the handler runs.
      results = {}
      function request(key, method, path, body, configure)
        local xhr = cc.XMLHttpRequest:new()
        if method then xhr:open(method, BASE .. path) end
        if configure then configure(xhr) end
        xhr:registerScriptHandler(function(argument)
          calls[#calls + 1] = key
          results[key] = {xhr = xhr, argument = argument, readyState = xhr.readyState,
                          status = xhr.status, statusText = xhr.statusText,
                          text = xhr.responseText, response = xhr.response,
                          headers = xhr:getAllResponseHeaders()}
        end)
        xhr:retain()
        if body then xhr:send(body) else xhr:send() end
        return xhr
      end
    )"),
              "");
  }
  void TearDown() override {
    // Only requests whose handler ran are in results and get released here.
    run("for _, r in pairs(results) do r.xhr:release() end");
    // This lets a blocked /slow handler finish, so the peer's server can stop when _peer is reset.
    _releaseSlow = true;
    test::NetworkTest::TearDown();
    // The peer goes last, after the base teardown has destroyed the HTTP client.
    _peer.reset();
  }
  std::string luaText(const std::string& expression) {
    // The extra parentheses keep only the first of several returned values, and tostring turns nil
    // into "nil" and numbers into text.
    const std::string code = "luaTextResult = tostring((" + expression + "))";
    EXPECT_EQ(run(code), "") << expression;
    lua_getglobal(L, "luaTextResult");
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string value = text ? std::string(text, length) : "";
    lua_pop(L, 1);
    return value;
  }
  // This pumps main-thread updates until the handler for key has stored its result.
  bool waitFor(const std::string& key) { return pumpUntilLua("results['" + key + "'] ~= nil"); }

  std::unique_ptr<test::HttpPeer> _peer;
  std::atomic<bool> _releaseSlow{false};
};

TEST_P(XmlHttpRequestTest, GetGivesStatusHeadersAndText) {
  ASSERT_EQ(run(R"(
    request('text', 'GET', '/text', nil, function(xhr)
      xhr:setRequestHeader('X-Joined', 'x')
      xhr:setRequestHeader('X-Joined', 'y')
    end)
  )"),
            "");
  ASSERT_TRUE(waitFor("text"));
  EXPECT_EQ(luaText("results.text.readyState"), "4");
  EXPECT_EQ(luaText("results.text.status"), "200");
  // statusText joins the code and the reason with a space.
  EXPECT_EQ(luaText("results.text.statusText"), "200 OK");
  // Two values set for one request header reach the peer joined by a comma.
  EXPECT_EQ(luaText("results.text.text"), "got x,y");
  EXPECT_EQ(luaText("results.text.argument"), "");
  // The later of two lines of one name wins; values are trimmed; names keep their case.
  EXPECT_EQ(luaText("results.text.xhr:getResponseHeader('X-Twice')"), "second");
  EXPECT_EQ(luaText("results.text.xhr:getResponseHeader('x-lower')"), "padded");
  EXPECT_EQ(luaText("results.text.xhr:getResponseHeader('x-twice')"), "nil");
  const std::string all = luaText("results.text.headers");
  EXPECT_NE(all.find("X-Twice: second\n"), std::string::npos) << all;
  // Content-Length sorts before X-Twice, and X-Twice before x-lower, because upper-case letters
  // come before lower-case ones in byte order.
  EXPECT_LT(all.find("Content-Length: "), all.find("X-Twice: "));  // byte-wise name order
  EXPECT_LT(all.find("X-Twice: "), all.find("x-lower: "));
  // Header lines end with a bare newline.
  EXPECT_EQ(all.find('\r'), std::string::npos);
}

TEST_P(XmlHttpRequestTest, PostBodiesAndMethodSpelling) {
  ASSERT_EQ(run(R"(
    request('nul', 'POST', '/echo', 'a\0b\0')
    request('lower', 'post', '/echo', 'lower body')
    request('empty', 'POST', '/echo', '')
    request('capital', 'Post', '/echo', 'ignored')
  )"),
            "");
  for (const char* key : {"nul", "lower", "empty", "capital"}) ASSERT_TRUE(waitFor(key)) << key;
  // A length of 4 shows that embedded zero bytes survive both directions.
  EXPECT_EQ(luaText("#results.nul.text"), "4");
  EXPECT_EQ(luaText("results.nul.text == 'a\\0b\\0'"), "true");
  EXPECT_EQ(luaText("results.lower.text"), "lower body");
  EXPECT_EQ(luaText("results.empty.text"), "");
  EXPECT_EQ(luaText("results.empty.status"), "200");
  // "Post" is not POST: a GET without the body.
  EXPECT_EQ(luaText("results.capital.text"), "GET:");
}

TEST_P(XmlHttpRequestTest, ResponseTypesAndBytes) {
  ASSERT_EQ(run(R"(
    request('json', 'GET', '/data.json')
    request('dot', 'GET', '/.json')
    request('binary', 'GET', '/binary', nil, function(xhr) xhr.responseType = 1 end)
  )"),
            "");
  for (const char* key : {"json", "dot", "binary"}) ASSERT_TRUE(waitFor(key)) << key;
  // A URL ending in .json leaves responseType at 4 after open.
  EXPECT_EQ(luaText("results.json.xhr.responseType"), "4");
  EXPECT_EQ(luaText("results.json.response"), "{\"a\":1}");
  // BASE .. '/.json' is longer than 5 characters: only a URL of exactly ".json" is kept.
  EXPECT_EQ(luaText("results.dot.xhr.responseType"), "4");
  ASSERT_EQ(run(R"(
    local x = cc.XMLHttpRequest:new()
    x:open('GET', '.json')
    exactJsonType = x.responseType
  )"),
            "");
  // A URL that is only ".json" leaves the type at 0.
  EXPECT_EQ(luaText("exactJsonType"), "0");
  // With responseType 1, the response is a Lua table of byte values, one entry per byte, starting
  // at index 1.
  EXPECT_EQ(luaText("#results.binary.response"), "256");
  ASSERT_EQ(run(R"(
    for i = 1, 256 do assert(results.binary.response[i] == i - 1, 'byte ' .. i) end
    local again = results.binary.xhr.response
    assert(#again == 256 and again[256] == 255, 'a second read gives the bytes again')
  )"),
            "");
  // Read in a coroutine, the bytes come back on the coroutine's own stack.
  ASSERT_EQ(run(R"(
    local bytes = coroutine.wrap(function() return results.binary.xhr.response end)()
    assert(type(bytes) == 'table' and #bytes == 256 and bytes[256] == 255, tostring(bytes))
  )"),
            "");
}

TEST_P(XmlHttpRequestTest, StatusesFailuresAndGzip) {
  ASSERT_EQ(run(R"(
    request('nothing', 'GET', '/nothing')
    request('missing', 'GET', '/missing')
    request('gzip', 'GET', '/gzip')
    request('badgzip', 'GET', '/badgzip')
    request('reason', 'GET', '/reason')
    request('unopened', nil, nil)
  )"),
            "");
  for (const char* key : {"nothing", "missing", "gzip", "badgzip", "reason", "unopened"}) {
    ASSERT_TRUE(waitFor(key)) << key;
  }
  EXPECT_EQ(luaText("results.nothing.readyState"), "4");
  EXPECT_EQ(luaText("results.nothing.status"), "204");
  // The 404 never reaches state 4; it reports status 0 and no text, the same as a failed transfer.
  EXPECT_EQ(luaText("results.missing.readyState"), "1");
  EXPECT_EQ(luaText("results.missing.status"), "0");
  EXPECT_EQ(luaText("results.missing.text"), "");
  // A gzip Content-Encoding body is inflated, and a body that fails to inflate comes through as it
  // was sent.
  EXPECT_EQ(luaText("results.gzip.text"), "inflated text");
  EXPECT_EQ(luaText("results.badgzip.text"), "plain, not gzip");
  // A reason of several words keeps its first.
  EXPECT_EQ(luaText("results.reason.statusText"), "203 Non-Authoritative");
  // A request that was never opened still calls its handler, with status 0 and state 0.
  EXPECT_EQ(luaText("results.unopened.status"), "0");
  EXPECT_EQ(luaText("results.unopened.readyState"), "0");
  // One call per answer.
  EXPECT_EQ(luaStrings("calls").size(), 6u);
}

TEST_P(XmlHttpRequestTest, ASlowAnswerPastTheTimeOutFails) {
  // The read time-out is set on the shared client before the request is made, so this transfer
  // uses it.
  kite::network::HttpClient::getInstance()->setTimeoutForRead(1);
  const test::Stopwatch watch;
  ASSERT_EQ(run("request('slow', 'GET', '/slow')"), "");
  ASSERT_TRUE(waitFor("slow"));
  // The peer never answers: the failure comes from the 1 s set, well before the 60 s default.
  EXPECT_TRUE(watch.within(std::chrono::seconds(30)));
  EXPECT_EQ(luaText("results.slow.status"), "0");
  EXPECT_EQ(luaText("results.slow.readyState"), "1");
}

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, XmlHttpRequestTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // These names become the http and https suffixes in the test names.
                           return info.param ? "https" : "http";
                         });

TEST(XmlHttpRequestBodyTest, InflationIsCappedAndRefusesBadData) {
  const std::string big(100000, 'z');
  const std::string packed = test::gzipped(big);
  // 100000 bytes of 'z' inflate back exactly under the default cap.
  EXPECT_EQ(LuaMinXmlHttpRequest::inflateBody(packed).value_or(""), big);
  // A cap one byte below the inflated size makes inflation fail, so the cap bounds the output.
  EXPECT_FALSE(LuaMinXmlHttpRequest::inflateBody(packed, 99999));
  EXPECT_FALSE(LuaMinXmlHttpRequest::inflateBody("not compressed at all"));
  // An empty gzip stream inflates to an empty string, not to a failure.
  EXPECT_EQ(LuaMinXmlHttpRequest::inflateBody(test::gzipped("")).value_or("x"), "");
}

TEST(XmlHttpRequestBodyTest, HeaderLinesAndStatusLines) {
  std::map<std::string, std::string> fields;
  std::string status;
  // Lines without a colon are skipped, and a repeated name keeps its last trimmed value: "  1 "
  // and then "2" give "2". Headers from the earlier redirect answer are kept.
  LuaMinXmlHttpRequest::parseResponseHeaders(
      "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\r\nA:  1 \r\nA:2\r\nB:\r\n"
      "HTTP\r\nnot a header\r\n",
      fields, status);
  EXPECT_EQ(fields,
            (std::map<std::string, std::string>{{"A", "2"}, {"B", ""}, {"Location", "/x"}}));
  // The last status line wins; a lone "HTTP" token gives empty parts.
  EXPECT_EQ(status, " ");
}

}  // namespace
