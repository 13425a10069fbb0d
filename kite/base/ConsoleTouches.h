#pragma once

// The console's simulated touches on the main thread. Not for use outside
// kite/base/Console*.cpp.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "kite/base/Console.h"

namespace kite {

// The console's work on the main thread, which paces the touches it hands to the game as the
// header tells: a touch that does not fit in what is left of the frame waits, every touch
// after it waits behind it, and so does the other work of a client that has work waiting;
// anything else runs at once. Made by the console and shared with its jobs, which may outlive
// it. Main thread only, but for the clients' counters, which the console thread reads.
class Console::TouchQueue : public std::enable_shared_from_this<TouchQueue> {
 public:
  struct Work {
    std::function<void()> run;
    // The moves of the touch it hands to the game (0 for a tap), at most
    // kMaxTouchMovesPerFrame; none for work that hands the game no touch.
    std::optional<int> touchMoves;
    // Its client's work waiting here, shared with the console; null for work of no client.
    std::shared_ptr<std::atomic<int>> waiting;
  };

  // `clientFreed` is called once a client's last waiting work has run.
  explicit TouchQueue(std::function<void()> clientFreed);

  // Runs the work now when nothing it must follow waits, and its touch fits in what is left of
  // this frame; otherwise keeps it, counted in its client's `waiting`, for a later frame.
  void perform(Work work);

 private:
  // Whether `moves` more fit in the current frame.
  bool fits(int moves);
  void run(const Work& work);
  // Runs the waiting work that fits in this frame, in order.
  void drain();
  // Drains at the next update, once.
  void scheduleDrain();

  const std::function<void()> _clientFreed;
  std::deque<Work> _waiting;
  uint64_t _frame = 0;  // the scheduler update that _movesInFrame counts
  int _movesInFrame = 0;
  bool _drainScheduled = false;
};

}  // namespace kite
