#pragma once

#include <sys/types.h>

#include <cassert>
#include <cstdlib>
#include <iterator>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kite/base/Ref.h"

namespace kite {

// A hash map from keys (text or integers) to engine objects that owns one reference to each
// stored object: insertion retains, removal and clearing release, the destructor releases
// all. Iteration follows the hash table's order. Values are never null. Main thread only.
template <class K, class V>
class Map {
  static_assert(std::is_pointer_v<V> && std::is_base_of_v<Ref, std::remove_pointer_t<V>>,
                "kite::Map holds pointers to Ref objects");

  using Storage = std::unordered_map<K, V>;

 public:
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;

  Map() = default;
  // Only reserves room; the map is empty.
  explicit Map(ssize_t capacity) { reserve(capacity); }
  Map(const Map& other) : _data(other._data) { addRefForAllObjects(); }
  Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
  ~Map() { clear(); }

  Map& operator=(const Map& other) {
    if (this != &other) {
      for (const auto& entry : other._data) entry.second->retain();
      Storage copy(other._data);
      clear();
      _data = std::move(copy);
    }
    return *this;
  }

  Map& operator=(Map&& other) noexcept {
    if (this != &other) {
      Storage taken = std::move(other._data);
      other._data.clear();
      clear();
      _data = std::move(taken);
    }
    return *this;
  }

  iterator begin() { return _data.begin(); }
  const_iterator begin() const { return _data.begin(); }
  iterator end() { return _data.end(); }
  const_iterator end() const { return _data.end(); }
  const_iterator cbegin() const { return _data.cbegin(); }
  const_iterator cend() const { return _data.cend(); }

  void reserve(ssize_t capacity) {
    if (capacity > 0) _data.reserve(static_cast<size_t>(capacity));
  }
  ssize_t size() const { return static_cast<ssize_t>(_data.size()); }
  bool empty() const { return _data.empty(); }
  ssize_t bucketCount() const { return static_cast<ssize_t>(_data.bucket_count()); }

  // Every key, in iteration order.
  std::vector<K> keys() const {
    std::vector<K> result;
    result.reserve(_data.size());
    for (const auto& entry : _data) result.push_back(entry.first);
    return result;
  }
  // The keys under which this very object is stored.
  std::vector<K> keys(V object) const {
    std::vector<K> result;
    for (const auto& entry : _data) {
      if (entry.second == object) result.push_back(entry.first);
    }
    return result;
  }

  // The object stored under the key, or null.
  V at(const K& key) const {
    auto found = _data.find(key);
    return found == _data.end() ? nullptr : found->second;
  }
  const_iterator find(const K& key) const { return _data.find(key); }
  iterator find(const K& key) { return _data.find(key); }
  bool contains(const K& key) const { return _data.find(key) != _data.end(); }
  // A pseudo-random object (C rand()); null when empty.
  V getRandomObject() const {
    if (_data.empty()) return nullptr;
    auto chosen = _data.begin();
    std::advance(chosen, static_cast<size_t>(std::rand()) % _data.size());
    return chosen->second;
  }

  // Stores the object under the key, releasing the object stored there before. Storing the
  // object already there keeps it alive.
  void insert(const K& key, V object) {
    assert(object != nullptr);
    object->retain();
    erase(key);
    _data.emplace(key, object);
  }

  // Each removal takes the entry out first and releases its object afterwards.
  // Returns the iterator following the erased entry.
  iterator erase(const_iterator position) {
    assert(position != _data.cend());
    V object = position->second;
    iterator next = _data.erase(position);
    object->release();
    return next;
  }
  // Returns 1 when the key was present (its object released), 0 otherwise.
  size_t erase(const K& key) {
    auto found = _data.find(key);
    if (found == _data.end()) return 0;
    erase(const_iterator(found));
    return 1;
  }
  void erase(const std::vector<K>& keys) {
    for (const K& key : keys) erase(key);
  }
  // Releases every object, in iteration order, and empties the map.
  void clear() {
    Storage removed;
    removed.swap(_data);
    for (const auto& entry : removed) entry.second->release();
  }

 private:
  void addRefForAllObjects() {
    for (const auto& entry : _data) entry.second->retain();
  }

  Storage _data;
};

}  // namespace kite
