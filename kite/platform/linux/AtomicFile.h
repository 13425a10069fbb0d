#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace kite {

// Replaces the file at `path` with `size` bytes so that a crash or kill at any moment leaves
// either the old file or the new one, never a partial one: the bytes go to a temporary file
// in the same folder, which is flushed to disk, given `mode` and renamed over the old file.
// Returns false (with a log line naming the file) when any step fails; the old file is then
// untouched and the temporary file removed. Any thread, one writer per path.
bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                         mode_t mode = 0644);

// Tests: called with the temporary file's path after it is written and flushed, just before
// the rename; returning false makes the write fail there. An empty function removes it.
void setAtomicWriteHookForTesting(std::function<bool(const std::string& temporaryPath)> hook);

}  // namespace kite
