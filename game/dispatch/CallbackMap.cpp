/*
 * Keeps a vector of owned callbacks per id, each entry with a dead flag, so a removal during a
 * delivery only marks entries. The _walking counter tracks nested invoke calls, and purgeDead
 * erases the marked entries once the counter is back to zero.
 */
#include "game/dispatch/CallbackMap.h"

#include <algorithm>

int CallbackMap::add(int id, std::unique_ptr<FunctionBinding::CallBack> callback) {
  std::vector<Entry>& list = _lists[id];
  list.push_back({std::move(callback), false});
  // Only live entries are counted: with one dead and one live entry already filed, adding gives 2.
  return static_cast<int>(
      std::count_if(list.begin(), list.end(), [](const Entry& e) { return !e.dead; }));
}

std::vector<FunctionBinding::CallBack*> CallbackMap::find(int id) const {
  std::vector<FunctionBinding::CallBack*> live;
  auto found = _lists.find(id);
  if (found == _lists.end()) return live;
  for (const Entry& entry : found->second) {
    if (!entry.dead) live.push_back(entry.callback.get());
  }
  return live;
}

int CallbackMap::remove(int id, const FunctionBinding::CallBack& pattern) {
  auto found = _lists.find(id);
  if (found == _lists.end()) return 0;
  int removed = 0;
  for (Entry& entry : found->second) {
    if (!entry.dead && entry.callback->equals(&pattern)) {
      entry.dead = true;
      ++removed;
    }
  }
  if (removed > 0) {
    _hasDead = true;
    // Erasing inside a walk would shift entries under the walk's index. Outside any walk the purge
    // happens at once; inside one, the end of the outermost walk does it.
    if (_walking == 0) purgeDead();
  }
  return removed;
}

int CallbackMap::removeAll(const FunctionBinding::CallBack& pattern) {
  int removed = 0;
  for (auto& [id, list] : _lists) removed += remove(id, pattern);
  return removed;
}

int CallbackMap::invoke(int id, FunctionBinding::IBindableArg* argument) {
  auto found = _lists.find(id);
  if (found == _lists.end()) return 0;
  // Map nodes stay put while the walk runs; the vector may grow, so it is indexed, and only
  // the entries present when the walk began are visited.
  std::vector<Entry>& list = found->second;
  const size_t count = list.size();
  // The guard's destructor runs even when a callback throws, so _walking is restored and pending
  // dead entries are still purged.
  struct Walk {
    explicit Walk(CallbackMap* map) : map(map) { ++map->_walking; }
    ~Walk() {
      if (--map->_walking == 0 && map->_hasDead) map->purgeDead();
    }
    CallbackMap* map;
  } walk(this);
  int called = 0;
  for (size_t i = 0; i < count; ++i) {
    if (list[i].dead) continue;
    list[i].callback->invoke(argument);
    ++called;
  }
  return called;
}

void CallbackMap::purgeDead() {
  for (auto& [id, list] : _lists) {
    std::erase_if(list, [](const Entry& e) { return e.dead; });
  }
  _hasDead = false;
}
