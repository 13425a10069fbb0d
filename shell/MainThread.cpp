#include "shell/MainThread.h"

#include <future>
#include <thread>

#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"

namespace shell {
namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id s_mainThreadId = std::this_thread::get_id();

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == s_mainThreadId; }

void runInMainThread(std::function<void()> function) {
  kite::Director::getInstance()->getScheduler()->performFunctionInMainThread(std::move(function));
}

void runInMainThreadAndWait(const std::function<void()>& function) {
  if (isMainThread()) {
    function();
    return;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  runInMainThread([&function, &done] {
    function();
    done.set_value();
  });
  finished.wait();
}

}  // namespace shell
