/*
 * Gives the rich-text tests one headless GL context shared by the whole process, and reads a
 * texture's pixels back into an RGBA image. The texture is read by attaching it to a temporary
 * framebuffer, and the caller's framebuffer binding is put back afterwards.
 */
#include "richtext/RichTextTestSupport.h"

#include <GLES2/gl2.h>

#include <memory>

#include "kite/platform/linux/HeadlessGLContext.h"
#include "kite/renderer/Texture2D.h"

namespace test {

const char* const kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kTerminusFile = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
const char* const kMicroHeiFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

bool richTextGLReady(std::string* why) {
  static std::string error;
  // Function-local statics: the context is created on the first call only, and later calls reuse
  // it along with the error text from that first attempt.
  static std::unique_ptr<kite::HeadlessGLContext> context =
      kite::HeadlessGLContext::create(64, 64, &error);
  if (!context && why) *why = error;
  return context != nullptr;
}

RgbaImage readTextureRows(kite::Texture2D* texture, int width, int height) {
  RgbaImage image;
  GLuint framebuffer = 0;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(),
                         0);
  // If the texture cannot be attached completely, the image is returned as it was constructed,
  // with no pixels, so callers see an empty result.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height) * 4);
    // Packs the rows tightly: width * 4 bytes each, which is the size the buffer was resized to.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Texture row 0 is the first row uploaded, the top of the page.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  }
  // Restores the binding saved at the start, so a caller's own framebuffer survives the readback.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  glDeleteFramebuffers(1, &framebuffer);
  return image;
}

}  // namespace test
