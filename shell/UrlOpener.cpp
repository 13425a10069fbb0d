#include "shell/UrlOpener.h"

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/platform/linux/ProcessEnvironment.h"

namespace shell {
namespace {

// A descriptor that becomes readable when the child ends; -1 when none can be had. (The C
// library's wrapper is not declared for C++ callers in every version.)
int pidfdOf(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits for every program started here on one thread, so that none stays a zombie. The thread
// sleeps until a program ends (its pidfd) or another is handed over (an eventfd); a program
// whose pidfd cannot be had (no descriptor left) is looked at once a second. Never destroyed:
// its thread outlives the programs it waits for.
class Reaper {
 public:
  // The process's reaper, its thread started on the first call; null, with a line, while the
  // thread or its wake-up cannot be made (a later call tries again).
  static Reaper* get() {
    static std::mutex mutex;
    static Reaper* reaper = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (reaper) return reaper;
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
      kite::log("cannot wait for the programs started: no event descriptor: %s",
                std::strerror(errno));
      return nullptr;
    }
    auto* made = new Reaper(wake);
    try {
      std::thread(&Reaper::run, made).detach();
    } catch (const std::system_error& error) {
      kite::log("cannot start the thread that waits for the programs started: %s", error.what());
      delete made;
      return nullptr;
    }
    reaper = made;
    return reaper;
  }

  // Waits for the program from now on.
  void add(pid_t pid) {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _handedOver.push_back(pid);
    }
    const std::uint64_t one = 1;
    while (::write(_wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

 private:
  struct Program {
    pid_t pid;
    int pidfd;  // -1 when none could be had
  };

  explicit Reaper(int wake) : _wake(wake) {}
  ~Reaper() { ::close(_wake); }

  void run() {
    std::vector<Program> programs;
    std::vector<pollfd> watched;
    for (;;) {
      watched.assign(1, pollfd{_wake, POLLIN, 0});
      bool blind = false;
      for (const Program& program : programs) {
        if (program.pidfd >= 0) watched.push_back(pollfd{program.pidfd, POLLIN, 0});
        blind = blind || program.pidfd < 0;
      }
      // A wait that fails (memory short) is tried again a second later, not in a spin.
      if (::poll(watched.data(), watched.size(), blind ? 1000 : -1) < 0 && errno != EINTR) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        continue;
      }
      std::uint64_t count = 0;
      if ((watched[0].revents & POLLIN) && ::read(_wake, &count, sizeof count) > 0) {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const pid_t pid : _handedOver) programs.push_back({pid, pidfdOf(pid)});
        _handedOver.clear();
      }
      std::erase_if(programs, [](const Program& program) {
        if (::waitpid(program.pid, nullptr, WNOHANG) == 0) return false;
        if (program.pidfd >= 0) ::close(program.pidfd);
        return true;
      });
    }
  }

  const int _wake;
  std::mutex _mutex;
  std::vector<pid_t> _handedOver;  // started, not yet watched by the thread
};

// The strings as a null-terminated vector of C strings, for posix_spawn.
std::vector<char*> cStrings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program in the user's environment, once the reaper can wait for it.
bool spawnProgram(const std::vector<std::string>& argv) {
  Reaper* reaper = Reaper::get();
  if (!reaper) {
    kite::log("could not start %s: nothing could wait for it to end", argv[0].c_str());
    return false;
  }
  std::vector<char*> arguments = cStrings(argv);
  const std::vector<std::string> userEnvironment = kite::userEnvironment();
  std::vector<char*> environment = cStrings(userEnvironment);
  // The game catches SIGXFSZ, which exec resets; an ignored one would stay ignored in the
  // program, which gets the default action in any case.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int error =
      posix_spawnp(&pid, arguments[0], nullptr, &attributes, arguments.data(), environment.data());
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    kite::log("could not start %s (error %d)", argv[0].c_str(), error);
    return false;
  }
  reaper->add(pid);
  return true;
}

ProgramLauncher& launcher() {
  static ProgramLauncher current = spawnProgram;
  return current;
}

}  // namespace

bool isWebAddress(const std::string& address) {
  return kite::StringUtils::startsWithAsciiFolded(address, "http://") ||
         kite::StringUtils::startsWithAsciiFolded(address, "https://");
}

bool openURL(const std::string& address) {
  if (!isWebAddress(address)) {
    kite::log("not opening \"%s\": only http and https addresses are opened",
              kite::loggedText(address).c_str());
    return false;
  }
  return launcher()({"xdg-open", address});
}

bool openPageFile(const std::string& absolutePath) {
  return launcher()({"xdg-open", absolutePath});
}

void setProgramLauncher(ProgramLauncher replacement) {
  launcher() = replacement ? std::move(replacement) : ProgramLauncher(spawnProgram);
}

}  // namespace shell
