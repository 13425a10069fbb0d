#include "kite/scripting/lua/LuaScriptRunner.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "kite/platform/FileUtils.h"
#include "kite/scripting/lua/LuaCFunction.h"
#include "kite/scripting/lua/LuaEngine.h"
#include "kite/scripting/lua/LuaXML_lib.h"

namespace kite {

namespace {

bool scriptFailed = false;

// The scripts' error handler while a script runs: report and remember.
int reportError(lua_State* L) {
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

int printLine(lua_State* L) {
  std::string line = luaPrintLine(L);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int runLuaScript(const LuaScriptRunOptions& options, const std::function<bool()>& runFrame) {
  if (options.timeoutSeconds > 0) {
    // A watchdog ends a hung run wherever it hangs: in Lua code, in a native call, in a frame.
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
    std::thread([deadline, timeout = options.timeoutSeconds, file = options.file] {
      std::this_thread::sleep_until(deadline);
      std::fprintf(stderr, "script timed out after %g seconds: %s\n", timeout, file.c_str());
      std::fflush(nullptr);
      _exit(1);
    }).detach();
  }

  LuaEngine* engine = LuaEngine::getInstance();
  ScriptEngineManager::getInstance()->setScriptEngine(engine);
  LuaStack* stack = engine->getLuaStack();
  lua_State* L = stack->getLuaState();
  luaopen_LuaXML_lib(L);
  lua_register(L, "__G__TRACKBACK__", reportError);
  lua_register(L, "print", luaCFunction<printLine>);
  lua_settop(L, 0);

  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(options.file, error);
  std::string folder = path.parent_path().string();
  engine->addSearchPath(folder.c_str());
  if (FileUtils* files = FileUtils::getInstance()) files->addSearchPath(folder + "/");

  FileUtils* files = FileUtils::getInstance();
  Data source = files ? files->getDataFromFile(path.string()) : Data();
  if (source.isNull()) {
    std::fprintf(stderr, "cannot read the script %s\n", options.file.c_str());
    return 1;
  }
  std::string chunkName = "@" + path.string();
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(source.getBytes()), size_t(source.getSize()),
                      chunkName.c_str()) != 0) {
    std::fprintf(stderr, "script error: %s\n", lua_tostring(L, -1));
    lua_settop(L, 0);
    return 1;
  }
  stack->executeFunction(0);
  stack->clean();

  while (!scriptFailed) {
    if (!runFrame()) {
      std::fprintf(stderr, "the frame loop stopped before the script called os.exit: %s\n",
                   options.file.c_str());
      return 1;
    }
  }
  return 1;
}

}  // namespace kite
