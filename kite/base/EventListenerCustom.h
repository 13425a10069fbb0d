#pragma once

#include <functional>
#include <string>

#include "kite/base/EventListener.h"

namespace kite {

class EventCustom;

// Receives the custom events of one name; the name is its listener ID.
class EventListenerCustom : public EventListener {
 public:
  static EventListenerCustom* create(const std::string& eventName,
                                     const std::function<void(EventCustom*)>& callback);

  // The listener is available when its callback is set.
  bool checkAvailable() override;
  EventListenerCustom* clone() override;

 protected:
  EventListenerCustom() = default;
  bool init(const ListenerID& listenerId, const std::function<void(EventCustom*)>& callback);

 private:
  std::function<void(EventCustom*)> _onCustomEvent;
};

}  // namespace kite
