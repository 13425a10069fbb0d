#pragma once

#include <mutex>
#include <thread>

// A unit of work run on a thread.
class Runnable {
 public:
  virtual ~Runnable() = default;
  virtual void run() = 0;
};

// Runs `step` again and again on a thread of its own until stopped: at once while a step
// answers true (more work waiting), after 1 ms when it answers false (idle).
//
// `stop` from another thread waits for the step in progress and joins the thread; `stop`
// from inside a step ends the loop after that step without waiting. A subclass must call
// `stop` in its own destructor (the base destructor stops too, but by then the subclass's
// `step` is gone). Owner's thread: `start`, `stop`, `isRunning`, destruction.
class ThreadService : public Runnable {
 public:
  enum State { kCreated = 0, kRunning = 2, kStopped = 4 };

  ThreadService() = default;
  ~ThreadService() override;
  ThreadService(const ThreadService&) = delete;
  ThreadService& operator=(const ThreadService&) = delete;

  // Starts the thread once; answers kRunning (kStopped when no thread could be made).
  int start();
  // Answers kStopped.
  int stop();
  bool isRunning() const;

  // The worker thread's loop.
  void run() override;

 protected:
  // One unit of work, on the worker thread; true when more work is waiting.
  virtual bool step() = 0;

 private:
  mutable std::mutex _mutex;
  int _state = kCreated;
  std::thread _thread;
};
