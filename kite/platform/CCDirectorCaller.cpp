/*
 * Drives the director from a display link. The lazily made shared caller owns the link, whose
 * ticks run doCaller, and pump lets the program's run loop fire a due tick. A link replaced during
 * a tick, or a caller destroyed during one, is kept alive until pump returns, so the closure that
 * is running is never freed under itself.
 */
#include "kite/platform/CCDirectorCaller.h"

#include "kite/base/Director.h"
#include "kite/platform/GLView.h"

namespace kite {

namespace {
CCDirectorCaller* sharedCaller = nullptr;
}

CCDirectorCaller* CCDirectorCaller::sharedDirectorCaller() {
  if (!sharedCaller) sharedCaller = new CCDirectorCaller();
  return sharedCaller;
}

void CCDirectorCaller::destroy() {
  if (!sharedCaller) return;
  // Inside a tick, the running link's closure still uses this object, so deletion is left to pump
  // after the tick; the next sharedDirectorCaller call makes a fresh caller.
  if (sharedCaller->_ticking) {
    if (sharedCaller->_displayLink) sharedCaller->_displayLink->invalidate();
    sharedCaller->_destroyAfterTick = true;
    sharedCaller = nullptr;
    return;
  }
  delete sharedCaller;
  sharedCaller = nullptr;
}

void CCDirectorCaller::replaceDisplayLink() {
  if (_displayLink) {
    _displayLink->invalidate();
    // Outside a tick, the old link is simply freed when the new one is assigned below.
    if (_ticking) _retiredLink = std::move(_displayLink);
  }
  _displayLink = std::make_unique<DisplayLink>(nullptr, [this] { doCaller(); });
  _displayLink->setFrameInterval(_interval);
  _displayLink->addToRunLoop();
}

void CCDirectorCaller::startMainLoop() { replaceDisplayLink(); }

void CCDirectorCaller::setAnimationInterval(double seconds) {
  _interval = static_cast<int>(seconds * DisplayLink::kRefreshRate);
  replaceDisplayLink();
}

void CCDirectorCaller::doCaller() {
  Director* director = Director::getInstance();
  if (GLView* view = director->getOpenGLView()) view->makeContextCurrent();
  director->mainLoop();
}

bool CCDirectorCaller::pump() {
  if (!_displayLink) return false;
  _ticking = true;
  // Flags bracket the tick so that destroy and replaceDisplayLink, if called from inside it, defer
  // their frees to the lines below.
  const bool fired = _displayLink->fireIfDue();
  _ticking = false;
  _retiredLink.reset();
  if (_destroyAfterTick) delete this;
  return fired;
}

double CCDirectorCaller::secondsUntilNextTick() const {
  if (!_displayLink || !_displayLink->isScheduled()) return 1.0;
  const double wait = _displayLink->nextFireTime() - _displayLink->now();
  return wait > 0 ? wait : 0;
}

}  // namespace kite
