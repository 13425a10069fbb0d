#pragma once

// The program's end: the threads, hand-overs and devices that must stop before the process
// exits, each stopped by a step of its own, in one fixed order whatever was used first.
//
// A subsystem asks for its step when it is first made (and again when it is made anew after
// its step ran). The normal quit runs the steps up to kVoice before it tears the game down and
// the rest after; a script's os.exit runs them all before the process exits, while every
// object they reach is still alive; an exit by any other way (a test program's end) runs what
// is left from one exit handler, when static objects may be gone already: so an object a step
// reaches is never destroyed with them. Any thread may ask for a step; the steps run on the
// thread that ends the program.

namespace kite {

enum class EndStep {
  kMainThreadWork,    // threads waiting on the main thread are let go; nothing queued runs
  kReminders,         // reminders still on their way are handed over, for a little while
  kVoice,             // voice recording, playing and encoding
  kDownloads,         // hot updates (their package downloads): aborted, workers joined
  kGameDownloads,     // the game core's file downloads: cut, their workers joined
  kHttpRequests,      // the scripts' HTTP client: its worker joined
  kShellRequests,     // the shell's HTTP requests: their threads joined
  kServerConnection,  // the game server's connection: its threads joined
  kConsole,           // the debug console: its thread stopped, its clients closed
  kSound,             // the sound engine and its device
  kSoundStreams,      // the music streams' refill thread
  kAccelerometer,     // the accelerometer's reader thread
};

// Asks for `end` to run as `step` at the program's end. Asking again before it ran changes
// nothing.
void atProgramEnd(EndStep step, void (*end)());

// Runs the steps asked for, up to and including `last`, in order, each once a call: a step
// asked for again once it has run waits for the next call.
void endProgram(EndStep last = EndStep::kAccelerometer);

}  // namespace kite
