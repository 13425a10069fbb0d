#pragma once

// What the debug console's own source files share: the running consoles the static senders
// search, the connection a thread answers, and the small text helpers of the command lines.
// Not for use outside kite/base/Console*.cpp.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kite/base/Console.h"

namespace kite::console {

// Running consoles, which the static senders search for a client's descriptor. Taken before
// a console's client lock, never after it.
inline std::mutex s_runningMutex;
inline std::vector<Console*> s_running;  // guarded by s_runningMutex

// The connection whose command is being answered on this thread: set while a command runs on
// the console thread, and while work it handed to the main thread runs there.
struct AnswerTarget {
  int fd = -1;
  uint64_t serial = 0;
  // Whether text for `to` may go to the connection `holder` that has that descriptor now.
  bool accepts(int to, uint64_t holder) const { return to != fd || holder == serial; }
};
inline thread_local AnswerTarget s_answering;

// Sets this thread's answer target for a scope.
class Answering {
 public:
  explicit Answering(AnswerTarget target) : _saved(s_answering) { s_answering = target; }
  ~Answering() { s_answering = _saved; }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

 private:
  AnswerTarget _saved;
};

// Fixed replies that go out with their terminating zero byte.
inline void sendWithZero(int fd, const char* text) {
  Console::sendText(fd, std::string_view(text, std::strlen(text) + 1));
}

// The text without white space at either end.
std::string trim(std::string_view text);
// Splits at every single space: two spaces in a row give an empty word.
std::vector<std::string> split(std::string_view text);

}  // namespace kite::console
