#pragma once

#include <dirent.h>

namespace test {

// The threads of this process, -1 when they cannot be counted. For the test programs and the
// programs they start (tests/peers), which check it before a fork.
inline int threadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

}  // namespace test
