#pragma once

#include <sys/types.h>

namespace kite {

class Ref;

// Plain growable arrays kept in one block from the C allocator, for the legacy containers,
// the scheduler, the action manager and a few nodes. Indices are not checked: callers pass
// valid ones. Main thread only.

// An array of objects; holding an object means holding one reference to it.
// A slot may hold null (no reference).
struct ccArray {
  ssize_t num;
  ssize_t max;
  Ref** arr;
};

// A new array with room for `capacity` objects (0 means 7).
ccArray* ccArrayNew(ssize_t capacity);
// Releases every object, frees the array and sets `array` to null; null is ignored.
void ccArrayFree(ccArray*& array);
void ccArrayDoubleCapacity(ccArray* array);
// Doubles the capacity until `extra` more objects fit.
void ccArrayEnsureExtraCapacity(ccArray* array, ssize_t extra);
// Cuts the capacity down to the count (at least 1).
void ccArrayShrink(ccArray* array);

// The first index holding this very object, or -1.
ssize_t ccArrayGetIndexOfObject(ccArray* array, Ref* object);
bool ccArrayContainsObject(ccArray* array, Ref* object);

// Retains and appends; the caller made room.
void ccArrayAppendObject(ccArray* array, Ref* object);
void ccArrayAppendObjectWithResize(ccArray* array, Ref* object);
// Retains and appends every object of `plusArray`; the caller made room.
void ccArrayAppendArray(ccArray* array, ccArray* plusArray);
void ccArrayAppendArrayWithResize(ccArray* array, ccArray* plusArray);
// Retains the object and stores it at `index`, moving the later objects up.
void ccArrayInsertObjectAtIndex(ccArray* array, Ref* object, ssize_t index);
void ccArraySwapObjectsAtIndexes(ccArray* array, ssize_t index1, ssize_t index2);

// Releases every object, from the last to the first.
void ccArrayRemoveAllObjects(ccArray* array);
// Removes the object at `index`, keeping the order of the rest.
void ccArrayRemoveObjectAtIndex(ccArray* array, ssize_t index, bool releaseObj = true);
// Releases the object at `index` and moves the last object into its slot.
void ccArrayFastRemoveObjectAtIndex(ccArray* array, ssize_t index);
void ccArrayFastRemoveObject(ccArray* array, Ref* object);
// Removes the first occurrence of the object; nothing when absent.
void ccArrayRemoveObject(ccArray* array, Ref* object, bool releaseObj = true);
// Removes (and releases) the first occurrence of each object of `minusArray`.
void ccArrayRemoveArray(ccArray* array, ccArray* minusArray);

// An array of machine words: plain values or references that are not retained.
// It always keeps one free slot.
struct ccCArray {
  ssize_t num;
  ssize_t max;
  void** arr;
};

// A new array with room for `capacity` values (0 means 7).
ccCArray* ccCArrayNew(ssize_t capacity);
// Frees the array; null is ignored.
void ccCArrayFree(ccCArray* array);
// Stores `value` at `index` (0 to num), moving the later values up.
void ccCArrayInsertValueAtIndex(ccCArray* array, void* value, ssize_t index);
void ccCArrayRemoveValueAtIndex(ccCArray* array, ssize_t index);

}  // namespace kite
