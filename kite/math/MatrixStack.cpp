/*
 * A growable array of matrices used as a stack. Push copies into the next free slot and grows the
 * storage once that slot fills the array. Pop only moves the count and `top` back. Release frees
 * everything, so the next push starts again from initialize.
 */
#include "kite/math/MatrixStack.h"

#include <algorithm>

#include "kite/base/Log.h"

void km_mat4_stack_initialize(km_mat4_stack* stack) {
  stack->storage = std::make_unique<kmMat4[]>(kmMat4StackInitialCapacity);
  stack->capacity = kmMat4StackInitialCapacity;
  stack->item_count = 0;
  stack->top = nullptr;
}

void km_mat4_stack_push(km_mat4_stack* stack, const kmMat4* item) {
  if (!stack->storage) km_mat4_stack_initialize(stack);  // never initialised, or released
  stack->top = &stack->storage[stack->item_count];
  kmMat4Assign(stack->top, item);
  ++stack->item_count;

  // Growth comes after the copy, so an item that points at the current top is read before the old
  // storage is freed. `top` is aimed again because the old array is gone.
  if (stack->item_count == stack->capacity) {
    const int capacity = stack->capacity + kmMat4StackGrowth;
    auto storage = std::make_unique<kmMat4[]>(capacity);
    std::copy_n(stack->storage.get(), stack->item_count, storage.get());
    stack->storage = std::move(storage);
    stack->capacity = capacity;
    stack->top = &stack->storage[stack->item_count - 1];
  }
}

void km_mat4_stack_pop(km_mat4_stack* stack) {
  if (stack->item_count == 0) {
    kite::log("km_mat4_stack_pop: the matrix stack is empty");
    return;
  }
  --stack->item_count;
  stack->top = stack->item_count > 0 ? &stack->storage[stack->item_count - 1] : nullptr;
}

void km_mat4_stack_release(km_mat4_stack* stack) {
  stack->storage.reset();
  stack->capacity = 0;
  stack->item_count = 0;
  stack->top = nullptr;
}
