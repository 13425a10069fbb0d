// Work other threads hand to the main thread: a thread waiting on it is always settled, by its
// work running, by its scheduler going, or by the end of the main loop.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "kite/base/Scheduler.h"
#include "shell/MainThread.h"
#include "support/Waits.h"

namespace {

using shell::MainThreadQueue;

// Another thread waiting in `runAndWait` for a function that counts its runs.
class Waiter {
 public:
  explicit Waiter(MainThreadQueue& queue)
      : _thread([this, &queue] {
          result = queue.runAndWait([this] { ++runs; });
          finished = true;
        }) {}
  ~Waiter() {
    // One still waiting after the hang guard has failed its test: it is left behind.
    if (finished) {
      _thread.join();
    } else {
      _thread.detach();
    }
  }
  // Whether it has returned, waiting at most the hang guard.
  bool returned() {
    return test::waitUntil([this] { return finished.load(); });
  }

  std::atomic<int> runs{0};
  std::atomic<bool> result{false};
  std::atomic<bool> finished{false};

 private:
  std::thread _thread;
};

TEST(MainThreadQueueTest, AWaitingThreadIsSettledByWhatBecomesOfItsWork) {
  struct Case {
    const char* what;
    std::function<void(kite::Scheduler*&, MainThreadQueue&)> then;
    bool ran;
  };
  const Case cases[] = {
      {"a frame's update runs it",
       [](kite::Scheduler*& scheduler, MainThreadQueue&) { scheduler->update(0); }, true},
      {"its scheduler goes with the director",
       [](kite::Scheduler*& scheduler, MainThreadQueue&) {
         scheduler->release();
         scheduler = nullptr;
       },
       false},
      {"the main loop ends", [](kite::Scheduler*&, MainThreadQueue& queue) { queue.end(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* scheduler = new kite::Scheduler();
    MainThreadQueue queue(scheduler->getSerial());
    {
      Waiter waiter(queue);
      ASSERT_TRUE(test::waitUntil([&] { return queue.waiting() == 1; }));
      c.then(scheduler, queue);
      ASSERT_TRUE(waiter.returned());
      EXPECT_EQ(waiter.result, c.ran);
      // A function given up on never runs afterwards: the caller's frame holding it is gone.
      if (scheduler) scheduler->update(0);
      EXPECT_EQ(waiter.runs, c.ran ? 1 : 0);
    }
    EXPECT_EQ(queue.waiting(), 0);
    if (scheduler) scheduler->release();
  }
}

// A script's os.exit in the handler of an event another thread delivers: the end runs inside
// the work that thread waits on, and never returns into it, so the thread is let go at once
// (else the voice's end waits its full limit on it). An end from any other thread leaves a
// running function's caller waiting until it has run: that function goes on.
TEST(MainThreadQueueTest, TheEndLetsAWaiterWhoseWorkIsRunningGoOnlyFromInsideThatWork) {
  for (const bool fromInside : {true, false}) {
    SCOPED_TRACE(fromInside ? "the end comes from inside the work" : "from another thread");
    auto* scheduler = new kite::Scheduler();
    MainThreadQueue queue(scheduler->getSerial());
    std::atomic<bool> finished{false};
    std::atomic<bool> result{false};
    bool letGoWhileRunning = false;
    std::thread waiter([&] {
      result = queue.runAndWait([&] {
        if (fromInside) {
          queue.end();
          letGoWhileRunning = test::waitUntil([&] { return finished.load(); });
        } else {
          std::thread([&] { queue.end(); }).join();
          letGoWhileRunning = finished;
        }
      });
      finished = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return queue.waiting() == 1; }));
    scheduler->update(0);
    waiter.join();
    EXPECT_EQ(letGoWhileRunning, fromInside);
    EXPECT_EQ(result, !fromInside);
    EXPECT_EQ(queue.waiting(), 0);
    scheduler->release();
  }
}

TEST(MainThreadQueueTest, AfterTheEndNothingQueuedRunsAndEveryPostIsRefusedAtOnce) {
  auto* scheduler = new kite::Scheduler();
  MainThreadQueue queue(scheduler->getSerial());
  int runs = 0;
  EXPECT_TRUE(queue.post([&] { ++runs; }));
  queue.end();
  EXPECT_TRUE(queue.hasEnded());
  scheduler->update(0);
  EXPECT_EQ(runs, 0) << "queued before the end, run after it";

  EXPECT_FALSE(queue.post([&] { ++runs; }));
  {
    Waiter waiter(queue);
    ASSERT_TRUE(waiter.returned());
    EXPECT_FALSE(waiter.result);
  }
  scheduler->update(0);
  EXPECT_EQ(runs, 0);
  // The main thread itself still runs what it asks for, inside the call.
  EXPECT_TRUE(queue.runAndWait([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  scheduler->release();
}

TEST(MainThreadQueueTest, WorkForASchedulerThatHasGoneIsRefused) {
  auto* scheduler = new kite::Scheduler();
  MainThreadQueue queue(scheduler->getSerial());
  scheduler->release();
  EXPECT_FALSE(queue.post([] {}));
  Waiter waiter(queue);
  ASSERT_TRUE(waiter.returned());
  EXPECT_FALSE(waiter.result);
  EXPECT_EQ(waiter.runs, 0);
}

}  // namespace
