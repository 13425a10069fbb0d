#pragma once

#include <string>
#include <vector>

namespace kite {

// The environment the user started the program with. The program may set a variable for a
// library it loads (OpenAL Soft reads its backends from one); the programs it starts get the
// user's environment back, each such variable as the user had it or absent.

// Sets `name` to `value` for this process and remembers the user's value, or that there was
// none. Only while no other thread reads the environment: before main.
void setForThisProcess(const char* name, const char* value);

// This process's environment ("NAME=value" entries) with every variable set through
// setForThisProcess back at the user's value, or left out where the user had none. Any thread.
std::vector<std::string> userEnvironment();

// Catches SIGXFSZ with a handler that does nothing, so that under a file-size limit (ulimit
// -f) a write past it fails with EFBIG through its writer's own failure path instead of ending
// the process. Unlike ignoring the signal, a caught one is back at its default action in every
// program this process starts (exec resets it). Main thread, before other threads start.
void catchFileSizeSignal();

}  // namespace kite
