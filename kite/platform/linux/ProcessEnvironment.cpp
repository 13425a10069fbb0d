#include "kite/platform/linux/ProcessEnvironment.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

extern char** environ;

namespace kite {
namespace {

// Name -> the user's value (none: unset), for each variable the program set for itself.
std::map<std::string, std::optional<std::string>, std::less<>>& userValues() {
  static std::map<std::string, std::optional<std::string>, std::less<>> values;
  return values;
}

// The write that raised the signal fails with EFBIG; nothing else is to be done.
void onFileSizeSignal(int) {}

}  // namespace

void setForThisProcess(const char* name, const char* value) {
  auto& values = userValues();
  if (!values.contains(name)) {
    const char* user = std::getenv(name);
    values.emplace(name, user ? std::optional<std::string>(user) : std::nullopt);
  }
  setenv(name, value, 1);
}

std::vector<std::string> userEnvironment() {
  const auto& values = userValues();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (!values.contains(text.substr(0, text.find('=')))) environment.emplace_back(text);
  }
  for (const auto& [name, value] : values) {
    if (value) environment.push_back(name + "=" + *value);
  }
  return environment;
}

void catchFileSizeSignal() {
  struct sigaction caught {};
  caught.sa_handler = onFileSizeSignal;
  sigemptyset(&caught.sa_mask);
  caught.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &caught, nullptr);
}

}  // namespace kite
