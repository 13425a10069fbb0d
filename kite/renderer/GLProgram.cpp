/*
 * Builds and drives one GL ES 2.0 program. Each source is compiled behind a precision statement
 * and a header that declares the built-in uniforms, and the shaders are attached. Attribute names
 * are then bound, the program is linked and its shader objects deleted, and the built-in uniform
 * locations are looked up once into slots and flags. Before each draw, setUniformsForBuiltins sets
 * only the flagged uniforms, from the matrix stacks, the director's clock and rand(). Every
 * uniform setter goes through a per-location byte cache, and a compile or link failure logs GL's
 * info log and sets the program name to 0, which the location getters and bindAttribLocation treat
 * as no program.
 */
#include "kite/renderer/GLProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/FileUtils.h"
#include "kite/renderer/GLStateCache.h"

namespace kite {

// Keys under which the shader cache stores the built-in programs.
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP =
    "ShaderPositionTextureColor_noMVP";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST =
    "ShaderPositionTextureColorAlphaTest";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV =
    "ShaderPositionTextureColorAlphaTest_NoMV";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
const char* const GLProgram::SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
const char* const GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR =
    "ShaderPositionLengthTextureColor";
const char* const GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
const char* const GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
const char* const GLProgram::SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
const char* const GLProgram::SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";

// The first seven must match the declarations in kShaderHeader, because updateUniforms finds
// locations by these strings; a mismatch leaves the slot at -1 and that uniform is never set.
const char* const GLProgram::UNIFORM_NAME_P_MATRIX = "CC_PMatrix";
const char* const GLProgram::UNIFORM_NAME_MV_MATRIX = "CC_MVMatrix";
const char* const GLProgram::UNIFORM_NAME_MVP_MATRIX = "CC_MVPMatrix";
const char* const GLProgram::UNIFORM_NAME_TIME = "CC_Time";
const char* const GLProgram::UNIFORM_NAME_SIN_TIME = "CC_SinTime";
const char* const GLProgram::UNIFORM_NAME_COS_TIME = "CC_CosTime";
const char* const GLProgram::UNIFORM_NAME_RANDOM01 = "CC_Random01";
const char* const GLProgram::UNIFORM_NAME_SAMPLER = "CC_Texture0";
const char* const GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE = "CC_alpha_value";

// createWithByteArrays binds these to indices 0, 1 and 2 before linking, so vertex setup can rely
// on those indices.
const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";

namespace {

// Prepended to every source after the precision line, so any source may use the built-ins without
// declaring them; a uniform that a shader never reads is inactive after linking, so its location
// is -1, which is how updateUniforms detects use.
constexpr const char* kShaderHeader =
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n"
    "uniform vec4 CC_Time;\n"
    "uniform vec4 CC_SinTime;\n"
    "uniform vec4 CC_CosTime;\n"
    "uniform vec4 CC_Random01;\n"
    "//CC INCLUDES END\n\n";

// Shader 0, which is what remains after link or deleteShaders, gives an empty string instead of a
// GL error.
std::string shaderInfoLog(GLuint shader) {
  if (!shader) return {};
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length < 1) return {};
  // GL's length counts the terminating null, so the buffer is sized to it and then trimmed at the
  // first null.
  std::string text(size_t(length), '\0');
  glGetShaderInfoLog(shader, length, nullptr, text.data());
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The next rand() result times 2^-31, kept below 1 where float rounding would reach it.
float random01() {
  const float value = float(double(rand()) / 2147483648.0);
  // Example: rand() = 2147483647 gives 0.9999999995, which as a float rounds to 1.0f; the min
  // returns 0.99999994f instead.
  return std::min(value, std::nextafter(1.0f, 0.0f));
}

}  // namespace

GLProgram::GLProgram() = default;

// A refused, reset or never-initialized program has name 0 and makes no delete call.
GLProgram::~GLProgram() {
  deleteShaders();
  if (_program) GL::deleteProgram(_program);
}

// Runs the whole build order; on any failure release() drops the reference taken by new, and the
// failure has already been logged by init or link.
GLProgram* GLProgram::createWithByteArrays(const char* vShaderByteArray,
                                           const char* fShaderByteArray) {
  auto* program = new GLProgram();
  if (program->initWithByteArrays(vShaderByteArray, fShaderByteArray)) {
    // Bindings take effect only at the next glLinkProgram, so they must come before link().
    program->bindAttribLocation(ATTRIBUTE_NAME_POSITION, VERTEX_ATTRIB_POSITION);
    program->bindAttribLocation(ATTRIBUTE_NAME_COLOR, VERTEX_ATTRIB_COLOR);
    program->bindAttribLocation(ATTRIBUTE_NAME_TEX_COORD, VERTEX_ATTRIB_TEX_COORDS);
    if (program->link()) {
      // Uniform locations exist only in a linked program, so the lookup runs only after a
      // successful link.
      program->updateUniforms();
      program->autorelease();
      return program;
    }
  }
  program->release();
  return nullptr;
}

// Reuses the existing program name when there is one, so a second init attaches the new shaders to
// the same program object. A null source is skipped rather than treated as an error, so a stage
// can be left out here.
bool GLProgram::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray) {
  deleteShaders();
  if (!_program) _program = glCreateProgram();
  if (vShaderByteArray) {
    // On failure the shader name stays in _vertShader, so refuse can read its log; deleteShaders
    // removes it later.
    if (!compileShader(&_vertShader, GL_VERTEX_SHADER, vShaderByteArray)) {
      refuse("vertex", getVertexShaderLog());
      return false;
    }
    glAttachShader(_program, _vertShader);
  }
  if (fShaderByteArray) {
    // If the vertex stage already compiled, that shader is held too until the next init or the
    // destructor.
    if (!compileShader(&_fragShader, GL_FRAGMENT_SHADER, fShaderByteArray)) {
      refuse("fragment", getFragmentShaderLog());
      return false;
    }
    glAttachShader(_program, _fragShader);
  }
  // Clearing the value cache makes the next setter for each location call GL, since after
  // relinking a location may name a different uniform.
  _hashForUniforms.clear();
  return true;
}

// The shader names are not touched here, only the program; later bind, link and location calls
// then see no program.
void GLProgram::refuse(const char* stage, const std::string& infoLog) {
  log("GLProgram: the %s shader does not compile: %s", stage, infoLog.c_str());
  // The failed shader stays readable through the log getters until reset or destruction.
  GL::deleteProgram(_program);
  _program = 0;
}

// Both files must read as non-empty, so an empty file is treated like a missing one; when both
// fail, the vertex file's name is the one logged.
bool GLProgram::initWithFilenames(const std::string& vShaderFilename,
                                  const std::string& fShaderFilename) {
  FileUtils* files = FileUtils::getInstance();
  if (!files) return false;
  const std::string vertexSource =
      files->getStringFromFile(files->fullPathForFilename(vShaderFilename));
  const std::string fragmentSource =
      files->getStringFromFile(files->fullPathForFilename(fShaderFilename));
  if (vertexSource.empty() || fragmentSource.empty()) {
    log("GLProgram: cannot read shader source %s",
        loggedText(vertexSource.empty() ? vShaderFilename : fShaderFilename).c_str());
    return false;
  }
  // The strings only need to live until this call returns, because glShaderSource copies the text.
  return initWithByteArrays(vertexSource.c_str(), fragmentSource.c_str());
}

bool GLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source) {
  // A null source returns false without creating a shader; initWithByteArrays passes only non-null
  // ones.
  if (!source) return false;
  const GLchar* sources[] = {
      type == GL_VERTEX_SHADER ? "precision highp float;\n" : "precision mediump float;\n",
      kShaderHeader,
      source,
  };
  *shader = glCreateShader(type);
  // A null length array means each string is read up to its terminating null.
  glShaderSource(*shader, 3, sources, nullptr);
  glCompileShader(*shader);
  GLint status = 0;
  glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
  return status == GL_TRUE;
}

void GLProgram::bindAttribLocation(const char* attributeName, GLuint index) {
  if (_program) glBindAttribLocation(_program, index, attributeName);
}

// -1 without a program, the same value GL gives for a name that is absent or inactive.
GLint GLProgram::getAttribLocation(const char* attributeName) const {
  return _program ? glGetAttribLocation(_program, attributeName) : -1;
}

GLint GLProgram::getUniformLocation(const char* attributeName) const {
  return _program ? glGetUniformLocation(_program, attributeName) : -1;
}

// The same uncached lookup as getUniformLocation.
GLint GLProgram::getUniformLocationForName(const char* name) const {
  return getUniformLocation(name);
}

bool GLProgram::link() {
  if (!_program) {
    log("GLProgram: link without a program");
    return false;
  }
  glLinkProgram(_program);
  // The shaders are deleted whether or not linking succeeded; the linked program keeps its code,
  // but the shader logs are empty from here on.
  deleteShaders();
  GLint status = 0;
  glGetProgramiv(_program, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return true;
  // The log is read before the program is deleted, because getProgramLog returns an empty string
  // once _program is 0.
  log("GLProgram: the program does not link: %s", getProgramLog().c_str());
  GL::deleteProgram(_program);
  _program = 0;
  return false;
}

void GLProgram::updateUniforms() {
  // The order must follow the UNIFORM_* slot enum, because the loop indexes both arrays with the
  // same slot.
  static const char* const names[UNIFORM_MAX] = {
      UNIFORM_NAME_P_MATRIX, UNIFORM_NAME_MV_MATRIX, UNIFORM_NAME_MVP_MATRIX, UNIFORM_NAME_TIME,
      UNIFORM_NAME_SIN_TIME, UNIFORM_NAME_COS_TIME,  UNIFORM_NAME_RANDOM01,   UNIFORM_NAME_SAMPLER,
  };
  // With no program every lookup gives -1, so all flags end up false and setUniformsForBuiltins
  // sets nothing.
  for (int slot = 0; slot < UNIFORM_MAX; ++slot) _uniforms[slot] = getUniformLocation(names[slot]);

  _flags.usesP = _uniforms[UNIFORM_P_MATRIX] != -1;
  _flags.usesMV = _uniforms[UNIFORM_MV_MATRIX] != -1;
  _flags.usesMVP = _uniforms[UNIFORM_MVP_MATRIX] != -1;
  // One flag covers all three time uniforms; a set call on one of them that the program lacks does
  // nothing because its location is -1.
  _flags.usesTime = _uniforms[UNIFORM_TIME] != -1 || _uniforms[UNIFORM_SIN_TIME] != -1 ||
                    _uniforms[UNIFORM_COS_TIME] != -1;
  _flags.usesRandom = _uniforms[UNIFORM_RANDOM01] != -1;

  if (!_program) return;
  // glUniform writes to the current program, so this one must be made current first.
  use();
  // Points the sampler at texture unit 0; if the program lacks CC_Texture0, the location is -1 and
  // no call is made.
  setUniformLocationI32(_uniforms[UNIFORM_SAMPLER], 0);
}

void GLProgram::use() { GL::useProgram(_program); }

// Reads the top of the model-view stack on every call.
void GLProgram::setUniformsForBuiltins() {
  kmMat4 modelView;
  kmGLGetMatrix(KM_GL_MODELVIEW, &modelView);
  setUniformsForBuiltins(modelView);
}

void GLProgram::setUniformsForBuiltins(const kmMat4& modelView) {
  kmMat4 projection;
  kmGLGetMatrix(KM_GL_PROJECTION, &projection);

  if (_flags.usesP) setUniformLocationWithMatrix4fv(_uniforms[UNIFORM_P_MATRIX], projection.mat, 1);
  if (_flags.usesMV)
    setUniformLocationWithMatrix4fv(_uniforms[UNIFORM_MV_MATRIX], modelView.mat, 1);
  if (_flags.usesMVP) {
    kmMat4 mvp;
    // The product is projection × model-view, so vertices go through model-view first and then the
    // projection.
    kmMat4Multiply(&mvp, &projection, &modelView);
    setUniformLocationWithMatrix4fv(_uniforms[UNIFORM_MVP_MATRIX], mvp.mat, 1);
  }
  if (_flags.usesTime) {
    const Director* director = Director::getInstance();
    // Drawing time in seconds as frames × interval: 120 frames at 1/60 s give t = 2.
    const float t = float(director->getTotalFrames() * director->getAnimationInterval());
    // With t = 2: CC_Time = (0.2, 2, 4, 8), CC_SinTime = (0.25, 0.5, 1, 0.909), and CC_CosTime
    // ends in cos 2 ≈ -0.416.
    setUniformLocationWith4f(_uniforms[UNIFORM_TIME], t / 10.0f, t, t + t, 4.0f * t);
    setUniformLocationWith4f(_uniforms[UNIFORM_SIN_TIME], t * 0.125f, t * 0.25f, t * 0.5f, sinf(t));
    setUniformLocationWith4f(_uniforms[UNIFORM_COS_TIME], t * 0.125f, t * 0.25f, t * 0.5f, cosf(t));
  }
  if (_flags.usesRandom) {
    // The four draws are separate statements, so the order of the rand() calls is fixed; the order
    // in which function arguments are evaluated is unspecified.
    const float x = random01();
    const float y = random01();
    const float z = random01();
    const float w = random01();
    // The values usually differ on every call, so the cache rarely saves this GL call.
    setUniformLocationWith4f(_uniforms[UNIFORM_RANDOM01], x, y, z, w);
  }
}

// The first value set for a location is stored and reported as needing the call. A later value
// triggers the call only when its size or its bytes differ, and it then replaces the stored copy.
bool GLProgram::updateUniformLocation(GLint location, const void* data, size_t bytes) {
  if (location < 0) return false;
  // try_emplace inserts an empty vector only for a location not seen before.
  auto [entry, inserted] = _hashForUniforms.try_emplace(location);
  std::vector<uint8_t>& stored = entry->second;
  if (inserted) {
    stored.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    return true;
  }
  // Each location is set through one setter, so the sizes agree; compare what both hold.
  const size_t compared = std::min(bytes, stored.size());
  // The comparison is bytewise: for floats, 0.0 and -0.0 count as different, and NaNs with the
  // same bits count as equal.
  if (bytes == stored.size() && std::memcmp(stored.data(), data, compared) == 0) return false;
  stored.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
  return true;
}

void GLProgram::setUniformLocationI32(GLint location, GLint i1) {
  if (updateUniformLocation(location, &i1, sizeof(i1))) glUniform1i(location, i1);
}

void GLProgram::setUniformLocationWith2i(GLint location, GLint i1, GLint i2) {
  const GLint ints[] = {i1, i2};
  if (updateUniformLocation(location, ints, sizeof(ints))) glUniform2i(location, i1, i2);
}

void GLProgram::setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3) {
  const GLint ints[] = {i1, i2, i3};
  if (updateUniformLocation(location, ints, sizeof(ints))) glUniform3i(location, i1, i2, i3);
}

void GLProgram::setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4) {
  const GLint ints[] = {i1, i2, i3, i4};
  if (updateUniformLocation(location, ints, sizeof(ints))) glUniform4i(location, i1, i2, i3, i4);
}

void GLProgram::setUniformLocationWith2iv(GLint location, const GLint* ints,
                                          unsigned int numberOfArrays) {
  // The byte count is two ints per array element, so numberOfArrays = 3 compares 24 bytes. With
  // zero, an empty entry is stored and GL is called only the first time.
  if (updateUniformLocation(location, ints, sizeof(GLint) * 2 * numberOfArrays)) {
    glUniform2iv(location, GLsizei(numberOfArrays), ints);
  }
}

void GLProgram::setUniformLocationWith3iv(GLint location, const GLint* ints,
                                          unsigned int numberOfArrays) {
  if (updateUniformLocation(location, ints, sizeof(GLint) * 3 * numberOfArrays)) {
    glUniform3iv(location, GLsizei(numberOfArrays), ints);
  }
}

void GLProgram::setUniformLocationWith4iv(GLint location, const GLint* ints,
                                          unsigned int numberOfArrays) {
  if (updateUniformLocation(location, ints, sizeof(GLint) * 4 * numberOfArrays)) {
    glUniform4iv(location, GLsizei(numberOfArrays), ints);
  }
}

void GLProgram::setUniformLocationWith1f(GLint location, GLfloat f1) {
  if (updateUniformLocation(location, &f1, sizeof(f1))) glUniform1f(location, f1);
}

void GLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2) {
  const GLfloat floats[] = {f1, f2};
  if (updateUniformLocation(location, floats, sizeof(floats))) glUniform2f(location, f1, f2);
}

void GLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
  const GLfloat floats[] = {f1, f2, f3};
  if (updateUniformLocation(location, floats, sizeof(floats))) glUniform3f(location, f1, f2, f3);
}

void GLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3,
                                         GLfloat f4) {
  const GLfloat floats[] = {f1, f2, f3, f4};
  if (updateUniformLocation(location, floats, sizeof(floats))) {
    glUniform4f(location, f1, f2, f3, f4);
  }
}

void GLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats,
                                          unsigned int numberOfArrays) {
  if (updateUniformLocation(location, floats, sizeof(GLfloat) * 4 * numberOfArrays)) {
    glUniform4fv(location, GLsizei(numberOfArrays), floats);
  }
}

void GLProgram::setUniformLocationWithMatrix2fv(GLint location, const GLfloat* matrixArray,
                                                unsigned int numberOfMatrices) {
  // A 2×2 matrix is 4 floats, a 3×3 is 9 and a 4×4 is 16, each multiplied by the number of
  // matrices.
  if (updateUniformLocation(location, matrixArray, sizeof(GLfloat) * 4 * numberOfMatrices)) {
    // GL_FALSE because GL ES 2.0 accepts only an untransposed matrix here.
    glUniformMatrix2fv(location, GLsizei(numberOfMatrices), GL_FALSE, matrixArray);
  }
}

void GLProgram::setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrixArray,
                                                unsigned int numberOfMatrices) {
  if (updateUniformLocation(location, matrixArray, sizeof(GLfloat) * 9 * numberOfMatrices)) {
    glUniformMatrix3fv(location, GLsizei(numberOfMatrices), GL_FALSE, matrixArray);
  }
}

void GLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray,
                                                unsigned int numberOfMatrices) {
  if (updateUniformLocation(location, matrixArray, sizeof(GLfloat) * 16 * numberOfMatrices)) {
    glUniformMatrix4fv(location, GLsizei(numberOfMatrices), GL_FALSE, matrixArray);
  }
}

// After a failed compile, the compiler's message is still readable here, because refuse keeps the
// shader names.
std::string GLProgram::getVertexShaderLog() const { return shaderInfoLog(_vertShader); }

std::string GLProgram::getFragmentShaderLog() const { return shaderInfoLog(_fragShader); }

// Sized the same way as shaderInfoLog: GL's length includes the terminating null, which is trimmed
// after the read.
std::string GLProgram::getProgramLog() const {
  if (!_program) return {};
  GLint length = 0;
  glGetProgramiv(_program, GL_INFO_LOG_LENGTH, &length);
  if (length < 1) return {};
  std::string text(size_t(length), '\0');
  glGetProgramInfoLog(_program, length, nullptr, text.data());
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Only forgets the names, so the destructor and deleteShaders no longer touch the old objects; the
// slots return to -1 and the flags to false, as in a newly constructed object.
void GLProgram::reset() {
  _vertShader = 0;
  _fragShader = 0;
  _program = 0;
  for (GLint& location : _uniforms) location = -1;
  _flags = Flags();
  _hashForUniforms.clear();
}

// Zeroing the names after deleting them lets init, link and the destructor all call this without
// deleting the same name twice.
void GLProgram::deleteShaders() {
  if (_vertShader) glDeleteShader(_vertShader);
  if (_fragShader) glDeleteShader(_fragShader);
  _vertShader = 0;
  _fragShader = 0;
}

// The address is printed in hex, padded to at least eight digits; names that are 0 print as 0.
std::string GLProgram::getDescription() const {
  return StringUtils::format(
      "<GLProgram = %08zX | Program = %i, VertexShader = %i, "
      "FragmentShader = %i>",
      reinterpret_cast<size_t>(this), int(_program), int(_vertShader), int(_fragShader));
}

}  // namespace kite
