// The HTTP client against cpp-httplib peers on loopback, over HTTP and HTTPS (verified).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "kite/base/Director.h"
#include "kite/network/HttpClient.h"
#include "kite/network/TransferSettings.h"
#include "network/NetworkTestSupport.h"
#include "support/CapturedStdout.h"
#include "support/Waits.h"

namespace {

using kite::network::HttpClient;
using kite::network::HttpRequest;
using kite::network::HttpResponse;
using ::testing::HasSubstr;
using ::testing::Not;

// What a delivered response held, copied out of the callback.
struct HttpClientAnswer {
  bool succeeded = false;
  // Stays -1 when nothing was transferred, as the failure tests check.
  int64_t code = 0;
  std::string body;
  // Holds the raw header text of every answer in a redirect chain, in order.
  std::string header;
  std::string error;
};

// The bool parameter picks HTTPS (true) or plain HTTP for the peer.
class HttpClientTest : public test::NetworkTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    test::NetworkTest::SetUp();
    // Every route is registered before start, so the peer serves all of them from its first
    // request.
    _peer = std::make_unique<test::HttpPeer>(GetParam());
    httplib::Server& server = _peer->server();
    // The reply "METHOD:body" lets one check cover both the method that arrived and the exact body
    // bytes, NUL included.
    auto echo = [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.method + ":" + request.body, "application/octet-stream");
    };
    server.Get("/echo", echo);
    server.Post("/echo", echo);
    server.Put("/echo", echo);
    server.Delete("/echo", echo);
    server.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/echo");
    });
    // Both GET and POST are routed here so the cases can show that GET follows the redirect and
    // POST does not.
    server.Post("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/echo");
    });
    // "/hop/N" sends the client N more redirects before an answer.
    server.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      // For example, /hop/2 redirects to /hop/1, then to /hop/0, which answers: N redirects take
      // N+1 requests.
      const int left = std::stoi(request.matches[1]);
      if (left == 0) {
        response.set_content("arrived", "text/plain");
      } else {
        response.set_redirect("/hop/" + std::to_string(left - 1));
      }
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("error page", "text/html");
    });
    server.Get("/away", [](const httplib::Request&, httplib::Response& response) {
      // A redirect to a file URL checks that a non-HTTP scheme is refused even when it is reached
      // by a redirect.
      response.set_redirect("file:///etc/hostname");
    });
    server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      // Set first, so a test can wait until this handler holds the request.
      _slowAnswering = true;
      // Answers only when the test ends, long after any time-out of the client.
      while (!_releaseSlow) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      response.set_content("late", "text/plain");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      // 5000 bytes, above the 1000-byte limit that FailuresArriveAsResponses sets.
      response.set_content(std::string(5000, 'b'), "text/plain");
    });
    _peer->start();
  }
  void TearDown() override {
    // Set before teardown, because a handler still looping in /slow would otherwise never return
    // while the peer is torn down.
    _releaseSlow = true;
    test::NetworkTest::TearDown();
    _peer.reset();
  }

  // Sends and waits for the delivery.
  std::optional<HttpClientAnswer> fetch(HttpRequest::Type type, const std::string& path,
                                        const std::string& body = "", const std::string& url = "") {
    // The request is reference counted. send takes its own reference, so releasing right after
    // send drops only the test's reference.
    auto* request = new HttpRequest();
    // UNKNOWN leaves the type unset, which lets a test send an untyped request.
    if (type != HttpRequest::Type::UNKNOWN) request->setRequestType(type);
    request->setUrl(url.empty() ? _peer->url(path) : url);
    if (!body.empty()) request->setRequestData(body.data(), body.size());
    std::optional<HttpClientAnswer> answer;
    // The callback copies every field out, because the response is only read inside the callback.
    request->setResponseCallback([&answer](HttpClient*, HttpResponse* response) {
      const auto& data = response->getResponseData();
      const auto& header = response->getResponseHeader();
      answer = HttpClientAnswer{
          response->isSucceed(), response->getResponseCode(), std::string(data.begin(), data.end()),
          std::string(header.begin(), header.end()), response->getErrorBuffer()};
    });
    HttpClient::getInstance()->send(request);
    request->release();
    // If pumpUntil gives up, answer stays empty, and callers catch that with ASSERT_TRUE.
    test::pumpUntil([&] { return answer.has_value(); });
    return answer;
  }

  std::unique_ptr<test::HttpPeer> _peer;
  // These flags are atomic because a server handler thread writes or reads them while the test
  // thread does the other.
  std::atomic<bool> _slowAnswering{false};
  std::atomic<bool> _releaseSlow{false};
};

TEST_P(HttpClientTest, MethodsBodiesAndStatuses) {
  // The length constructor keeps all 4 bytes, including the NUL that a C string would cut and the
  // 0xff byte.
  const std::string withNul("a\0b\xff", 4);
  struct Case {
    HttpRequest::Type type;
    const char* path;
    std::string body;
    bool succeeded;
    int64_t code;
    std::string answer;
  } cases[] = {
      {HttpRequest::Type::GET, "/echo", "", true, 200, "GET:"},
      {HttpRequest::Type::POST, "/echo", withNul, true, 200, "POST:" + withNul},
      {HttpRequest::Type::POST, "/echo", "", true, 200, "POST:"},
      {HttpRequest::Type::PUT, "/echo", "put body", true, 200, "PUT:put body"},
      {HttpRequest::Type::DELETE, "/echo", "", true, 200, "DELETE:"},
      {HttpRequest::Type::GET, "/missing", "", false, 404, "error page"},
      // GET follows the redirect; POST does not.
      {HttpRequest::Type::GET, "/moved", "", true, 200, "GET:"},
      {HttpRequest::Type::POST, "/moved", "x", false, 302, ""},
  };
  for (const Case& c : cases) {
    // The trace names the path and the numeric type, so a failure shows which loop case failed.
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(static_cast<int>(c.type)));
    std::optional<HttpClientAnswer> answer = fetch(c.type, c.path, c.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->succeeded, c.succeeded);
    EXPECT_EQ(answer->code, c.code);
    EXPECT_EQ(answer->body, c.answer);
    // An HTTP status error carries no transport text from an earlier transfer.
    EXPECT_EQ(answer->error, "");
  }
  // The empty POST sent a zero length and no data.
  bool sawEmptyPost = false;
  // seen lists every request the peer received during this test.
  for (const test::HttpPeer::Seen& seen : _peer->seen()) {
    if (seen.method == "POST" && seen.body.empty()) {
      sawEmptyPost = true;
      auto length = seen.headers.find("Content-Length");
      ASSERT_NE(length, seen.headers.end());
      // An empty POST must still announce its length as "0".
      EXPECT_EQ(length->second, "0");
    }
  }
  EXPECT_TRUE(sawEmptyPost);
}

TEST_P(HttpClientTest, ARedirectKeepsTheHeadersOfEveryAnswer) {
  std::optional<HttpClientAnswer> answer = fetch(HttpRequest::Type::GET, "/moved");
  ASSERT_TRUE(answer);
  EXPECT_THAT(answer->header, HasSubstr("302"));
  EXPECT_THAT(answer->header, HasSubstr("200 OK"));
  // The 302 answer comes before the final 200 in the same header text.
  EXPECT_LT(answer->header.find("302"), answer->header.find("200 OK"));
}

TEST_P(HttpClientTest, AtMostTenRedirectsAreFollowed) {
  std::optional<HttpClientAnswer> ten = fetch(HttpRequest::Type::GET, "/hop/10");
  ASSERT_TRUE(ten);
  EXPECT_TRUE(ten->succeeded);
  EXPECT_EQ(ten->body, "arrived");
  // /hop/10 takes 11 requests. /hop/11 stops after its 11th request, so together they make 22, and
  // seenAtLeast shows no 23rd request arrived.
  std::optional<HttpClientAnswer> eleven = fetch(HttpRequest::Type::GET, "/hop/11");
  ASSERT_TRUE(eleven);
  EXPECT_FALSE(eleven->succeeded);
  EXPECT_THAT(eleven->error, HasSubstr("redirect"));
  // The eleventh redirect was not followed.
  EXPECT_EQ(_peer->seenAtLeast(11 + 11).size(), 11u + 11u);
}

TEST_P(HttpClientTest, FailuresArriveAsResponses) {
  // Never typed: not transferred, failed.
  std::optional<HttpClientAnswer> untyped = fetch(HttpRequest::Type::UNKNOWN, "/echo");
  ASSERT_TRUE(untyped);
  EXPECT_FALSE(untyped->succeeded);
  EXPECT_EQ(untyped->code, -1);
  EXPECT_TRUE(untyped->body.empty() && untyped->header.empty());
  EXPECT_TRUE(_peer->seen().empty());

  // Other schemes, also through a redirect.
  for (const std::string& url : {std::string("file:///etc/hostname"), _peer->url("/away")}) {
    std::optional<HttpClientAnswer> refused = fetch(HttpRequest::Type::GET, "", "", url);
    ASSERT_TRUE(refused) << url;
    EXPECT_FALSE(refused->succeeded) << url;
    EXPECT_EQ(refused->code, -1) << url;
    EXPECT_FALSE(refused->error.empty()) << url;
  }
  // A body over the limit.
  HttpClient::getInstance()->setMaxResponseSize(1000);
  std::optional<HttpClientAnswer> big = fetch(HttpRequest::Type::GET, "/big");
  ASSERT_TRUE(big);
  EXPECT_FALSE(big->succeeded);
  // The error text of one transfer is not left for the next.
  HttpClient::getInstance()->setMaxResponseSize(HttpClient::kDefaultMaxResponseSize);
  std::optional<HttpClientAnswer> missing = fetch(HttpRequest::Type::GET, "/missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->error, "");
  // The time-outs read here are 30 s for connect and 60 s for read.
  EXPECT_EQ(HttpClient::getInstance()->getTimeoutForConnect(), 30);
  EXPECT_EQ(HttpClient::getInstance()->getTimeoutForRead(), 60);
}

TEST_P(HttpClientTest, ATransferLongerThanTheReadTimeOutFails) {
  // A 1 s read time-out is set, and the /slow peer never answers within it.
  HttpClient::getInstance()->setTimeoutForRead(1);
  const test::Stopwatch watch;
  std::optional<HttpClientAnswer> answer = fetch(HttpRequest::Type::GET, "/slow");
  // The peer never answers: the failure comes from the 1 s set, well before the 60 s default.
  EXPECT_TRUE(watch.within(std::chrono::seconds(30)));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->succeeded);
  EXPECT_EQ(answer->code, -1);
  // "imed out" matches the message whether it starts with a capital or a small t.
  EXPECT_THAT(answer->error, HasSubstr("imed out"));
}

TEST_P(HttpClientTest, DestroyingTheClientAbortsTheTransferInFlight) {
  // With a 3600 s read time-out, only destroying the client can end this transfer.
  HttpClient::getInstance()->setTimeoutForRead(3600);  // beyond the test's own limit
  int delivered = 0;
  auto* inFlight = new HttpRequest();
  inFlight->setRequestType(HttpRequest::Type::GET);
  inFlight->setUrl(_peer->url("/slow"));
  inFlight->setResponseCallback([&delivered](HttpClient*, HttpResponse*) { ++delivered; });
  auto* queued = new HttpRequest();
  queued->setRequestType(HttpRequest::Type::GET);
  // The query carries k-7 so the log can be checked for leaving it out.
  queued->setUrl(_peer->url("/echo") + "?key=k-7");
  queued->setResponseCallback([&delivered](HttpClient*, HttpResponse*) { ++delivered; });
  HttpClient::getInstance()->send(inFlight);
  HttpClient::getInstance()->send(queued);
  // The count is 2: the sender's reference plus the one the client took on send.
  EXPECT_EQ(inFlight->getReferenceCount(), 2u);
  // The slow handler has the request; it never answers while the test runs, so a client
  // that waited for the transfer would never come back.
  ASSERT_TRUE(test::waitUntil([this] { return _slowAnswering.load(); }));
  test::CapturedStdout captured;
  const test::Stopwatch watch;
  // destroyInstance must return promptly rather than wait for the transfer that never ends.
  HttpClient::destroyInstance();
  EXPECT_TRUE(watch.within(test::kPromptly));
  const std::string log = captured.take();
  // Pumping for 0.3 s gives any stray delivery a chance to run. delivered stays 0, so cut requests
  // get no callback.
  test::pumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(delivered, 0);
  // Each is named as cut, by its address alone.
  for (const char* path : {"/slow", "/echo"}) {
    EXPECT_THAT(log, HasSubstr("HTTP client: the request to " + _peer->url(path) +
                               " is cut: the client is ending\n"));
  }
  EXPECT_THAT(log, Not(HasSubstr("k-7")));
  // Only the sender's own references are left.
  EXPECT_EQ(inFlight->getReferenceCount(), 1u);
  EXPECT_EQ(queued->getReferenceCount(), 1u);
  inFlight->release();
  queued->release();

  // A new client starts a new worker.
  std::optional<HttpClientAnswer> answer = fetch(HttpRequest::Type::GET, "/echo");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->succeeded);
}

TEST_P(HttpClientTest, ANullRequestOnlyStartsTheWorker) {
  // A null request only starts the worker, and the pump that follows shows nothing reaches the
  // peer.
  HttpClient::getInstance()->send(nullptr);
  test::pumpUntil([] { return false; }, 0.2);
  EXPECT_TRUE(_peer->seen().empty());
  std::optional<HttpClientAnswer> answer = fetch(HttpRequest::Type::GET, "/echo");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->succeeded);
}

// The instances are named "http" and "https" after the parameter.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, HttpClientTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "https" : "http";
                         });

// This test is not parameterized and builds its own HTTPS peer.
TEST(HttpClientTrustTest, AnUntrustedCertificateFails) {
  test::HttpPeer peer(true);
  peer.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret", "text/plain");
  });
  peer.start();
  kite::Director::getInstance();
  kite::network::setCertificateAuthorityFile("");
  std::optional<HttpClientAnswer> answer;
  auto* request = new HttpRequest();
  request->setRequestType(HttpRequest::Type::GET);
  request->setUrl(peer.url("/"));
  request->setResponseCallback([&answer](HttpClient*, HttpResponse* response) {
    // Body and header are not copied, because only the outcome fields are checked.
    answer = HttpClientAnswer{response->isSucceed(), response->getResponseCode(), "", "",
                              response->getErrorBuffer()};
  });
  HttpClient::getInstance()->send(request);
  request->release();
  ASSERT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->succeeded);
  EXPECT_EQ(answer->code, -1);
  EXPECT_FALSE(answer->error.empty());
  // The failure happens before any request reaches the peer's handler.
  EXPECT_TRUE(peer.seen().empty());
  // The client is ended here explicitly because this plain TEST has no fixture TearDown to do it.
  HttpClient::destroyInstance();
}

}  // namespace
