/*
 * Tests the growable matrix stack and the GL-style matrix-mode calls built on it. The helpers make
 * matrices filled with one value or set to identity, and compare them bit for bit. The first test
 * takes a raw stack past its capacity, pops it empty, pops once more, then releases and reuses it.
 * The GLMatrixTest cases share global mode and stack state. kmGLFreeAll resets that state around
 * each test, and the next call rebuilds it lazily with identity on every stack and model-view as
 * the current mode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kite/math/GLMatrix.h"
#include "kite/math/MatrixStack.h"

namespace {

// All 16 elements get the same value, so filled(i) tags a matrix with its push order and a matrix
// in the wrong slot is easy to spot.
kmMat4 filled(float value) {
  kmMat4 m;
  for (float& element : m.mat) element = value;
  return m;
}

kmMat4 identityMatrix() {
  kmMat4 m;
  return *kmMat4Identity(&m);
}

// Compares bytes, not floats, so results must match exactly: any rounding in the code under test
// fails the check, and +0 and -0 count as different.
bool same(const kmMat4& a, const kmMat4& b) { return std::memcmp(a.mat, b.mat, sizeof a.mat) == 0; }

TEST(MatrixStack, GrowsByFiftyWhenAPushFillsIt) {
  km_mat4_stack stack;
  km_mat4_stack_initialize(&stack);
  // A fresh stack has room for 30 matrices, holds none, and has no top pointer until the first
  // push.
  EXPECT_EQ(stack.capacity, 30);
  EXPECT_EQ(stack.item_count, 0);
  EXPECT_EQ(stack.top, nullptr);

  for (int i = 1; i <= 29; ++i) {
    const kmMat4 m = filled(float(i));
    km_mat4_stack_push(&stack, &m);
  }
  // 29 pushes fit in 30 slots without growing.
  EXPECT_EQ(stack.capacity, 30);
  const kmMat4 thirtieth = filled(30);
  // The 30th push fills the last slot, and the stack grows by 50 to 80 right then, not on a 31st
  // push.
  km_mat4_stack_push(&stack, &thirtieth);
  EXPECT_EQ(stack.capacity, 80);
  EXPECT_EQ(stack.item_count, 30);
  // Checking the address after growth shows that top refers to the current storage block and
  // points at the last matrix pushed.
  EXPECT_EQ(stack.top, &stack.storage[29]);
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(same(stack.storage[i], filled(float(i + 1)))) << i;

  // Each pop moves top back one slot, and the new top must still hold the matrix pushed at that
  // depth, from 29 down to 1.
  for (int i = 29; i >= 1; --i) {
    km_mat4_stack_pop(&stack);
    ASSERT_EQ(stack.top, &stack.storage[i - 1]);
    EXPECT_TRUE(same(*stack.top, filled(float(i))));
  }
  // Popping the last item leaves a count of zero and a null top, the same as a fresh stack.
  km_mat4_stack_pop(&stack);
  EXPECT_EQ(stack.item_count, 0);
  EXPECT_EQ(stack.top, nullptr);

  // Popping an empty stack only prints a message containing "empty" to stdout; the count and top
  // stay as they were.
  testing::internal::CaptureStdout();
  km_mat4_stack_pop(&stack);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("empty"), std::string::npos);
  EXPECT_EQ(stack.item_count, 0);
  EXPECT_EQ(stack.top, nullptr);

  // Release frees the storage and sets capacity to zero; the next push sets the stack up again
  // with room for 30.
  km_mat4_stack_release(&stack);
  EXPECT_EQ(stack.capacity, 0);
  EXPECT_EQ(stack.storage, nullptr);
  km_mat4_stack_push(&stack, &thirtieth);  // a released stack starts afresh
  EXPECT_EQ(stack.capacity, 30);
  EXPECT_EQ(stack.item_count, 1);
  EXPECT_TRUE(same(*stack.top, thirtieth));
}

class GLMatrixTest : public testing::Test {
 protected:
  // Freeing in both SetUp and TearDown keeps mode and stack contents from carrying over between
  // tests; the first GL call afterwards rebuilds them.
  void SetUp() override { kmGLFreeAll(); }
  void TearDown() override { kmGLFreeAll(); }

  static kmMat4 top(kmGLEnum mode) {
    // The -1 fill shows when kmGLGetMatrix writes nothing, as it does for a mode it does not know.
    kmMat4 m = filled(-1);
    kmGLGetMatrix(mode, &m);
    return m;
  }
};

TEST_F(GLMatrixTest, StartsWithIdentitiesOnModelView) {
  for (kmGLEnum mode : {KM_GL_MODELVIEW, KM_GL_PROJECTION, KM_GL_TEXTURE}) {
    EXPECT_TRUE(same(top(mode), identityMatrix())) << mode;
  }
  const kmMat4 m = filled(2);
  // No kmGLMatrixMode call came first, so the load goes to the default model-view stack and leaves
  // projection as identity.
  kmGLLoadMatrix(&m);
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), m));
  EXPECT_TRUE(same(top(KM_GL_PROJECTION), identityMatrix()));
}

TEST_F(GLMatrixTest, ModeSelectsTheStackAndUnknownModesAreIgnored) {
  const kmMat4 projection = filled(3);
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLLoadMatrix(&projection);
  // 0x1703 is not a mode the API recognises, so the call leaves the current mode as it was.
  kmGLMatrixMode(0x1703);  // still the projection stack
  kmGLPushMatrix();
  const kmMat4 texture = filled(4);
  kmGLMatrixMode(KM_GL_TEXTURE);
  kmGLLoadMatrix(&texture);
  kmGLMatrixMode(KM_GL_MODELVIEW);

  EXPECT_TRUE(same(top(KM_GL_PROJECTION), projection));
  EXPECT_TRUE(same(top(KM_GL_TEXTURE), texture));
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), identityMatrix()));

  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPopMatrix();  // the push above went to the projection stack
  EXPECT_TRUE(same(top(KM_GL_PROJECTION), projection));

  kmMat4 untouched = filled(9);
  // For an unrecognised mode nothing is written, so the 9s survive.
  kmGLGetMatrix(0x1703, &untouched);
  EXPECT_TRUE(same(untouched, filled(9)));
}

TEST_F(GLMatrixTest, PushPopAndMultiplyOnTheTop) {
  kmMat4 scale = identityMatrix();
  // Uniform scale by 2 on the diagonal elements 0, 5 and 10; elements 12 to 14 hold the
  // translation.
  scale.mat[0] = scale.mat[5] = scale.mat[10] = 2;
  kmGLLoadMatrix(&scale);
  kmGLPushMatrix();
  kmGLTranslatef(1, 2, 3);  // on the right: the translation is scaled
  kmMat4 expected = scale;
  // The top becomes scale × translate(1, 2, 3), so the translation column is (2, 4, 6).
  expected.mat[12] = 2;
  expected.mat[13] = 4;
  expected.mat[14] = 6;
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), expected));

  // Multiplying by the scale on the right doubles the diagonal to 4 and leaves the translation
  // column (2, 4, 6) unchanged, because the scale has none.
  kmGLMultMatrix(&scale);
  expected.mat[0] = expected.mat[5] = expected.mat[10] = 4;
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), expected));

  kmGLPopMatrix();
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), scale));
  kmGLLoadIdentity();
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), identityMatrix()));
}

TEST_F(GLMatrixTest, DeepPushesGrowAndUnwind) {
  // 200 pushes take the stack well past its first capacity of 30 and make it grow several times;
  // each level adds 1 to the x translation, so level n has mat[12] = n.
  for (int i = 0; i < 200; ++i) {
    kmGLPushMatrix();
    kmGLTranslatef(1, 0, 0);
  }
  EXPECT_EQ(top(KM_GL_MODELVIEW).mat[12], 200);
  for (int i = 199; i >= 0; --i) {
    kmGLPopMatrix();
    // ASSERT stops at the first wrong level instead of reporting a failure for every remaining
    // one.
    ASSERT_EQ(top(KM_GL_MODELVIEW).mat[12], float(i));
  }
}

TEST_F(GLMatrixTest, BottomMatrixIsNeverPopped) {
  const kmMat4 m = filled(5);
  kmGLLoadMatrix(&m);
  testing::internal::CaptureStdout();
  // With only the bottom matrix left, each pop prints a message naming kmGLPopMatrix and keeps
  // that matrix.
  kmGLPopMatrix();
  kmGLPopMatrix();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("kmGLPopMatrix"), std::string::npos);
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), m));
  kmGLPushMatrix();
  kmGLPopMatrix();
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), m));

  // Popping or translating before anything else was called builds the state first.
  kmGLFreeAll();
  testing::internal::CaptureStdout();
  // On freshly freed state the pop first builds the identity stacks and then refuses to pop; its
  // message is captured only to keep it off the output.
  kmGLPopMatrix();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), identityMatrix()));
  kmGLFreeAll();
  // On fresh state the translation multiplies onto identity, so the top is a pure translation.
  kmGLTranslatef(1, 2, 3);
  kmMat4 translated;
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), *kmMat4Translation(&translated, 1, 2, 3)));
}

TEST_F(GLMatrixTest, FreeAllStartsAfresh) {
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPushMatrix();
  const kmMat4 m = filled(6);
  kmGLLoadMatrix(&m);
  // Freeing also resets the mode to model-view, so the next load goes to that stack and not to
  // projection.
  kmGLFreeAll();
  EXPECT_TRUE(same(top(KM_GL_PROJECTION), identityMatrix()));
  kmGLLoadMatrix(&m);  // back on the model-view stack
  EXPECT_TRUE(same(top(KM_GL_MODELVIEW), m));
  EXPECT_TRUE(same(top(KM_GL_PROJECTION), identityMatrix()));
}

}  // namespace
