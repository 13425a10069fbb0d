#pragma once

// The end of the voice services at exit (and between tests): a running recording is
// cancelled and its encoder joined, the voice queue finishes its work (running the main
// thread's queued work meanwhile, since its events wait for the main thread), playback
// stops without reports, and every voice thread is joined. Main thread.
namespace voice {

void shutdown();

}  // namespace voice
