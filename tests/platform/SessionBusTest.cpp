// The session bus thread against real buses (private dbus-daemons) and a socket that takes a
// connection and never speaks. Each test has a bus object of its own: the program's is
// finished only once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/Scheduler.h"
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

// A private bus with a service on it that owns its name and never reads what is sent to it.
class SilentServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _daemon.emplace(test::scratchDir().string(), "silent");
    if (_daemon->address().empty()) {
      TEST_SKIP_WITHOUT_PACKAGE("dbus-daemon") << "dbus-daemon is not installed or cannot start";
    }
    _address.emplace("DBUS_SESSION_BUS_ADDRESS", _daemon->address().c_str());
    ASSERT_GE(sd_bus_new(&_silent), 0);
    sd_bus_set_address(_silent, _daemon->address().c_str());
    sd_bus_set_bus_client(_silent, 1);
    ASSERT_GE(sd_bus_start(_silent), 0);
    ASSERT_GE(sd_bus_request_name(_silent, "test.Silent", 0), 0);
  }
  void TearDown() override {
    if (_silent) sd_bus_flush_close_unref(_silent);
  }

  // Calls the silent service; answers what the call gave (a negative errno).
  static int callSilent(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result =
        sd_bus_call_method(bus, "test.Silent", "/", "test.Silent", "Hello", &error, nullptr, "");
    sd_bus_error_free(&error);
    return result;
  }

  std::optional<test::PrivateSessionBus> _daemon;
  std::optional<test::ScopedVariable> _address;
  sd_bus* _silent = nullptr;
};

// A call the service never answers ends at the connection's call time-out, not at the bus
// library's default of 25 s: the jobs queued behind it wait that long each.
TEST_F(SilentServiceTest, ACallThatIsNeverAnsweredEndsAtTheCallTimeOut) {
  kite::SessionBus bus;
  std::atomic<uint64_t> timeout{0};
  std::atomic<int> result{0};
  std::atomic<bool> done{false};
  bus.post("call the silent service", [&](sd_bus* connection, const std::string&) {
    uint64_t micros = 0;
    if (connection) sd_bus_get_method_call_timeout(connection, &micros);
    timeout = micros;
    result = connection ? callSilent(connection) : 0;
    done = true;
  });
  ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
  EXPECT_EQ(timeout.load(),
            uint64_t(std::chrono::microseconds(kite::SessionBus::kCallTimeout).count()));
  EXPECT_EQ(result.load(), -ETIMEDOUT);
}

TEST_F(SilentServiceTest, FinishWaitsNoLongerThanItsLimitAndNamesWhatItLeft) {
  std::atomic<int> answered{0};
  auto callAndCount = [&answered](sd_bus* bus, const std::string&) {
    callSilent(bus);
    ++answered;
  };
  test::CapturedStdout log;
  {
    kite::SessionBus bus;
    for (const char* what : {"first call", "second call", "third call"}) {
      bus.post(what, callAndCount);
    }
    // Each call takes the call time-out: none has ended yet, and finish does not wait for
    // them.
    bus.finish(std::chrono::milliseconds(0));
    bus.post("after the end", callAndCount);
  }
  const std::string lines = log.take();
  EXPECT_THAT(lines, HasSubstr("session bus: not answering at the end, left undone: first call, "
                               "second call, third call"));
  EXPECT_THAT(lines, HasSubstr("session bus: \"after the end\" dropped, the client is ending"));
  // At most the call being made when the bus finished was made; those queued behind it never
  // were.
  EXPECT_LE(answered.load(), 1);
}

// A job held until the test lets it go.
struct HeldJob {
  std::atomic<bool> started{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
};

// A job posted without a name is running all the same: the bus is not idle while it runs.
TEST(SessionBusTest, AJobPostedWithoutANameCountsAsRunning) {
  test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-bus");
  HeldJob held;  // outlives the bus's thread
  kite::SessionBus bus;
  bus.post("", [&held](sd_bus*, const std::string&) {
    held.started = true;
    held.released.wait();
  });
  ASSERT_TRUE(test::waitUntil([&] { return held.started.load(); }));
  EXPECT_FALSE(bus.waitUntilIdle(std::chrono::milliseconds(0)));
  held.release.set_value();
  EXPECT_TRUE(bus.waitUntilIdle(test::kHangGuard));
}

// A result goes to the scheduler of the director that was there when its job was posted:
// once that director has been purged, the result is dropped, never run by the next one.
TEST(SessionBusTest, AResultOutlivingItsDirectorIsDroppedNotGivenToTheNextOne) {
  test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-bus");
  int before = 0;  // results, counted on the main thread
  int after = 0;
  HeldJob held;  // all three outlive the bus's thread
  kite::SessionBus bus;
  kite::Director* first = kite::Director::getInstance();
  kite::Scheduler* firstScheduler = first->getScheduler();
  const uint64_t firstSerial = firstScheduler->getSerial();
  bus.post("answer across a purge", [&](sd_bus*, const std::string&) {
    bus.deliver([&before] { ++before; });
    held.released.wait();
    bus.deliver([&after] { ++after; });
  });
  ASSERT_TRUE(test::pumpUntil([&] { firstScheduler->update(0); }, [&] { return before == 1; }));

  first->end();
  first->mainLoop();  // the purge: the director and its scheduler go
  kite::Director* second = kite::Director::getInstance();
  kite::Scheduler* secondScheduler = second->getScheduler();
  ASSERT_NE(secondScheduler->getSerial(), firstSerial);
  held.release.set_value();
  ASSERT_TRUE(bus.waitUntilIdle(test::kHangGuard));
  secondScheduler->update(0);
  secondScheduler->update(0);
  EXPECT_EQ(after, 0);

  // A job posted under the new director hands its result to it.
  bus.post("answer after the purge",
           [&](sd_bus*, const std::string&) { bus.deliver([&after] { ++after; }); });
  ASSERT_TRUE(bus.waitUntilIdle(test::kHangGuard));
  secondScheduler->update(0);
  EXPECT_EQ(after, 1);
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

// A job of many parts that has made them all, still running at the end, leaves nothing undone:
// no line says otherwise.
TEST(SessionBusTest, FinishWritesNoLineWhenNoPartIsLeftUndone) {
  test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  HeldJob held;  // outlives the bus's thread
  test::CapturedStdout log;
  {
    kite::SessionBus bus;
    bus.post(
        "parts all made",
        [&held](sd_bus*, const std::string&) {
          held.started = true;
          held.released.wait();
        },
        [] { return std::vector<std::string>(); });
    ASSERT_TRUE(test::waitUntil([&] { return held.started.load(); }));
    bus.finish(std::chrono::milliseconds(0));
    held.release.set_value();
  }
  EXPECT_THAT(log.take(), Not(HasSubstr("left undone")));
}

}  // namespace
