/*
 * Implements the begin, afterStencil, end sequence over one process-wide depth counter: begin
 * raises it and takes bit s_layer, and end lowers it. Every begin must therefore be paired with an
 * end, even when begin returned false. The saved GL state lives in each object, so each nesting
 * level needs its own StencilLayer.
 */
#include "kite/2d/StencilLayer.h"

#include "kite/2d/DrawPrimitives.h"
#include "kite/base/Log.h"
#include "kite/math/GLMatrix.h"

namespace kite {

// Starts at -1 so that the first begin takes bit 0.
int StencilLayer::s_layer = -1;

namespace {

// Returns masks and enums that glGetIntegerv reports as GLint.
GLuint getUnsigned(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return GLuint(value);
}

// Draws a quad from (-1,-1) to (1,1) under identity modelview and projection, which covers the
// whole viewport in clip space. Both matrices are pushed and popped, so the caller's transforms
// are unchanged.
void fillScreen() {
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLPushMatrix();
  kmGLLoadIdentity();
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPushMatrix();
  kmGLLoadIdentity();
  DrawPrimitives::drawSolidRect(Point(-1, -1), Point(1, 1), Color4F(1, 1, 1, 1));
  kmGLMatrixMode(KM_GL_PROJECTION);
  kmGLPopMatrix();
  kmGLMatrixMode(KM_GL_MODELVIEW);
  kmGLPopMatrix();
}

}  // namespace

bool StencilLayer::begin(bool inverted, const char* owner, const char* fallback) {
  ++s_layer;
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  // Layer n needs bit n: with 8 stencil bits, layers 0 to 7 clip and layer 8 does not.
  _clipping = s_layer < stencilBits;
  if (!_clipping) {
    // The flag belongs to this object, so the message appears once per owner however many frames
    // it runs too deep.
    if (!_loggedTooDeep) {
      log("%s: stencil layer %d needs more than the framebuffer's %d stencil bits; %s", owner,
          s_layer, stencilBits, fallback);
      _loggedTooDeep = true;
    }
    // Restored in afterStencil, so the shape drawn in between writes nothing visible.
    glGetBooleanv(GL_COLOR_WRITEMASK, _savedColorWriteMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_savedDepthWriteMask);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    return false;
  }

  const GLint mask = GLint(1u << s_layer);
  // All bits of this layer and of those beneath it: layer 2 gives mask 4 and 4 | 3 = 7, the
  // reference afterStencil compares against.
  _maskLayerLe = mask | (mask - 1);

  _savedStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
  _savedStencilWriteMask = getUnsigned(GL_STENCIL_WRITEMASK);
  _savedStencilFunc = getUnsigned(GL_STENCIL_FUNC);
  glGetIntegerv(GL_STENCIL_REF, &_savedStencilRef);
  _savedStencilValueMask = getUnsigned(GL_STENCIL_VALUE_MASK);
  _savedStencilFail = getUnsigned(GL_STENCIL_FAIL);
  _savedStencilPassDepthFail = getUnsigned(GL_STENCIL_PASS_DEPTH_FAIL);
  _savedStencilPassDepthPass = getUnsigned(GL_STENCIL_PASS_DEPTH_PASS);

  glEnable(GL_STENCIL_TEST);
  glStencilMask(GLuint(mask));
  glGetBooleanv(GL_DEPTH_WRITEMASK, &_savedDepthWriteMask);
  glDepthMask(GL_FALSE);

  // Clear this layer's bit (set it, when inverted) over the whole screen.
  glStencilFunc(GL_NEVER, mask, GLuint(mask));
  glStencilOp(inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
  fillScreen();

  // The stencil shape's own pixels reach only the stencil buffer.
  glStencilFunc(GL_NEVER, mask, GLuint(mask));
  glStencilOp(inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
  return true;
}

void StencilLayer::afterStencil() {
  glDepthMask(_savedDepthWriteMask);
  if (!_clipping) {
    glColorMask(_savedColorWriteMask[0], _savedColorWriteMask[1], _savedColorWriteMask[2],
                _savedColorWriteMask[3]);
    return;
  }
  // Passes only where this layer's bit and every lower bit are set, that is inside every enclosing
  // layer; higher bits are masked out.
  glStencilFunc(GL_EQUAL, _maskLayerLe, GLuint(_maskLayerLe));
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilLayer::end() {
  if (_clipping) {
    // Restored only when begin took a bit; the decrement below runs in either case to match
    // begin's increment.
    glStencilFunc(_savedStencilFunc, _savedStencilRef, _savedStencilValueMask);
    glStencilOp(_savedStencilFail, _savedStencilPassDepthFail, _savedStencilPassDepthPass);
    glStencilMask(_savedStencilWriteMask);
    if (!_savedStencilEnabled) glDisable(GL_STENCIL_TEST);
  }
  --s_layer;
}

}  // namespace kite
