#pragma once

#include <chrono>
#include <functional>

namespace test {

// How long a test waits for something that must happen before it calls it a hang. It bounds
// only a wait that ends as soon as the thing happens, so it is generous: a build with the
// sanitizers on two cores at a load of 50 stays far below it.
inline constexpr std::chrono::seconds kHangGuard{120};

// Calls `step` until `done` answers true, letting other threads run in between; false when it
// still does not after `limit`.
bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
               std::chrono::milliseconds limit = kHangGuard);

// Waits (pumping nothing) until `done` answers true; false when it still does not after
// `limit`. For state another thread changes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kHangGuard);

}  // namespace test
