/*
 * Points the shell at two loopback servers, one answering identity requests and one taking
 * reports, and lets a test steer and inspect both. Both handlers run on server threads and share
 * the fixture's fields under `_mutex`. `_released` wakes held handlers when a report is released,
 * a report arrives, or TearDown sets `_ending`. SetUp registers the handlers before starting the
 * servers, so their URLs exist when they are written into IOSConfig. The form helpers parse
 * url-encoded report bodies so a test can pick reports by action and step.
 */
#include "ShellServicesFixture.h"

#include "app/IOSConfig.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "shell/ShellValues.h"
#include "shell/net/ShellHttp.h"

namespace test {

void ShellServicesTest::SetUp() {
  ShellTest::SetUp();
  if (_https) {
    // HTTPS tests need the generated certificates; without them the test is skipped here, before
    // any server starts.
    TEST_SKIP_WITHOUT_TEST_CERTIFICATES();
  }
  _identity.on("/auth", [this](const httplib::Request&, httplib::Response& response) {
    int status;
    std::string body;
    {
      // Status and body are copied under the lock before any wait, so the reply carries the values
      // set when the request arrived.
      std::unique_lock lock(_mutex);
      status = _identityStatus;
      body = _identityBody;
      // A late answer blocks until TearDown sets `_ending`, so the client gets no reply while the
      // test runs.
      if (_identityLate) _released.wait(lock, [this] { return _ending; });
    }
    response.status = status;
    response.set_content(body, "application/json");
  });
  _reports.on("/report", [this](const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(_mutex);
    // Indexes count arrivals from 0 and match positions in `_arrivedBodies`, which
    // releaseReport(action, step) relies on.
    const int index = _arrived++;
    _arrivedBodies.push_back(request.body);
    _released.notify_all();
    if (_holding) {
      // Waits for its own index or the end of the test; `_reportStatus` is read after the wait, so
      // a status set while the report is held still applies.
      _released.wait(lock, [&] { return _ending || _releasedReports.count(index) > 0; });
    }
    response.status = _reportStatus;
    response.set_content("ok", "text/plain");
  });
  _identity.start();
  _reports.start();
  // The shell's HTTP client is given the test CA only when one was made, so it can verify the
  // HTTPS test servers.
  if (!testCertificates().caFile.empty()) {
    ShellHttp::setCertificateAuthorityFile(testCertificates().caFile);
  }

  IOSConfig* config = IOSConfig::getInstance();
  config->setConfigVal("AuthUrl", kite::Value(_identity.url("/auth")));
  config->setConfigVal("Service_Url", kite::Value(_reports.url("/report")));
  config->setConfigVal("Game_Key", kite::Value("GK-55667788"));
  config->setConfigVal("QD_Key", kite::Value("QD-44332211"));
  config->setConfigVal("QD_Code1", kite::Value("c1"));
  config->setConfigVal("QD_Code2", kite::Value("c 2"));
  config->setConfigVal("uuid", kite::Value("UU-11223344"));
  config->setConfigVal("ClientVersion", kite::Value("1.2.0.5"));
  // Every alert the shell raises is recorded in `_alerts` and answered at once with -1.
  shell::setAlertResponder([this](const AlertView& alert) {
    _alerts.push_back(alert);
    return -1;
  });
}

void ShellServicesTest::TearDown() {
  {
    // Nothing stays held: the servers must be able to stop.
    std::lock_guard lock(_mutex);
    // `_ending` must be set before settle: held handlers would otherwise never reply, and settle's
    // wait for pending requests would fail.
    _ending = true;
    _released.notify_all();
  }
  settle();
  ShellTest::TearDown();
}

void ShellServicesTest::answerIdentity(int status, std::string body, bool late) {
  std::lock_guard lock(_mutex);
  _identityStatus = status;
  _identityBody = std::move(body);
  _identityLate = late;
}

void ShellServicesTest::releaseReport(int index) {
  std::lock_guard lock(_mutex);
  _releasedReports.insert(index);
  _released.notify_all();
}

void ShellServicesTest::releaseReport(const std::string& action, int step) {
  int index = -1;
  {
    std::lock_guard lock(_mutex);
    // The loop keeps the last match, so if an action and step arrived twice, the later arrival is
    // released.
    for (size_t i = 0; i < _arrivedBodies.size(); ++i) {
      if (formValue(_arrivedBodies[i], "action") == action &&
          formValue(_arrivedBodies[i], "step") == std::to_string(step)) {
        index = static_cast<int>(i);
      }
    }
  }
  // An ASSERT failure returns only from this helper; the calling test goes on.
  ASSERT_GE(index, 0) << "no " << action << " report of step " << step << " arrived";
  releaseReport(index);
}

int ShellServicesTest::reportsArrived() {
  std::lock_guard lock(_mutex);
  return _arrived;
}

std::vector<std::pair<std::string, std::string>> ShellServicesTest::formFields(
    const std::string& body) {
  // '+' becomes a space and "%XY" becomes one byte read as hex, but only when two characters
  // follow the '%'; for example "c+2%21" decodes to "c 2!".
  auto decode = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  // `<=` lets the text after the last '&' be read as a field; empty pieces are skipped, so
  // "a=1&&b" gives ("a","1") and ("b","").
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string field = body.substr(start, end - start);
    if (!field.empty()) {
      const size_t equals = field.find('=');
      fields.emplace_back(decode(field.substr(0, equals)),
                          equals == std::string::npos ? "" : decode(field.substr(equals + 1)));
    }
    start = end + 1;
  }
  return fields;
}

std::string ShellServicesTest::formValue(const std::string& body, const std::string& name) {
  for (const auto& [key, value] : formFields(body)) {
    if (key == name) return value;
  }
  // "<missing>" tells an absent field apart from one present with an empty value.
  return "<missing>";
}

std::vector<std::string> ShellServicesTest::reportBodies(const std::string& action) {
  std::vector<std::string> bodies;
  // Reads the server's own request log in arrival order, which includes reports that were never
  // held.
  for (const LoopbackServer::Request& request : _reports.requests("/report")) {
    if (formValue(request.body, "action") == action) bodies.push_back(request.body);
  }
  return bodies;
}

std::vector<int> ShellServicesTest::reportedSteps(const std::string& action) {
  std::vector<int> steps;
  for (const std::string& body : reportBodies(action)) {
    steps.push_back(shell::intValueOf(formValue(body, "step")));
  }
  return steps;
}

void ShellServicesTest::settle() {
  // Once no request is pending, three scheduler updates let the replies queued for the main thread
  // be handled.
  EXPECT_TRUE(pumpUntil([] { return ShellHttp::pendingRequests() == 0; }));
  for (int i = 0; i < 3; ++i) kite::Director::getInstance()->getScheduler()->update(0);
}

std::string ShellServicesTest::storedDefault(const std::string& key) {
  const kite::Value* value = kite::PlatformUserDefaults::getInstance()->objectForKey(key);
  // An absent key gives "", the same as a stored empty text.
  return value ? shell::textOf(*value) : "";
}

void ShellServicesTest::restart() { kite::PlatformUserDefaults::destroyInstance(); }

}  // namespace test
