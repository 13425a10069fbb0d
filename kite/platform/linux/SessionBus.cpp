/*
 * Queues session-bus jobs for one worker thread, started by the first post, which owns the sd-bus
 * connection. post, finish, deliver and the worker share _mutex: _wake wakes the worker for a job
 * or to stop, and _idle wakes waiters once nothing is queued or running. Before each job the
 * worker drains the connection, reopening it when it has closed or reconnect asked for a new one.
 * finish marks the bus finished, waits, names the work left, drops it and stops the worker; later
 * posts and deliveries are turned away.
 */
#include "kite/platform/linux/SessionBus.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/ProgramEnd.h"
#include "kite/base/Scheduler.h"

namespace kite {
namespace {

uint64_t micros(std::chrono::steady_clock::duration duration) {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

// Atomic: a test may set it from any thread while the bus thread reads it when opening a
// connection.
std::atomic<uint64_t> s_callTimeoutMicros{micros(SessionBus::kCallTimeout)};

// Names the jobs left undone, as many names a line as keep it far within the log's line length;
// no line when there are none.
void logLeftUndone(const std::vector<std::string>& left) {
  constexpr size_t kLineBytes = 8 * 1024;
  std::string line;
  bool first = true;
  auto flush = [&] {
    if (first) {
      log("session bus: not answering at the end, left undone: %s", line.c_str());
    } else {
      log("session bus: left undone, continued: %s", line.c_str());
    }
    first = false;
    line.clear();
  };
  for (const std::string& what : left) {
    // Two bytes count for the ", " joining a name to the line; a single name longer than
    // kLineBytes still gets a line of its own.
    if (!line.empty() && line.size() + what.size() + 2 > kLineBytes) flush();
    line += (line.empty() ? "" : ", ") + what;
  }
  if (!line.empty()) flush();
}

}  // namespace

SessionBus* SessionBus::getInstance() {
  // Never destroyed: a job may still hold the thread when the process exits.
  static SessionBus* bus = [] {
    auto* made = new SessionBus();
    atProgramEnd(EndStep::kReminders, [] { getInstance()->finish(kFinishLimit); });
    return made;
  }();
  return bus;
}

SessionBus::~SessionBus() {
  // No wait: every job still queued is named in the log and dropped.
  finish(std::chrono::milliseconds(0));
  if (_thread.joinable()) _thread.join();
}

void SessionBus::post(std::string what, Job job, Undone undone) {
  // Taken at posting, so results go to the scheduler that was current then, not to a later one.
  const uint64_t scheduler = Director::getInstance()->getScheduler()->getSerial();
  std::lock_guard lock(_mutex);
  if (_finished) {
    log("session bus: \"%s\" dropped, the client is ending", what.c_str());
    return;
  }
  if (!_thread.joinable()) _thread = std::thread([this] { run(); });
  _jobs.push_back({std::move(what), std::move(job), std::move(undone), scheduler});
  _wake.notify_one();
}

bool SessionBus::waitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(_mutex);
  return _idle.wait_for(lock, limit, [this] { return idle(); });
}

void SessionBus::finish(std::chrono::milliseconds limit) {
  std::unique_lock lock(_mutex);
  if (_finished) return;
  _finished = true;
  const bool done = _idle.wait_for(lock, limit, [this] { return idle(); });
  if (!done) {
    std::vector<std::string> left;
    auto name = [&left](const std::string& what, const Undone& undone) {
      if (!undone) {
        if (!what.empty()) left.push_back(what);
        return;
      }
      for (std::string& part : undone()) left.push_back(std::move(part));
    };
    // _running holds "a job" for an unnamed job, so a running job is never skipped here.
    name(_running, _runningUndone);
    for (const Entry& entry : _jobs) name(entry.what, entry.undone);
    logLeftUndone(left);
    _jobs.clear();
  }
  _stopping = true;
  _wake.notify_one();
  // A thread still held by a call is left to end with the process (or the destructor).
  if (!done || !_thread.joinable()) return;
  lock.unlock();
  _thread.join();
}

void SessionBus::deliver(std::function<void()> result) {
  std::lock_guard lock(_mutex);
  if (_finished) return;
  Scheduler::performFunctionInMainThread(_runningScheduler, std::move(result));
}

void SessionBus::setCallTimeoutForTesting(std::chrono::milliseconds timeout) {
  s_callTimeoutMicros = micros(timeout);
}

void SessionBus::reconnect() {
  std::lock_guard lock(_mutex);
  _dropConnection = true;
}

void SessionBus::run() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
    // Empty only when stopping, so every job still queued runs before the thread ends.
    if (_jobs.empty()) break;
    Entry entry = std::move(_jobs.front());
    _jobs.pop_front();
    _running = entry.what.empty() ? "a job" : entry.what;
    _runningScheduler = entry.scheduler;
    _runningUndone = std::move(entry.undone);
    // Read and cleared together: one reconnect drops one connection.
    const bool drop = std::exchange(_dropConnection, false);
    lock.unlock();
    if (drop) closeConnection();
    std::string why;
    // Made unlocked, as opening may take up to kConnectTimeout and post must not wait on it.
    sd_bus* bus = connection(why);
    entry.job(bus, why);
    lock.lock();
    _running.clear();
    _runningScheduler = 0;
    _runningUndone = nullptr;
    // Waiters are woken only when nothing is queued either.
    if (idle()) _idle.notify_all();
  }
  lock.unlock();
  closeConnection();
}

sd_bus* SessionBus::connection(std::string& why) {
  if (_bus) {
    // What came in since the last job: a bus that went away shows here as a closed
    // connection.
    int result = 0;
    // sd_bus_process answers more than 0 while it still handled something, so this drains all that
    // is pending.
    while ((result = sd_bus_process(_bus, nullptr)) > 0) {
    }
    if (result < 0 || sd_bus_is_open(_bus) <= 0) closeConnection();
  }
  if (_bus) return _bus;
  sd_bus* bus = nullptr;
  int result = sd_bus_open_user(&bus);
  if (result < 0) {
    why = std::string("no session bus (") + std::strerror(-result) + ")";
    return nullptr;
  }
  // Set before the handshake, so every call made on this connection keeps it.
  sd_bus_set_method_call_timeout(bus, s_callTimeoutMicros.load());
  // The handshake is made here, not inside the first call, so that a bus that accepts and
  // never speaks costs kConnectTimeout, not the library's own minute and a half.
  const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
  // sd_bus_is_ready answers 0 while the handshake is pending; each pass processes what came, or
  // waits for the time left.
  while ((result = sd_bus_is_ready(bus)) == 0) {
    result = sd_bus_process(bus, nullptr);
    if (result < 0) break;
    if (result > 0) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      why =
          "the session bus did not answer within " + std::to_string(kConnectTimeout.count()) + " s";
      sd_bus_close_unref(bus);
      return nullptr;
    }
    result = sd_bus_wait(bus, micros(left));
    if (result < 0) break;
  }
  if (result < 0) {
    why = std::string("no session bus (") + std::strerror(-result) + ")";
    sd_bus_close_unref(bus);
    return nullptr;
  }
  _bus = bus;
  return _bus;
}

void SessionBus::closeConnection() {
  // sd_bus_close_unref returns null, which clears _bus so the next job opens a new connection.
  if (_bus) _bus = sd_bus_close_unref(_bus);
}

}  // namespace kite
