#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kite/base/Ref.h"
#include "kite/math/Mat4.h"

namespace kite {

// One GL ES 2.0 program: compiles a vertex and a fragment source behind a header that
// declares the engine's built-in uniforms, binds attribute names to the fixed indices,
// links, looks the built-in uniforms up and sets them before drawing. Uniform values are
// cached per location, so setting an unchanged value makes no GL call. A program that
// fails to compile or link is refused: the failure is logged with GL's info log and the
// init or link call returns false. Main thread only.
//
// Build order: initWithByteArrays (or initWithFilenames), bindAttribLocation for each
// attribute, link, updateUniforms. `reset` returns it to the state before init.
class GLProgram : public Ref {
 public:
  // Fixed attribute indices.
  enum {
    VERTEX_ATTRIB_POSITION = 0,
    VERTEX_ATTRIB_COLOR = 1,
    VERTEX_ATTRIB_TEX_COORDS = 2,
    VERTEX_ATTRIB_MAX,
  };

  // Slots of the built-in uniforms.
  enum {
    UNIFORM_P_MATRIX,
    UNIFORM_MV_MATRIX,
    UNIFORM_MVP_MATRIX,
    UNIFORM_TIME,
    UNIFORM_SIN_TIME,
    UNIFORM_COS_TIME,
    UNIFORM_RANDOM01,
    UNIFORM_SAMPLER,
    UNIFORM_MAX,
  };

  // Keys of the built-in programs in the shader cache.
  static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR;
  static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
  static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST;
  static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV;
  static const char* const SHADER_NAME_POSITION_COLOR;
  static const char* const SHADER_NAME_POSITION_COLOR_NO_MVP;
  static const char* const SHADER_NAME_POSITION_TEXTURE;
  static const char* const SHADER_NAME_POSITION_TEXTURE_U_COLOR;
  static const char* const SHADER_NAME_POSITION_TEXTURE_A8_COLOR;
  static const char* const SHADER_NAME_POSITION_U_COLOR;
  static const char* const SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR;
  static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL;
  static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
  static const char* const SHADER_NAME_LABEL_NORMAL;
  static const char* const SHADER_NAME_LABEL_OUTLINE;

  // Uniform names: the built-ins in slot order, then the alpha-test threshold.
  static const char* const UNIFORM_NAME_P_MATRIX;
  static const char* const UNIFORM_NAME_MV_MATRIX;
  static const char* const UNIFORM_NAME_MVP_MATRIX;
  static const char* const UNIFORM_NAME_TIME;
  static const char* const UNIFORM_NAME_SIN_TIME;
  static const char* const UNIFORM_NAME_COS_TIME;
  static const char* const UNIFORM_NAME_RANDOM01;
  static const char* const UNIFORM_NAME_SAMPLER;
  static const char* const UNIFORM_NAME_ALPHA_TEST_VALUE;

  // Attribute names, bound to the indices above.
  static const char* const ATTRIBUTE_NAME_POSITION;
  static const char* const ATTRIBUTE_NAME_COLOR;
  static const char* const ATTRIBUTE_NAME_TEX_COORD;

  // Empty; makes no GL call.
  GLProgram();
  // Deletes the program and any shader still held.
  ~GLProgram() override;

  // A linked program from two sources with the three attributes bound and the uniforms
  // looked up, autoreleased; null (the failure logged) when it does not compile or link.
  static GLProgram* createWithByteArrays(const char* vShaderByteArray,
                                         const char* fShaderByteArray);

  // Creates the program object and compiles and attaches each source that is not null.
  // When a source does not compile: false, the shader's info log written to the log, and
  // no program object any more (its name is 0).
  bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
  // The same with the sources read from two resource files.
  bool initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename);

  void bindAttribLocation(const char* attributeName, GLuint index);
  GLint getAttribLocation(const char* attributeName) const;
  GLint getUniformLocation(const char* attributeName) const;
  GLint getUniformLocationForName(const char* name) const;

  // Links and deletes the shader objects. On failure logs the program's info log, deletes
  // the program (its name becomes 0) and returns false.
  bool link();
  // Looks the built-in uniforms up, makes the program current and points the sampler at
  // texture unit 0.
  void updateUniforms();
  // Makes the program current through the GL state cache.
  void use();

  // Sets the built-in uniforms this program uses, for the model-view matrix mv (the top
  // of the model-view stack when none is given) and the projection stack's top.
  void setUniformsForBuiltins();
  void setUniformsForBuiltins(const kmMat4& modelView);

  // Uniform setters: each makes its GL call only when the values differ from the last
  // ones set for the location. Location -1 does nothing.
  void setUniformLocationI32(GLint location, GLint i1);
  void setUniformLocationWith1i(GLint location, GLint i1) { setUniformLocationI32(location, i1); }
  void setUniformLocationWith2i(GLint location, GLint i1, GLint i2);
  void setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3);
  void setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4);
  void setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
  void setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
  void setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
  void setUniformLocationWith1f(GLint location, GLfloat f1);
  void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
  void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
  void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
  void setUniformLocationWith4fv(GLint location, const GLfloat* floats,
                                 unsigned int numberOfArrays);
  void setUniformLocationWithMatrix2fv(GLint location, const GLfloat* matrixArray,
                                       unsigned int numberOfMatrices);
  void setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrixArray,
                                       unsigned int numberOfMatrices);
  void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray,
                                       unsigned int numberOfMatrices);

  // Info logs of the shaders still held: empty after `link`, which deletes them.
  std::string getVertexShaderLog() const;
  std::string getFragmentShaderLog() const;
  // The program's link log.
  std::string getProgramLog() const;

  // Back to the state before init, without deleting GL objects, so that the same object
  // can be built again.
  void reset();

  GLuint getProgram() const { return _program; }
  // The location of a built-in uniform slot, -1 when the program lacks it.
  GLint getBuiltinUniformLocation(int slot) const { return _uniforms[slot]; }

  virtual std::string getDescription() const;

 private:
  bool compileShader(GLuint* shader, GLenum type, const GLchar* source);
  // Logs a compile failure and gives up the program object.
  void refuse(const char* stage, const std::string& infoLog);
  // Whether the GL call is needed: false when location < 0 or the bytes are unchanged.
  bool updateUniformLocation(GLint location, const void* data, size_t bytes);
  void deleteShaders();

  GLuint _program = 0;
  GLuint _vertShader = 0;
  GLuint _fragShader = 0;
  GLint _uniforms[UNIFORM_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::unordered_map<GLint, std::vector<uint8_t>> _hashForUniforms;

  struct Flags {
    bool usesTime = false;
    bool usesMVP = false;
    bool usesMV = false;
    bool usesP = false;
    bool usesRandom = false;
  } _flags;
};

}  // namespace kite
