#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/Waits.h"

namespace test {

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
  // the test's plus `environment` ("NAME=value" each); false (with a test failure) when it
  // cannot.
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
