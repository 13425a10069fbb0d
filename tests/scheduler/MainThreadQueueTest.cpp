// Work queued from other threads runs on the main thread at the end of the next update.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "kite/base/Scheduler.h"

namespace {

using kite::Scheduler;

struct Done {
  int thread;
  int sequence;
  std::thread::id ranOn;
};

TEST(MainThreadQueue, WorkFromSeveralThreadsRunsOnTheMainThreadInQueueOrder) {
  Scheduler* scheduler = new Scheduler();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<Done> done;  // touched by the main thread only
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) {
        scheduler->performFunctionInMainThread([&done, t, i] {
          done.push_back({t, i, std::this_thread::get_id()});
        });
      }
    });
  }
  go = true;
  // Frames keep running while the workers queue: every batch taken must run whole.
  const size_t total = size_t(kThreads) * kPerThread;
  for (long frame = 0; done.size() < total && frame < 50'000'000; ++frame) {
    scheduler->update(1.0f / 60);
  }
  for (auto& worker : workers) worker.join();
  ASSERT_EQ(done.size(), total);

  std::vector<int> next(kThreads, 0);
  for (const Done& item : done) {
    EXPECT_EQ(item.ranOn, std::this_thread::get_id());
    ASSERT_EQ(item.sequence, next[item.thread]) << "thread " << item.thread;
    ++next[item.thread];
  }
  scheduler->release();
}

TEST(MainThreadQueue, WorkQueuedByQueuedWorkWaitsForTheNextUpdate) {
  Scheduler* scheduler = new Scheduler();
  std::vector<int> order;
  scheduler->performFunctionInMainThread([&] {
    order.push_back(1);
    // Would deadlock if the queue's mutex were held while the work runs.
    scheduler->performFunctionInMainThread([&] { order.push_back(3); });
  });
  scheduler->performFunctionInMainThread([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());  // nothing runs before an update
  scheduler->update(0.1f);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  scheduler->update(0.1f);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  scheduler->release();
}

TEST(MainThreadQueue, QueuedWorkRunsAfterEveryOtherClient) {
  Scheduler* scheduler = new Scheduler();
  std::vector<const char*> order;
  int key;
  scheduler->schedulePerFrame([&](float) { order.push_back("update"); }, &key, 0, false);
  scheduler->performFunctionInMainThread([&] { order.push_back("queued"); });
  scheduler->update(0.1f);
  EXPECT_EQ(order, (std::vector<const char*>{"update", "queued"}));
  scheduler->release();
}

TEST(MainThreadQueue, WorkForASchedulerThatHasGoneIsDropped) {
  Scheduler* scheduler = new Scheduler();
  int ran = 0;
  // Another thread holds the scheduler's serial, as a worker does across a purge of the
  // director.
  const uint64_t serial = scheduler->getSerial();
  std::thread([&] {
    EXPECT_TRUE(Scheduler::performFunctionInMainThread(serial, [&] { ++ran; }));
  }).join();
  scheduler->update(0.1f);
  EXPECT_EQ(ran, 1);
  scheduler->release();
  std::thread([&] {
    EXPECT_FALSE(Scheduler::performFunctionInMainThread(serial, [&] { ++ran; }));
  }).join();
  EXPECT_EQ(ran, 1);
}

// The allocator may put the next scheduler where the last one was: work meant for the one
// that went does not go to the one at its address.
TEST(MainThreadQueue, ASchedulerMadeWhereAGoneOneWasTakesNoneOfItsWork) {
  alignas(Scheduler) unsigned char place[sizeof(Scheduler)];
  Scheduler* gone = new (place) Scheduler();
  const uint64_t goneSerial = gone->getSerial();
  gone->~Scheduler();
  Scheduler* next = new (place) Scheduler();
  EXPECT_NE(next->getSerial(), goneSerial);
  int ran = 0;
  std::thread([&] {
    EXPECT_FALSE(Scheduler::performFunctionInMainThread(goneSerial, [&] { ran += 10; }));
    EXPECT_TRUE(Scheduler::performFunctionInMainThread(next->getSerial(), [&] { ++ran; }));
  }).join();
  next->update(0.1f);
  EXPECT_EQ(ran, 1);
  next->~Scheduler();
}

}  // namespace
