// What the renderer reads from the director: the window size for culling, the drawing
// time for the time uniforms, and the renderer that default group commands take their
// queues from.
#include <GLES2/gl2.h>

#include <cmath>

#include "RenderingFixture.h"
#include "kite/base/Director.h"
#include "kite/math/Angles.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GroupCommand.h"
#include "kite/renderer/Renderer.h"
#include "support/TestClock.h"

namespace {

using kite::Director;
using kite::GLProgram;

// A director of its own per test, torn down before the context goes.
class WithDirector : public test::RenderingTest {
 protected:
  void SetUp() override {
    RenderingTest::SetUp();
    if (IsSkipped()) return;
    _director = Director::getInstance();
  }
  void TearDown() override {
    if (_director) {
      _director->end();
      _director->mainLoop();
    }
    RenderingTest::TearDown();
  }

  Director* _director = nullptr;
};

TEST_F(WithDirector, VisibilityIsTestedAgainstTheWindow) {
  _director->setWinSizeInPoints(kite::Size(480, 320));
  kite::Renderer* renderer = _director->getRenderer();
  struct Case {
    float x, y;
    bool visible;
  } cases[] = {
      {-99, 100, true},                        // overlaps the left edge by one unit
      {-100, 100, false},                      // right edge on the window's left edge
      {379, 219, true},    {480, 100, false},  // left edge on the window's right edge
      {100, 320, false},                       // bottom edge on the window's top edge
      {100, -99.5f, true},
  };
  for (const Case& c : cases) {
    kmMat4 transform;
    kmMat4Translation(&transform, c.x, c.y, 0);
    EXPECT_EQ(renderer->checkVisibility(transform, kite::Size(100, 100)), c.visible)
        << c.x << ", " << c.y;
  }
  // Scaled by 2 about the origin, a 100 × 100 box at (-150, 0) still reaches x = 50.
  kmMat4 scaled;
  kmMat4Identity(&scaled);
  scaled.mat[0] = scaled.mat[5] = 2;
  scaled.mat[12] = -150;
  EXPECT_TRUE(renderer->checkVisibility(scaled, kite::Size(100, 100)));
  scaled.mat[12] = -200;
  EXPECT_FALSE(renderer->checkVisibility(scaled, kite::Size(100, 100)));

  // Turned and mirrored boxes are tested by their bounding rectangle: turned 45° about the
  // origin a 100 × 100 box spans x from -70.71 to 70.71 and y from 0 to 141.42; mirrored in
  // x it spans x from -100 to 0.
  const float c = std::cos(kite::kPi / 4);
  struct Linear {
    float m0, m1, m4, m5, x, y;
    bool visible;
  } linear[] = {
      {c, c, -c, c, -70, 100, true},  {c, c, -c, c, -71, 100, false},
      {c, c, -c, c, 550, 100, true},  {c, c, -c, c, 551, 100, false},
      {c, c, -c, c, 100, -141, true}, {c, c, -c, c, 100, -142, false},
      {-1, 0, 0, 1, 1, 100, true},    {-1, 0, 0, 1, 0, 100, false},
      {-1, 0, 0, 1, 579, 100, true},  {-1, 0, 0, 1, 580, 100, false},
  };
  for (const Linear& l : linear) {
    kmMat4 transform;
    kmMat4Identity(&transform);
    transform.mat[0] = l.m0, transform.mat[1] = l.m1;
    transform.mat[4] = l.m4, transform.mat[5] = l.m5;
    transform.mat[12] = l.x, transform.mat[13] = l.y;
    EXPECT_EQ(renderer->checkVisibility(transform, kite::Size(100, 100)), l.visible)
        << l.m0 << " " << l.m4 << " at " << l.x << ", " << l.y;
  }
}

TEST_F(WithDirector, TimeUniformsFollowTheFramesDrawn) {
  GLProgram* program = GLProgram::createWithByteArrays(
      "attribute vec4 a_position;\n"
      "varying vec4 v_time;\n"
      "void main() { gl_Position = a_position; v_time = CC_Time + CC_SinTime + CC_CosTime; }\n",
      "precision mediump float; varying vec4 v_time;\n"
      "void main() { gl_FragColor = v_time; }\n");
  ASSERT_NE(program, nullptr);
  program->retain();  // past the frames, which empty the autorelease pool

  test::TestClock clock;
  _director->setAnimationInterval(0.25);
  for (int i = 0; i < 9; ++i) {
    clock.advanceSeconds(0.25);
    _director->mainLoop();
  }
  ASSERT_GT(_director->getTotalFrames(), 0u);
  const float t = float(_director->getTotalFrames() * 0.25);

  program->use();
  program->setUniformsForBuiltins();
  const auto read = [&](int slot) {
    float v[4] = {};
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(slot), v);
    return std::vector<float>(v, v + 4);
  };
  EXPECT_EQ(read(GLProgram::UNIFORM_TIME), (std::vector<float>{t / 10, t, 2 * t, 4 * t}));
  EXPECT_EQ(read(GLProgram::UNIFORM_SIN_TIME),
            (std::vector<float>{t / 8, t / 4, t / 2, std::sin(t)}));
  EXPECT_EQ(read(GLProgram::UNIFORM_COS_TIME),
            (std::vector<float>{t / 8, t / 4, t / 2, std::cos(t)}));
  program->release();
}

TEST_F(WithDirector, DefaultGroupCommandsUseTheDirectorsRenderer) {
  kite::GroupCommand first;
  kite::GroupCommand second;
  EXPECT_GE(first.getRenderQueueID(), 1);
  EXPECT_NE(first.getRenderQueueID(), second.getRenderQueueID());
  EXPECT_EQ(_director->getRenderer()->createRenderQueue(),
            std::max(first.getRenderQueueID(), second.getRenderQueueID()) + 1);
}

}  // namespace
