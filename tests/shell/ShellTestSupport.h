#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <linux/filter.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kite/scripting/lua/LuaEngine.h"
#include "support/LoopbackPorts.h"
#include "support/PrivateSessionBus.h"
#include "support/SetUpPackages.h"
#include "support/Waits.h"

namespace test {

// Runs the main thread's queued functions (one scheduler update at a time) until the
// condition holds; false when it still does not after `seconds` (by default the hang guard).
bool pumpUntil(const std::function<bool()>& condition,
               double seconds = std::chrono::duration<double>(kHangGuard).count());

// Installs a system call filter on the calling thread, or with SECCOMP_FILTER_FLAG_TSYNC in
// `flags` on every thread of the process; threads started later inherit it, and nothing removes
// it. `rules` run with the call's number loaded, for the calls of this processor's own kind (the
// others are allowed). Empty when it is installed; else why not: the kernel's refusal, or
// "thread <id> ..." when a thread could not be given it.
std::string installSystemCallFilter(const std::vector<sock_filter>& rules, unsigned flags = 0);

// Expects each of the reminders "<title>1" to "<title><count>" settled exactly once in the log
// lines: said held, said not held with its reason, or named as left undone at the end.
void expectEachSettledOnce(const std::vector<std::string>& lines, const std::string& title,
                           int count);

// A certificate authority and a server certificate it signed, made once per test program
// by tools/fixtures/make_test_ca.sh (with openssl) in a temporary folder. When they could not
// be made, the files are empty and `missing` says why, naming what the machine lacks.
struct TestCertificates {
  std::string caFile;
  std::string certFile;
  std::string keyFile;
  std::string missing;
};
const TestCertificates& testCertificates();
// Whether the test certificates were made; when not, a test failure naming what is missing,
// for an HTTPS server about to start without them (which could not start, leaving the test
// waiting out the hang guard for answers).
bool expectTestCertificates();

}  // namespace test

// Ends a test that serves or trusts HTTPS for want of the test certificates, naming what the
// machine lacks: skipped on a machine set up by hand, a failure under CI (openssl is a
// package the set-up installs).
#define TEST_SKIP_WITHOUT_TEST_CERTIFICATES()       \
  if (::test::testCertificates().missing.empty()) { \
  } else                                            \
    TEST_SKIP_WITHOUT_PACKAGE("openssl")            \
        << "no test certificates: " << ::test::testCertificates().missing

namespace test {

// Serves an HTTP(S) server on a free loopback port from a thread of its own, and stops it
// (joining the thread) when it goes; the server must outlive it. The server is running once
// the constructor returns: cpp-httplib ignores a stop() that comes before it listens, which
// would leave the thread waiting for a connection for ever.
class ServerThread {
 public:
  explicit ServerThread(httplib::Server& server);
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  int port() const { return _port; }

 private:
  httplib::Server& _server;
  int _port = -1;
  std::atomic<bool> _ended{false};
  std::thread _thread;
};

// An HTTP (or HTTPS, with the test certificates) server on a free loopback port, answering
// from the handlers the test installs, on its own threads. Records every request.
class LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string query;  // the "t" parameter, when sent
    std::string body;
    std::string contentType;
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit LoopbackServer(bool https = false);
  ~LoopbackServer();

  // Serves every method on the path.
  void on(const std::string& path, Handler handler);
  void start();
  int port() const { return _port; }
  std::string url(const std::string& path) const;
  std::vector<Request> requests(const std::string& path = "") const;

 private:
  bool _https;
  std::unique_ptr<httplib::Server> _server;
  std::unique_ptr<ServerThread> _serving;
  int _port = 0;
  mutable std::mutex _mutex;
  std::vector<Request> _requests;
  std::vector<std::pair<std::string, Handler>> _handlers;
};

// A fresh Lua engine with the shell's bridge methods, an empty temporary bundle, and every
// shell singleton, hook and setting put back afterwards. The scripts' event handler, once
// registered through `registerEventHandler`, appends each event string to the global
// table "events".
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs Lua code; answers the error message, or "" on success.
  std::string run(const std::string& code);
  // "ToShell_Register_callGameFunction" from Lua, with a handler that records events.
  void registerEventHandler();
  // The events the Lua handler received, oldest first.
  std::vector<std::string> events();
  void clearEvents();
  // A shell call as the scripts make it (through "LuaObjcBridge"); the answer as text.
  std::string callShellFromLua(const std::string& callType, const std::string& jsonParams);

  kite::LuaEngine* _engine = nullptr;
  lua_State* L = nullptr;
  std::string _root;
  // The session's bus and the user's configuration and data folders are the test's: no bus by
  // default, folders under _root.
  std::unique_ptr<ScopedVariable> _sessionBus;
  std::unique_ptr<ScopedVariable> _configFolder;
  std::unique_ptr<ScopedVariable> _dataFolder;
};

}  // namespace test
