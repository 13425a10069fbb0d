#pragma once

#include <functional>
#include <string>

struct lua_State;

namespace kite {

// Runs a Lua file inside the engine for tests and tools (the program's --script). The
// program's launch sets up everything the game has (GL view, file-layer keys, Lua engine
// with every module, search paths) and then, in place of the game's scripts:
//   installScriptRunner: "print" writes to standard output and a Lua error (a failed
//     assert included) prints its traceback to standard error and fails the run;
//   runScriptFile: adds the file's folder to the search paths and runs it, as the main
//     chunk or inside a coroutine (ScriptBody);
//   runScriptFrames: keeps the frames running until the script ends the run with
//     os.exit(code), the program's frame count (--frames) is reached (status 0), or its
//     frame limit (--timeout-frames) is (status 1).
// A failed run ends with 1, as does a frame loop that stops first. With a timeout, a
// watchdog thread ends the process with 1 when the time is up, wherever the run hangs.
// Main thread only (the watchdog aside).
// A time-out of 0, or of kScriptTimeoutPastAnyRun seconds or more (infinity included), is no
// limit: no watchdog starts.
constexpr double kScriptTimeoutPastAnyRun = 1e9;  // about 31 years
void startScriptWatchdog(const std::string& file, double timeoutSeconds);
void installScriptRunner(lua_State* L);
// How the file's body runs. kCoroutine runs it inside a coroutine that a scheduler entry
// resumes once per frame, from the first frame on, until the body ends: each binding then
// sees the coroutine's thread, and a script that waits for frames yields (coroutine.yield
// answers the frame's delta time). An error in the body fails the run with the
// coroutine's traceback.
enum class ScriptBody { kMainChunk, kCoroutine };
// False (and the run failed) when the file cannot be read or compiled.
bool runScriptFile(const std::string& file, ScriptBody body = ScriptBody::kMainChunk);
// Whether a script error or an unreadable script has failed the run.
bool scriptRunFailed();
// Calls `runFrame` (one frame; false once the frame loop has stopped) until the run fails,
// answering 1, or until `finished` answers true before a frame, answering 0. With a
// `frameLimit` above 0, a run whose `framesRun` reach it before `finished` fails, answering
// 1 with "script did not end within N frames: FILE" on standard error.
int runScriptFrames(const std::string& file, const std::function<bool()>& runFrame,
                    const std::function<bool()>& finished, long frameLimit,
                    const std::function<long()>& framesRun);

}  // namespace kite
