/*
 * Keeps one process-wide record of GL state and sends program, blend, texture, vertex-array and
 * attribute changes through it. Each setter compares the request with the record and returns early
 * on a match; otherwise it updates the record and then calls GL. The delete wrappers clear
 * matching entries first, because GL may hand the deleted name to a new object.
 */
#include "kite/renderer/GLStateCache.h"

#include "kite/math/GLMatrix.h"
#include "kite/renderer/GLExtensions.h"

namespace kite::GL {

namespace {

// -1 (as an unsigned GL name) means "not known": the next request always reaches GL.
constexpr GLuint kUnknown = GLuint(-1);

// vao and enabledAttribs start at 0 and NONE rather than kUnknown, so after a reset the cache
// assumes vertex array 0 is bound and no attribute is enabled.
struct StateCache {
  GLuint currentProgram = kUnknown;
  GLuint boundTextures[MAX_ACTIVE_TEXTURE];
  GLenum blendSrc = kUnknown;
  GLenum blendDst = kUnknown;
  GLenum activeTexture = kUnknown;
  GLuint vao = 0;
  uint32_t enabledAttribs = VERTEX_ATTRIB_FLAG_NONE;

  StateCache() {
    for (GLuint& texture : boundTextures) texture = kUnknown;
  }
};

StateCache state;

}  // namespace

// The active unit is saved and put back because forgetCachedState would reset it too.
void invalidateStateCache() {
  kmGLFreeAll();
  const GLenum activeTexture = state.activeTexture;
  forgetCachedState();
  state.activeTexture = activeTexture;
}

void forgetCachedState() { state = StateCache(); }

void useProgram(GLuint program) {
  if (program == state.currentProgram) return;
  state.currentProgram = program;
  glUseProgram(program);
}

void deleteProgram(GLuint program) {
  if (program == state.currentProgram) state.currentProgram = kUnknown;
  glDeleteProgram(program);
}

void blendFunc(GLenum sfactor, GLenum dfactor) {
  if (sfactor == state.blendSrc && dfactor == state.blendDst) return;
  state.blendSrc = sfactor;
  state.blendDst = dfactor;
  // {GL_ONE, GL_ZERO} writes the source unchanged, which is the same as not blending, so blending
  // is switched off and glBlendFunc is not called.
  if (sfactor == GL_ONE && dfactor == GL_ZERO) {
    glDisable(GL_BLEND);
  } else {
    glEnable(GL_BLEND);
    glBlendFunc(sfactor, dfactor);
  }
}

void bindTexture2D(GLuint textureId) { bindTexture2DN(0, textureId); }

void bindTexture2DN(GLuint textureUnit, GLuint textureId) {
  // Units 16 and up have no cache slot, so they always reach glBindTexture; the active unit is
  // still tracked for them.
  const bool cached = textureUnit < GLuint(MAX_ACTIVE_TEXTURE);
  if (cached) {
    if (state.boundTextures[textureUnit] == textureId) return;
    state.boundTextures[textureUnit] = textureId;
  }
  const GLenum unit = GL_TEXTURE0 + textureUnit;
  if (state.activeTexture != unit) {
    state.activeTexture = unit;
    glActiveTexture(unit);
  }
  glBindTexture(GL_TEXTURE_2D, textureId);
}

void deleteTexture(GLuint textureId) {
  // GL unbinds a deleted texture from every unit; a new texture given the same name must
  // not be mistaken for the old one on any of them.
  for (GLuint& bound : state.boundTextures) {
    if (bound == textureId) bound = kUnknown;
  }
  glDeleteTextures(1, &textureId);
}

void bindVAO(GLuint vaoId) {
  if (!glext::hasVertexArrayObjects() || state.vao == vaoId) return;
  state.vao = vaoId;
  glext::vertexArrays().bindVertexArray(vaoId);
}

void enableVertexAttribs(uint32_t flags) {
  // Attribute enables belong to the bound vertex array, and this cache describes array 0, so that
  // array is bound first.
  bindVAO(0);
  // Only indices 0 to 2 are checked. Example: cached 0b011 and flags 0b101 disable index 1 and
  // enable index 2.
  for (GLuint index = 0; index < 3; ++index) {
    const uint32_t bit = 1u << index;
    const bool wanted = (flags & bit) != 0;
    if (wanted == ((state.enabledAttribs & bit) != 0)) continue;
    if (wanted) {
      glEnableVertexAttribArray(index);
      state.enabledAttribs |= bit;
    } else {
      glDisableVertexAttribArray(index);
      state.enabledAttribs &= ~bit;
    }
  }
}

void setProjectionMatrixDirty() {}

}  // namespace kite::GL
