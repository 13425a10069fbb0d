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

// Makes sure the voice services end also when the program ends through exit() (a script's
// os.exit) rather than through the launch's own end: the main thread's work ends there, and
// the voice services end as `shutdown` ends them. Registered once; any thread.
void joinAtExit();

}  // namespace voice
