#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The shell's way onto the main thread (the thread the program started on), through the
// director's scheduler: queued functions run at the end of the next frame's update.
//
// The queue stops with the main loop. Work queued for a scheduler that has gone (its director
// was purged) is dropped, and so is every post once `endMainThreadWork` has come; a thread
// waiting on such work is released. No other thread ever waits on a main thread that has
// stopped running its queue.
namespace shell {

// Work for the main thread, queued on one scheduler, named by its serial: the scheduler of the
// director that is there when the queue is first posted to (a director must be there by then),
// unless one is given. Any thread.
class MainThreadQueue {
 public:
  explicit MainThreadQueue(uint64_t schedulerSerial = 0);
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Queues the function without waiting; false when it was refused (the queue has ended, or
  // its scheduler has gone). Work queued before the end never runs after it.
  bool post(std::function<void()> function);
  // Runs the function on the main thread; true once it has run, false once it never will: the
  // queue ends (also while the caller waits), or its scheduler goes with the function unrun.
  // The function is never run after this has returned, but for one the end came from inside
  // (see `end`), which answers false too: it never returns, so whatever it was to leave for
  // the caller is never there. On the main thread it runs at once, inside the caller, ended or
  // not.
  [[nodiscard]] bool runAndWait(const std::function<void()>& function);

  // The main loop has ended: callers waiting in `runAndWait` are released, and every later post
  // is refused at once. A caller whose function is running is released too when the end comes
  // from inside that function (its thread ends the program and never returns into it: os.exit,
  // an exit handler); otherwise it waits until the function has run. Once is enough; more are
  // harmless.
  void end();
  bool hasEnded() const;
  // How many callers wait in `runAndWait` now, their function queued (tests).
  int waiting() const;

 private:
  struct Waits;
  struct Call;
  uint64_t schedulerSerial();

  std::atomic<uint64_t> _serial;
  std::shared_ptr<Waits> _waits;
};

// Whether the caller runs on the thread that started the program.
bool isMainThread();

// The program's main-thread queue.
MainThreadQueue& mainThreadQueue();

// Queues the function on the main thread without waiting; dropped once the main thread's work
// has ended. Any thread.
void runInMainThread(std::function<void()> function);

// Runs the function on the main thread and answers whether it ran. On the main thread it runs
// at once, inside the caller. From another thread the caller blocks until a frame's update has
// run it, or until it is clear that none will (false): the main loop has ended or the
// director has gone.
[[nodiscard]] bool runInMainThreadAndWait(const std::function<void()>& function);

// The main loop has ended: nothing queued for the main thread runs any more, the threads
// waiting on it are released and later posts are refused. The first step of the program's end
// (kite/base/ProgramEnd.h). Any thread.
void endMainThreadWork();

}  // namespace shell
