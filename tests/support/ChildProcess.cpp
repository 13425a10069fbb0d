#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& directory,
                         const std::vector<std::string>& environment) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return false;
  }
  std::vector<std::string> variables(environment);
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(argv);
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  const int spawned = posix_spawn(&_pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  _output = pipeEnds[0];
  if (spawned != 0) {
    _pid = -1;
    ADD_FAILURE() << "cannot start " << argv[0];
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
