#pragma once

#include <sys/types.h>

#include <string>

#include "kite/base/Clonable.h"
#include "kite/base/Ref.h"
#include "kite/base/ccArray.h"

namespace kite {

class DataVisitor;

// A reference-counted array of objects from the older engine interface. It retains every
// object it holds and releases it when removed (unless a removal says otherwise) and when
// the array dies. `create` functions return autoreleased arrays. Indices are not checked.
// Main thread only.
class __Array : public Ref, public Clonable {
 public:
  static __Array* create();
  static __Array* createWithObject(Ref* object);
  // A clone of `other` (see `clone`).
  static __Array* createWithArray(__Array* other);
  // Room for `capacity` objects (0 means 7).
  static __Array* createWithCapacity(ssize_t capacity);
  // One __String per element of the property-list array in the file: scalars as their
  // text, containers as the empty text.
  static __Array* createWithContentsOfFile(const std::string& filename);

  ~__Array() override;

  ssize_t count() const { return data->num; }
  ssize_t capacity() const { return data->max; }
  // -1 when the very object is not held.
  ssize_t indexOfObject(Ref* object) const;
  Ref* objectAtIndex(ssize_t index) const;
  // Null when empty.
  Ref* lastObject() const;
  // A pseudo-random element (C rand()); null when empty.
  Ref* randomObject() const;
  bool containsObject(Ref* object) const;
  // True when `other` holds this array's objects, in order, at the same indices (it may
  // hold more). An empty array equals any array.
  bool isEqualToArray(__Array* other) const;

  void addObject(Ref* object);
  void addObjectsFromArray(__Array* other);
  void insertObject(Ref* object, ssize_t index);

  void removeLastObject(bool releaseObj = true);
  // The first occurrence; nothing when absent.
  void removeObject(Ref* object, bool releaseObj = true);
  void removeObjectAtIndex(ssize_t index, bool releaseObj = true);
  void removeObjectsInArray(__Array* other);
  void removeAllObjects();
  // These move the last object into the hole instead of shifting.
  void fastRemoveObject(Ref* object);
  void fastRemoveObjectAtIndex(ssize_t index);

  // Swaps the two objects' slots when both are held; nothing otherwise.
  void exchangeObject(Ref* object1, Ref* object2);
  void exchangeObjectAtIndex(ssize_t index1, ssize_t index2);
  // Puts `object` at `index` and releases the object that was there.
  void replaceObjectAtIndex(ssize_t index, Ref* object, bool releaseObject = true);
  void reverseObjects();
  // Cuts the capacity down to the count.
  void reduceMemoryFootprint();

  virtual void acceptVisitor(DataVisitor& visitor);
  // The clones of the clonable objects, in order, up to the first null slot; other objects
  // are left out.
  __Array* clone() const override;

  Ref** begin() const { return data->arr; }
  Ref** end() const { return data->arr + data->num; }

  ccArray* data;

 protected:
  explicit __Array(ssize_t capacity);
};

}  // namespace kite
