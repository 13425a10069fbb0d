#pragma once

// The engine log: every part of the engine reports through it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kite {

// Longest message kept, in bytes including the terminating zero; longer text is cut.
constexpr int kMaxLogLength = 16 * 1024 - 3;

// Cuts for outside text in a line (see loggedText): a name, key or path, and a longer text such
// as a document, an answer or a message.
constexpr std::size_t kLoggedTextBytes = 1024;
constexpr std::size_t kLoggedBodyBytes = 4096;

// Formats like printf, writes "kite: <message>\n" to standard output and flushes it, and
// hands "<message>\n" to the log sink, when one is installed. Any thread may call it.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives every log line as "<message>\n", on the thread that logged it, one line at a time.
// It must not log. The director's console installs itself as the sink, to send the lines to
// its clients.
using LogSink = std::function<void(const char* line)>;

// Installs `sink` in place of the one before; an empty one leaves lines to standard output
// alone. Returns once no line is being handed to the one before, so that whatever that one
// uses may go afterwards. Any thread, but not from inside a sink.
void setLogSink(LogSink sink);

// Text that came from outside the program (a script, a bundle, a file, a server) as a line
// shows it: through StringUtils::printableText, each control character escaped and the text
// cut past `maxBytes`, so that it can neither end the line nor forge another. Any thread.
std::string loggedText(std::string_view text, std::size_t maxBytes = kLoggedTextBytes);

// The same function under its older name.
void CCLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs `call` with what the C library writes to `stdout` thrown away, for a library that
// prints there what a healthy run should not show; `stdout` is given back however `call`
// ends, a throw included. Log lines from other threads wait until it returns instead of being
// lost, but what other threads print there themselves meanwhile is lost: call it rarely, and
// `call` itself must not log. Main thread.
void runWithStandardOutputDiscarded(const std::function<void()>& call);

}  // namespace kite
