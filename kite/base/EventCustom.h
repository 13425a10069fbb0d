#pragma once

#include <string>

#include "kite/base/Event.h"

namespace kite {

// A named event; its listeners are filed under the name. The user data is borrowed.
class EventCustom : public Event {
 public:
  explicit EventCustom(const std::string& eventName);

  void setUserData(void* data) { _userData = data; }
  void* getUserData() const { return _userData; }
  const std::string& getEventName() const { return _eventName; }

 private:
  void* _userData = nullptr;
  std::string _eventName;
};

}  // namespace kite
