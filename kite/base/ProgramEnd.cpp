#include "kite/base/ProgramEnd.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace kite {
namespace {

constexpr std::size_t kSteps = std::size_t(EndStep::kAccelerometer) + 1;

struct Steps {
  std::mutex mutex;
  std::array<void (*)(), kSteps> asked{};  // null once run, until asked for again
  bool exitHandlerAdded = false;
};

// Never destroyed: the exit handler reads it after static objects have gone.
Steps& steps() {
  static auto* made = new Steps();
  return *made;
}

}  // namespace

void atProgramEnd(EndStep step, void (*end)()) {
  Steps& all = steps();
  std::lock_guard lock(all.mutex);
  all.asked[std::size_t(step)] = end;
  if (!all.exitHandlerAdded) {
    all.exitHandlerAdded = std::atexit([] { endProgram(); }) == 0;
  }
}

void endProgram(EndStep last) {
  Steps& all = steps();
  for (std::size_t step = 0; step <= std::size_t(last); ++step) {
    void (*end)() = nullptr;
    {
      std::lock_guard lock(all.mutex);
      end = all.asked[step];
      all.asked[step] = nullptr;
    }
    if (end) end();
  }
}

}  // namespace kite
