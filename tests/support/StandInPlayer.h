#pragma once

#include <systemd/sd-bus.h>

#include <mutex>
#include <string>

#include "support/PrivateSessionBus.h"

namespace test {

// A desktop media player on the bus at `address`, served on a thread of its own: it owns
// `name` and gives the PlaybackStatus the test sets, or, when it does not answer, never reads
// the calls it is sent. It leaves the bus when it goes.
class StandInPlayer {
 public:
  StandInPlayer(const std::string& address, const char* name, const char* status,
                bool answers = true);
  bool ready() const { return _ready; }
  void setStatus(const char* status);
  // From now on the calls get the error of that name in place of the status; "" gives the
  // status again.
  void setError(const char* errorName);

 private:
  static int playbackStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                            void* data, sd_bus_error*);

  ServedConnection _connection;
  bool _ready = false;
  std::mutex _mutex;
  std::string _status;
  std::string _error;
};

}  // namespace test
