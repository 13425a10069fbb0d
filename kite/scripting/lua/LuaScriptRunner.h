#pragma once

#include <functional>
#include <string>

namespace kite {

struct LuaScriptRunOptions {
  std::string file;           // the script, by path
  double timeoutSeconds = 0;  // 0: no limit
};

// Runs a Lua file inside the engine for tests and tools (the program's --script): installs
// the Lua engine, opens the "xml" module, lets "print" write to standard output, adds the
// script's folder to the search paths, runs the file and then keeps the frames running
// through `runFrame` (one frame per call; false when the frame loop has stopped).
// The script ends the run with os.exit(code). A Lua error (a failed assert included) prints
// its traceback to standard error and ends the run with 1, as does a frame loop that stops
// first. With a timeout, a watchdog thread ends the process with 1 when the time is up,
// wherever the run hangs. Main thread.
int runLuaScript(const LuaScriptRunOptions& options, const std::function<bool()>& runFrame);

}  // namespace kite
