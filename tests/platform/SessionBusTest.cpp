// The session bus thread against real buses (private dbus-daemons) and a socket that takes a
// connection and never speaks. Each test has a bus object of its own: the program's is
// finished only once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kite/base/Log.h"
#include "kite/platform/linux/SessionBus.h"
#include "support/CapturedStdout.h"
#include "support/PrivateSessionBus.h"
#include "support/ScratchDir.h"
#include "support/SetUpPackages.h"
#include "support/Waits.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What one job heard.
struct Outcome {
  std::mutex mutex;
  std::optional<std::string> answer;  // the bus daemon's id, or "no bus: <why>"
};

// A job that asks the bus daemon for its id.
kite::SessionBus::Job askForId(Outcome& outcome) {
  return [&outcome](sd_bus* bus, const std::string& whyNoBus) {
    std::string answer = "no bus: " + whyNoBus;
    if (bus) {
      sd_bus_error error = SD_BUS_ERROR_NULL;
      sd_bus_message* reply = nullptr;
      const int result = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetId", &error, &reply, "");
      const char* id = nullptr;
      if (result >= 0 && sd_bus_message_read(reply, "s", &id) >= 0) {
        answer = id;
      } else {
        answer = std::string("call failed: ") + (error.message ? error.message : "");
      }
      sd_bus_message_unref(reply);
      sd_bus_error_free(&error);
    }
    std::lock_guard lock(outcome.mutex);
    outcome.answer = answer;
  };
}

std::string waitForAnswer(Outcome& outcome) {
  std::string answer;
  EXPECT_TRUE(test::waitUntil([&] {
    std::lock_guard lock(outcome.mutex);
    if (outcome.answer) answer = *outcome.answer;
    return outcome.answer.has_value();
  }));
  return answer;
}

// The address without the server's id, as a client that knows only where the bus listens.
std::string withoutGuid(const std::string& address) {
  return address.substr(0, address.find(",guid="));
}

TEST(SessionBusTest, ASocketThatNeverSpeaksCostsTheHandshakeTimeOutAndNoMore) {
  test::MuteSocket mute;
  ASSERT_TRUE(mute.listening());
  test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", mute.address().c_str());
  kite::SessionBus bus;
  Outcome outcome;
  bus.post("ask for the id", askForId(outcome));
  // The library's own handshake wait is a minute and a half; the job hears why at 2 s.
  EXPECT_EQ(waitForAnswer(outcome), "no bus: the session bus did not answer within 2 s");
}

TEST(SessionBusTest, ABusThatGoesAwayIsOpenedAgainForTheNextJob) {
  const std::string folder = test::scratchDir().string();
  std::optional<test::PrivateSessionBus> daemon;
  daemon.emplace(folder, "again");
  if (daemon->address().empty()) {
    TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon") << "dbus-daemon is not installed or cannot start";
  }
  test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", withoutGuid(daemon->address()).c_str());
  kite::SessionBus bus;
  Outcome before;
  bus.post("ask the first bus", askForId(before));
  const std::string first = waitForAnswer(before);
  ASSERT_THAT(first, Not(HasSubstr(" "))) << first;

  // The bus ends and another starts where it listened: the kept connection is dead, and the
  // next job is made on a new one.
  daemon.reset();
  daemon.emplace(folder, "again");
  ASSERT_FALSE(daemon->address().empty());
  Outcome after;
  bus.post("ask the second bus", askForId(after));
  const std::string second = waitForAnswer(after);
  EXPECT_THAT(second, Not(HasSubstr(" "))) << second;
  EXPECT_NE(second, first);
}

TEST(SessionBusTest, FinishWaitsNoLongerThanItsLimitAndNamesWhatItLeft) {
  const std::string folder = test::scratchDir().string();
  test::PrivateSessionBus daemon(folder, "finish");
  if (daemon.address().empty()) {
    TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon") << "dbus-daemon is not installed or cannot start";
  }
  test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str());
  // A service that owns its name and never reads what is sent to it.
  sd_bus* silent = nullptr;
  ASSERT_GE(sd_bus_new(&silent), 0);
  sd_bus_set_address(silent, daemon.address().c_str());
  sd_bus_set_bus_client(silent, 1);
  ASSERT_GE(sd_bus_start(silent), 0);
  ASSERT_GE(sd_bus_request_name(silent, "test.Silent", 0), 0);

  std::atomic<int> answered{0};
  auto callSilent = [&answered](sd_bus* bus, const std::string&) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus, "test.Silent", "/", "test.Silent", "Hello", &error, nullptr, "");
    sd_bus_error_free(&error);
    ++answered;
  };
  test::CapturedStdout log;
  {
    kite::SessionBus bus;
    for (const char* what : {"first call", "second call", "third call"}) bus.post(what, callSilent);
    // Each call takes the call time-out: none has ended yet, and finish does not wait for
    // them.
    bus.finish(std::chrono::milliseconds(0));
    bus.post("after the end", callSilent);
  }
  const std::string lines = log.take();
  EXPECT_THAT(lines, HasSubstr("session bus: not answering at the end, left undone: first call, "
                               "second call, third call"));
  EXPECT_THAT(lines, HasSubstr("session bus: \"after the end\" dropped, the client is ending"));
  // At most the call being made when the bus finished was made; those queued behind it never
  // were.
  EXPECT_LE(answered.load(), 1);
  sd_bus_flush_close_unref(silent);
}

TEST(SessionBusTest, FinishNamesEveryPartLeftUndoneInWholeLines) {
  // A bus address where nobody answers: the job's parts are never made.
  test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  std::vector<std::string> parts;
  for (int i = 1; i <= 3000; ++i) parts.push_back("part " + std::to_string(i) + " of the job");
  test::CapturedStdout log;
  {
    kite::SessionBus bus;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bus.post("holds the thread", [released](sd_bus*, const std::string&) { released.wait(); });
    bus.post(
        "many parts", [](sd_bus*, const std::string&) {}, [&parts] { return parts; });
    bus.finish(std::chrono::milliseconds(0));
    release.set_value();
  }
  std::istringstream lines(log.take());
  std::string line;
  std::set<std::string> named;
  int lineCount = 0;
  while (std::getline(lines, line)) {
    if (line.find("left undone") == std::string::npos) continue;
    ++lineCount;
    EXPECT_LT(line.size(), size_t(kite::kMaxLogLength) - 64);
    for (size_t at = line.find("part "); at != std::string::npos; at = line.find("part ", at + 1)) {
      named.insert(line.substr(at, line.find(" of the job", at) + 11 - at));
    }
  }
  EXPECT_GT(lineCount, 1);
  EXPECT_EQ(named, std::set<std::string>(parts.begin(), parts.end()));
}

}  // namespace
