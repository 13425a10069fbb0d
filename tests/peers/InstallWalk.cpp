// A program that finishes the interrupted installs of a storage folder (no folder below it)
// while something keeps it from reading the folder's journal, for tests of a walk that cannot
// read one. Started by exec, as a fork of a test program with threads could hang.
//
// Usage: install_walk STORAGE/ no-descriptors
//        install_walk STORAGE/ unreadable JOURNAL
// no-descriptors: the process has no descriptor to spare beyond the storage folder's;
// unreadable: the journal's mode is 0 and the process may not pass over modes. Writes the log
// to standard output; exits with 0 when the walk left the folder not whole with no version
// record forgotten, 1 otherwise, 3 when the journal cannot be kept from being read here.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "extensions/assets-manager/PackageUnpacker.h"

namespace {

bool withoutDescriptors() {
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(lowest);
  const rlimit limit{rlim_t(lowest + 1), rlim_t(lowest + 1)};
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Makes the journal unreadable to this process, dropping the capabilities that let a
// privileged process read a file whatever its mode.
bool unreadable(const char* journal) {
  ::chmod(journal, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) == 0) {
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header, data);
  }
  const int probe = ::open(journal, O_RDONLY | O_CLOEXEC);
  if (probe >= 0) ::close(probe);
  return probe < 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool starved = argc == 3 && std::strcmp(argv[2], "no-descriptors") == 0;
  if (!starved && !(argc == 4 && std::strcmp(argv[2], "unreadable") == 0)) {
    std::fprintf(stderr, "usage: %s STORAGE/ no-descriptors | unreadable JOURNAL\n", argv[0]);
    return 2;
  }
  if (!(starved ? withoutDescriptors() : unreadable(argv[3]))) return 3;
  const auto report = kite::extension::finishInterruptedInstalls(argv[1], false, {});
  return !report.whole && report.forgottenRecords.empty() ? 0 : 1;
}
