#pragma once

#include <functional>

#include "kite/base/EventListener.h"

namespace kite {

// Receives mouse actions, each kind through its own callback. Always available.
class EventListenerMouse : public EventListener {
 public:
  static const std::string LISTENER_ID;  // "__cc_mouse"

  static EventListenerMouse* create();

  bool checkAvailable() override;
  EventListenerMouse* clone() override;

  std::function<void(Event*)> onMouseDown;
  std::function<void(Event*)> onMouseUp;
  std::function<void(Event*)> onMouseMove;
  std::function<void(Event*)> onMouseScroll;

 protected:
  EventListenerMouse() = default;
  bool init();
};

}  // namespace kite
