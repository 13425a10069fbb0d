// The drawing-test harness itself: a headless context draws, the picture is read back
// and compared with a committed reference.
#include <GLES2/gl2.h>

#include <filesystem>

#include "support/GoldenImage.h"
#include "support/HeadlessGLTest.h"
#include "support/ScratchDir.h"

namespace {

GLuint compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_TRUE(ok);
  return shader;
}

GLuint colourProgram() {
  GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER,
                                  "attribute vec2 a_position;\n"
                                  "attribute vec4 a_color;\n"
                                  "varying vec4 v_color;\n"
                                  "void main() { gl_Position = vec4(a_position, 0.0, 1.0);"
                                  " v_color = a_color; gl_PointSize = 5.0; }\n"));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                  "precision mediump float;\n"
                                  "varying vec4 v_color;\n"
                                  "void main() { gl_FragColor = v_color; }\n"));
  glBindAttribLocation(program, 0, "a_position");
  glBindAttribLocation(program, 1, "a_color");
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  EXPECT_TRUE(ok);
  return program;
}

struct Vertex {
  float x, y;
  float r, g, b, a;
};

void drawArrays(GLenum mode, const std::vector<Vertex>& vertices) {
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &vertices[0].x);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), &vertices[0].r);
  glDrawArrays(mode, 0, GLsizei(vertices.size()));
}

class HeadlessDrawing : public test::HeadlessGLTest {
 protected:
  // A dark blue background, a red triangle, a green line across and a white point.
  void drawScene() {
    glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLuint program = colourProgram();
    glUseProgram(program);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    drawArrays(
        GL_TRIANGLES,
        {{-0.75f, -0.75f, 1, 0, 0, 1}, {0.75f, -0.75f, 1, 0, 0, 1}, {0.0f, 0.75f, 1, 0.5f, 0, 1}});
    drawArrays(GL_LINES, {{-1.0f, 0.5f, 0, 1, 0, 1}, {1.0f, -0.5f, 0, 1, 0, 1}});
    drawArrays(GL_POINTS, {{0.5f, 0.5f, 1, 1, 1, 1}});
    glDeleteProgram(program);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
};

TEST_F(HeadlessDrawing, ClearColourFillsTheFrame) {
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  test::RgbaImage frame = readFramebuffer();
  for (int y : {0, 31, 63}) {
    for (int x : {0, 32, 63}) {
      const uint8_t* p = frame.at(x, y);
      EXPECT_EQ(p[0], 255);
      EXPECT_NEAR(p[1], 128, 1);
      EXPECT_EQ(p[2], 0);
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST_F(HeadlessDrawing, PrimitivesMatchTheReference) {
  drawScene();
  test::RgbaImage frame = readFramebuffer();
  // The frame reads top row first: the triangle's apex is near the top.
  EXPECT_GT(frame.at(32, 60)[2], 50);   // bottom centre of the background stays blue...
  EXPECT_EQ(frame.at(32, 40)[0], 255);  // ...while the triangle's body is red
  // Pictures left by an earlier failure go once the comparison passes; a pass writes none.
  const std::filesystem::path output = test::scratchDir();
  test::writePng((output / "harness_primitives.actual.png").string(), frame);
  test::writePng((output / "harness_primitives.diff.png").string(), frame);
  EXPECT_TRUE(test::matchesGolden(frame, "harness_primitives", 2, output.string()));
  EXPECT_FALSE(std::filesystem::exists(output / "harness_primitives.actual.png"));
  EXPECT_FALSE(std::filesystem::exists(output / "harness_primitives.diff.png"));
}

TEST_F(HeadlessDrawing, ComparisonReportsChangedPixels) {
  drawScene();
  test::RgbaImage frame = readFramebuffer();
  frame.pixels[0] ^= 0x80;  // one channel of one pixel, well past the tolerance
  // This failure is expected: its pictures go to a folder of its own, removed afterwards.
  const std::filesystem::path output = test::scratchDir();
  ::testing::AssertionResult result =
      test::matchesGolden(frame, "harness_primitives", 2, output.string());
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos)
      << result.message();
  test::RgbaImage written, diff;
  ASSERT_TRUE(test::readPng((output / "harness_primitives.actual.png").string(), written));
  EXPECT_EQ(written.pixels, frame.pixels);
  ASSERT_TRUE(test::readPng((output / "harness_primitives.diff.png").string(), diff));
  EXPECT_EQ(diff.at(0, 0)[0], 255) << "the changed pixel is red";
  EXPECT_EQ(diff.at(0, 0)[1], 0);
  std::filesystem::remove_all(output);
}

}  // namespace
