#pragma once

#include <memory>

#include "kite/math/Mat4.h"

// A growable stack of matrices. It always keeps one free place: when a push fills it,
// the storage grows by 50 matrices. The stack owns its storage; `top` points into it.
// Main thread only.
struct km_mat4_stack {
  int capacity = 0;
  int item_count = 0;
  kmMat4* top = nullptr;  // the last matrix pushed, null when empty
  std::unique_ptr<kmMat4[]> storage;
};

constexpr int kmMat4StackInitialCapacity = 30;
constexpr int kmMat4StackGrowth = 50;

// Empties the stack and gives it room for 30 matrices.
void km_mat4_stack_initialize(km_mat4_stack* stack);
// Copies the matrix onto the stack; it becomes the top. A stack without storage (never
// initialised, or released) is initialised first.
void km_mat4_stack_push(km_mat4_stack* stack, const kmMat4* item);
// Removes the top; the matrix below becomes the top. Popping an empty stack does nothing
// but log.
void km_mat4_stack_pop(km_mat4_stack* stack);
// Frees the storage; the stack is left empty with capacity 0.
void km_mat4_stack_release(km_mat4_stack* stack);
