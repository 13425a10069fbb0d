#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "kite/base/Ref.h"

namespace kite {

// An ordered sequence of engine objects that owns one reference to each element:
// every insertion retains, every removal releases, and the destructor releases all.
// An object may be held more than once (one reference per slot). Elements are never null.
// Main thread only.
template <class T>
class Vector {
  static_assert(std::is_pointer_v<T>, "kite::Vector holds pointers to Ref objects");

 public:
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;
  using reverse_iterator = typename std::vector<T>::reverse_iterator;
  using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

  Vector() = default;
  // Only reserves room; the vector is empty.
  explicit Vector(ssize_t capacity) { reserve(capacity); }
  Vector(std::initializer_list<T> objects) {
    reserve(static_cast<ssize_t>(objects.size()));
    for (T object : objects) pushBack(object);
  }
  Vector(const Vector& other) : _data(other._data) { addRefForAllObjects(); }
  Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
  // Checked here rather than on the class, so that a class can hold a Vector of its own
  // (still incomplete) type.
  ~Vector() {
    static_assert(std::is_base_of_v<Ref, std::remove_pointer_t<T>>,
                  "kite::Vector holds pointers to Ref objects");
    clear();
  }

  Vector& operator=(const Vector& other) {
    if (this != &other) {
      // Retain first: `other` may hold objects that only this vector keeps alive.
      for (T object : other._data) object->retain();
      std::vector<T> copy(other._data);
      clear();
      _data = std::move(copy);
    }
    return *this;
  }

  Vector& operator=(Vector&& other) noexcept {
    if (this != &other) {
      std::vector<T> taken = std::move(other._data);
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
  reverse_iterator rbegin() { return _data.rbegin(); }
  const_reverse_iterator rbegin() const { return _data.rbegin(); }
  reverse_iterator rend() { return _data.rend(); }
  const_reverse_iterator rend() const { return _data.rend(); }

  void reserve(ssize_t capacity) {
    if (capacity > 0) _data.reserve(static_cast<size_t>(capacity));
  }
  ssize_t capacity() const { return static_cast<ssize_t>(_data.capacity()); }
  ssize_t size() const { return static_cast<ssize_t>(_data.size()); }
  bool empty() const { return _data.empty(); }
  ssize_t max_size() const { return static_cast<ssize_t>(_data.max_size()); }

  // The index of the first slot holding the object, or -1.
  ssize_t getIndex(T object) const {
    auto found = std::find(_data.begin(), _data.end(), object);
    return found == _data.end() ? -1 : static_cast<ssize_t>(found - _data.begin());
  }
  const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
  iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }

  // Indices are checked only in debug builds.
  T at(ssize_t index) const {
    assert(index >= 0 && index < size());
    return _data[static_cast<size_t>(index)];
  }
  T front() const { return _data.front(); }
  T back() const { return _data.back(); }
  // A pseudo-random element (C rand()); null when empty.
  T getRandomObject() const {
    if (_data.empty()) return nullptr;
    return _data[static_cast<size_t>(std::rand()) % _data.size()];
  }
  bool contains(T object) const { return find(object) != _data.end(); }
  // The same objects in the same order.
  bool equals(const Vector& other) const { return _data == other._data; }

  void pushBack(T object) {
    assert(object != nullptr);
    _data.push_back(object);
    object->retain();
  }
  void pushBack(const Vector& other) {
    // Copy first: `other` may be this vector.
    const std::vector<T> objects(other._data);
    for (T object : objects) pushBack(object);
  }
  void insert(ssize_t index, T object) {
    assert(object != nullptr && index >= 0 && index <= size());
    _data.insert(_data.begin() + index, object);
    object->retain();
  }

  // Each removal takes the element out first and releases it afterwards, so a destructor
  // run by the release sees the vector already updated.
  void popBack() {
    assert(!_data.empty());
    T last = _data.back();
    _data.pop_back();
    last->release();
  }
  // Erases the first occurrence, or every occurrence when `removeAll` is set.
  void eraseObject(T object, bool removeAll = false) {
    if (removeAll) {
      auto first = std::remove(_data.begin(), _data.end(), object);
      const auto count = static_cast<size_t>(_data.end() - first);
      _data.erase(first, _data.end());
      for (size_t i = 0; i < count; ++i) object->release();
    } else {
      auto found = std::find(_data.begin(), _data.end(), object);
      if (found != _data.end()) erase(found);
    }
  }
  // Returns the iterator following the erased element.
  iterator erase(iterator position) {
    T object = *position;
    iterator next = _data.erase(position);
    const ssize_t nextIndex = next - _data.begin();
    object->release();
    return _data.begin() + nextIndex;
  }
  iterator erase(iterator first, iterator last) {
    std::vector<T> removed(first, last);
    const ssize_t firstIndex = first - _data.begin();
    _data.erase(first, last);
    for (T object : removed) object->release();
    return _data.begin() + firstIndex;
  }
  iterator erase(ssize_t index) {
    assert(index >= 0 && index < size());
    return erase(_data.begin() + index);
  }
  // Releases every element, from first to last; the storage stays allocated.
  void clear() {
    std::vector<T> removed;
    removed.swap(_data);
    for (T object : removed) object->release();
    if (_data.empty()) {
      removed.clear();
      _data.swap(removed);
    }
  }

  void swap(T object1, T object2) {
    const ssize_t index1 = getIndex(object1);
    const ssize_t index2 = getIndex(object2);
    assert(index1 >= 0 && index2 >= 0);
    std::swap(_data[static_cast<size_t>(index1)], _data[static_cast<size_t>(index2)]);
  }
  void swap(ssize_t index1, ssize_t index2) {
    assert(index1 >= 0 && index1 < size() && index2 >= 0 && index2 < size());
    std::swap(_data[static_cast<size_t>(index1)], _data[static_cast<size_t>(index2)]);
  }
  // Puts `object` at `index` and releases the element that was there.
  void replace(ssize_t index, T object) {
    assert(object != nullptr && index >= 0 && index < size());
    object->retain();
    T old = std::exchange(_data[static_cast<size_t>(index)], object);
    old->release();
  }
  void reverse() { std::reverse(_data.begin(), _data.end()); }
  void shrinkToFit() { _data.shrink_to_fit(); }

 private:
  void addRefForAllObjects() {
    for (T object : _data) object->retain();
  }

  std::vector<T> _data;
};

}  // namespace kite
