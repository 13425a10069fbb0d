#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ShellTestSupport.h"
#include "shell/ShellAlert.h"

namespace test {

// The identity and report servers of the login road on loopback, and the shell configured
// to use them. The identity server answers what `answerIdentity` set (status, body), a late
// answer only when the test ends; the report server acknowledges with `_reportStatus`, or,
// while reports are held, only once the test releases a report by its arrival index.
class ShellServicesTest : public ShellTest {
 protected:
  explicit ShellServicesTest(bool https = false)
      : _https(https), _identity(https), _reports(https) {}

  void SetUp() override;
  void TearDown() override;

  void answerIdentity(int status, std::string body, bool late = false);
  // Reports are answered only once released (0 is the first report to arrive).
  void holdReports() {
    std::lock_guard lock(_mutex);
    _holding = true;
  }
  void setReportStatus(int status) {
    std::lock_guard lock(_mutex);
    _reportStatus = status;
  }
  void releaseReport(int index);
  // Releases the held report of that action and step.
  void releaseReport(const std::string& action, int step);
  int reportsArrived();

  // The decoded fields of a form body, in order; a leading "&" gives no field.
  static std::vector<std::pair<std::string, std::string>> formFields(const std::string& body);
  static std::string formValue(const std::string& body, const std::string& name);
  // The report bodies received so far whose "action" is the given one.
  std::vector<std::string> reportBodies(const std::string& action);
  std::vector<int> reportedSteps(const std::string& action);

  // Waits until every request has been answered and its reply handled.
  void settle();
  // The stored user default as text ("" when absent).
  static std::string storedDefault(const std::string& key);
  // Drops the user defaults from memory: the next read loads the file, as after a restart.
  static void restart();

  bool _https;
  LoopbackServer _identity;
  LoopbackServer _reports;
  std::vector<AlertView> _alerts;

  std::mutex _mutex;
  std::condition_variable _released;
  int _identityStatus = 200;
  std::string _identityBody = R"({"code":0,"identityId":"ID-90817263"})";
  bool _identityLate = false;
  bool _ending = false;  // releases everything held
  int _reportStatus = 200;
  bool _holding = false;
  int _arrived = 0;
  std::set<int> _releasedReports;
  std::vector<std::string> _arrivedBodies;
};

}  // namespace test
