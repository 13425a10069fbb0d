#pragma once

#include <functional>

// The shell's way onto the main thread (the thread the program started on), through the
// director's scheduler: queued functions run at the end of the next frame's update. The
// director must exist before another thread calls these.
namespace shell {

// Whether the caller runs on the thread that started the program.
bool isMainThread();

// Queues the function on the main thread without waiting. Any thread.
void runInMainThread(std::function<void()> function);

// Runs the function on the main thread and returns once it has run. On the main thread it
// runs at once, inside the caller. From another thread the caller blocks until a frame's
// update has run it.
void runInMainThreadAndWait(const std::function<void()>& function);

}  // namespace shell
