#include "kite/platform/GLView.h"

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

GLView* GLView::create(const std::string& viewName) {
  return createWithRect(viewName, CCEAGLView::mainScreenBounds());
}

GLView* GLView::createWithFullScreen(const std::string& viewName) {
  return createWithRect(viewName, CCEAGLView::mainScreenBounds());
}

GLView::GLView(CCEAGLView* eaglView) : _eaglView(eaglView) {
  _eaglView->retain();
  setFrameSize(float(_eaglView->getWidth()), float(_eaglView->getHeight()));
}

GLView::~GLView() {
  if (_eaglView) _eaglView->release();
}

void GLView::end() {
  CCDirectorCaller::destroy();
  if (_eaglView) {
    _eaglView->removeFromSuperview();
    _eaglView->release();
    _eaglView = nullptr;
  }
}

bool GLView::isOpenGLReady() { return _eaglView != nullptr; }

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
