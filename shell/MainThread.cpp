#include "shell/MainThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "kite/base/Director.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"

namespace shell {
namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id s_mainThreadId = std::this_thread::get_id();

}  // namespace

struct MainThreadQueue::Waits {
  std::mutex mutex;
  std::condition_variable settled;
  std::atomic<bool> ended{false};
  int waiting = 0;             // under mutex
  std::vector<Call*> running;  // under mutex: the calls inside their function now
};

// A function a caller waits on, settled by its queued copy: run, or dropped when that copy goes
// unrun (with its scheduler), or when the end comes from inside it.
struct MainThreadQueue::Call {
  enum class State { kQueued, kRunning, kRan, kDropped };

  Call(std::shared_ptr<Waits> waits, const std::function<void()>& function)
      : waits(std::move(waits)), function(function) {}

  void run() {
    {
      std::lock_guard lock(waits->mutex);
      if (state != State::kQueued) return;
      state = State::kRunning;
      runningOn = std::this_thread::get_id();
      waits->running.push_back(this);
    }
    function();
    {
      std::lock_guard lock(waits->mutex);
      std::erase(waits->running, this);
    }
    settle(State::kRan);
  }
  // Queued becomes `to`, running becomes ran only; a settled call stays as it is.
  void settle(State to) {
    {
      std::lock_guard lock(waits->mutex);
      if (state == State::kRan || state == State::kDropped) return;
      if (to == State::kDropped && state == State::kRunning) return;
      state = to;
    }
    waits->settled.notify_all();
  }

  const std::shared_ptr<Waits> waits;
  // A copy: the function outlives a caller let go while it runs (see `end`).
  const std::function<void()> function;
  State state = State::kQueued;  // under waits->mutex
  std::thread::id runningOn;     // under waits->mutex, once running
};

MainThreadQueue::MainThreadQueue(uint64_t schedulerSerial)
    : _serial(schedulerSerial), _waits(std::make_shared<Waits>()) {}

uint64_t MainThreadQueue::schedulerSerial() {
  uint64_t serial = _serial.load();
  if (serial != 0) return serial;
  const uint64_t current = kite::Director::getInstance()->getScheduler()->getSerial();
  // The first caller to get here binds the queue.
  return _serial.compare_exchange_strong(serial, current) ? current : serial;
}

bool MainThreadQueue::post(std::function<void()> function) {
  if (hasEnded()) return false;
  return kite::Scheduler::performFunctionInMainThread(
      schedulerSerial(), [waits = _waits, function = std::move(function)] {
        if (!waits->ended) function();
      });
}

bool MainThreadQueue::runAndWait(const std::function<void()>& function) {
  if (isMainThread()) {
    function();
    return true;
  }
  auto call = std::make_shared<Call>(_waits, function);
  // The queued side: a copy that goes unrun settles the call as dropped.
  struct Queued {
    explicit Queued(std::shared_ptr<Call> call) : call(std::move(call)) {}
    ~Queued() { call->settle(Call::State::kDropped); }
    const std::shared_ptr<Call> call;
  };
  if (!post([queued = std::make_shared<Queued>(call)] { queued->call->run(); })) return false;
  std::unique_lock lock(_waits->mutex);
  ++_waits->waiting;
  _waits->settled.wait(lock, [&] {
    using State = Call::State;
    if (call->state == State::kQueued && _waits->ended) call->state = State::kDropped;
    return call->state == State::kRan || call->state == State::kDropped;
  });
  --_waits->waiting;
  return call->state == Call::State::kRan;
}

void MainThreadQueue::end() {
  {
    std::lock_guard lock(_waits->mutex);
    _waits->ended = true;
    // A call running on this thread is one the end comes from inside (a script's os.exit in
    // the handler of an event another thread delivers, an exit handler): the thread ends the
    // program from there and never returns into the call, so its caller is let go now rather
    // than after the end's waits. The function is the call's own copy; what it refers to in the
    // caller's frame is never touched again. A call running on another thread is still waited
    // for: that thread goes on inside it.
    for (Call* call : _waits->running) {
      if (call->runningOn == std::this_thread::get_id()) call->state = Call::State::kDropped;
    }
  }
  _waits->settled.notify_all();
}

bool MainThreadQueue::hasEnded() const { return _waits->ended; }

int MainThreadQueue::waiting() const {
  std::lock_guard lock(_waits->mutex);
  return _waits->waiting;
}

bool isMainThread() { return std::this_thread::get_id() == s_mainThreadId; }

MainThreadQueue& mainThreadQueue() {
  // Never destroyed: threads may still post while the process exits.
  static auto* queue = [] {
    auto* made = new MainThreadQueue();
    // An exit ends the main loop too: no waiter holds up the end of the process.
    kite::atProgramEnd(kite::EndStep::kMainThreadWork, endMainThreadWork);
    return made;
  }();
  return *queue;
}

void runInMainThread(std::function<void()> function) {
  mainThreadQueue().post(std::move(function));
}

bool runInMainThreadAndWait(const std::function<void()>& function) {
  return mainThreadQueue().runAndWait(function);
}

void endMainThreadWork() { mainThreadQueue().end(); }

}  // namespace shell
