/*
 * Switches views to headless before one is made, then gives the new view to the director with a 2D
 * projection; a view that cannot be made leaves the director untouched.
 */
#include "support/HeadlessDirector.h"

#include "kite/base/Director.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace test {

kite::GLView* startHeadlessDirector(const char* name, float width, float height) {
  kite::CCEAGLView::setHeadless(true);
  kite::Director* director = kite::Director::getInstance();
  kite::GLView* view = kite::GLView::createWithRect(name, kite::Rect(0, 0, width, height));
  if (!view) return nullptr;
  director->setOpenGLView(view);
  director->setProjection(kite::Director::Projection::_2D);
  return view;
}

}  // namespace test
