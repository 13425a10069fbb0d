// The worker thread service: its loop, its stops and its life.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "game/download/ThreadService.h"

namespace {

class CountingService : public ThreadService {
 public:
  explicit CountingService(std::function<bool(CountingService&)> body) : _body(std::move(body)) {}
  ~CountingService() override { stop(); }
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
  EXPECT_EQ(service.start(), ThreadService::kRunning);
  EXPECT_TRUE(service.isRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(service.stop(), ThreadService::kStopped);
  const int steps = service.steps;
  // At most one step per millisecond of sleep, and the loop did run.
  EXPECT_GT(steps, 5);
  EXPECT_LE(steps, 201);
  EXPECT_FALSE(service.isRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(service.steps, steps);  // joined: nothing runs after stop
}

TEST(ThreadServiceTest, AStepThatStopsItsServiceEndsTheLoopWithoutBlocking) {
  std::atomic<bool> returned{false};
  CountingService service([&returned](CountingService& self) {
    if (self.steps == 3) {
      self.stop();
      returned = true;
    }
    return true;
  });
  service.start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!returned && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(returned);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int seen = alive;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(alive, seen);
  EXPECT_GT(seen, 0);
}

}  // namespace
