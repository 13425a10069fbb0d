#pragma once

#include <GLES2/gl2.h>

namespace kite {

// One nested stencil layer at render time, the one mechanism of clipping nodes and clipping
// layouts: each layer being drawn owns one stencil bit, so the two never take the same bit
// when nested in each other. `begin` takes the next bit, saves the stencil and depth state
// it changes and clears the bit over the screen; the stencil shape drawn next sets the bit
// (clears it, inverted); `afterStencil` lets only pixels inside every enclosing layer pass;
// `end` restores the saved state. Past the framebuffer's stencil depth no bit is taken:
// `begin` returns false (logged once per owner), colour and depth writes stay off while the
// shape draws, and the owner clips its children some other way or not at all. Main thread,
// render time only.
class StencilLayer {
 public:
  // The layer being drawn; -1 outside any.
  static int currentLayer() { return s_layer; }

  // `owner` names the node in the log line, `fallback` says what it does without a bit.
  bool begin(bool inverted, const char* owner, const char* fallback);
  void afterStencil();
  void end();

 private:
  static int s_layer;

  bool _clipping = false;
  bool _loggedTooDeep = false;
  GLint _maskLayerLe = 0;

  GLboolean _savedStencilEnabled = GL_FALSE;
  GLuint _savedStencilWriteMask = ~0u;
  GLenum _savedStencilFunc = GL_ALWAYS;
  GLint _savedStencilRef = 0;
  GLuint _savedStencilValueMask = ~0u;
  GLenum _savedStencilFail = GL_KEEP;
  GLenum _savedStencilPassDepthFail = GL_KEEP;
  GLenum _savedStencilPassDepthPass = GL_KEEP;
  GLboolean _savedDepthWriteMask = GL_TRUE;
  GLboolean _savedColorWriteMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

}  // namespace kite
