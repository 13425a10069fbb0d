#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kite/base/Value.h"

// The platform's default notification centre: named notifications carrying one object
// (the shell posts the call type's jsonParams text, or nothing), delivered at once to every
// observer of the name, in the order they were added. Observers are opaque keys and are
// never retained; an observer removes itself before it goes away.
// Any thread; handlers run on the posting thread, outside the centre's lock.
class NotificationCenter {
 public:
  struct Notification {
    std::string name;
    kite::Value object;  // NONE when posted without an object
  };
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter* defaultCenter();

  void addObserver(const void* observer, const std::string& name, Handler handler);
  // Every registration of the observer, or those under one name.
  void removeObserver(const void* observer);
  void removeObserver(const void* observer, const std::string& name);
  // Answers the number of handlers called.
  int postNotification(const std::string& name, const kite::Value& object = kite::Value());
  int observerCount(const std::string& name) const;

 private:
  struct Entry {
    const void* observer;
    std::string name;
    std::shared_ptr<Handler> handler;
  };
  mutable std::mutex _mutex;
  std::vector<Entry> _entries;
};
