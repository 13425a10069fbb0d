#include "kite/platform/linux/SessionBus.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <utility>

#include "kite/base/Log.h"

namespace kite {
namespace {

uint64_t micros(std::chrono::steady_clock::duration duration) {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

}  // namespace

SessionBus* SessionBus::getInstance() {
  // Never destroyed: a job may still hold the thread when the process exits.
  static SessionBus* bus = new SessionBus();
  return bus;
}

void SessionBus::post(std::string what, Job job) {
  std::lock_guard lock(_mutex);
  if (_finished) {
    log("session bus: \"%s\" dropped, the client is ending", what.c_str());
    return;
  }
  if (!_thread.joinable()) _thread = std::thread([this] { run(); });
  _jobs.push_back({std::move(what), std::move(job)});
  _wake.notify_one();
}

bool SessionBus::waitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(_mutex);
  return _idle.wait_for(lock, limit, [this] { return _jobs.empty() && _running.empty(); });
}

void SessionBus::finish(std::chrono::milliseconds limit) {
  std::unique_lock lock(_mutex);
  if (_finished) return;
  _finished = true;
  const bool idle =
      _idle.wait_for(lock, limit, [this] { return _jobs.empty() && _running.empty(); });
  if (!idle) {
    std::string left = _running;
    for (const Entry& entry : _jobs) left += (left.empty() ? "" : ", ") + entry.what;
    log("session bus: not answering at the end, left undone: %s", left.c_str());
    _jobs.clear();
  }
  _stopping = true;
  _wake.notify_one();
  if (!_thread.joinable()) return;
  if (idle) {
    lock.unlock();
    _thread.join();
  } else {
    _thread.detach();
  }
}

void SessionBus::reconnect() {
  std::lock_guard lock(_mutex);
  _dropConnection = true;
}

void SessionBus::run() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
    if (_jobs.empty()) break;
    Entry entry = std::move(_jobs.front());
    _jobs.pop_front();
    _running = entry.what;
    const bool drop = std::exchange(_dropConnection, false);
    lock.unlock();
    if (drop) closeConnection();
    std::string why;
    sd_bus* bus = connection(why);
    entry.job(bus, why);
    lock.lock();
    _running.clear();
    if (_jobs.empty()) _idle.notify_all();
  }
  lock.unlock();
  closeConnection();
}

sd_bus* SessionBus::connection(std::string& why) {
  if (_bus && sd_bus_is_open(_bus) <= 0) closeConnection();
  if (_bus) return _bus;
  sd_bus* bus = nullptr;
  int result = sd_bus_open_user(&bus);
  if (result < 0) {
    why = std::string("no session bus (") + std::strerror(-result) + ")";
    return nullptr;
  }
  sd_bus_set_method_call_timeout(bus, micros(kCallTimeout));
  // The handshake is made here, not inside the first call, so that a bus that accepts and
  // never speaks costs kConnectTimeout, not the library's own minute and a half.
  const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
  while ((result = sd_bus_is_ready(bus)) == 0) {
    result = sd_bus_process(bus, nullptr);
    if (result < 0) break;
    if (result > 0) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      why = "the session bus did not answer within " +
            std::to_string(kConnectTimeout.count()) + " s";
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
  if (_bus) _bus = sd_bus_close_unref(_bus);
}

}  // namespace kite
