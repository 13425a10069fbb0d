/*
 * Keeps two growable pointer arrays in blocks from the C allocator: ccArray retains each non-null
 * object it stores and releases it on removal, while ccCArray stores raw words and never touches
 * what they point to. Both grow by doubling their capacity, and each failed allocation logs and
 * aborts, so no function here reports running out of memory. The plain append calls expect the
 * caller to have made room first, through ccArrayEnsureExtraCapacity or a WithResize form, while
 * the insert calls grow the block themselves.
 */
#include "kite/base/ccArray.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "kite/base/Log.h"
#include "kite/base/Ref.h"

namespace kite {

namespace {

// Used for any requested capacity of zero or less, negative values included.
constexpr ssize_t kDefaultCapacity = 7;

// Resizes a block of `count` pointers; running out of memory here is not recoverable.
template <typename Slot>
Slot* resizeBlock(Slot* block, ssize_t count) {
  // With a null block realloc allocates afresh, which ccCArrayNew relies on; ccArrayShrink keeps
  // at least one slot, so it never asks for a size of 0.
  auto* resized =
      static_cast<Slot*>(std::realloc(block, static_cast<size_t>(count) * sizeof(Slot)));
  if (!resized) {
    log("ccArray: out of memory for %zd slots", count);
    std::abort();
  }
  return resized;
}

template <typename Structure>
Structure* newStructure() {
  auto* structure = static_cast<Structure*>(std::malloc(sizeof(Structure)));
  if (!structure) {
    log("ccArray: out of memory");
    std::abort();
  }
  return structure;
}

}  // namespace

ccArray* ccArrayNew(ssize_t capacity) {
  if (capacity <= 0) capacity = kDefaultCapacity;
  ccArray* array = newStructure<ccArray>();
  array->num = 0;
  array->max = capacity;
  // calloc starts every slot as null, unlike ccCArrayNew, whose slots are left unset.
  array->arr = static_cast<Ref**>(std::calloc(static_cast<size_t>(capacity), sizeof(Ref*)));
  if (!array->arr) {
    log("ccArray: out of memory for %zd slots", capacity);
    std::abort();
  }
  return array;
}

void ccArrayFree(ccArray*& array) {
  if (!array) return;
  // Releasing first drops the references the array holds; nulling the caller's pointer keeps it
  // from reaching the freed block.
  ccArrayRemoveAllObjects(array);
  std::free(array->arr);
  std::free(array);
  array = nullptr;
}

void ccArrayDoubleCapacity(ccArray* array) {
  array->max *= 2;
  array->arr = resizeBlock(array->arr, array->max);
}

// Each doubling reallocates: with max 7, num 5 and extra 10 the capacity goes from 7 to 14 to 28,
// since 14 is still short of 15. An extra of zero or less changes nothing.
void ccArrayEnsureExtraCapacity(ccArray* array, ssize_t extra) {
  while (array->max < array->num + extra) ccArrayDoubleCapacity(array);
}

void ccArrayShrink(ccArray* array) {
  // Skips the realloc when the block already matches the count, or when an empty array already has
  // its one slot; an empty array keeps 1 slot so realloc is never asked for 0 bytes.
  if (array->max > array->num && !(array->num == 0 && array->max == 1)) {
    array->max = array->num > 0 ? array->num : 1;
    array->arr = resizeBlock(array->arr, array->max);
  }
}

// Compares pointers, not contents, in a linear scan; a null object finds the first empty slot.
ssize_t ccArrayGetIndexOfObject(ccArray* array, Ref* object) {
  for (ssize_t i = 0; i < array->num; ++i) {
    if (array->arr[i] == object) return i;
  }
  return -1;
}

bool ccArrayContainsObject(ccArray* array, Ref* object) {
  return ccArrayGetIndexOfObject(array, object) != -1;
}

void ccArrayAppendObject(ccArray* array, Ref* object) {
  // Room is the caller's duty; the assert checks it only in debug builds.
  assert(array->num < array->max);
  // A null object is stored as is, without a reference.
  if (object) object->retain();
  array->arr[array->num++] = object;
}

void ccArrayAppendObjectWithResize(ccArray* array, Ref* object) {
  ccArrayEnsureExtraCapacity(array, 1);
  ccArrayAppendObject(array, object);
}

void ccArrayAppendArray(ccArray* array, ccArray* plusArray) {
  // Read the count first: appending an array to itself must copy its objects once.
  const ssize_t count = plusArray->num;
  for (ssize_t i = 0; i < count; ++i) ccArrayAppendObject(array, plusArray->arr[i]);
}

void ccArrayAppendArrayWithResize(ccArray* array, ccArray* plusArray) {
  // Reserving before the copy also covers appending an array to itself: the room for twice the
  // count is made before any object is copied.
  ccArrayEnsureExtraCapacity(array, plusArray->num);
  ccArrayAppendArray(array, plusArray);
}

void ccArrayInsertObjectAtIndex(ccArray* array, Ref* object, ssize_t index) {
  assert(index >= 0 && index <= array->num);
  // Unlike the plain append, insertion makes its own room; the memmove shifts the tail up one
  // slot, and an index equal to num just appends.
  ccArrayEnsureExtraCapacity(array, 1);
  const ssize_t following = array->num - index;
  if (following > 0) {
    std::memmove(&array->arr[index + 1], &array->arr[index],
                 static_cast<size_t>(following) * sizeof(Ref*));
  }
  if (object) object->retain();
  array->arr[index] = object;
  ++array->num;
}

void ccArraySwapObjectsAtIndexes(ccArray* array, ssize_t index1, ssize_t index2) {
  // The reference counts stay as they are, and the indices are not checked.
  Ref* first = array->arr[index1];
  array->arr[index1] = array->arr[index2];
  array->arr[index2] = first;
}

void ccArrayRemoveAllObjects(ccArray* array) {
  while (array->num > 0) {
    // The count drops before each release, so anything the release sets off sees the array without
    // that object; the capacity stays.
    Ref* object = array->arr[--array->num];
    if (object) object->release();
  }
}

void ccArrayRemoveObjectAtIndex(ccArray* array, ssize_t index, bool releaseObj) {
  assert(index >= 0 && index < array->num);
  // With releaseObj false the reference passes to the caller instead of being dropped.
  if (releaseObj && array->arr[index]) array->arr[index]->release();
  --array->num;
  const ssize_t following = array->num - index;
  // The slot just past the new count keeps its old pointer, outside the counted range.
  if (following > 0) {
    std::memmove(&array->arr[index], &array->arr[index + 1],
                 static_cast<size_t>(following) * sizeof(Ref*));
  }
}

void ccArrayFastRemoveObjectAtIndex(ccArray* array, ssize_t index) {
  assert(index >= 0 && index < array->num);
  if (array->arr[index]) array->arr[index]->release();
  const ssize_t last = --array->num;
  // Order is not kept; removing the last index copies that slot onto itself.
  array->arr[index] = array->arr[last];
}

void ccArrayFastRemoveObject(ccArray* array, Ref* object) {
  const ssize_t index = ccArrayGetIndexOfObject(array, object);
  if (index != -1) ccArrayFastRemoveObjectAtIndex(array, index);
}

void ccArrayRemoveObject(ccArray* array, Ref* object, bool releaseObj) {
  const ssize_t index = ccArrayGetIndexOfObject(array, object);
  if (index != -1) ccArrayRemoveObjectAtIndex(array, index, releaseObj);
}

void ccArrayRemoveArray(ccArray* array, ccArray* minusArray) {
  // Each entry of minusArray removes one occurrence, so an object listed twice there removes two
  // occurrences from `array`.
  for (ssize_t i = 0; i < minusArray->num; ++i) ccArrayRemoveObject(array, minusArray->arr[i]);
}

ccCArray* ccCArrayNew(ssize_t capacity) {
  if (capacity <= 0) capacity = kDefaultCapacity;
  ccCArray* array = newStructure<ccCArray>();
  array->num = 0;
  array->max = capacity;
  // resizeBlock on null allocates without zeroing, so the slots past num hold no set value.
  array->arr = resizeBlock<void*>(nullptr, capacity);
  return array;
}

// The pointer is taken by value, so unlike ccArrayFree the caller's pointer is left as it was; the
// stored values themselves are not freed.
void ccCArrayFree(ccCArray* array) {
  if (!array) return;
  array->num = 0;
  std::free(array->arr);
  std::free(array);
}

void ccCArrayInsertValueAtIndex(ccCArray* array, void* value, ssize_t index) {
  assert(index >= 0 && index <= array->num);
  // Growing when num + 1 reaches max leaves at least one free slot after every insert: with max 7
  // and num 6 the block grows to 14, and the insert leaves num at 7.
  if (array->num + 1 >= array->max) {
    array->max *= 2;
    array->arr = resizeBlock(array->arr, array->max);
  }
  const ssize_t following = array->num - index;
  if (following > 0) {
    std::memmove(&array->arr[index + 1], &array->arr[index],
                 static_cast<size_t>(following) * sizeof(void*));
  }
  array->arr[index] = value;
  ++array->num;
}

void ccCArrayRemoveValueAtIndex(ccCArray* array, ssize_t index) {
  assert(index >= 0 && index < array->num);
  // Nothing is released, and the remaining values keep their order.
  --array->num;
  const ssize_t following = array->num - index;
  if (following > 0) {
    std::memmove(&array->arr[index], &array->arr[index + 1],
                 static_cast<size_t>(following) * sizeof(void*));
  }
}

}  // namespace kite
