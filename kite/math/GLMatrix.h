#pragma once

#include "kite/math/Mat4.h"

// The matrix state that stands in for the fixed-function GL matrices: a model-view, a
// projection and a texture stack, each starting with one identity matrix, and a current
// stack chosen by kmGLMatrixMode. The other calls act on the current stack's top.
// Process-wide, built on first use; main thread only.

using kmGLEnum = unsigned int;

constexpr kmGLEnum KM_GL_MODELVIEW = 0x1700;
constexpr kmGLEnum KM_GL_PROJECTION = 0x1701;
constexpr kmGLEnum KM_GL_TEXTURE = 0x1702;

// Any mode other than the three above leaves the current stack as it was.
void kmGLMatrixMode(kmGLEnum mode);
// Pushes a copy of the current top.
void kmGLPushMatrix();
// Pops the current stack. The bottom matrix is never popped: such a call only logs.
void kmGLPopMatrix();
void kmGLLoadIdentity();
void kmGLLoadMatrix(const kmMat4* pIn);
// top = top x pIn.
void kmGLMultMatrix(const kmMat4* pIn);
// top = top x translation(x, y, z).
void kmGLTranslatef(float x, float y, float z);
// Copies the top of the stack of `mode`, whatever the current mode; an unknown mode leaves
// pOut untouched.
void kmGLGetMatrix(kmGLEnum mode, kmMat4* pOut);
// The number of matrices on the stack of `mode` (at least 1); 0 for an unknown mode.
int kmGLGetStackDepth(kmGLEnum mode);
// Frees the three stacks; the next call builds them afresh.
void kmGLFreeAll();
