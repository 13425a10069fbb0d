#pragma once

#include <chrono>

// The end of the voice services at exit (and between tests): a running recording is
// cancelled and its encoder joined; the voice queue's work not yet begun is dropped with one
// line, and the work under way is waited for at most `limit` on the process clock, running
// the main thread's queued work meanwhile unless the main thread's work has ended (the
// queue's events wait for the main thread); playback stops without reports, and every voice
// thread is joined but the queue's when its work outlasted the wait (it ends with the
// process). Main thread.
namespace voice {

// How long the end waits for the voice work under way.
inline constexpr std::chrono::seconds kEndLimit{2};

void shutdown(std::chrono::milliseconds limit = kEndLimit);

// Asks for `shutdown` as the voice's step of the program's end (kite/base/ProgramEnd.h), after
// the main thread's work has ended; called whenever a voice service is made. Any thread.
void endWithTheProgram();

}  // namespace voice
