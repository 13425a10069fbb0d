/*
 * Runs a Lua script file for tests and tools. installScriptRunner replaces print and the error
 * handler, runScriptFile loads the file and runs it as a main chunk or through a scheduler-driven
 * coroutine, and runScriptFrames keeps frames going until the script ends. Every failure lands in
 * one shared flag, scriptFailed, which the error handler sets from inside Lua and the other
 * functions read; nothing resets it. startScriptWatchdog stands apart: a detached thread that ends
 * the process once its deadline passes.
 */
#include "kite/scripting/lua/LuaScriptRunner.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaEngine.h"

namespace kite {

namespace {

// Set by reportError and by failed reads or loads, and never cleared, so one failure fails the
// whole run.
bool scriptFailed = false;

// The scripts' error handler while a script runs: report and remember.
int reportError(lua_State* L) {
  // Builds the report with debug.traceback(message, 2), level 2 skipping this handler; an error
  // value that is not a string falls back to its type name.
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
  const char* trace = lua_tostring(L, -1);
  std::fprintf(stderr, "script error: %s\n", trace ? trace : luaL_typename(L, 1));
  std::fflush(stderr);
  scriptFailed = true;
  return 1;
}

// Given the loaded body, starts it as a coroutine resumed by the scheduler (see ScriptBody).
constexpr const char* kCoroutineRunner = R"(
local body = ...
local thread = coroutine.create(body)
local scheduler = cc.Director:getInstance():getScheduler()
local started = false
local entry
entry = scheduler:scheduleScriptFunc(function(dt)
  local ok, message
  if started then
    ok, message = coroutine.resume(thread, dt)
  else
    started = true
    ok, message = coroutine.resume(thread)
  end
  if coroutine.status(thread) == 'dead' then scheduler:unscheduleScriptEntry(entry) end
  if not ok then error(debug.traceback(thread, tostring(message)), 0) end
end, 0, false)
)";

int printLine(lua_State* L) {
  std::string line = luaPrintLine(L);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

void startScriptWatchdog(const std::string& file, double timeoutSeconds) {
  // Written as a negated range so that NaN also counts as no limit.
  if (!(timeoutSeconds > 0 && timeoutSeconds < kScriptTimeoutPastAnyRun)) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::duration<double>(timeoutSeconds));
  // Captures copies because the referenced file string need not outlive the call; _exit skips
  // destructors and atexit handlers, so a hung main thread cannot hold up the exit.
  std::thread([deadline, timeoutSeconds, file] {
    std::this_thread::sleep_until(deadline);
    std::fprintf(stderr, "script timed out after %g seconds: %s\n", timeoutSeconds, file.c_str());
    std::fflush(nullptr);
    _exit(1);
  }).detach();
}

void installScriptRunner(lua_State* L) {
  lua_register(L, "__G__TRACKBACK__", reportError);
  lua_register(L, "print", luaCFunction<printLine>);
  lua_settop(L, 0);
}

bool runScriptFile(const std::string& file, ScriptBody body) {
  LuaEngine* engine = LuaEngine::getInstance();
  LuaStack* stack = engine->getLuaStack();
  lua_State* L = stack->getLuaState();

  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(file, error);
  std::string folder = path.parent_path().string();
  // The folder goes to both the Lua engine and FileUtils, so files next to the script can be found
  // through either.
  engine->addSearchPath(folder.c_str());
  FileUtils* files = FileUtils::getInstance();
  if (files) files->addSearchPath(folder + "/");

  Data source = files ? files->getDataFromFile(path.string()) : Data();
  if (source.isNull()) {
    std::fprintf(stderr, "cannot read the script %s\n", file.c_str());
    scriptFailed = true;
    return false;
  }
  // The "@" prefix makes Lua name the file path in error messages.
  std::string chunkName = "@" + path.string();
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(source.getBytes()), size_t(source.getSize()),
                      chunkName.c_str()) != 0) {
    std::fprintf(stderr, "script error: %s\n", lua_tostring(L, -1));
    lua_settop(L, 0);
    scriptFailed = true;
    return false;
  }
  if (body == ScriptBody::kCoroutine) {
    if (luaL_loadbuffer(L, kCoroutineRunner, std::strlen(kCoroutineRunner),
                        "=script coroutine runner") != 0) {
      std::fprintf(stderr, "script error: %s\n", lua_tostring(L, -1));
      lua_settop(L, 0);
      scriptFailed = true;
      return false;
    }
    // Moves the runner below the loaded body, so the runner is called with the body as its one
    // argument (local body = ...).
    lua_insert(L, -2);
    stack->executeFunction(1);
  } else {
    stack->executeFunction(0);
  }
  stack->clean();
  return !scriptFailed;
}

bool scriptRunFailed() { return scriptFailed; }

int runScriptFrames(const std::string& file, const std::function<bool()>& runFrame,
                    const std::function<bool()>& finished, long frameLimit,
                    const std::function<long()>& framesRun) {
  // Checks finished before the frame limit, so a script that ends exactly at the limit still
  // succeeds; a failure during runFrame ends the loop at the next check, answering 1.
  while (!scriptFailed) {
    if (finished()) return 0;
    if (frameLimit > 0 && framesRun() >= frameLimit) {
      std::fprintf(stderr, "script did not end within %ld frames: %s\n", frameLimit, file.c_str());
      return 1;
    }
    if (!runFrame()) {
      std::fprintf(stderr, "the frame loop stopped before the script called os.exit: %s\n",
                   file.c_str());
      return 1;
    }
  }
  return 1;
}

}  // namespace kite
