/*
 * Starts, watches and waits for the programs and forked children of tests. startTied does the fork
 * and exec for every program started here: it builds argv and the environment before forking, ties
 * the child to the calling thread with a parent-death signal, and reports a failed exec through a
 * close-on-exec pipe. runProgram reads a program's output to its end under one hang-guard
 * deadline, while ChildProcess reads lines on demand through a LineReader. Waits for children
 * started here go through waitForChild, which kills and reaps a child that outlives its bound.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "support/ThreadCount.h"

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
  // The pointers point into the copies in args and variables, which stay untouched until execve.
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  std::vector<std::string> variables(environment);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int errorFile = -1;
  if (!setUp.errorFile.empty()) {
    // Opened close-on-exec, so only the copy the child dup2s onto standard error reaches the
    // program.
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
    // Each step runs only if the ones before it succeeded; the first failure leaves its errno for
    // the pipe and skips execve.
    bool ready = !setUp.ownGroup || setpgid(0, 0) == 0;
    ready = ready && (errorFile < 0 || dup2(errorFile, STDERR_FILENO) >= 0);
    for (const auto& [from, to] : setUp.descriptors) {
      // dup2 onto itself would keep the close-on-exec flag.
      ready = ready && (from == to ? fcntl(to, F_SETFD, 0) == 0 : dup2(from, to) >= 0);
    }
    ready = ready && (setUp.directory.empty() || chdir(setUp.directory.c_str()) == 0);
    if (ready) execve(argp[0], argp.data(), envp.data());
    // Reached after a failed execve or a failed set-up step; _exit skips the atexit handlers and
    // stdio flushing that belong to the parent's copy of the process.
    const int why = errno;
    (void)!write(failure[1], &why, sizeof why);
    _exit(127);
  }
  const int forkError = errno;
  // The parent's copy of the write end must close, or the read below would never see end-of-file
  // after a successful exec.
  close(failure[1]);
  if (errorFile >= 0) close(errorFile);
  if (pid < 0) {
    close(failure[0]);
    errno = forkError;
    return -1;
  }
  int why = 0;
  ssize_t got;
  // got is 0 at end-of-file, when the exec succeeded, and positive when the child sent its errno.
  while ((got = read(failure[0], &why, sizeof why)) < 0 && errno == EINTR) {
  }
  close(failure[0]);
  if (got > 0) {
    // The failed child is reaped so it leaves no zombie, and the caller gets the child's errno,
    // such as ENOENT for a missing program.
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

namespace {

// The time left until `deadline`, none once it has passed.
std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point deadline) {
  // Rounded up so that 0.3 ms left gives a 1 ms poll rather than 0, which would return at once and
  // end the wait before the deadline.
  return std::max(
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
      std::chrono::milliseconds(0));
}

// Waits until `fd` is readable or `deadline` passes; false after the deadline.
bool readableBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(leftUntil(deadline).count()));
    // Only EINTR repeats the poll, with the time left recomputed; a timeout gives 0 and so false,
    // and any other error gives false too.
    if (ready >= 0 || errno != EINTR) return ready > 0;
  }
}

}  // namespace

int waitForChild(pid_t pid, const std::string& what, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = -1;
  bool ended = false;
  // A pidfd turns readable when the child ends (glibc's wrapper is declared without C linkage).
  const int watch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (watch >= 0) {
    // The pidfd only tells that the child ended; its status is still collected by the blocking
    // waitpid below.
    ended = readableBefore(watch, deadline);
    close(watch);
  } else {
    // Without a pidfd, waitpid with WNOHANG is polled, and a poll that succeeds has already reaped
    // the child and filled status.
    ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    // Its group, which no other process leads while the child lives.
    kill(-pid, SIGKILL);
  }
  // Reaps every child not yet reaped: after the pidfd wait, or after the kill on either path.
  if (watch >= 0 || !ended) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "cannot wait for " << what << ": " << std::strerror(errno);
      return -1;
    }
  }
  // A killed child's status is dropped and -1 answered, so no caller takes a kill for the
  // program's own exit.
  if (!ended) {
    ADD_FAILURE() << what << " did not end within " << std::chrono::duration<double>(bound).count()
                  << " s, so it was killed";
    return -1;
  }
  return status;
}

int stopChild(pid_t pid, const std::string& what) {
  kill(pid, SIGTERM);
  return waitForChild(pid, what);
}

pid_t forkSingleThreaded(const std::string& what) {
  const int threads = threadCount();
  if (threads != 1) {
    ADD_FAILURE() << "cannot fork for " << what << ": the test program runs " << threads
                  << " threads, and a lock one of them holds at the fork would hang the child; "
                     "start a program for it instead";
    return -1;
  }
  // What is buffered would be written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // As in startTied, a parent that ended before prctl leaves the child without the signal, so
    // the child leaves at once.
    if (getppid() != parent) _exit(127);
  } else if (pid < 0) {
    ADD_FAILURE() << "cannot fork for " << what << ": " << std::strerror(errno);
  }
  return pid;
}

CommandRun runProgram(const std::vector<std::string>& argv, const std::string& promptlyAfter) {
  CommandRun run;
  std::string what = "the program";
  for (const std::string& arg : argv) what += " " + arg;
  // One deadline covers both reading the output and the final wait, so the whole run is bounded by
  // kHangGuard rather than twice that.
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  int output[2];
  // Standard input reads /dev/null, so a program that reads input sees its end at once.
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nothing < 0 || pipe2(output, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot run " << what << ": " << std::strerror(errno);
    if (nothing >= 0) close(nothing);
    return run;
  }
  ChildSetUp setUp;
  // Each pair is dup2'd in the child onto 0 and 1; the parent closes its copies right after the
  // start, so only the child side holds the pipe's write end.
  setUp.descriptors = {{nothing, STDIN_FILENO}, {output[1], STDOUT_FILENO}};
  setUp.ownGroup = true;
  const pid_t pid = startTied(argv, currentEnvironment(), setUp);
  const int why = errno;
  close(nothing);
  close(output[1]);
  if (pid < 0) {
    close(output[0]);
    ADD_FAILURE() << "cannot run " << what << ": " << std::strerror(why);
    return run;
  }
  std::optional<Stopwatch> ending;
  char buffer[4096];
  // The loop ends at the deadline or at end-of-file, which comes only once every process holding
  // the write end, the program and whatever inherited its standard output, has closed it.
  while (readableBefore(output[0], deadline)) {
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
    // The whole output is searched each time, so a text split across two reads is still found; the
    // stopwatch starts only at the first match.
    if (!ending && !promptlyAfter.empty() && run.output.find(promptlyAfter) != std::string::npos) {
      ending.emplace();
    }
  }
  close(output[0]);
  // When the deadline passed in the loop, leftUntil gives 0 and waitForChild kills the group
  // unless the program has already ended.
  run.status = waitForChild(pid, what, leftUntil(deadline));
  if (ending) {
    EXPECT_TRUE(ending->within(kPromptly)) << "after \"" << promptlyAfter << '"';
  }
  return run;
}

CommandRun runCommand(const std::string& command, const std::string& promptlyAfter) {
  return runProgram({"/bin/sh", "-c", command}, promptlyAfter);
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
  // The given entries come before the test's own, so for a name set in both, a lookup that takes
  // the first match sees the given value.
  for (std::string& variable : currentEnvironment()) variables.push_back(std::move(variable));
  ChildSetUp setUp;
  // Output and error share the one write end, so their lines arrive in the order the program wrote
  // them.
  setUp.descriptors = {{pipeEnds[1], STDOUT_FILENO}, {pipeEnds[1], STDERR_FILENO}};
  setUp.directory = directory;
  _pid = startTied(argv, variables, setUp);
  _program = argv[0];
  const int why = errno;
  close(pipeEnds[1]);
  // Kept even when the start failed, so stop() still closes it.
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
  // A second stop(), such as the destructor's after an explicit one, finds no pid and no
  // descriptor and answers -1.
  if (_pid > 0) {
    status = stopChild(_pid, _program);
    _pid = -1;
  }
  if (_output >= 0) close(_output);
  _output = -1;
  return status;
}

bool LineReader::readSome(int fd, std::chrono::milliseconds timeout) {
  pollfd waiting{fd, POLLIN, 0};
  // A poll that returns without data answers true: nothing came yet, but the output has not ended.
  if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof(buffer));
  if (count <= 0) return false;
  _partial.append(buffer, static_cast<size_t>(count));
  // Only whole lines move to _lines, without their newline; the tail waits in _partial, so "a\nb"
  // gives the line "a" and keeps "b".
  for (size_t end; (end = _partial.find('\n')) != std::string::npos; _partial.erase(0, end + 1)) {
    _lines.push_back(_partial.substr(0, end));
  }
  return true;
}

bool LineReader::readPast(int fd, size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // More than count lines are needed: with count 2 this returns once three lines are read.
  while (_lines.size() <= count) {
    const std::chrono::milliseconds left = leftUntil(deadline);
    if (left.count() == 0 || !readSome(fd, left)) return false;
  }
  return true;
}

std::string ChildProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const std::vector<std::string>& lines = _reader.lines();
    // _returned carries over between calls, so each wait searches only lines no earlier wait
    // looked at; a wait that finds nothing leaves it at the end of the lines.
    for (; _returned < lines.size(); ++_returned) {
      // The post-increment answers the match and makes the next wait start after it.
      if (lines[_returned].find(text) != std::string::npos) return lines[_returned++];
    }
    const auto now = std::chrono::steady_clock::now();
    // _output is below 0 after stop() or before any start, so no more lines can come.
    if (now >= deadline || _output < 0) return "";
    if (!_reader.readSome(_output,
                          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now))) {
      return "";
    }
  }
}

}  // namespace test
