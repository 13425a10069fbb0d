/*
 * Keeps a list of entries (observer key, name, shared handler) guarded by one mutex, which every
 * method takes. Entries are added at the end, so posting matches them in the order they were
 * added. A post copies the matching handler pointers while locked, releases the lock, then calls
 * them. A handler can therefore add or remove observers, or post again, without deadlocking. A
 * post already under way still calls a handler removed meanwhile. One centre lives in a
 * function-local static.
 */
#include "shell/NotificationCenter.h"

#include <algorithm>

NotificationCenter* NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return &center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name,
                                     Handler handler) {
  std::lock_guard lock(_mutex);
  // The handler sits behind a shared_ptr so that a post can keep it alive after the lock is
  // dropped, even if its entry is erased while it runs.
  _entries.push_back({observer, name, std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* observer) {
  std::lock_guard lock(_mutex);
  // Drops the key's entries under every name; a key with no entries leaves the list as it was.
  std::erase_if(_entries, [observer](const Entry& entry) { return entry.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  std::lock_guard lock(_mutex);
  std::erase_if(_entries, [&](const Entry& entry) {
    return entry.observer == observer && entry.name == name;
  });
}

int NotificationCenter::postNotification(const std::string& name, const kite::Value& object) {
  std::vector<std::shared_ptr<Handler>> handlers;
  {
    std::lock_guard lock(_mutex);
    for (const Entry& entry : _entries) {
      if (entry.name == name) handlers.push_back(entry.handler);
    }
  }
  const Notification notification{name, object};
  // Handlers run outside the lock, on the posting thread.
  for (const auto& handler : handlers) (*handler)(notification);
  // Counts registrations, not observers: one observer added twice under the same name is called
  // twice and counts 2.
  return static_cast<int>(handlers.size());
}

int NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard lock(_mutex);
  return static_cast<int>(std::count_if(_entries.begin(), _entries.end(),
                                        [&](const Entry& entry) { return entry.name == name; }));
}
