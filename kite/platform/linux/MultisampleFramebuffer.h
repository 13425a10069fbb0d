#pragma once

#include <memory>

namespace kite {

// The multisample pair of a surface view: a framebuffer with a multisample colour
// renderbuffer and, when the view has a depth format, a multisample depth (and stencil)
// renderbuffer, all of the view's size. The frame is drawn here and resolved into the view's
// own framebuffer before it is shown or read. Needs the OpenGL ES 3 renderbuffers and blit;
// the GL objects belong to the context current at creation, which must be current whenever
// the object is used or destroyed. Main thread only.
class MultisampleFramebuffer {
 public:
  // For the current context: min(the driver's maximum, `requestedSamples`) samples. Null,
  // with one log line, when the driver has no multisample renderbuffers or blit.
  // `viewFramebuffer` is the framebuffer the frame is resolved into.
  static std::unique_ptr<MultisampleFramebuffer> create(unsigned requestedSamples,
                                                        unsigned depthFormat,
                                                        unsigned viewFramebuffer);
  ~MultisampleFramebuffer();

  MultisampleFramebuffer(const MultisampleFramebuffer&) = delete;
  MultisampleFramebuffer& operator=(const MultisampleFramebuffer&) = delete;

  // (Re)allocates the buffers at `width` × `height` pixels, keeping the depth buffer's name,
  // and leaves the framebuffer bound; false when it is not complete.
  bool resize(int width, int height);
  // Copies the frame drawn so far into the view's framebuffer, averaging the samples. Leaves
  // the multisample framebuffer bound for drawing and the view's for reading.
  void resolve();
  // Tells the driver the buffers' contents are no longer needed (after the resolve).
  void discard();
  // Binds the multisample framebuffer for drawing and the view's for reading.
  void bindForDrawing();
  // When the bound framebuffers make a read (glReadPixels, a texture copy) a read of the
  // view, binds the view's framebuffer for reading, first resolving into it what has been
  // drawn unless `frameResolved` (nothing was drawn since the last resolve). Other bindings,
  // such as a render texture's, are left as they are.
  void prepareToRead(bool frameResolved);

  // Forgets the GL names without deleting them (their context is gone).
  void abandon() { _framebuffer = _colorbuffer = _depthBuffer = 0; }

  unsigned framebuffer() const { return _framebuffer; }
  unsigned colorbuffer() const { return _colorbuffer; }
  unsigned viewFramebuffer() const { return _viewFramebuffer; }
  unsigned samples() const { return _samplesToUse; }

 private:
  MultisampleFramebuffer() = default;
  // Gives the renderbuffer `*buffer` (made when 0) multisample storage of `format` at the
  // current size and attaches it to the bound framebuffer at each of `attachments`; false,
  // with a line naming `what`, when it cannot be made.
  bool attachStorage(unsigned* buffer, unsigned format, const unsigned* attachments, int count,
                     const char* what);

  unsigned _samplesToUse = 0;
  unsigned _depthFormat = 0;
  unsigned _pixelFormat = 0;
  unsigned _viewFramebuffer = 0;
  unsigned _framebuffer = 0;
  unsigned _colorbuffer = 0;
  unsigned _depthBuffer = 0;
  int _width = 0;
  int _height = 0;
};

}  // namespace kite
