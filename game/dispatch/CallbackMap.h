#pragma once

#include <map>
#include <memory>
#include <vector>

#include "game/dispatch/FunctionBinding.h"

// Callbacks per id, in attach order; owns them. Delivering to an id may attach and remove
// callbacks: a callback removed during a delivery is marked dead, skipped by every walk in
// progress and deleted when the outermost walk ends; one attached during a delivery is
// first called by the next one. Main thread only.
class CallbackMap {
 public:
  CallbackMap() = default;
  CallbackMap(const CallbackMap&) = delete;
  CallbackMap& operator=(const CallbackMap&) = delete;

  // Takes ownership; answers the id's number of live callbacks.
  int add(int id, std::unique_ptr<FunctionBinding::CallBack> callback);
  // The id's live callbacks, in attach order (empty when none).
  std::vector<FunctionBinding::CallBack*> find(int id) const;
  // Removes the id's callbacks that equal the pattern; answers how many.
  int remove(int id, const FunctionBinding::CallBack& pattern);
  // The same for every id, in ascending order.
  int removeAll(const FunctionBinding::CallBack& pattern);
  // Calls the id's live callbacks in attach order; answers how many were called.
  int invoke(int id, FunctionBinding::IBindableArg* argument);

 private:
  struct Entry {
    std::unique_ptr<FunctionBinding::CallBack> callback;
    bool dead = false;
  };
  void purgeDead();

  std::map<int, std::vector<Entry>> _lists;
  int _walking = 0;
  bool _hasDead = false;
};
