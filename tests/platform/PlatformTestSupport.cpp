#include "PlatformTestSupport.h"

#include "kite/platform/CCDirectorCaller.h"

namespace test {

void DirectorWithView::SetUp() {
  kite::CCEAGLView::setHeadless(true);
  _view = kite::GLView::createWithRect("test", kite::Rect(0, 0, float(_width), float(_height)));
  if (!_view) GTEST_SKIP() << "no headless OpenGL ES 2.0 surface on this machine";
  _view->retain();  // the test's own reference, beside the director's
  director()->setOpenGLView(_view);
}

void DirectorWithView::TearDown() {
  if (!_view) return;
  // Ending runs the director's teardown at its next main loop: the GL view ends, the
  // frame clock goes and the director is destroyed.
  kite::Director* director = kite::Director::getInstance();
  director->end();
  director->mainLoop();
  kite::CCDirectorCaller::destroy();
  _view->release();
}

}  // namespace test
