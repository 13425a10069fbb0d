#pragma once

#include <functional>

#include "kite/base/EventKeyboard.h"
#include "kite/base/EventListener.h"

namespace kite {

// Receives keys: a pressed key goes to `onKeyPressed`, a released one to `onKeyReleased`.
class EventListenerKeyboard : public EventListener {
 public:
  static const std::string LISTENER_ID;  // "__cc_keyboard"

  static EventListenerKeyboard* create();

  // The listener is available when `onKeyPressed` or `onKeyReleased` is set.
  bool checkAvailable() override;
  EventListenerKeyboard* clone() override;

  std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
  std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

 protected:
  EventListenerKeyboard() = default;
  bool init();
};

}  // namespace kite
