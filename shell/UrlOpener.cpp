#include "shell/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <csignal>
#include <thread>

#include "kite/base/Log.h"
#include "kite/platform/linux/ProcessEnvironment.h"

namespace shell {
namespace {

// The strings as a null-terminated vector of C strings, for posix_spawn.
std::vector<char*> cStrings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program in the user's environment and reaps it on a detached thread, so that no
// zombie is left.
bool spawnProgram(const std::vector<std::string>& argv) {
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
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

ProgramLauncher& launcher() {
  static ProgramLauncher current = spawnProgram;
  return current;
}

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool isWebAddress(const std::string& address) {
  return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://");
}

bool openURL(const std::string& address) {
  if (!isWebAddress(address)) {
    kite::log("not opening \"%s\": only http and https addresses are opened", address.c_str());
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
