// The program walks the scripts' login road (tests/shell/login_road.lua) against the
// simulated publisher and loopback identity and report servers; nothing secret reaches its
// log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "ShellServicesFixture.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using ::testing::IsSupersetOf;

class LoginRoadProgramTest : public test::ShellServicesTest {
 protected:
  LoginRoadProgramTest() : ShellServicesTest(false) {}
};

TEST_F(LoginRoadProgramTest, TheScriptsWalkTheLoginRoad) {
  answerIdentity(200, R"({"code":0,"identityId":"ID-24681357"})");
  const fs::path bundle = fs::path(_root) / "road-bundle";
  fs::create_directories(bundle);
  std::ofstream(bundle / "SDKConfig.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>AuthUrl</key><string>)" << _identity.url("/auth")
                                            << R"(</string>
<key>Service_Url</key><string>)" << _reports.url("/report")
                                            << R"(</string>
<key>Game_Key</key><string>GK-13572468</string>
<key>QD_Key</key><string>QD-86427531</string>
<key>QD_Code1</key><string>c1</string>
<key>QD_Code2</key><string>c2</string>
<key>uuid</key><string>UU-97531864</string>
<key>ClientVersion</key><string>1.2.0.5</string>
</dict></plist>)";
  std::ofstream(bundle / "SDKConfig.json")
      << R"({"loginOutcome":"success","loginSuperUserId":"SU-10293847",)"
      << R"("loginToken":"TK-56473829"})";

  const fs::path log = fs::path(_root) / "road.log";
  const std::string command =
      "'" + test::programPath() + "' --headless --bundle '" + bundle.string() + "/' --writable '" +
      _root + "writable/' --script '" + test::sourcePath("tests/shell/login_road.lua") +
      "' --timeout 60 >'" + log.string() + "' 2>&1";
  int status = -1;
  // The script ends the run once the last reports have reached the server, which the test
  // tells it by a file, so that a slow machine loses none of them.
  std::atomic<bool> ended{false};
  std::thread run([&command, &status, &ended] {
    status = test::runCommand(command).status;
    ended = true;
  });
  const auto reportsArrived = [this] {
    const std::vector<int> steps = reportedSteps("step");
    return std::count(steps.begin(), steps.end(), 17) > 0 && reportBodies("install").size() == 1 &&
           reportBodies("gameStep").size() == 1;
  };
  const bool arrived = test::waitUntil([&] { return ended || reportsArrived(); }) && !ended;
  std::ofstream(fs::path(_root) / "writable" / "reports-arrived") << "";
  run.join();
  std::ifstream file(log);
  const std::string output((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_TRUE(arrived) << "the last reports did not reach the server";

  // The identity request carried the simulated login.
  const auto identity = _identity.requests("/auth");
  ASSERT_EQ(identity.size(), 1u);
  EXPECT_EQ(formValue(identity[0].body, "super_user_id"), "SU-10293847");
  EXPECT_EQ(formValue(identity[0].body, "token"), "TK-56473829");
  EXPECT_EQ(formValue(identity[0].body, "gameKey"), "GK-13572468");
  EXPECT_EQ(identity[0].body.rfind("&serverId=3&", 0), 0u);
  // Launch 1, logo 2, SDK login 3, login 5, identity 15 and 16, the scripts' 17 (their 13
  // would be below the acknowledged 15 by then).
  EXPECT_THAT(reportedSteps("step"), IsSupersetOf({1, 2, 3, 5, 15, 16, 17}));
  EXPECT_THAT(reportBodies("install"), ::testing::SizeIs(1));
  ASSERT_THAT(reportBodies("gameStep"), ::testing::SizeIs(1));
  EXPECT_EQ(formValue(reportBodies("gameStep")[0], "playerName"), "Road & Runner");
  EXPECT_EQ(formValue(reportBodies("gameStep")[0], "identityId"), "ID-24681357");

  // Every log line of the road, and not one secret in the clear.
  EXPECT_THAT(output, ::testing::HasSubstr("valueStr"));
  EXPECT_THAT(output, ::testing::HasSubstr("HttpResponseBody"));
  for (const char* secret :
       {"SU-10293847", "TK-56473829", "GK-13572468", "QD-86427531", "UU-97531864", "ID-24681357"}) {
    EXPECT_EQ(output.find(secret), std::string::npos) << secret << " in the log:\n" << output;
  }
}

}  // namespace
