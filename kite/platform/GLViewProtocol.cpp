/*
 * Maps between the surface's pixels and the game's design units, and turns raw platform touches
 * into engine touch events. `setDesignResolutionSize` stores the design size and policy.
 * `updateDesignResolutionSize` then derives the two scales and a centred view-port and pushes the
 * window size to the director. View-port, scissor and touch conversions all reuse those cached
 * values. Touch tracking lives in file-scope tables shared by every view: a begin claims a slot,
 * moves update that slot's Touch, and an end or cancel frees the slot and releases the Touch after
 * dispatch.
 */
#include "kite/platform/GLViewProtocol.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventTouch.h"
#include "kite/base/Touch.h"

namespace kite {

namespace {

// Fingers being tracked, shared by every view: slot index = engine touch id.
Touch* touchSlots[EventTouch::MAX_TOUCHES] = {};
unsigned int usedSlotMask = 0;
// Maps a platform finger identity to its slot index; an identity present here is being tracked.
std::map<intptr_t, int> slotOfIdentity;

int takeFreeSlot() {
  // Scans from slot 0, so a new finger takes the lowest free id; returns -1 once all MAX_TOUCHES
  // bits are set.
  for (int i = 0; i < EventTouch::MAX_TOUCHES; ++i) {
    if (!(usedSlotMask & (1u << i))) {
      usedSlotMask |= 1u << i;
      return i;
    }
  }
  return -1;
}

void dispatchTouchEvent(EventTouch& event) {
  Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

}  // namespace

GLViewProtocol::GLViewProtocol() = default;
GLViewProtocol::~GLViewProtocol() = default;

void GLViewProtocol::pollInputEvents() {}

const Size& GLViewProtocol::getFrameSize() const { return _screenSize; }

void GLViewProtocol::setFrameSize(float width, float height) {
  _screenSize = Size(width, height);
  // The scales and view-port are not recomputed here; they change only when
  // setDesignResolutionSize runs again.
  _designResolutionSize = _screenSize;
}

Size GLViewProtocol::getVisibleSize() const {
  if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
    // Example: a 1920×1080 surface over a 960×640 design at scale 2 shows 960×540 design units.
    return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
  }
  return _designResolutionSize;
}

Point GLViewProtocol::getVisibleOrigin() const {
  if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
    // In that example the origin is (0, 50): the 100 cropped design units are split between top
    // and bottom.
    return Point((_designResolutionSize.width - _screenSize.width / _scaleX) / 2,
                 (_designResolutionSize.height - _screenSize.height / _scaleY) / 2);
  }
  return Point::ZERO;
}

Rect GLViewProtocol::getVisibleRect() const {
  const Point origin = getVisibleOrigin();
  const Size size = getVisibleSize();
  return Rect(origin.x, origin.y, size.width, size.height);
}

void GLViewProtocol::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  if (width == 0.0f || height == 0.0f) return;
  _designResolutionSize = Size(width, height);
  _resolutionPolicy = policy;
  updateDesignResolutionSize();
}

void GLViewProtocol::updateDesignResolutionSize() {
  if (_screenSize.width <= 0 || _screenSize.height <= 0 || _designResolutionSize.width <= 0 ||
      _designResolutionSize.height <= 0) {
    return;
  }
  _scaleX = _screenSize.width / _designResolutionSize.width;
  _scaleY = _screenSize.height / _designResolutionSize.height;
  switch (_resolutionPolicy) {
    case ResolutionPolicy::NO_BORDER:
      _scaleX = _scaleY = std::max(_scaleX, _scaleY);
      break;
    case ResolutionPolicy::SHOW_ALL:
      // Example: a 1920×1080 surface and a 960×640 design give scales 2 and 1.6875. SHOW_ALL takes
      // 1.6875, so the view-port is 1620×1080 at x = 150, leaving bars left and right.
      _scaleX = _scaleY = std::min(_scaleX, _scaleY);
      break;
    case ResolutionPolicy::FIXED_HEIGHT:
      _scaleX = _scaleY;
      // With the same sizes, the width becomes ceil(1920 / 1.6875) = ceil(1137.8) = 1138 design
      // units.
      _designResolutionSize.width = std::ceil(_screenSize.width / _scaleX);
      break;
    case ResolutionPolicy::FIXED_WIDTH:
      _scaleY = _scaleX;
      _designResolutionSize.height = std::ceil(_screenSize.height / _scaleY);
      break;
    case ResolutionPolicy::EXACT_FIT:
    case ResolutionPolicy::UNKNOWN:
      break;
  }
  const float viewPortWidth = _designResolutionSize.width * _scaleX;
  const float viewPortHeight = _designResolutionSize.height * _scaleY;
  // Centres the scaled design on the surface; under NO_BORDER the origin goes negative on the
  // cropped axis, for example y = −100 at scale 2 above.
  _viewPortRect = Rect((_screenSize.width - viewPortWidth) / 2,
                       (_screenSize.height - viewPortHeight) / 2, viewPortWidth, viewPortHeight);

  Director* director = Director::getInstance();
  director->setWinSizeInPoints(_designResolutionSize);
  director->createStatsLabel();
  director->setGLDefaultValues();
}

const Size& GLViewProtocol::getDesignResolutionSize() const { return _designResolutionSize; }

void GLViewProtocol::setViewPortInPoints(float x, float y, float w, float h) {
  // Converts design units to pixels by scaling, then shifting by the view-port origin; the casts
  // truncate toward zero.
  glViewport(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
             static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y),
             static_cast<GLsizei>(w * _scaleX), static_cast<GLsizei>(h * _scaleY));
}

void GLViewProtocol::setScissorInPoints(float x, float y, float w, float h) {
  glScissor(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
            static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y),
            static_cast<GLsizei>(w * _scaleX), static_cast<GLsizei>(h * _scaleY));
}

bool GLViewProtocol::isScissorEnabled() { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }

Rect GLViewProtocol::getScissorRect() {
  GLfloat box[4] = {};
  glGetFloatv(GL_SCISSOR_BOX, box);
  // Undoes setScissorInPoints, so a box set in design units reads back in design units, up to the
  // truncation of its pixel values.
  return Rect((box[0] - _viewPortRect.origin.x) / _scaleX,
              (box[1] - _viewPortRect.origin.y) / _scaleY, box[2] / _scaleX, box[3] / _scaleY);
}

void GLViewProtocol::setViewName(const std::string& viewname) { _viewName = viewname; }

void GLViewProtocol::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]) {
  EventTouch touchEvent;
  std::vector<Touch*> touches;
  for (int i = 0; i < num; ++i) {
    if (slotOfIdentity.count(ids[i])) continue;
    const int slot = takeFreeSlot();
    // With no free slot the finger stays untracked, so its later moves and ends are skipped too.
    if (slot < 0) continue;
    Touch* touch = new Touch();
    touchSlots[slot] = touch;
    // Example with the SHOW_ALL view-port above: a touch at x = 960 pixels becomes (960 − 150) /
    // 1.6875 = 480 design units, the design's centre.
    touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                        (ys[i] - _viewPortRect.origin.y) / _scaleY);
    // The Touch made above is held by its slot until an end or cancel releases it.
    slotOfIdentity.emplace(ids[i], slot);
    touches.push_back(touch);
  }
  if (touches.empty()) return;
  touchEvent.setTouches(touches);
  touchEvent.setEventCode(EventTouch::EventCode::BEGAN);
  dispatchTouchEvent(touchEvent);
}

void GLViewProtocol::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) {
  EventTouch touchEvent;
  std::vector<Touch*> touches;
  for (int i = 0; i < num; ++i) {
    const auto found = slotOfIdentity.find(ids[i]);
    if (found == slotOfIdentity.end()) continue;
    Touch* touch = touchSlots[found->second];
    if (!touch) return;
    touch->setTouchInfo(found->second, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                        (ys[i] - _viewPortRect.origin.y) / _scaleY);
    touches.push_back(touch);
  }
  if (touches.empty()) return;
  touchEvent.setTouches(touches);
  touchEvent.setEventCode(EventTouch::EventCode::MOVED);
  dispatchTouchEvent(touchEvent);
}

namespace {

// This is a free function, so it takes the view-port and scales as arguments instead of reading
// the view's members.
void endOrCancelTouches(EventTouch::EventCode code, const Rect& viewPort, float scaleX,
                        float scaleY, int num, intptr_t ids[], float xs[], float ys[]) {
  EventTouch touchEvent;
  std::vector<Touch*> touches;
  for (int i = 0; i < num; ++i) {
    const auto found = slotOfIdentity.find(ids[i]);
    if (found == slotOfIdentity.end()) continue;
    const int slot = found->second;
    Touch* touch = touchSlots[slot];
    if (!touch) {
      // A tracked identity without its touch: give up this call without leaking the
      // touches already taken out of their slots.
      for (Touch* taken : touches) taken->release();
      return;
    }
    touch->setTouchInfo(slot, (xs[i] - viewPort.origin.x) / scaleX,
                        (ys[i] - viewPort.origin.y) / scaleY);
    touches.push_back(touch);
    // The slot, its mask bit and the identity are freed before dispatch; the Touch itself lives on
    // in `touches` until it is released below.
    touchSlots[slot] = nullptr;
    if (slot >= 0 && slot < EventTouch::MAX_TOUCHES) usedSlotMask &= ~(1u << slot);
    slotOfIdentity.erase(found);
  }
  if (touches.empty()) return;
  touchEvent.setTouches(touches);
  touchEvent.setEventCode(code);
  dispatchTouchEvent(touchEvent);
  // Drops the reference the begin handler took with new, once every listener has seen the event.
  for (Touch* touch : touches) touch->release();
}

}  // namespace

void GLViewProtocol::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]) {
  endOrCancelTouches(EventTouch::EventCode::ENDED, _viewPortRect, _scaleX, _scaleY, num, ids, xs,
                     ys);
}

void GLViewProtocol::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]) {
  endOrCancelTouches(EventTouch::EventCode::CANCELLED, _viewPortRect, _scaleX, _scaleY, num, ids,
                     xs, ys);
}

}  // namespace kite
