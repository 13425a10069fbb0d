#include "kite/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kite/base/Console.h"

namespace kite {

namespace {

void logV(const char* format, va_list args) {
  char buffer[kMaxLogLength + 3];
  std::vsnprintf(buffer, kMaxLogLength, format, args);
  std::printf("kite: %s\n", buffer);
  std::fflush(stdout);
  // The console's clients get the line with its newline.
  const size_t length = std::strlen(buffer);
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  Console::forwardLog(buffer);
}

}  // namespace

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(format, args);
  va_end(args);
}

void CCLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(format, args);
  va_end(args);
}

}  // namespace kite
