#include "kite/base/Log.h"

#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "kite/base/StringUtils.h"

namespace kite {

namespace {

// Held while a line is written and while standard output is thrown away.
std::mutex& standardOutputMutex() {
  static std::mutex mutex;
  return mutex;
}

// Held while a line is handed to the sink and while the sink is replaced.
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Never destroyed: other threads and static destructors may log until the process ends.
LogSink& installedSink() {
  static LogSink* const sink = new LogSink();
  return *sink;
}

ssize_t discardWrite(void*, const char*, size_t size) { return static_cast<ssize_t>(size); }

void logV(const char* format, va_list args) {
  char buffer[kMaxLogLength + 3];
  std::vsnprintf(buffer, kMaxLogLength, format, args);
  {
    std::lock_guard<std::mutex> lock(standardOutputMutex());
    std::printf("kite: %s\n", buffer);
    std::fflush(stdout);
  }
  // The sink gets the line with its newline.
  const size_t length = std::strlen(buffer);
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  std::lock_guard<std::mutex> lock(sinkMutex());
  if (installedSink()) installedSink()(buffer);
}

}  // namespace

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(format, args);
  va_end(args);
}

std::string loggedText(std::string_view text, std::size_t maxBytes) {
  return StringUtils::printableText(text, maxBytes);
}

void setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  installedSink() = std::move(sink);
}

void runWithStandardOutputDiscarded(const std::function<void()>& call) {
  std::lock_guard<std::mutex> lock(standardOutputMutex());
  std::fflush(stdout);
  cookie_io_functions_t sinkFunctions{};
  sinkFunctions.write = discardWrite;
  FILE* sink = fopencookie(nullptr, "w", sinkFunctions);
  if (!sink) {
    call();
    return;
  }
  // The C library's `stdout` is a variable that every printf reads when it runs. It is put
  // back however `call` ends, a throw included.
  struct Restore {
    FILE* saved;
    FILE* sink;
    ~Restore() {
      stdout = saved;
      std::fclose(sink);
    }
  } restore{stdout, sink};
  stdout = sink;
  call();
}

void CCLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(format, args);
  va_end(args);
}

}  // namespace kite
