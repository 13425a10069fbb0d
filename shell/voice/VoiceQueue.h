#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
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
  // Forgets the queue without joining its thread, which still runs work that outlasted
  // `finish`: it ends with the process. The next `shared` makes a new queue.
  static void leaveInstance();

  // Queues the work; `what` names it in the line that says it was dropped at the end.
  void async(std::string what, std::function<void()> work);
  // At the end: the work not yet begun is dropped with one line naming it, and so is work
  // queued later (a line each); the work under way is waited for at most `limit` on the
  // process clock (kite::Clock), with `meanwhile` called between looks when given. Answers
  // whether the queue is idle, its thread then free to be joined. Not from the queue itself.
  bool finish(std::chrono::milliseconds limit, const std::function<void()>& meanwhile);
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
  struct Work {
    std::string what;
    std::function<void()> run;
  };
  std::deque<Work> _work;
  bool _busy = false;
  bool _finished = false;  // later work is dropped
  bool _ending = false;
  std::thread _thread;
};
