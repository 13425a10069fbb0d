/*
 * Puts a multisample render target in front of a surface view's framebuffer in an OpenGL ES 3
 * context. create checks the context version and sample limit, matches the colour format to the
 * view's alpha bits and makes an empty framebuffer. resize then gives it colour and optional depth
 * storage. Drawing goes to the multisample framebuffer while the view's stays bound for reading.
 * resolve blits the samples into the view, discard drops the multisample contents, and
 * prepareToRead resolves on demand before a read.
 */
#include "kite/platform/linux/MultisampleFramebuffer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>

#include "kite/base/Log.h"
#include "kite/platform/linux/GLProcAddress.h"

namespace kite {

namespace {

// The ES major version of the current context, 0 when its version text does not say.
int contextMajorVersion() {
  // "OpenGL ES 3.2 Mesa" gives 3, while a desktop string such as "4.6 (Core Profile)" does not
  // match the pattern and gives 0.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (!version || std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) != 2) return 0;
  return major;
}

// Attachments a blit or discard names for the depth format.
int depthAttachments(unsigned depthFormat, GLenum* attachments) {
  if (depthFormat == 0) return 0;
  attachments[0] = GL_DEPTH_ATTACHMENT;
  // A packed depth-stencil format fills both attachment points from one renderbuffer, giving two
  // names; any other non-zero format gives the depth attachment only.
  if (depthFormat != GL_DEPTH24_STENCIL8) return 1;
  attachments[1] = GL_STENCIL_ATTACHMENT;
  return 2;
}

}  // namespace

std::unique_ptr<MultisampleFramebuffer> MultisampleFramebuffer::create(unsigned requestedSamples,
                                                                       unsigned depthFormat,
                                                                       unsigned viewFramebuffer) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (contextMajorVersion() < 3) {
    log("multisampling is not available with %s (it needs OpenGL ES 3): drawing single-sampled",
        version ? version : "this GL");
    return nullptr;
  }
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  if (maxSamples < 2) {
    log("multisampling is not available with %s (at most %d sample): drawing single-sampled",
        version, int(maxSamples));
    return nullptr;
  }
  std::unique_ptr<MultisampleFramebuffer> result(new MultisampleFramebuffer());
  // A driver maximum of 4 with 8 requested gives 4 samples.
  result->_samplesToUse = std::min(unsigned(maxSamples), requestedSamples);
  result->_depthFormat = depthFormat;
  result->_viewFramebuffer = viewFramebuffer;
  // A resolve needs the formats of both colour buffers to match: the view's surface is RGBA8,
  // or RGB8 where the window system gave it no alpha.
  GLint alphaBits = 0;
  // GL_ALPHA_BITS describes the bound framebuffer, so the view's must be bound before its alpha
  // can be read.
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer);
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  result->_pixelFormat = alphaBits > 0 ? GL_RGBA8 : GL_RGB8;
  glGenFramebuffers(1, &result->_framebuffer);
  if (result->_framebuffer == 0) {
    log("Can't create default MSAA frame buffer: drawing single-sampled");
    return nullptr;
  }
  // The new framebuffer is left bound with no storage; resize must run before anything can be
  // drawn to it.
  glBindFramebuffer(GL_FRAMEBUFFER, result->_framebuffer);
  checkGLError(__func__, __LINE__);
  return result;
}

MultisampleFramebuffer::~MultisampleFramebuffer() {
  // Deleting names needs the context that made them to be current; abandon zeroes them when that
  // context is gone.
  if (_framebuffer) glDeleteFramebuffers(1, &_framebuffer);
  if (_colorbuffer) glDeleteRenderbuffers(1, &_colorbuffer);
  if (_depthBuffer) glDeleteRenderbuffers(1, &_depthBuffer);
}

bool MultisampleFramebuffer::resize(int width, int height) {
  // The colour renderbuffer is made anew on each resize. The depth renderbuffer keeps its name,
  // because attachStorage makes a buffer only when its name is 0.
  if (_colorbuffer) glDeleteRenderbuffers(1, &_colorbuffer);
  _colorbuffer = 0;
  _width = width;
  _height = height;
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  const GLenum color = GL_COLOR_ATTACHMENT0;
  if (!attachStorage(&_colorbuffer, _pixelFormat, &color, 1, "MSAA color buffer")) return false;
  // An incomplete framebuffer with the colour attachment alone stops the resize before any depth
  // storage is made.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  checkGLError(__func__, __LINE__);
  if (_depthFormat != 0) {
    GLenum attachments[2];
    const int count = depthAttachments(_depthFormat, attachments);
    if (!attachStorage(&_depthBuffer, _depthFormat, attachments, count, "depth buffer")) {
      return false;
    }
    // Leaves the colour renderbuffer bound, as it is when there is no depth buffer.
    glBindRenderbuffer(GL_RENDERBUFFER, _colorbuffer);
    checkGLError(__func__, __LINE__);
  }
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool MultisampleFramebuffer::attachStorage(unsigned* buffer, unsigned format,
                                           const unsigned* attachments, int count,
                                           const char* what) {
  if (*buffer == 0) glGenRenderbuffers(1, buffer);
  if (*buffer == 0) {
    log("Can't create %s", what);
    return false;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, *buffer);
  // Every attachment gets the same sample count and size, which a complete multisample framebuffer
  // requires.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(_samplesToUse), format, _width,
                                   _height);
  for (int i = 0; i < count; ++i) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachments[i], GL_RENDERBUFFER, *buffer);
  }
  return true;
}

void MultisampleFramebuffer::resolve() {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _viewFramebuffer);
  // The blit is clipped by the scissor box, which a frame may leave on.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  if (scissor) glDisable(GL_SCISSOR_TEST);
  // Source and destination rectangles are the same size, as a multisample resolve blit requires,
  // with GL_NEAREST as the filter.
  glBlitFramebuffer(0, 0, _width, _height, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  // Restores the drawing bindings, since the blit changed the draw framebuffer.
  bindForDrawing();
}

void MultisampleFramebuffer::discard() {
  // Room for colour plus up to two depth and stencil attachments.
  GLenum attachments[3] = {GL_COLOR_ATTACHMENT0};
  const int count = 1 + depthAttachments(_depthFormat, attachments + 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
  glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, count, attachments);
  // The read binding returns to the view; the draw binding is left as it was.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _viewFramebuffer);
}

void MultisampleFramebuffer::prepareToRead(bool frameResolved) {
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  // A read targets the view in two cases: the multisample framebuffer is bound for reading
  // directly, or the bindings are in the drawing state, with the multisample framebuffer for
  // drawing and the view's for reading.
  const bool readsView = GLuint(read) == _framebuffer ||
                         (GLuint(read) == _viewFramebuffer && GLuint(draw) == _framebuffer);
  if (!readsView) return;
  if (frameResolved) {
    // The view already holds the frame, so only the read binding is moved.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _viewFramebuffer);
    return;
  }
  resolve();
  // resolve leaves the multisample framebuffer bound for drawing, so the draw binding found at
  // entry is restored.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
}

void MultisampleFramebuffer::bindForDrawing() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _viewFramebuffer);
}

}  // namespace kite
