/*
 * Wraps one GL framebuffer object so a texture can serve as a render target. `grab` attaches the
 * texture once and checks that the framebuffer is complete. Each frame, `beforeRender` and
 * `afterRender` bracket the drawing, saving and then restoring the framebuffer binding and clear
 * colour in shared fields, so the two must be called as a pair.
 */
#include "kite/2d/GridGrabber.h"

#include "kite/base/Log.h"
#include "kite/renderer/Texture2D.h"

namespace kite {

Grabber::Grabber() { glGenFramebuffers(1, &_FBO); }

Grabber::~Grabber() {
  if (_FBO) glDeleteFramebuffers(1, &_FBO);
}

bool Grabber::grab(Texture2D* texture) {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
  glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(),
                         0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // The earlier binding is restored before the status is checked, so the caller's framebuffer is
  // bound again whether or not the attach succeeded.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    log("Grabber: could not attach the texture, framebuffer status 0x%04X", status);
    return false;
  }
  return true;
}

void Grabber::beforeRender(Texture2D*) {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
  glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, _oldClearColor);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Grabber::afterRender(Texture2D*) {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
  glClearColor(_oldClearColor[0], _oldClearColor[1], _oldClearColor[2], _oldClearColor[3]);
}

}  // namespace kite
