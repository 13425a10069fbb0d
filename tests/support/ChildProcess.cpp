#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

extern char** environ;

namespace test {

pid_t startTied(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const ChildSetUp& setUp) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  // Everything the child needs is made before the fork: between fork and exec a child of a
  // program with threads may only make async-signal-safe calls.
  std::vector<std::string> args(argv);
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  std::vector<std::string> variables(environment);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int errorFile = -1;
  if (!setUp.errorFile.empty()) {
    errorFile = open(setUp.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errorFile < 0) return -1;
  }
  // The child writes why its exec failed here; the pipe closes unread when the exec succeeds.
  int failure[2];
  if (pipe2(failure, O_CLOEXEC) != 0) {
    if (errorFile >= 0) close(errorFile);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the tie was made.
    if (getppid() != parent) _exit(127);
    bool ready = errorFile < 0 || dup2(errorFile, STDERR_FILENO) >= 0;
    for (const auto& [from, to] : setUp.descriptors) {
      // dup2 onto itself would keep the close-on-exec flag.
      ready = ready && (from == to ? fcntl(to, F_SETFD, 0) == 0 : dup2(from, to) >= 0);
    }
    ready = ready && (setUp.directory.empty() || chdir(setUp.directory.c_str()) == 0);
    if (ready) execve(argp[0], argp.data(), envp.data());
    const int why = errno;
    (void)!write(failure[1], &why, sizeof why);
    _exit(127);
  }
  const int forkError = errno;
  close(failure[1]);
  if (errorFile >= 0) close(errorFile);
  if (pid < 0) {
    close(failure[0]);
    errno = forkError;
    return -1;
  }
  int why = 0;
  ssize_t got;
  while ((got = read(failure[0], &why, sizeof why)) < 0 && errno == EINTR) {
  }
  close(failure[0]);
  if (got > 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = why;
    return -1;
  }
  return pid;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  return variables;
}

CommandRun runCommand(const std::string& command, const std::string& promptlyAfter) {
  CommandRun run;
  FILE* program = popen(command.c_str(), "r");
  if (!program) return run;
  std::optional<Stopwatch> ending;
  char line[4096];
  while (std::fgets(line, sizeof line, program)) {
    run.output += line;
    if (!ending && !promptlyAfter.empty() && run.output.find(promptlyAfter) != std::string::npos) {
      ending.emplace();
    }
  }
  run.status = pclose(program);
  if (ending) {
    EXPECT_TRUE(ending->within(kPromptly)) << "after \"" << promptlyAfter << '"';
  }
  return run;
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& directory,
                         const std::vector<std::string>& environment) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return false;
  }
  std::vector<std::string> variables(environment);
  for (std::string& variable : currentEnvironment()) variables.push_back(std::move(variable));
  ChildSetUp setUp;
  setUp.descriptors = {{pipeEnds[1], STDOUT_FILENO}, {pipeEnds[1], STDERR_FILENO}};
  setUp.directory = directory;
  _pid = startTied(argv, variables, setUp);
  const int why = errno;
  close(pipeEnds[1]);
  _output = pipeEnds[0];
  if (_pid < 0) {
    _pid = -1;
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(why);
    return false;
  }
  return true;
}

int ChildProcess::stop() {
  int status = -1;
  if (_pid > 0) {
    kill(_pid, SIGTERM);
    waitpid(_pid, &status, 0);
    _pid = -1;
  }
  if (_output >= 0) close(_output);
  _output = -1;
  return status;
}

bool LineReader::readSome(int fd, std::chrono::milliseconds timeout) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof(buffer));
  if (count <= 0) return false;
  _partial.append(buffer, static_cast<size_t>(count));
  for (size_t end; (end = _partial.find('\n')) != std::string::npos; _partial.erase(0, end + 1)) {
    _lines.push_back(_partial.substr(0, end));
  }
  return true;
}

std::string ChildProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const std::vector<std::string>& lines = _reader.lines();
    for (; _returned < lines.size(); ++_returned) {
      if (lines[_returned].find(text) != std::string::npos) return lines[_returned++];
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || _output < 0) return "";
    if (!_reader.readSome(_output,
                          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now))) {
      return "";
    }
  }
}

}  // namespace test
