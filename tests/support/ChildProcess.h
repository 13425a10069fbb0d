#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/Waits.h"

namespace test {

// How a program started by `startTied` begins: descriptors of this process it gets under
// other numbers (each pair: this process's descriptor, the child's number), a file its
// standard error is written to (when not empty) and the folder it starts in (when not empty).
struct ChildSetUp {
  std::vector<std::pair<int, int>> descriptors;
  std::string errorFile;
  std::string directory;
};

// Starts `argv[0]` (a path) with `argv` and exactly the environment `environment` ("NAME=value"
// each), tied to the thread that calls this: the child is killed (SIGKILL) when that thread
// ends, so that a test program killed by its time-out leaves no daemon or program of its own
// behind. Call it from the test's main thread. Answers the child's pid, or -1 with errno set
// when it cannot start (the program missing or not executable included).
pid_t startTied(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const ChildSetUp& setUp = {});
// The test program's own environment, as "NAME=value" each.
std::vector<std::string> currentEnvironment();

// What a shell command run by `runCommand` gave: its wait status (-1 when it could not run)
// and its standard output.
struct CommandRun {
  int status = -1;
  std::string output;
};
// Runs the shell command, reading its standard output as it comes. Once the output holds
// `promptlyAfter` (when given), the command must end within kPromptly (a test failure
// otherwise): the step a test times, never a program's start, which a loaded machine may
// take long over.
CommandRun runCommand(const std::string& command, const std::string& promptlyAfter = "");

// The lines a program writes to a pipe, read as they come.
class LineReader {
 public:
  // Reads what is there, waiting at most `timeout`, and splits it into lines; false at the
  // end of the output.
  bool readSome(int fd, std::chrono::milliseconds timeout);
  // Every whole line read so far.
  const std::vector<std::string>& lines() const { return _lines; }

 private:
  std::string _partial;
  std::vector<std::string> _lines;
};

// A program the test starts and watches: its standard output and error go to one pipe that
// the test reads line by line as they come. Stopped (SIGTERM, then waited for) by `stop` or
// the destructor.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `argv[0]` (a path) with `argv` in the folder `directory`, the environment being
  // the test's plus `environment` ("NAME=value" each), tied to the calling thread as
  // `startTied` ties it; false (with a test failure) when it cannot.
  bool start(const std::vector<std::string>& argv, const std::string& directory,
             const std::vector<std::string>& environment = {});
  // Ends the program and waits for it; answers its wait status (-1 when none was running).
  int stop();

  // Waits for an output line containing `text`, after the line the last wait answered, and
  // answers it ("" when the output ends first, or after `timeout`: a hang guard).
  std::string waitForLine(const std::string& text, std::chrono::milliseconds timeout = kHangGuard);
  // Every output line read so far.
  const std::vector<std::string>& lines() const { return _reader.lines(); }

 private:
  pid_t _pid = -1;
  int _output = -1;
  LineReader _reader;
  size_t _returned = 0;  // the lines before this one were searched by earlier waits
};

}  // namespace test
