#pragma once

#include <memory>
#include <string>

namespace kite {

// An OpenGL ES 2.0 context drawing into an off-screen pbuffer on Mesa's surfaceless
// EGL platform (software rendering through llvmpipe). Used when there is no display
// and by every drawing test. Colour is RGBA8, with a 24-bit depth and 8-bit stencil
// buffer. Main thread only.
class HeadlessGLContext {
 public:
  // Makes the context current on success; on failure returns null and says why in
  // *error (when given).
  static std::unique_ptr<HeadlessGLContext> create(int width, int height,
                                                   std::string* error = nullptr);
  ~HeadlessGLContext();

  HeadlessGLContext(const HeadlessGLContext&) = delete;
  HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

  bool makeCurrent();
  // Makes the pbuffer anew at width × height (its pixels are lost) and makes the context
  // current on it. On failure the old pbuffer stays, and *error (when given) says why.
  bool resize(int width, int height, std::string* error = nullptr);
  // Ends a frame. A pbuffer has nothing to present, so nothing else would ever wait for a
  // frame: the GL would queue frame after frame, each holding its binned drawing (gigabytes
  // in a long run). The frame is handed to the renderer and the one before it waited for,
  // so at most two frames are in flight, as behind a double-buffered window. Without fence
  // syncs the frame is finished here.
  void swapBuffers();
  int width() const { return _width; }
  int height() const { return _height; }

 private:
  HeadlessGLContext() = default;

  void* _display = nullptr;
  void* _context = nullptr;
  void* _surface = nullptr;
  void* _config = nullptr;
  bool _fenceSync = false;         // the display has EGL fence syncs
  void* _frameInFlight = nullptr;  // the last frame's fence, or null
  int _width = 0;
  int _height = 0;
};

}  // namespace kite
