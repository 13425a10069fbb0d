/*
 * Puts a PlaybackStatus property on a served sd-bus connection so that a test can set it. The
 * constructor registers the object, takes the bus name, and starts serving only when the player is
 * to answer. The static callback reads the status or error under the mutex that setStatus and
 * setError take on the test's thread.
 */
#include "support/StandInPlayer.h"

#include <systemd/sd-bus.h>

namespace test {

StandInPlayer::StandInPlayer(const std::string& address, const char* name, const char* status,
                             bool answers)
    : _connection(address), _status(status) {
  // Static, because sd-bus keeps using the vtable for as long as the object stays registered;
  // `this` goes in as the userdata that the callback gets back.
  static const sd_bus_vtable player[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("PlaybackStatus", "s", &StandInPlayer::playbackStatus, 0, 0),
      SD_BUS_VTABLE_END};
  sd_bus* bus = _connection.bus();
  // Each step runs only when the one before it succeeded, so ready() is false when there is no bus
  // or when either call fails.
  _ready = bus &&
           sd_bus_add_object_vtable(bus, nullptr, "/org/mpris/MediaPlayer2",
                                    "org.mpris.MediaPlayer2.Player", player, this) >= 0 &&
           sd_bus_request_name(bus, name, 0) >= 0;
  if (answers) _connection.serve();
}

void StandInPlayer::setStatus(const char* status) {
  std::lock_guard lock(_mutex);
  _status = status;
}

void StandInPlayer::setError(const char* errorName) {
  std::lock_guard lock(_mutex);
  _error = errorName;
}

int StandInPlayer::playbackStatus(sd_bus*, const char*, const char*, const char*,
                                  sd_bus_message* reply, void* data, sd_bus_error* error) {
  auto* self = static_cast<StandInPlayer*>(data);
  std::lock_guard lock(self->_mutex);
  if (!self->_error.empty()) return sd_bus_error_set(error, self->_error.c_str(), "stand-in");
  return sd_bus_message_append(reply, "s", self->_status.c_str());
}

}  // namespace test
