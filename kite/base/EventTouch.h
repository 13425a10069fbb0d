#pragma once

#include <vector>

#include "kite/base/Event.h"

namespace kite {

class Touch;

// The touches of one phase. The touches are not retained: the GL view owns them for the
// life of each finger.
class EventTouch : public Event {
 public:
  // The most touches the GL view tracks at once.
  static constexpr int MAX_TOUCHES = 5;

  enum class EventCode : int {
    BEGAN = 0,
    MOVED = 1,
    ENDED = 2,
    CANCELLED = 3,
  };

  EventTouch();

  EventCode getEventCode() const { return _eventCode; }
  void setEventCode(EventCode eventCode) { _eventCode = eventCode; }

  const std::vector<Touch*>& getTouches() const { return _touches; }
  void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

 private:
  EventCode _eventCode = EventCode::BEGAN;
  std::vector<Touch*> _touches;
};

}  // namespace kite
