/*
 * Wraps a CCEAGLView surface in the engine's GL view. The factories build a surface or accept one,
 * and the wrapper retains it once and forwards frame, buffer, keyboard and context calls to it.
 * Every forwarding call checks for the surface first, because `end` releases it and nulls the
 * pointer, after which the destructor has nothing left to release.
 */
#include "kite/platform/GLView.h"

#include <cmath>

#include "kite/base/Director.h"
#include "kite/base/Log.h"
#include "kite/platform/CCDirectorCaller.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace kite {

GLView* GLView::createWithEAGLView(CCEAGLView* eaglView) {
  if (!eaglView) return nullptr;
  auto* view = new GLView(eaglView);
  view->autorelease();
  return view;
}

GLView* GLView::createWithRect(const std::string& /*viewName*/, Rect rect) {
  CCEAGLView* eaglView =
      CCEAGLView::viewWithFrame(rect, kEAGLColorFormatRGB565, kDepth24Stencil8, false, false, 0);
  return createWithEAGLView(eaglView);
}

GLView* GLView::createWithRect(const std::string& viewName, Rect rect, float frameZoomFactor) {
  // The negated test also catches NaN, which fails every comparison.
  if (!(frameZoomFactor > 0 && std::isfinite(frameZoomFactor))) {
    log("GLView: refusing the frame zoom factor %g", double(frameZoomFactor));
    return nullptr;
  }
  Rect surface = rect;
  // Example: a 480×320 frame at factor 2 asks for a 960×640 surface.
  surface.size.width *= frameZoomFactor;
  surface.size.height *= frameZoomFactor;
  GLView* view = createWithRect(viewName, surface);
  if (view) {
    view->_frameZoomFactor = frameZoomFactor;
    // The constructor set the frame to the surface's pixel size; this puts back the unzoomed
    // frame, which also resets the design size to it.
    view->setFrameSize(rect.size.width, rect.size.height);
  }
  return view;
}

GLView* GLView::create(const std::string& viewName) {
  return createWithRect(viewName, CCEAGLView::mainScreenBounds());
}

GLView* GLView::createWithFullScreen(const std::string& viewName) {
  return createWithRect(viewName, CCEAGLView::mainScreenBounds());
}

GLView::GLView(CCEAGLView* eaglView) : _eaglView(eaglView) {
  // The reference taken here is the one given back in `end` or in the destructor.
  _eaglView->retain();
  setFrameSize(float(_eaglView->getWidth()), float(_eaglView->getHeight()));
}

GLView::~GLView() {
  if (_eaglView) _eaglView->release();
}

void GLView::end() {
  // A view a script made must not stop the director's frames.
  if (Director::getInstance()->getOpenGLView() == this) CCDirectorCaller::destroy();
  if (_eaglView) {
    _eaglView->removeFromSuperview();
    _eaglView->release();
    _eaglView = nullptr;
  }
}

bool GLView::isOpenGLReady() { return _eaglView != nullptr; }

void GLView::beginFrame() {
  if (_eaglView) _eaglView->beginFrame();
}

void GLView::swapBuffers() {
  if (_eaglView) _eaglView->swapBuffers();
}

void GLView::setIMEKeyboardState(bool open) {
  if (!_eaglView) return;
  if (open) {
    _eaglView->becomeFirstResponder();
  } else {
    _eaglView->resignFirstResponder();
  }
}

float GLView::getContentScaleFactor() const {
  return _eaglView ? _eaglView->contentScaleFactor() : 1.0f;
}

void GLView::makeContextCurrent() {
  if (_eaglView) _eaglView->makeCurrent();
}

}  // namespace kite
