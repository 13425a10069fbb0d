#pragma once

// The end of the voice services at exit (and between tests): a running recording is
// cancelled and its encoder joined, the voice queue finishes its work (running the main
// thread's queued work meanwhile, since its events wait for the main thread), playback
// stops without reports, and every voice thread is joined. Main thread.
namespace voice {

void shutdown();

// Makes sure the voice threads are joined also when the program ends through exit() (a
// script's os.exit) rather than through the launch's own end: a recording is cancelled,
// playback stops, and an idle voice queue is joined. Registered once; any thread.
void joinAtExit();

}  // namespace voice
