#pragma once

#include <string>

#include "kite/base/Ref.h"
#include "kite/platform/GLViewProtocol.h"

namespace kite {

class CCEAGLView;

// The GL view of this platform, over the surface view CCEAGLView (a desktop window or a
// headless pbuffer). It holds one reference to the surface view and gives it up once, in
// `end` or when destroyed. The director retains the GL view. Main thread only.
class GLView : public GLViewProtocol, public Ref {
 public:
  // Wraps an existing surface view; frame size := design size := its size in pixels.
  // Returns the view autoreleased, or null for a null surface view.
  static GLView* createWithEAGLView(CCEAGLView* eaglView);
  // Make a new surface view (RGB565 colour, depth 24 with stencil 8) with the frame
  // `rect` in points, or the main screen's bounds for the full-screen forms, then wrap
  // it. The view name is not stored. Null when no surface can be made.
  static GLView* createWithRect(const std::string& viewName, Rect rect);
  // The same with a surface `frameZoomFactor` times the frame's size (the frame size stays
  // `rect`'s). Null for a factor that is not a positive finite number.
  static GLView* createWithRect(const std::string& viewName, Rect rect, float frameZoomFactor);
  static GLView* create(const std::string& viewName);
  static GLView* createWithFullScreen(const std::string& viewName);

  ~GLView() override;

  // Lets go of the surface view; the director's own view also destroys the frame clock.
  void end() override;
  // A surface view is present.
  bool isOpenGLReady() override;
  void swapBuffers() override;
  // Open: the surface view takes text input (becomes first responder); close: gives it up.
  void setIMEKeyboardState(bool open) override;

  // Surface pixels per frame pixel, 1 unless created with a zoom factor.
  float getFrameZoomFactor() const { return _frameZoomFactor; }
  // Pixels per point of the surface view.
  float getContentScaleFactor() const;
  // The surface view, or null after `end`.
  CCEAGLView* getEAGLView() const { return _eaglView; }
  // Makes the surface view's GL context current on this thread.
  void makeContextCurrent();
  // The director is about to draw a frame into the surface view.
  void beginFrame();

 protected:
  explicit GLView(CCEAGLView* eaglView);

 private:
  CCEAGLView* _eaglView = nullptr;
  float _frameZoomFactor = 1.0f;
};

}  // namespace kite
