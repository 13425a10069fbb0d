// A program that only runs a console on a listening socket it inherits, for tests that kill
// the process in the middle of the console's work. Started by exec, never as a bare fork of a
// test program: a fork of a program with threads may find a lock held by a thread that the
// child does not have, and hang at its first allocation.
//
// Usage: console_holder FD WRITABLE_FOLDER/
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kite/base/Console.h"
#include "kite/platform/linux/FileUtilsLinux.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FD WRITABLE_FOLDER/\n", argv[0]);
    return 2;
  }
  kite::FileUtilsLinux::setWritablePath(argv[2]);
  kite::Console console;
  if (!console.listenOnFileDescriptor(std::atoi(argv[1]))) return 1;
  while (true) ::pause();
}
