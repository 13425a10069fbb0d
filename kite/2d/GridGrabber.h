#pragma once

#include <GLES2/gl2.h>

#include "kite/base/Ref.h"

namespace kite {

class Texture2D;

// An off-screen framebuffer that renders into a texture: grids draw their node's subtree
// through it. Owns the framebuffer object (made at construction, deleted with the grabber).
// Main thread only, with the GL context current.
class Grabber : public Ref {
 public:
  Grabber();
  ~Grabber() override;

  // Attaches the texture as the colour buffer. False (logged) when the framebuffer is not
  // complete with it.
  bool grab(Texture2D* texture);
  // Binds the framebuffer and clears it to transparent black; `afterRender` restores the
  // framebuffer and clear colour that were in use.
  void beforeRender(Texture2D* texture);
  void afterRender(Texture2D* texture);

 private:
  GLuint _FBO = 0;
  GLint _oldFBO = 0;
  GLfloat _oldClearColor[4] = {0, 0, 0, 0};
};

}  // namespace kite
