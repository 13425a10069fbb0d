#pragma once

// The engine log: every part of the engine reports through it.

#include <functional>

namespace kite {

// Longest message kept, in bytes including the terminating zero; longer text is cut.
constexpr int kMaxLogLength = 16 * 1024 - 3;

// Formats like printf, writes "kite: <message>\n" to standard output and flushes it, and
// hands "<message>\n" to the director's console (sent to its clients while forwarding is on).
// Any thread may call it.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same function under its older name.
void CCLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs `call` with what the C library writes to `stdout` thrown away, for a library that
// prints there what a healthy run should not show; `stdout` is given back however `call`
// ends, a throw included. Log lines from other threads wait until it returns instead of being
// lost, but what other threads print there themselves meanwhile is lost: call it rarely, and
// `call` itself must not log. Main thread.
void runWithStandardOutputDiscarded(const std::function<void()>& call);

}  // namespace kite
