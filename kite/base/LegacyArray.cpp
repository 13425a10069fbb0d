/*
 * Implements __Array on top of ccArray helper functions called on the data member, which holds the
 * count (num), the capacity (max) and the object slots (arr). Construction allocates the ccArray
 * and destruction frees it. The static create functions heap-allocate and autorelease, so a caller
 * keeps an array only by retaining it. isEqualToArray and the swaps work on pointer identity, not
 * on contents.
 */
#include "kite/base/LegacyArray.h"

#include <algorithm>
#include <cstdlib>

#include "kite/base/ContainerFileReaders.h"
#include "kite/base/DataVisitor.h"
#include "kite/base/LegacyString.h"
#include "kite/base/Value.h"

namespace kite {

__Array::__Array(ssize_t capacity) : data(ccArrayNew(capacity)) {}

__Array::~__Array() { ccArrayFree(data); }

// Starts with room for 7 objects.
__Array* __Array::create() { return createWithCapacity(7); }

__Array* __Array::createWithObject(Ref* object) {
  __Array* array = create();
  array->addObject(object);
  return array;
}

// other must not be null: it is dereferenced to call clone.
__Array* __Array::createWithArray(__Array* other) { return other->clone(); }

__Array* __Array::createWithCapacity(ssize_t capacity) {
  auto* array = new __Array(capacity);
  array->autorelease();
  return array;
}

__Array* __Array::createWithContentsOfFile(const std::string& filename) {
  const ValueVector values = getContainerFileReaders().getValueVectorFromFile(filename);
  __Array* array = create();
  for (const Value& value : values) {
    const Value::Type type = value.getType();
    // Vectors and maps have no single text, so they become empty __Strings; each element still
    // yields one entry, so positions match the file.
    const bool container =
        type == Value::Type::VECTOR || type == Value::Type::MAP || type == Value::Type::INT_KEY_MAP;
    array->addObject(__String::create(container ? std::string() : value.asString()));
  }
  return array;
}

ssize_t __Array::indexOfObject(Ref* object) const { return ccArrayGetIndexOfObject(data, object); }

// No bounds check: index must be in [0, count()).
Ref* __Array::objectAtIndex(ssize_t index) const { return data->arr[index]; }

Ref* __Array::lastObject() const { return data->num > 0 ? data->arr[data->num - 1] : nullptr; }

Ref* __Array::randomObject() const {
  if (data->num == 0) return nullptr;
  // rand() is scaled by 2^-31 into a fraction; a product that comes out as exactly 1 is folded
  // back to 0.
  float r = static_cast<float>(std::rand()) * 0x1p-31f;
  if (r == 1.0f) r = 0.0f;
  const auto index = static_cast<ssize_t>(static_cast<float>(data->num) * r);
  // Float rounding can land on the count itself.
  return data->arr[std::min(index, data->num - 1)];
}

bool __Array::containsObject(Ref* object) const { return ccArrayContainsObject(data, object); }

bool __Array::isEqualToArray(__Array* other) const {
  // Only this array's length is walked. Example: with this holding [a, b], an other of [a, b, c]
  // gives true, while [a] fails at i = 1. A null other fails at i = 0 unless this array is empty.
  const ssize_t otherCount = other ? other->count() : 0;
  for (ssize_t i = 0; i < data->num; ++i) {
    if (i >= otherCount || data->arr[i] != other->data->arr[i]) return false;
  }
  return true;
}

void __Array::addObject(Ref* object) { ccArrayAppendObjectWithResize(data, object); }

void __Array::addObjectsFromArray(__Array* other) {
  if (other) ccArrayAppendArrayWithResize(data, other->data);
}

void __Array::insertObject(Ref* object, ssize_t index) {
  ccArrayInsertObjectAtIndex(data, object, index);
}

void __Array::removeLastObject(bool releaseObj) {
  if (data->num > 0) ccArrayRemoveObjectAtIndex(data, data->num - 1, releaseObj);
}

void __Array::removeObject(Ref* object, bool releaseObj) {
  ccArrayRemoveObject(data, object, releaseObj);
}

void __Array::removeObjectAtIndex(ssize_t index, bool releaseObj) {
  ccArrayRemoveObjectAtIndex(data, index, releaseObj);
}

void __Array::removeObjectsInArray(__Array* other) {
  if (other) ccArrayRemoveArray(data, other->data);
}

void __Array::removeAllObjects() { ccArrayRemoveAllObjects(data); }

void __Array::fastRemoveObject(Ref* object) { ccArrayFastRemoveObject(data, object); }

void __Array::fastRemoveObjectAtIndex(ssize_t index) {
  ccArrayFastRemoveObjectAtIndex(data, index);
}

void __Array::exchangeObject(Ref* object1, Ref* object2) {
  const ssize_t index1 = ccArrayGetIndexOfObject(data, object1);
  // Both objects must be found before anything moves; if either lookup gives -1, the array is left
  // untouched.
  if (index1 == -1) return;
  const ssize_t index2 = ccArrayGetIndexOfObject(data, object2);
  if (index2 == -1) return;
  ccArraySwapObjectsAtIndexes(data, index1, index2);
}

void __Array::exchangeObjectAtIndex(ssize_t index1, ssize_t index2) {
  ccArraySwapObjectsAtIndexes(data, index1, index2);
}

void __Array::replaceObjectAtIndex(ssize_t index, Ref* object, bool /*releaseObject*/) {
  // Inserting first shifts the old object to index + 1, where it is then removed, so the count
  // ends unchanged.
  ccArrayInsertObjectAtIndex(data, object, index);
  ccArrayRemoveObjectAtIndex(data, index + 1);
}

void __Array::reverseObjects() {
  const ssize_t count = data->num;
  // Swaps mirrored pairs up to the middle. Example: a count of 5 swaps (0,4) and (1,3), and slot 2
  // stays.
  for (ssize_t i = 0; i < count / 2; ++i) ccArraySwapObjectsAtIndexes(data, i, count - 1 - i);
}

void __Array::reduceMemoryFootprint() { ccArrayShrink(data); }

void __Array::acceptVisitor(DataVisitor& visitor) { visitor.visit(this); }

__Array* __Array::clone() const {
  __Array* copy = createWithCapacity(std::max<ssize_t>(data->num, 1));
  for (Ref* object : *this) {
    // Walking stops at the first null slot, so later objects are not copied. Objects that are not
    // Clonable, or whose clone is not a Ref, are skipped without leaving a gap.
    if (!object) break;
    if (auto* clonable = dynamic_cast<Clonable*>(object)) {
      if (auto* clone = dynamic_cast<Ref*>(clonable->clone())) copy->addObject(clone);
    }
  }
  return copy;
}

}  // namespace kite
