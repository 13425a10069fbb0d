/*
 * Tests the shell's HTTP client against a loopback server: form encoding, timestamped URLs, POST
 * requests, which schemes are fetched or followed, certificate checks, the log line of a request
 * cut at the program's end, and PreLoad's fetch of the server list with its fall back to a backup
 * address. Each test registers canned answers before starting `_server`, then drives ShellHttp or
 * PreLoad. For asynchronous work it waits with `settled` until no request is pending, and only
 * then reads what the server recorded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "ShellTestSupport.h"
#include "app/IOSConfig.h"
#include "app/PreLoad.h"
#include "shell/net/ShellHttp.h"
#include "support/CapturedStdout.h"
#include "support/Waits.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class HttpTest : public test::ShellTest {
 protected:
  // Registers a fixed status and plain-text body for one path; it must come before
  // `_server.start()`. Status and body are captured by value, so the handler outlives the caller's
  // strings.
  void answer(const std::string& path, int status, const std::string& body) {
    _server.on(path, [status, body](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "text/plain");
    });
  }
  // Sets the two config values the server-list fetch reads; an empty backup stands for none
  // configured.
  void configure(const std::string& primary, const std::string& backup) {
    IOSConfig::getInstance()->setConfigVal("LoginSettingUrl", kite::Value(primary));
    IOSConfig::getInstance()->setConfigVal("BackupLoginSettingUrl", kite::Value(backup));
  }
  // Pumps until ShellHttp reports no request in flight; false means the wait gave up first.
  bool settled() {
    return test::pumpUntil([] { return ShellHttp::pendingRequests() == 0; });
  }

  test::LoopbackServer _server;
};

TEST_F(HttpTest, FormValuesArePercentEncoded) {
  // A space becomes '+', the reserved characters and each UTF-8 byte of é become %XX, and * - . _
  // stay as they are while ~ is encoded.
  EXPECT_EQ(ShellHttp::formEncode("a b&c=d+e/é*-._~"), "a+b%26c%3Dd%2Be%2F%C3%A9*-._%7E");
  // Key and value are encoded separately and the pairs joined with '&', so "1&y=2" cannot add a
  // field; an empty value still gives "e=".
  EXPECT_EQ(ShellHttp::formBody({{"x", "1&y=2"}, {"-", "p 1"}, {"e", ""}}), "x=1%26y%3D2&-=p+1&e=");
  // Read on the clock the stamp is made from: time() reads a coarser one, which may lag a second.
  const auto secondsNow = [] {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
  };
  const long before = secondsNow();
  const std::string url = ShellHttp::urlWithTimestamp("http://host/list");
  const long after = secondsNow();
  ASSERT_THAT(url, HasSubstr("http://host/list?t="));
  // The stamp is the decimal seconds after "?t=", so it must lie between the seconds read just
  // before and just after the call.
  const long seconds = std::stol(url.substr(url.find("?t=") + 3));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

TEST_F(HttpTest, RequestsPostFormBodies) {
  answer("/echo", 201, "created");
  _server.start();
  ShellHttpResponse response = ShellHttp::send({_server.url("/echo"), "POST", "a=1&b=2", 5});
  EXPECT_FALSE(response.transportError);
  EXPECT_EQ(response.statusCode, 201);
  EXPECT_EQ(response.body, "created");
  ASSERT_EQ(_server.requests().size(), 1u);
  EXPECT_EQ(_server.requests()[0].method, "POST");
  EXPECT_EQ(_server.requests()[0].body, "a=1&b=2");
  // The body goes out as given, labelled as a URL-encoded form.
  EXPECT_EQ(_server.requests()[0].contentType, "application/x-www-form-urlencoded");
}

TEST_F(HttpTest, OnlyHttpAndHttpsAreFetchedOrFollowed) {
  // A redirect to a file: URL, so the third URL below checks that the client refuses to follow a
  // redirect off http or https, not only to fetch one.
  _server.on("/away", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("file:///etc/hostname");
  });
  _server.start();
  for (const std::string& url : std::vector<std::string>{
           "file:///etc/hostname", "ftp://127.0.0.1/x", _server.url("/away")}) {
    ShellHttpResponse response = ShellHttp::send({url, "GET", "", 5});
    // Each refused URL is a transport error with an empty body rather than an HTTP status.
    EXPECT_TRUE(response.transportError) << url;
    EXPECT_TRUE(response.body.empty()) << url;
  }
  ShellHttpResponse refused = ShellHttp::send(
      {"http://127.0.0.1:" + std::to_string(test::closedPort()) + "/", "POST", "", 5});
  EXPECT_TRUE(refused.transportError);
  EXPECT_EQ(refused.errorCode, 7);  // could not connect
}

TEST_F(HttpTest, HttpsPeersAreVerified) {
  TEST_SKIP_WITHOUT_TEST_CERTIFICATES();
  test::LoopbackServer secure(true);
  secure.on("/list", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure list", "text/plain");
  });
  secure.start();

  // The test CA is not among the system's authorities.
  ShellHttpResponse untrusted = ShellHttp::send({secure.url("/list"), "POST", "", 5});
  EXPECT_TRUE(untrusted.transportError);
  // Verification fails in the handshake, so the server never records a request.
  EXPECT_TRUE(secure.requests().empty());

  // After the test CA is set, the same request succeeds; the setter is static, so it holds for the
  // sends that follow.
  ShellHttp::setCertificateAuthorityFile(test::testCertificates().caFile);
  ShellHttpResponse trusted = ShellHttp::send({secure.url("/list"), "POST", "", 5});
  EXPECT_FALSE(trusted.transportError) << trusted.errorDescription;
  EXPECT_EQ(trusted.body, "secure list");

  // The certificate names localhost only: the same peer under its address is refused.
  const std::string otherName = "https://127.0.0.1:" + std::to_string(secure.port()) + "/list";
  EXPECT_TRUE(ShellHttp::send({otherName, "POST", "", 5}).transportError);
  // Still one request: the name mismatch is refused before anything reaches the server.
  EXPECT_EQ(secure.requests().size(), 1u);
}

// A request the program's end leaves unanswered is named by its address, without the user,
// password, query or fragment that may carry a key.
TEST_F(HttpTest, ARequestTheEndCutsIsNamedByItsAddressAlone) {
  // The gate keeps the handler blocked, so the request is still unanswered when finish runs; the
  // shared_ptr keeps the gate alive for the server thread.
  auto held = std::make_shared<test::Gate>();
  _server.on("/held", [held](const httplib::Request&, httplib::Response& response) {
    held->waitOpen();
    response.status = 204;
  });
  _server.start();
  const std::string address = _server.url("/held");
  const std::string withSecrets =
      address.substr(0, 7) + "who:pass-9@" + address.substr(7) + "?token=tok-9#key-9";
  test::CapturedStdout captured;
  ShellHttpRequest request;
  request.url = withSecrets;
  request.method = "GET";
  ShellHttp::sendAsynchronous(request, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return _server.requests("/held").size() == 1; }));
  // A zero wait makes finish cut the held request at once, writing the line checked below.
  ShellHttp::finish(std::chrono::milliseconds(0));
  const std::string log = captured.take();
  // Opened only after the log is taken, so that the cut came first; opening it lets the server
  // thread end.
  held->open();
  EXPECT_THAT(log, HasSubstr("the HTTP request to " + address + " is cut: the client is ending\n"));
  for (const char* secret : {"pass-9", "tok-9", "key-9"}) EXPECT_THAT(log, Not(HasSubstr(secret)));
  EXPECT_TRUE(settled());
}

TEST_F(HttpTest, ServerListFallsBackToTheBackupOnAnHttpError) {
  answer("/primary", 500, "broken");
  answer("/backup", 200, R"({"serversList":[]})");
  _server.start();
  configure(_server.url("/primary"), _server.url("/backup"));
  // The primary answers 500, so the backup is asked and its body becomes the server list.
  PreLoad::getInstance()->startPreLoad();
  ASSERT_TRUE(settled());
  EXPECT_EQ(_server.requests("/primary").size(), 1u);
  EXPECT_EQ(_server.requests("/backup").size(), 1u);
  EXPECT_FALSE(_server.requests("/backup")[0].query.empty());
  EXPECT_EQ(PreLoad::getInstance()->_serverList(), R"({"serversList":[]})");
  // An empty serversList yields no server id.
  EXPECT_EQ(PreLoad::getInstance()->_serverId(), std::nullopt);
}

TEST_F(HttpTest, AFailingBackupIsNotRetried) {
  answer("/primary", 404, "no");
  answer("/backup", 404, "no");
  _server.start();
  configure(_server.url("/primary"), _server.url("/backup"));
  PreLoad::getInstance()->startPreLoad();
  ASSERT_TRUE(settled());
  // One request to each address: the backup's 404 is not followed by another try.
  EXPECT_EQ(_server.requests().size(), 2u);
  EXPECT_EQ(PreLoad::getInstance()->_serverList(), std::nullopt);
}

TEST_F(HttpTest, ARefusedPrimaryAlsoTriesTheBackup) {
  answer("/backup", 200, "backup list");
  _server.start();
  // A refused connection is a transport error, not a status, and still leads to the backup.
  configure("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/primary",
            _server.url("/backup"));
  PreLoad::getInstance()->startPreLoad();
  ASSERT_TRUE(settled());
  EXPECT_EQ(_server.requests("/backup").size(), 1u);
  EXPECT_EQ(PreLoad::getInstance()->_serverList(), "backup list");
}

TEST_F(HttpTest, ABackupEqualToThePrimaryIsNotRequestedAgain) {
  answer("/primary", 500, "broken");
  _server.start();
  configure(_server.url("/primary"), _server.url("/primary"));
  PreLoad::getInstance()->startPreLoad();
  ASSERT_TRUE(settled());
  // Only one request, because the backup equals the primary.
  EXPECT_EQ(_server.requests().size(), 1u);

  // No backup configured at all: one request too.
  configure(_server.url("/primary"), "");
  // Requests add up on the same server, so a total of two means this run made just one.
  PreLoad::getInstance()->startPreLoad();
  ASSERT_TRUE(settled());
  EXPECT_EQ(_server.requests().size(), 2u);
}

TEST_F(HttpTest, TheListDocumentIsKeptOnlyFromA200) {
  answer("/list.json", 200, R"({"a":1})");
  answer("/missing.json", 404, "no");
  _server.start();
  PreLoad::getInstance()->requestListJson(_server.url("/missing.json"));
  ASSERT_TRUE(settled());
  // A 404 leaves no list document.
  EXPECT_EQ(PreLoad::getInstance()->_listJson(), std::nullopt);
  PreLoad::getInstance()->requestListJson(_server.url("/list.json"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(PreLoad::getInstance()->_listJson(), R"({"a":1})");
}

}  // namespace
