// The program under a file size limit (ulimit -f) of 1 MiB: a 2 MiB upload through the debug
// console is refused with the console's usual answer, the game goes on (the console answers,
// the frames go on, a small upload still lands, the run ends with the script's own exit) and
// the old file stays byte for byte. A program that did not ignore SIGXFSZ would end with it at
// the upload's first byte past the limit. The other writers under the limit:
// tests/files/FileSizeLimitTest.cpp.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "support/SourcePath.h"
#include "support/Waits.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr rlim_t kLimitForTheProgram = 1 << 20;

// The program's script: the debug console on a loopback port of its own, said on standard
// output. "frames" answers the frames run so far, from the main thread; "finish" stops the
// console and ends the run with status 0 on the next frame.
constexpr const char* kConsoleScript = R"(
local socket = require 'socket.core'
local director = cc.Director:getInstance()
local console = director:getConsole()
local listener = assert(socket.tcp())
assert(listener:bind('127.0.0.1', 0))
assert(listener:listen(4))
local _, port = listener:getsockname()
assert(console:listenOnFileDescriptor(listener:getfd()), 'the console listens')
listener:setfd(-1)
local frames, finishing = 0, false
director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if finishing then
    console:stop()
    os.exit(0)
  end
end, 0, false)
console:addCommand({name = 'frames', help = 'the frames run so far'}, function(fd, _, connection)
  console:send(fd, 'frames ' .. frames .. '\n', connection)
end)
console:addCommand({name = 'finish', help = 'ends the run'}, function() finishing = true end)
print('console port ' .. port)
)";

// How a child ended, from its waitpid status (-1: it did not).
std::string howItEnded(int status) {
  if (status == -1) return "the program did not end";
  if (WIFSIGNALED(status)) return "the program ended by signal " + std::to_string(WTERMSIG(status));
  return "the program ended with status " + std::to_string(WEXITSTATUS(status));
}

std::string wholeFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Appends what arrives on `fd` to `text` until `done` answers true (true), the other end
// closes (`done`'s last answer) or the hang guard passes (false).
bool receiveUntil(int fd, std::string& text, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + test::kHangGuard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) != 1) continue;
    char bytes[4096];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got <= 0) return done();
    text.append(bytes, size_t(got));
  }
  return true;
}

class ProgramUnderAFileSizeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = test::scratchDir();
    fs::create_directories(_dir / "bundle");
    std::ofstream(_dir / "bundle" / "readme.txt") << "no game here";
    fs::create_directories(_dir / "writable");
    std::ofstream(_dir / "console.lua") << kConsoleScript;
  }
  void TearDown() override {
    if (_console >= 0) ::close(_console);
    if (_output >= 0) ::close(_output);
    if (_program > 0) {
      ::kill(_program, SIGKILL);
      test::waitForChild(_program, "the program");
    }
  }

  // Starts the program on the script, its files limited to `limit` bytes, and connects to its
  // console.
  void start(rlim_t limit) {
    const std::string program = test::programPath();
    const std::string bundle = (_dir / "bundle").string();
    const std::string writable = (_dir / "writable").string() + "/";
    const std::string script = (_dir / "console.lua").string();
    std::vector<const char*> argv = {program.c_str(), "--headless",   "--bundle",
                                     bundle.c_str(),  "--writable",   writable.c_str(),
                                     "--script",      script.c_str(), "--timeout",
                                     "120",           nullptr};
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    _program = ::fork();
    ASSERT_GE(_program, 0);
    if (_program == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(output[1], STDOUT_FILENO);
      ::dup2(output[1], STDERR_FILENO);
      ::close(output[0]);
      ::close(output[1]);
      const rlimit files{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &files);
      // What the program does with the signal is its own doing, not this test's.
      ::signal(SIGXFSZ, SIG_DFL);
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    ::close(output[1]);
    _output = output[0];

    size_t at = std::string::npos;
    ASSERT_TRUE(receiveUntil(_output, _said, [&] {
      at = _said.find("console port ");
      return at != std::string::npos && _said.find('\n', at) != std::string::npos;
    })) << _said;
    const int port = std::atoi(_said.c_str() + at + 13);
    _console = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(_console, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }

  void send(const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::send(_console, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      ASSERT_GT(n, 0) << "the console went at byte " << sent << " of " << text.size();
      sent += size_t(n);
    }
  }
  // The console's answers up to and including `text`, which the next wait does not see again;
  // empty after the hang guard or when the console went first.
  std::string answerUntil(const std::string& text) {
    size_t at = std::string::npos;
    if (!receiveUntil(_console, _answers,
                      [&] { return (at = _answers.find(text)) != std::string::npos; })) {
      return "";
    }
    std::string answer = _answers.substr(0, at + text.size());
    _answers.erase(0, at + text.size());
    return answer;
  }
  // The frames the game has run, as its "frames" command answers; -1 without an answer.
  long framesRun() {
    send("frames\n");
    const std::string answer = answerUntil("\n");
    const size_t at = answer.rfind("frames ");
    return at == std::string::npos ? -1 : std::atol(answer.c_str() + at + 7);
  }
  // Waits for the program's end: its wait status, -1 (a test failure) after the hang guard.
  int ended() {
    receiveUntil(_output, _said, [] { return false; });
    const int status = test::waitForChild(_program, "the program");
    _program = -1;
    return status;
  }

  fs::path _dir;
  pid_t _program = -1;
  int _output = -1;      // the program's standard output and error
  int _console = -1;     // a client of its console
  std::string _said;     // what the program wrote
  std::string _answers;  // what the console sent and no wait has taken yet
};

TEST_F(ProgramUnderAFileSizeLimit, AnUploadPastTheLimitIsRefusedAndTheGameGoesOn) {
  std::string old(300000, '\0');
  for (size_t i = 0; i < old.size(); ++i) old[i] = char(i * 7919 % 251);
  const fs::path save = _dir / "writable" / "save.dat";
  std::ofstream(save, std::ios::binary) << old;
  start(kLimitForTheProgram);
  ASSERT_EQ(answerUntil("> \0"s), "> \0"s);

  // Past the limit: "bm5u" is "nnn" in Base64.
  std::string upload = "upload save.dat ";
  for (rlim_t bytes = 0; bytes < 2 * kLimitForTheProgram; bytes += 3) upload += "bm5u";
  send(upload + "\n");
  const std::string refusal = answerUntil("> \0"s);
  if (refusal.empty()) {
    FAIL() << "no answer to the upload: " << howItEnded(ended()) << "\n" << _said;
  }
  EXPECT_EQ(refusal, "can't create file!\n\0> \0"s);

  const long first = framesRun();
  ASSERT_GE(first, 0) << "no answer from the main thread";
  long later = first;
  EXPECT_TRUE(test::waitUntil([&] { return (later = framesRun()) > first || later < 0; }) &&
              later > first)
      << "the frames stopped at " << first;
  send("upload small.txt aGVsbG8=\n");  // "hello"
  EXPECT_TRUE(
      test::waitUntil([&] { return wholeFile(_dir / "writable" / "small.txt") == "hello"; }));
  send("finish\n");

  const int status = ended();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << howItEnded(status) << "\n" << _said;
  EXPECT_NE(_said.find("save.dat: write failed: File too large\n"), std::string::npos) << _said;
  EXPECT_TRUE(wholeFile(save) == old) << "the old file changed";
  for (const auto& entry : fs::directory_iterator(_dir / "writable")) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// The program catches SIGXFSZ rather than ignoring it: a program a script starts (os.execute,
// io.popen) has the default action, as an ignored signal would stay ignored across exec. Each
// says which signals it ignores and catches, from /proc.
TEST(ProgramsAScriptStarts, HaveTheDefaultActionForSIGXFSZ) {
  const fs::path dir = test::scratchDir();
  std::ofstream(dir / "children.lua") << R"(
    local function says(who)
      return "awk '/^SigIgn:/ { i = $2 } /^SigCgt:/ { c = $2 } END { print \"" .. who ..
             " \" i \" \" c }' /proc/self/status"
    end
    local own = assert(io.open('/proc/self/status')):read('*a')
    print('program ' .. own:match('SigIgn:%s*(%x+)') .. ' ' .. own:match('SigCgt:%s*(%x+)'))
    local child = assert(io.popen(says('popen')))
    io.write(child:read('*a'))
    child:close()
    io.stdout:flush()
    os.execute(says('execute'))
    os.exit(0)
  )";
  const fs::path out = dir / "out";
  const std::string command = "'" + test::programPath() + "' --headless --writable '" +
                              (dir / "writable").string() + "/' --script '" +
                              (dir / "children.lua").string() + "' --timeout-frames 600 >'" +
                              out.string() + "' 2>&1";
  fs::create_directories(dir / "writable");
  ASSERT_EQ(test::runCommand(command).status, 0) << wholeFile(out);

  const auto has = [](const std::string& mask) {
    return (std::stoull(mask, nullptr, 16) >> (SIGXFSZ - 1) & 1) != 0;
  };
  std::map<std::string, std::pair<bool, bool>> ignoredAndCaught;
  std::istringstream lines(wholeFile(out));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string who, ignored, caught;
    if (words >> who >> ignored >> caught &&
        (who == "program" || who == "popen" || who == "execute")) {
      ignoredAndCaught[who] = {has(ignored), has(caught)};
    }
  }
  ASSERT_EQ(ignoredAndCaught.size(), 3u) << "not every one said\n" << wholeFile(out);
  using Masks = std::pair<bool, bool>;
  EXPECT_EQ(ignoredAndCaught["program"], Masks(false, true)) << wholeFile(out);
  EXPECT_EQ(ignoredAndCaught["popen"], Masks(false, false)) << wholeFile(out);
  EXPECT_EQ(ignoredAndCaught["execute"], Masks(false, false)) << wholeFile(out);
}

}  // namespace
