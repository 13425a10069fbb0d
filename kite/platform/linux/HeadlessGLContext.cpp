/*
 * Creates and drives an off-screen OpenGL ES 2 context on EGL. create opens Mesa's surfaceless
 * display when the client extensions offer it, takes one RGBA8 config with depth and stencil, then
 * makes a context and a pbuffer of the asked size current. Each failure becomes text naming the
 * EGL step and its error code. resize swaps in a new pbuffer only once it is current, and
 * swapBuffers paces frames with fence syncs. The display is left initialised when the object goes.
 */
#include "kite/platform/linux/HeadlessGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

namespace kite {

namespace {

// eglGetError reports and clears the calling thread's last EGL error, so this must run right after
// the failed call. The text is cut at 95 characters.
std::string eglErrorText(const char* step) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", step, eglGetError());
  return text;
}

EGLDisplay openSurfacelessDisplay() {
  // Client extensions are queried with EGL_NO_DISPLAY, and the platform display entry point is
  // looked up by name because it is an extension function.
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
      return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
  }
  // Without the surfaceless platform, the implementation's default display is used.
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::unique_ptr<HeadlessGLContext> HeadlessGLContext::create(int width, int height,
                                                             std::string* error) {
  std::string ignored;
  // Failures always write to `why`, which is a throwaway string when the caller passed no error.
  std::string& why = error ? *error : ignored;
  // Partial state goes into `result` as it is made. Returning null later runs the destructor,
  // which releases whatever context and surface exist once _display is set.
  std::unique_ptr<HeadlessGLContext> result(new HeadlessGLContext());
  result->_width = width;
  result->_height = height;

  EGLDisplay display = openSurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) {
    why = eglErrorText("eglGetPlatformDisplay");
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    why = eglErrorText("eglInitialize");
    return nullptr;
  }
  result->_display = display;
  const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
  // eglCreateSync, eglClientWaitSync and eglDestroySync are EGL 1.5 core names, so fences need
  // version 1.5 as well as the extension.
  result->_fenceSync = (major > 1 || (major == 1 && minor >= 5)) && displayExtensions &&
                       std::strstr(displayExtensions, "EGL_KHR_fence_sync");

  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_DEPTH_SIZE,
                                     24,
                                     EGL_STENCIL_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // Only the first matching config is taken. A count of 0 is a failure even when the call
  // succeeds.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
    why = eglErrorText("eglChooseConfig (RGBA8, depth 24, stencil 8)");
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    why = eglErrorText("eglBindAPI");
    return nullptr;
  }
  // Asks for an ES 2 context, matching the ES2 renderable bit of the config.
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    why = eglErrorText("eglCreateContext");
    return nullptr;
  }
  result->_context = context;
  result->_config = config;

  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
  if (surface == EGL_NO_SURFACE) {
    why = eglErrorText("eglCreatePbufferSurface");
    return nullptr;
  }
  result->_surface = surface;

  if (!result->makeCurrent()) {
    why = eglErrorText("eglMakeCurrent");
    return nullptr;
  }
  return result;
}

HeadlessGLContext::~HeadlessGLContext() {
  if (!_display) return;
  // The last frame's fence is released without being waited for.
  if (_frameInFlight) eglDestroySync(_display, _frameInFlight);
  // Releases the context from this thread before its surface and context are destroyed.
  eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (_surface) eglDestroySurface(_display, _surface);
  if (_context) eglDestroyContext(_display, _context);
  // The display stays initialised: EGL displays are shared per process, and
  // terminating it would tear down contexts that other owners still use.
}

bool HeadlessGLContext::resize(int width, int height, std::string* error) {
  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  // The new pbuffer is made, and made current, before the old one is destroyed, so a failure at
  // either step leaves the old pbuffer in use.
  EGLSurface surface = eglCreatePbufferSurface(_display, _config, surfaceAttributes);
  if (surface == EGL_NO_SURFACE) {
    if (error) *error = eglErrorText("eglCreatePbufferSurface");
    return false;
  }
  if (!eglMakeCurrent(_display, surface, surface, _context)) {
    if (error) *error = eglErrorText("eglMakeCurrent");
    eglDestroySurface(_display, surface);
    // Rebinds the old pbuffer in case the failed call left nothing current.
    makeCurrent();
    return false;
  }
  eglDestroySurface(_display, _surface);
  _surface = surface;
  _width = width;
  _height = height;
  return true;
}

bool HeadlessGLContext::makeCurrent() {
  return eglMakeCurrent(_display, _surface, _surface, _context) == EGL_TRUE;
}

void HeadlessGLContext::swapBuffers() {
  // The fence follows the frame's drawing commands, so it signals once the frame is rendered.
  EGLSync drawn = _fenceSync ? eglCreateSync(_display, EGL_SYNC_FENCE, nullptr) : EGL_NO_SYNC;
  if (drawn == EGL_NO_SYNC) {
    glFinish();
  } else {
    // Flushing submits the frame and its fence without waiting, so a later wait on this fence can
    // end.
    glFlush();
  }
  if (_frameInFlight) {
    // Waiting for the previous frame, not this one, lets frame N render while the caller builds
    // N+1. When this returns, frame N-1 is done and only frame N is in flight.
    eglClientWaitSync(_display, _frameInFlight, 0, EGL_FOREVER);
    eglDestroySync(_display, _frameInFlight);
  }
  // With no fence, glFinish has already completed the frame, so nothing is left in flight.
  _frameInFlight = drawn == EGL_NO_SYNC ? nullptr : drawn;
}

}  // namespace kite
