// The worker thread service: its loop, its stops and its life.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "game/download/ThreadService.h"
#include "support/Waits.h"

namespace {

// Counts every step on the worker thread and then returns whatever the body decides; a body
// returning false makes each step an idle one.
class CountingService : public ThreadService {
 public:
  explicit CountingService(std::function<bool(CountingService&)> body) : _body(std::move(body)) {}
  // Stopping here joins the worker before `_body` and `steps` are destroyed, so no step runs on
  // freed members.
  ~CountingService() override { stop(); }
  // Atomic because the worker thread increments it while the test thread reads it.
  std::atomic<int> steps{0};

 protected:
  bool step() override {
    ++steps;
    return _body(*this);
  }

 private:
  std::function<bool(CountingService&)> _body;
};

TEST(ThreadServiceTest, AnIdleStepWakesAboutOnceAMillisecond) {
  CountingService service([](CountingService&) { return false; });
  EXPECT_FALSE(service.isRunning());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(service.start(), ThreadService::kRunning);
  EXPECT_TRUE(service.isRunning());
  ASSERT_TRUE(test::waitUntil([&] { return service.steps > 5; }));
  EXPECT_EQ(service.stop(), ThreadService::kStopped);
  const int steps = service.steps;
  // Each idle step rests a millisecond at least: a busy loop would run far more steps.
  const auto rested = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  // If each idle step rests at least a millisecond, the step count cannot exceed the elapsed
  // milliseconds plus one.
  EXPECT_LE(steps, rested.count() + 1);
  EXPECT_FALSE(service.isRunning());
  // An unchanged count 20 ms after stop shows the thread was joined, not merely told to stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(service.steps, steps);  // joined: nothing runs after stop
}

TEST(ThreadServiceTest, AStepThatStopsItsServiceEndsTheLoopWithoutBlocking) {
  std::atomic<bool> returned{false};
  CountingService service([&returned](CountingService& self) {
    // stop() is called from the worker thread itself. The flag shows it returned without waiting
    // on its own join, and the count staying at 3 shows no further step ran even though the body
    // returns true.
    if (self.steps == 3) {
      self.stop();
      returned = true;
    }
    return true;
  });
  service.start();
  ASSERT_TRUE(test::waitUntil([&] { return returned.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(service.steps, 3);
  EXPECT_FALSE(service.isRunning());
}

TEST(ThreadServiceTest, DestroyingARunningServiceStopsAndJoinsIt) {
  std::atomic<int> alive{0};
  {
    CountingService service([&alive](CountingService&) {
      ++alive;
      return true;
    });
    service.start();
    ASSERT_TRUE(test::waitUntil([&] { return alive > 0; }));
  }
  // The service left scope just above, so its destructor stopped it; a count unchanged 10 ms later
  // shows the worker had ended.
  const int seen = alive;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(alive, seen);
  EXPECT_GT(seen, 0);
}

}  // namespace
