/*
 * Keeps one process-wide set of three matrix stacks. Every public call except kmGLFreeAll passes
 * through currentStack first, which on first use gives each stack one identity matrix and selects
 * the model-view stack; kmGLFreeAll releases the stacks and clears the flag, so the next call
 * rebuilds them.
 */
#include "kite/math/GLMatrix.h"

#include "kite/base/Log.h"
#include "kite/math/MatrixStack.h"

namespace {

struct GLMatrixState {
  km_mat4_stack modelview;
  km_mat4_stack projection;
  km_mat4_stack texture;
  // Points at one of the three members above, or is null before initialization.
  km_mat4_stack* current = nullptr;
  bool initialized = false;
};

GLMatrixState state;

km_mat4_stack* stackForMode(kmGLEnum mode) {
  switch (mode) {
    case KM_GL_MODELVIEW:
      return &state.modelview;
    case KM_GL_PROJECTION:
      return &state.projection;
    case KM_GL_TEXTURE:
      return &state.texture;
    default:
      return nullptr;
  }
}

km_mat4_stack& currentStack() {
  if (!state.initialized) {
    kmMat4 identity;
    kmMat4Identity(&identity);
    for (km_mat4_stack* stack : {&state.modelview, &state.projection, &state.texture}) {
      km_mat4_stack_initialize(stack);
      km_mat4_stack_push(stack, &identity);
    }
    state.current = &state.modelview;
    state.initialized = true;
  }
  return *state.current;
}

}  // namespace

void kmGLMatrixMode(kmGLEnum mode) {
  // Initializing first matters: if current were set on uninitialized state, the next
  // initialization would reset it to the model-view stack and lose the chosen mode.
  currentStack();
  if (km_mat4_stack* stack = stackForMode(mode)) state.current = stack;
}

void kmGLPushMatrix() {
  km_mat4_stack& stack = currentStack();
  const kmMat4 top = *stack.top;
  km_mat4_stack_push(&stack, &top);
}

void kmGLPopMatrix() {
  km_mat4_stack& stack = currentStack();
  // Keeping at least one matrix on each stack lets the other calls dereference top without a
  // check.
  if (stack.item_count <= 1) {
    kite::log("kmGLPopMatrix: cannot pop the last matrix of the stack");
    return;
  }
  km_mat4_stack_pop(&stack);
}

void kmGLLoadIdentity() { kmMat4Identity(currentStack().top); }

void kmGLLoadMatrix(const kmMat4* pIn) { kmMat4Assign(currentStack().top, pIn); }

void kmGLMultMatrix(const kmMat4* pIn) {
  kmMat4* top = currentStack().top;
  kmMat4Multiply(top, top, pIn);
}

void kmGLTranslatef(float x, float y, float z) {
  kmMat4 translation;
  kmMat4Translation(&translation, x, y, z);
  kmGLMultMatrix(&translation);
}

void kmGLGetMatrix(kmGLEnum mode, kmMat4* pOut) {
  currentStack();
  if (const km_mat4_stack* stack = stackForMode(mode)) kmMat4Assign(pOut, stack->top);
}

int kmGLGetStackDepth(kmGLEnum mode) {
  currentStack();
  const km_mat4_stack* stack = stackForMode(mode);
  return stack ? stack->item_count : 0;
}

void kmGLFreeAll() {
  km_mat4_stack_release(&state.modelview);
  km_mat4_stack_release(&state.projection);
  km_mat4_stack_release(&state.texture);
  state.current = nullptr;
  state.initialized = false;
}
