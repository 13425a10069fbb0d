#pragma once

#include <cstdint>
#include <optional>

namespace kite {

// How many of the bytes written to the connected stream socket `fd` its peer has not read
// yet, as far as this machine can tell: what waits in the socket's own queue (not sent, or
// sent and not acknowledged) and, for a TCP peer on this machine, what waits unread in the
// peer's socket. A TCP peer on another machine counts as having read what its system
// acknowledged; a local stream socket counts the memory its unread messages hold, never less
// than their bytes. A byte on its way may be counted twice, one unread is never missed.
// Empty when the socket does not tell. Any thread.
std::optional<uint64_t> unreadOutput(int fd);

}  // namespace kite
