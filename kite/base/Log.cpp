#include "kite/base/Log.h"

#include <cstdarg>
#include <cstdio>

namespace kite {

namespace {

void logV(const char* format, va_list args) {
  char buffer[kMaxLogLength + 3];
  std::vsnprintf(buffer, kMaxLogLength, format, args);
  std::printf("kite: %s\n", buffer);
  std::fflush(stdout);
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
