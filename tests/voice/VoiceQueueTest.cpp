// The voice queue's end: what has not begun is dropped with one line, what runs is waited for
// no longer than the end allows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kite/base/Log.h"
#include "shell/voice/VoiceQueue.h"
#include "support/Waits.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(VoiceQueueTest, TheEndDropsWhatHasNotBegunWithOneLineAndWaitsForWhatRunsNoLongerThanItsLimit) {
  std::mutex mutex;
  std::vector<std::string> lines;
  kite::setLogSink([&](const char* line) {
    const std::string text(line);
    if (text.find("voice:") == std::string::npos) return;
    std::lock_guard lock(mutex);
    lines.push_back(text.substr(0, text.find('\n')));
  });
  VoiceQueue* queue = VoiceQueue::shared();
  std::atomic<bool> started{false}, release{false};
  std::vector<std::string> ran;  // by the queue's thread, read once it is idle
  queue->async("the voice message a.spx", [&] {
    started = true;
    while (!release) std::this_thread::yield();
    ran.push_back("a.spx");
  });
  ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
  queue->async("the voice message b.spx", [&] { ran.push_back("b.spx"); });
  queue->async("the voice message c.spx", [&] { ran.push_back("c.spx"); });

  // No time at all: the end gives up on the message under way at once. An end that waited on
  // regardless would let it finish from its first look between waits.
  int looks = 0;
  EXPECT_FALSE(queue->finish(std::chrono::milliseconds(0), [&] {
    ++looks;
    release = true;
  }));
  EXPECT_EQ(looks, 0);
  queue->async("the voice message d.spx", [&] { ran.push_back("d.spx"); });
  release = true;
  EXPECT_TRUE(queue->finish(test::kHangGuard, nullptr));
  VoiceQueue::destroyInstance();
  kite::setLogSink(nullptr);

  EXPECT_THAT(ran, ElementsAre("a.spx"));
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_THAT(lines[0], HasSubstr("left undone at the end, dropped: the voice message b.spx, "
                                  "the voice message c.spx"));
  EXPECT_THAT(lines[1], HasSubstr("the voice message d.spx dropped, the client is ending"));
}

}  // namespace
