#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;

namespace kite {

// The desktop session's bus, owned by one thread of its own: every call to the session bus
// (desktop notifications, the user's service manager, media players) is queued here and made
// there, so that a silent, slow or missing bus never holds the frame loop. The thread opens
// the connection on the first job, waiting at most kConnectTimeout for the bus to answer the
// handshake, keeps it, and opens it again when it goes (looked at before each job). Calls made
// on the connection time out after kCallTimeout. A job hands its result to the main thread
// through `deliver`, to the scheduler of the director that was there when the job was posted;
// it must not touch the scene graph or Lua itself.
// The program's bus is `getInstance`, never destroyed, finished by its step of the program's end
// (kite/base/ProgramEnd.h, also a script's os.exit); a test may make one of its own. `post` from
// any thread once the director is made, `deliver` from inside a job, the rest from the thread that
// owns the object (the main thread for the program's).
class SessionBus {
 public:
  static constexpr std::chrono::seconds kConnectTimeout{2};
  static constexpr std::chrono::seconds kCallTimeout{2};
  // How long the program's end waits for the jobs still queued.
  static constexpr std::chrono::seconds kFinishLimit{2};

  // A job runs with the connection, or with null and a line saying why there is none.
  using Job = std::function<void(sd_bus* bus, const std::string& whyNoBus)>;

  static SessionBus* getInstance();

  SessionBus() = default;
  // Finishes without waiting and waits for the job being made, which ends within the
  // connection and call time-outs.
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // What a job of many parts leaves undone at the program's end, one name a part: called by
  // `finish`, on its thread, while the job waits its turn or runs; it must not post.
  using Undone = std::function<std::vector<std::string>()>;

  // Queues the job; never waits. `what` names it in the lines that `finish` writes for a job
  // it could not make, or `undone` (when given) names its parts left undone.
  void post(std::string what, Job job, Undone undone = {});

  // Waits until every job queued so far has run, at most `limit`; false when some had not.
  bool waitUntilIdle(std::chrono::milliseconds limit);

  // At the program's end: waits for the queued jobs at most `limit`, logs lines naming every
  // job (or part) not made, as many as the log's line length needs (none when every part of the
  // jobs still there is made), and stops the thread (left running to the process's exit when a
  // call holds it). Later posts are dropped with a line, and later deliveries silently.
  void finish(std::chrono::milliseconds limit);

  // Queues the running job's result on the main thread, unless `finish` has begun (the
  // program is ending) or the director it was posted under has been purged since. Called
  // from inside a job.
  void deliver(std::function<void()> result);

  // The next job opens a new connection (a test that starts another private bus).
  void reconnect();

  // The call time-out of the connections opened from now on, kCallTimeout unless a test has
  // set another: a test about which calls succeed, whose stand-in services a loaded machine
  // may slow past kCallTimeout. Any thread.
  static void setCallTimeoutForTesting(std::chrono::milliseconds timeout);

 private:
  struct Entry {
    std::string what;
    Job job;
    Undone undone;
    uint64_t scheduler;  // the serial of the scheduler its results go to; maybe gone by then
  };

  void run();
  bool idle() const { return _jobs.empty() && _running.empty(); }
  sd_bus* connection(std::string& why);
  void closeConnection();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _idle;
  std::deque<Entry> _jobs;
  std::string _running;  // the job being made, "" when none
  Undone _runningUndone;
  uint64_t _runningScheduler = 0;
  bool _stopping = false;
  bool _finished = false;
  bool _dropConnection = false;
  std::thread _thread;
  sd_bus* _bus = nullptr;  // touched only by the bus thread
};

}  // namespace kite
