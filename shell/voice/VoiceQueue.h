#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The serial voice queue: play requests, downloads and the ends of playback run on one
// thread of its own, one after another in the order they were queued. Made on first use;
// `destroyInstance` runs what is queued and joins the thread. Any thread.
class VoiceQueue {
 public:
  static VoiceQueue* shared();
  // The queue when it was made, else null.
  static VoiceQueue* existing();
  static void destroyInstance();

  void async(std::function<void()> work);
  // Returns once everything queued before the call has run. Not from the queue itself.
  void waitUntilIdle();
  // Nothing queued and nothing running.
  bool isIdle();
  bool isCurrentThread() const { return std::this_thread::get_id() == _thread.get_id(); }

 private:
  VoiceQueue();
  ~VoiceQueue();
  void run();

  std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<std::function<void()>> _work;
  bool _busy = false;
  bool _ending = false;
  std::thread _thread;
};
