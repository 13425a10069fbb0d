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
// standard error is written to (when not empty), the folder it starts in (when not empty), and
// whether it leads a process group of its own (so that what it starts goes with it when
// `waitForChild` kills it).
struct ChildSetUp {
  std::vector<std::pair<int, int>> descriptors;
  std::string errorFile;
  std::string directory;
  bool ownGroup = false;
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

// Waits for the child `pid` to end, at most `bound`. Past it the child, and the process group
// it leads if it leads one, is killed (SIGKILL) and reaped, and the running test fails naming
// `what` ("the settings writer", a command). Answers the child's wait status, or -1 when it
// did not end by itself or cannot be waited for (a test failure too). Every wait of a test for
// a child goes through here, so that a child that hangs fails its test, not the whole entry at
// its time-out.
int waitForChild(pid_t pid, const std::string& what, std::chrono::milliseconds bound = kHangGuard);
// Asks the child `pid` to end (SIGTERM) and waits for it as `waitForChild` does.
int stopChild(pid_t pid, const std::string& what);

// Forks this process for a child that runs the test's own code on what the test set up in
// memory (a write cut by a limit, say), tied to the calling thread as `startTied` ties a
// program. Only while the process runs this thread alone: a lock that another thread held at
// the fork stays held for ever in the child, which hangs at its first allocation. Answers 0 in
// the child, the child's pid here, or -1 with a test failure naming `what` when another thread
// runs or the fork fails. Work that must run beside threads starts a program afresh instead
// (`startTied`, the programs of tests/peers).
pid_t forkSingleThreaded(const std::string& what);

// What a program run by `runProgram` or a shell command run by `runCommand` gave: its wait
// status (-1 when it could not run or did not end) and its standard output.
struct CommandRun {
  int status = -1;
  std::string output;
};
// Runs `argv[0]` (a path) with `argv` and the test program's environment, tied to the calling
// thread, its standard input empty, leading a process group of its own, and reads its standard
// output as it comes. Once the output holds `promptlyAfter` (when given), the program must end
// within kPromptly (a test failure otherwise): the step a test times, never a program's start,
// which a loaded machine may take long over. A program still running after the hang guard is
// killed with all it started, and the test fails naming it.
CommandRun runProgram(const std::vector<std::string>& argv, const std::string& promptlyAfter = "");
// Runs the shell command (/bin/sh -c) as `runProgram` runs a program.
CommandRun runCommand(const std::string& command, const std::string& promptlyAfter = "");

// The lines a program writes to a pipe, read as they come.
class LineReader {
 public:
  // Reads what is there, waiting at most `timeout`, and splits it into lines; false at the
  // end of the output.
  bool readSome(int fd, std::chrono::milliseconds timeout);
  // Reads until more than `count` whole lines were read, waiting at most `timeout` in all;
  // false when the output ended or the time passed first.
  bool readPast(int fd, size_t count, std::chrono::milliseconds timeout);
  // Every whole line read so far.
  const std::vector<std::string>& lines() const { return _lines; }

 private:
  std::string _partial;
  std::vector<std::string> _lines;
};

// A program the test starts and watches: its standard output and error go to one pipe that
// the test reads line by line as they come. Stopped (SIGTERM, then waited for as
// `stopChild` waits) by `stop` or the destructor.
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
  std::string _program;  // argv[0], naming it in a failure
  int _output = -1;
  LineReader _reader;
  size_t _returned = 0;  // the lines before this one were searched by earlier waits
};

}  // namespace test
