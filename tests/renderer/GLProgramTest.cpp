// Shader programs: refusing sources that do not compile or link (with GL's own words in
// the log), the uniform value cache, and the built-in matrices.
#include <GLES2/gl2.h>

#include <regex>
#include <string>

#include "RenderingFixture.h"
#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLProgram.h"
#include "kite/renderer/GLStateCache.h"

namespace {

using kite::GLProgram;

// References CC_MVPMatrix, CC_Time, CC_PMatrix and CC_MVMatrix so that GL keeps those built-in
// uniforms active after linking. GL gives a location of -1 to uniforms that no shader uses.
constexpr const char* kVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
varying vec4 v_fragmentColor;
void main() {
  gl_Position = CC_MVPMatrix * a_position;
  v_fragmentColor = a_color * CC_Time.x + CC_PMatrix[0] + CC_MVMatrix[0];
}
)";

// Declares u_color, the one user uniform the cache test sets; lowp precision is declared because
// GLES fragment shaders need a default float precision.
constexpr const char* kFragment = R"(
precision lowp float;
varying vec4 v_fragmentColor;
uniform vec4 u_color;
void main() {
  gl_FragColor = v_fragmentColor * u_color;
}
)";

// Pre-fills with -1 so that slots GL did not write stand out. The count must match the uniform's
// size, 4 for a vec4 and 16 for a mat4, because GL writes the whole uniform.
std::vector<float> uniformValues(GLuint program, GLint location, int count) {
  std::vector<float> values(size_t(count), -1.0f);
  glGetUniformfv(program, location, values.data());
  return values;
}

using GLProgramTest = test::RenderingTest;

struct BrokenCase {
  const char* what;
  const char* vertex;
  const char* fragment;
  const char* logged;   // part of the log line
  const char* infoLog;  // a word GL's own info log names
};

TEST_F(GLProgramTest, SourcesThatDoNotBuildAreRefusedWithTheirInfoLog) {
  // In the link case each shader compiles alone, but the fragment shader reads a varying that the
  // vertex shader never declares, so only linking fails.
  const BrokenCase cases[] = {
      {"vertex compile", "void main() { gl_Position = vec4(undefined_position); }", kFragment,
       "vertex shader does not compile", "undefined_position"},
      {"fragment compile", kVertex, "void main() { gl_FragColor = undefined_colour; }",
       "fragment shader does not compile", "undefined_colour"},
      {"link", kVertex,
       "precision lowp float; varying vec4 v_neverWritten;\n"
       "void main() { gl_FragColor = v_neverWritten; }",
       "does not link", "v_neverWritten"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The refusal line is printed to stdout, so it is captured there and searched for both the
    // engine's words and GL's.
    testing::internal::CaptureStdout();
    GLProgram* program = GLProgram::createWithByteArrays(c.vertex, c.fragment);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(program, nullptr);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find(c.infoLog), std::string::npos) << log;
  }
  // No GL error is left behind by any of the refused builds.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLProgramTest, FailedCompileKeepsTheShaderLogAndNoProgram) {
  auto* program = new GLProgram();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(program->initWithByteArrays(kVertex, "void main() { broken }"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(program->getProgram(), 0u);
  EXPECT_FALSE(program->getFragmentShaderLog().empty());
  // Only the fragment shader failed, so the vertex shader has no log to show.
  EXPECT_TRUE(program->getVertexShaderLog().empty()) << "the vertex shader compiled";
  program->use();  // a refused program draws nothing and raises no GL error
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  program->release();
}

TEST_F(GLProgramTest, LinkedProgramDropsItsShadersAndDescribesItself) {
  auto* program = new GLProgram();
  ASSERT_TRUE(program->initWithByteArrays(kVertex, kFragment));
  // Attribute bindings take effect only at the next link, so they must come before link().
  program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_POSITION,
                              GLProgram::VERTEX_ATTRIB_POSITION);
  program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR);
  ASSERT_TRUE(program->link());
  program->updateUniforms();

  EXPECT_EQ(program->getAttribLocation("a_color"), GLProgram::VERTEX_ATTRIB_COLOR);
  EXPECT_TRUE(program->getVertexShaderLog().empty());
  EXPECT_GE(program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), 0);
  // The shaders never use a sampler or the random uniform, so both have no location.
  EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER), -1);
  EXPECT_EQ(program->getBuiltinUniformLocation(GLProgram::UNIFORM_RANDOM01), -1);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), program->getProgram()) << "updateUniforms makes it current";

  // The description shows the object's address as eight or more hex digits, and both shader names
  // as 0 once linking has dropped the shaders.
  const std::regex description(
      "<GLProgram = [0-9A-F]{8,} \\| Program = " + std::to_string(program->getProgram()) +
      ", VertexShader = 0, FragmentShader = 0>");
  EXPECT_TRUE(std::regex_match(program->getDescription(), description))
      << program->getDescription();
  program->release();
}

TEST_F(GLProgramTest, UniformSettersSkipUnchangedValues) {
  GLProgram* program = GLProgram::createWithByteArrays(kVertex, kFragment);
  ASSERT_NE(program, nullptr);
  const GLuint name = program->getProgram();
  const GLint location = program->getUniformLocation("u_color");
  ASSERT_GE(location, 0);

  program->setUniformLocationWith4f(location, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(uniformValues(name, location, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

  // Writes GL directly, so the program's cached copy still holds the earlier values.
  glUniform4f(location, 0.9f, 0.9f, 0.9f, 0.9f);  // behind the cache's back
  program->setUniformLocationWith4f(location, 0.1f, 0.2f, 0.3f, 0.4f);
  // Setting the cached values again is skipped, so GL keeps the 0.9s written directly.
  EXPECT_EQ(uniformValues(name, location, 4), (std::vector<float>{0.9f, 0.9f, 0.9f, 0.9f}))
      << "an unchanged value reached GL";

  // Only w differs, yet the new value reaches GL and replaces the 0.9s.
  program->setUniformLocationWith4f(location, 0.1f, 0.2f, 0.3f, 0.5f);
  EXPECT_EQ(uniformValues(name, location, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.5f}));

  program->setUniformLocationWith4f(-1, 1, 2, 3, 4);  // an absent uniform: nothing happens
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLProgramTest, BuiltinMatricesComeFromTheStacksAndTheGivenModelView) {
  GLProgram* program = GLProgram::createWithByteArrays(kVertex, kFragment);
  ASSERT_NE(program, nullptr);
  const GLuint name = program->getProgram();

  kmMat4 projection;
  // An orthographic projection over x 0 to 64 and y 0 to 32, loaded onto the projection stack.
  kmMat4OrthographicProjection(&projection, 0, 64, 0, 32, -1, 1);
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLLoadMatrix(&projection);
  kmMat4 modelView;
  kmMat4Translation(&modelView, 5, 6, 0);
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLLoadMatrix(&modelView);

  kmMat4 given;
  kmMat4Translation(&given, -3, 2, 1);
  program->use();
  program->setUniformsForBuiltins(given);
  kmMat4 mvp;
  // The expected MVP is the projection times the given matrix, because the given matrix replaces
  // the model-view stack's top for this call.
  kmMat4Multiply(&mvp, &projection, &given);
  const auto slot = [&](int s) {
    return uniformValues(name, program->getBuiltinUniformLocation(s), 16);
  };
  EXPECT_EQ(slot(GLProgram::UNIFORM_P_MATRIX),
            std::vector<float>(projection.mat, projection.mat + 16));
  EXPECT_EQ(slot(GLProgram::UNIFORM_MV_MATRIX), std::vector<float>(given.mat, given.mat + 16));
  EXPECT_EQ(slot(GLProgram::UNIFORM_MVP_MATRIX), std::vector<float>(mvp.mat, mvp.mat + 16));

  program->setUniformsForBuiltins();  // the model-view stack's top
  // Without an argument, the model-view matrix is the stack's top, the translation by (5, 6, 0).
  EXPECT_EQ(slot(GLProgram::UNIFORM_MV_MATRIX),
            std::vector<float>(modelView.mat, modelView.mat + 16));
}

}  // namespace
