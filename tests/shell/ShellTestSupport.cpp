/*
 * Provides the shared test scaffolding: a temporary file tree and environment for each test, Lua
 * helpers that call the shell through the bridge, loopback HTTP(S) servers on their own threads,
 * test certificates made once, and a seccomp filter installer. ShellTest::SetUp points file
 * utilities, user defaults, the session bus and the XDG folders at a fresh temporary root and
 * wires the Lua engine to the shell. TearDown drains pending HTTP and bus work, destroys the
 * singletons, resets the hooks, then removes the root. LoopbackServer logs each request before the
 * test's handler runs, and ServerThread owns the listening thread. pumpUntil runs the scheduler
 * while it waits, so main-thread callbacks keep running.
 */
#include "ShellTestSupport.h"

#include <linux/audit.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/IOSConfig.h"
#include "app/PreLoad.h"
#include "app/RootViewController.h"
#include "kite/base/AutoreleasePool.h"
#include "kite/base/Director.h"
#include "kite/base/Scheduler.h"
#include "kite/base/ScriptSupport.h"
#include "kite/platform/FileUtils.h"
#include "kite/platform/linux/FileUtilsLinux.h"
#include "kite/platform/linux/PlatformUserDefaults.h"
#include "kite/platform/linux/SessionBus.h"
#include "kite/scripting/lua/LuaBridge.h"
#include "kite/scripting/lua/ScriptHandlerMgr.h"
#include "shell/IOSGameShellAPI.h"
#include "shell/IOSGameShellCom.h"
#include "shell/LocalNotifications.h"
#include "shell/SDKDataMgr.h"
#include "shell/ShellAlert.h"
#include "shell/ShellConfig.h"
#include "shell/ToCallShell.h"
#include "shell/UrlOpener.h"
#include "shell/listeners/LoginListeners.h"
#include "shell/listeners/ReportListeners.h"
#include "shell/net/ShellHttp.h"
#include "shell/sdk/ZRXCoreEntity.h"
#include "shell/voice/VoiceServices.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"
#include "support/VirtualDisplay.h"

namespace test {

bool pumpUntil(const std::function<bool()>& condition, double seconds) {
  auto* scheduler = kite::Director::getInstance()->getScheduler();
  // Each poll runs one scheduler update with a zero delta; the seconds become milliseconds, so 2.5
  // waits at most 2500 ms.
  return pumpUntil([scheduler] { scheduler->update(0); }, condition,
                   std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::duration<double>(seconds)));
}

namespace {

// How many times the lines holding `says` name each of the reminders "<title>1" to
// "<title><count>".
std::vector<int> timesSaid(const std::vector<std::string>& lines, const std::string& title,
                           int count, const std::string& says) {
  // Each name is read as `reminder "<title>` followed by a number; with title "R", the text
  // `reminder "R12"` counts for reminder 12 when count is at least 12.
  const std::string name = "reminder \"" + title;
  std::vector<int> times(size_t(count), 0);
  for (const std::string& line : lines) {
    if (line.find(says) == std::string::npos) continue;
    // Every occurrence on a line counts, so one line naming a reminder twice adds two.
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
      // atoi stops at the first non-digit, and a number outside 1..count is ignored.
      const int number = std::atoi(line.c_str() + at + name.size());
      if (number >= 1 && number <= count) ++times[size_t(number - 1)];
    }
  }
  return times;
}

}  // namespace

void expectEachSettledOnce(const std::vector<std::string>& lines, const std::string& title,
                           int count) {
  const std::vector<int> held = timesSaid(lines, title, count, "held by the service manager");
  const std::vector<int> notHeld =
      timesSaid(lines, title, count, "cannot be shown after the client ends");
  const std::vector<int> undone = timesSaid(lines, title, count, "left undone");
  for (size_t i = 0; i < size_t(count); ++i) {
    // Exactly one outcome per reminder is required: never settled or settled twice both fail.
    EXPECT_EQ(held[i] + notHeld[i] + undone[i], 1)
        << "reminder " << i + 1 << ": held " << held[i] << " times, not held " << notHeld[i]
        << ", left undone " << undone[i];
  }
}

std::string installSystemCallFilter(const std::vector<sock_filter>& rules, unsigned flags) {
#if defined(__x86_64__)
  constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
  return "no filter is written for this processor";
#endif
  // Loads the architecture and, when it matches, jumps over the allow; calls from any other
  // architecture are allowed. The caller's rules then start with the call number loaded and must
  // end in their own return.
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  filter.insert(filter.end(), rules.begin(), rules.end());
  // sock_fprog holds the length as an unsigned short, so the filter must stay under 65536
  // instructions.
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // The kernel requires no_new_privs before an unprivileged process may install a seccomp filter.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return std::strerror(errno);
  const long result = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
  if (result < 0) return std::strerror(errno);
  // With SECCOMP_FILTER_FLAG_TSYNC, a positive result is the id of a thread that could not be
  // synchronised; the empty string means the filter is in place.
  return result == 0 ? "" : "thread " + std::to_string(result) + " cannot take the filter";
}

const TestCertificates& testCertificates() {
  // Made once; the folder goes when the program ends.
  struct Folder {
    std::string path;
    TestCertificates certificates;
    ~Folder() {
      std::error_code error;
      if (!path.empty()) std::filesystem::remove_all(path, error);
    }
  };
  // A function-local static is built once, even across threads, and its destructor removes the
  // folder when the program exits.
  static const Folder folder = [] {
    Folder made;
    std::string dir = (std::filesystem::temp_directory_path() / "tavrin-ca-XXXXXX").string();
    if (!mkdtemp(dir.data())) return made;
    made.path = dir;
    // Looked for first: without it the script fails saying little.
    if (!missingProgram({"openssl"}).empty()) {
      made.certificates.missing = "openssl is not installed";
      return made;
    }
    const std::string script = test::sourcePath("tools/fixtures/make_test_ca.sh");
    // stderr is merged into the captured output, so the failure message carries what the script
    // printed.
    if (const CommandRun run = runCommand(script + " '" + dir + "' 2>&1"); run.status != 0) {
      made.certificates.missing = script + " could not make them: " + run.output;
      return made;
    }
    // The empty last field is `missing`; the empty value is what marks the certificates as ready.
    made.certificates = {dir + "/ca.pem", dir + "/server.pem", dir + "/server.key", ""};
    return made;
  }();
  return folder.certificates;
}

bool expectTestCertificates() {
  if (testCertificates().missing.empty()) return true;
  ADD_FAILURE() << "no HTTPS server: no test certificates: " << testCertificates().missing;
  return false;
}

ServerThread::ServerThread(httplib::Server& server) : _server(server) {
  // Binding first makes the port known before the thread starts; a negative port means no thread
  // is started.
  _port = _server.bind_to_any_port("127.0.0.1");
  if (_port < 0) {
    ADD_FAILURE() << "the loopback server cannot bind a port";
    return;
  }
  _thread = std::thread([this] {
    _server.listen_after_bind();
    // `_ended` lets the constructor's wait stop if listening returns at once instead of running.
    _ended = true;
  });
  EXPECT_TRUE(waitUntil([this] { return _server.is_running() || _ended; }))
      << "the loopback server does not start";
}

ServerThread::~ServerThread() {
  // listen blocks the thread, so the server must be stopped before the join can return.
  _server.stop();
  if (_thread.joinable()) _thread.join();
}

LoopbackServer::LoopbackServer(bool https) : _https(https) {
  if (https) {
    const TestCertificates& certificates = testCertificates();
    _server = std::make_unique<httplib::SSLServer>(certificates.certFile.c_str(),
                                                   certificates.keyFile.c_str());
  } else {
    _server = std::make_unique<httplib::Server>();
  }
}

// Stops serving before the state the handlers use goes.
LoopbackServer::~LoopbackServer() { _serving.reset(); }

void LoopbackServer::on(const std::string& path, Handler handler) {
  _handlers.emplace_back(path, std::move(handler));
}

void LoopbackServer::start() {
  if (_https && !expectTestCertificates()) return;
  for (auto& [path, pathHandler] : _handlers) {
    // The handler is copied into the wrapper, and the request is logged before it runs, so a test
    // sees a request even while its handler is held.
    auto record = [this, handler = pathHandler](const httplib::Request& request,
                                                httplib::Response& response) {
      {
        std::lock_guard lock(_mutex);
        _requests.push_back({request.method, request.path, request.get_param_value("t"),
                             request.body, request.get_header_value("Content-Type")});
      }
      handler(request, response);
    };
    // GET and POST share the wrapper; the "t" query parameter is kept in the log.
    _server->Get(path, record);
    _server->Post(path, record);
  }
  _serving = std::make_unique<ServerThread>(*_server);
  _port = _serving->port();
}

std::string LoopbackServer::url(const std::string& path) const {
  return std::string(_https ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(_port) +
         path;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests(const std::string& path) const {
  std::lock_guard lock(_mutex);
  std::vector<Request> matching;
  for (const Request& request : _requests) {
    // An empty path returns every logged request.
    if (path.empty() || request.path == path) matching.push_back(request);
  }
  return matching;
}

void ShellTest::SetUp() {
  // Each test gets its own root; the trailing slash lets subpaths be appended directly.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-shell-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  _root = pattern + "/";
  std::filesystem::create_directories(_root + "bundle");
  std::filesystem::create_directories(_root + "writable");
  kite::FileUtilsLinux::setBundlePath(_root + "bundle/");
  kite::FileUtilsLinux::setWritablePath(_root + "writable/");
  // Cached user defaults are dropped so they load from the new writable path.
  kite::PlatformUserDefaults::destroyInstance();
  // The bus address names a socket under the root that SetUp never creates, and the reconnect
  // below applies it, keeping tests away from any real session bus.
  _sessionBus = std::make_unique<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS",
                                                 ("unix:path=" + _root + "no-session-bus").c_str());
  _configFolder = std::make_unique<ScopedVariable>("XDG_CONFIG_HOME", (_root + "config").c_str());
  _dataFolder = std::make_unique<ScopedVariable>("XDG_DATA_HOME", (_root + "data").c_str());
  kite::SessionBus::getInstance()->reconnect();

  // The director (and its scheduler) exists before anything is sent from another thread,
  // as it does in the program.
  kite::Director::getInstance();
  _engine = kite::LuaEngine::getInstance();
  kite::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
  // `L` is the raw Lua state that run, events and callShellFromLua work on.
  L = _engine->getLuaStack()->getLuaState();
  IOSGameShellCom::registerBridgeMethods();
  shell::setConfigReader(
      [](const std::string& key) { return IOSConfig::getInstance()->getConfigVal(key); });
}

void ShellTest::TearDown() {
  // Voice work may still wait for the main thread; it ends before the listeners go.
  voice::shutdown();
  // Replies may still be queued for the main thread; three updates let them run before the objects
  // they reach are destroyed.
  EXPECT_TRUE(pumpUntil([] { return ShellHttp::pendingRequests() == 0; }));
  auto* scheduler = kite::Director::getInstance()->getScheduler();
  for (int i = 0; i < 3; ++i) scheduler->update(0);
  kite::PoolManager::getInstance()->getCurrentPool()->clear();

  // Singletons are destroyed and hooks cleared so each test starts from fresh state.
  IOSGameShellAPI::destroyInstance();
  IOSGameShellCom::destroyInstance();
  ToCallShell::destroyInstance();
  SDKDataMgr::destroyInstance();
  ZRXCoreEntity::destroyInstance();
  PreLoad::destroyInstance();
  IOSConfig::destroyInstance();
  RootViewController::resetFlags();
  shell::setConfigReader(nullptr);
  shell::setAlertResponder(nullptr);
  shell::setProgramLauncher(nullptr);
  ShellHttp::setCertificateAuthorityFile("");
  // Request timeouts are set back to 10 for the next test.
  PlayerStepListener::setRequestTimeout(10);
  GetIdentityListener::setRequestTimeout(10);
  shell::cancelAllLocalNotifications();
  // What the bus thread still has to do belongs to this test.
  EXPECT_TRUE(kite::SessionBus::getInstance()->waitUntilIdle(kHangGuard));
  scheduler->update(0);
  // Environment variables are restored only after the bus thread is idle, since its remaining work
  // belongs to this test.
  _dataFolder.reset();
  _configFolder.reset();
  _sessionBus.reset();
  kite::PlatformUserDefaults::destroyInstance();
  for (const char* name : {"IOSGameShellCom", "GetVersionListener", "IOSGameShellAPI"}) {
    kite::LuaObjcBridge::unregisterClass(name);
  }

  kite::ScriptEngineManager::getInstance()->removeScriptEngine();
  kite::PoolManager::getInstance()->getCurrentPool()->clear();
  kite::ScriptHandlerMgr::destroyInstance();
  kite::FileUtils::destroyInstance();
  kite::FileUtilsLinux::setWritablePath("");
  std::error_code error;
  std::filesystem::remove_all(_root, error);
}

std::string ShellTest::run(const std::string& code) {
  // The stack is restored to its starting height on success and on error alike.
  int top = lua_gettop(L);
  std::string error;
  // A chunk name starting with "=" is used verbatim, so error messages begin with "test:" and a
  // line number.
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    error = message ? message : "(error object is not a string)";
  }
  lua_settop(L, top);
  return error;
}

void ShellTest::registerEventHandler() {
  // The Lua callback appends each event to the global `events`; `eventsAtReturn` records how many
  // arrived during the registration call itself.
  ASSERT_EQ(run(R"(
    events = {}
    local ok, answer = LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction', {
      callType = 'ToShell_Register_callGameFunction',
      jsonParams = function(event) events[#events + 1] = event end})
    assert(ok, 'registration failed: ' .. tostring(answer))
    registrationAnswer = answer
    eventsAtReturn = #events
  )"),
            "");
}

std::vector<std::string> ShellTest::events() {
  std::vector<std::string> result;
  lua_getglobal(L, "events");
  if (lua_istable(L, -1)) {
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i);
      result.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  // Pops the global whether or not it was a table.
  lua_pop(L, 1);
  return result;
}

void ShellTest::clearEvents() { EXPECT_EQ(run("events = {}"), ""); }

std::string ShellTest::callShellFromLua(const std::string& callType,
                                        const std::string& jsonParams) {
  // Arguments go through globals rather than being spliced into the code, so quotes in the JSON
  // need no escaping; pushlstring keeps embedded zero bytes.
  lua_pushstring(L, callType.c_str());
  lua_setglobal(L, "callTypeArgument");
  lua_pushlstring(L, jsonParams.data(), jsonParams.size());
  lua_setglobal(L, "jsonParamsArgument");
  EXPECT_EQ(run(R"(
    local ok, answer = LuaObjcBridge.callStaticMethod('IOSGameShellCom', 'callShellFunction',
      {callType = callTypeArgument, jsonParams = jsonParamsArgument})
    assert(ok, 'call failed: ' .. tostring(answer))
    callAnswer = answer
  )"),
            "");
  lua_getglobal(L, "callAnswer");
  // A non-string answer becomes "<not text>" so a comparison fails with a readable value.
  std::string answer = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not text>";
  lua_pop(L, 1);
  return answer;
}

}  // namespace test
