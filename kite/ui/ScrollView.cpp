/*
 * Scrolls a fixed-size view over a larger inner container Layout. Every child added to the view is
 * redirected into that container, and scrolling is done only by changing the container's position.
 * Touch handlers record press, move and release points in node space, and each move calls
 * scrollChildren, which clamps the step to the boundaries and fires scroll events. Once onEnter
 * has scheduled it, update(dt) advances a timed or inertia auto-scroll and then a bounce. An
 * auto-scroll that ends, or a release with the content out of bounds, starts the bounce. init uses
 * _innerContainer after Layout::init returns, so the container must already exist by then.
 */
#include "kite/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"

namespace kite::ui {

namespace {
// The directions of an inertia along one axis.
const Point kScrollUp(0, 1);
const Point kScrollDown(0, -1);
const Point kScrollLeft(-1, 0);
const Point kScrollRight(1, 0);

// A press of this length or shorter gives no inertia; kInertiaSpeedCap limits inertia speed in
// units per second; kAutoScrollDeceleration is the inertia's deceleration in units per second
// squared; kBounceTime is how long every bounce takes.
constexpr float kInertiaMinimumSlideTime = 0.016f;
constexpr float kInertiaSpeedCap = 1000.0f;
constexpr float kAutoScrollDeceleration = -1000.0f;
constexpr float kBounceTime = 0.2f;
constexpr int kInnerContainerZ = 1;
constexpr int kInnerContainerTag = 1;

// The unit vector of v, or (1, 0) for a zero vector.
Point scrollUnitOf(const Point& v, float length) {
  // The caller passes the length it already computed. A zero vector comes only with a zero
  // distance, so its speed is zero and the fallback direction never moves anything.
  return length == 0.0f ? Point(1, 0) : Point(v.x / length, v.y / length);
}
}  // namespace

ScrollView* ScrollView::create() {
  auto* view = new ScrollView();
  return autoreleasedOrNull(view, view->init());
}

Ref* ScrollView::createInstance() { return create(); }

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() {
  // addEventListenerScrollView stores the listener as a plain pointer without a retain, so here it
  // is only unregistered from the script engine and forgotten.
  ScriptEngineManager::removeObjectAllHandlers(_scrollViewEventListener);
  _scrollViewEventListener = nullptr;
  _scrollViewEventSelector = nullptr;
}

bool ScrollView::init() {
  if (!Layout::init()) return false;
  setTouchEnabled(true);
  // Clipping hides the parts of the container that lie outside the view's bounds.
  setClippingEnabled(true);
  // The container takes no touches itself; the view's own handlers do the scrolling.
  _innerContainer->setTouchEnabled(false);
  return true;
}

void ScrollView::initRenderer() {
  Layout::initRenderer();
  _innerContainer = Layout::create();
  // Layout::addChild is called explicitly, because ScrollView::addChild forwards to
  // _innerContainer and would add the container into itself.
  Layout::addChild(_innerContainer, kInnerContainerZ, kInnerContainerTag);
}

std::string ScrollView::getDescription() const { return "ScrollView"; }

void ScrollView::onEnter() {
  Layout::onEnter();
  // Without this, update never runs, and auto-scroll, bounce and the press timer stay frozen.
  scheduleUpdate();
}

// --- Children: all go to the inner container ---

void ScrollView::addChild(Node* child) {
  // A null child is ignored. Otherwise the child keeps its own z order and tag.
  if (child) addChild(child, child->getLocalZOrder(), child->getTag());
}

void ScrollView::addChild(Node* child, int localZOrder) {
  if (child) addChild(child, localZOrder, child->getTag());
}

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
  _innerContainer->addChild(child, localZOrder, tag);
}

Node* ScrollView::getChildByTag(int tag) const { return _innerContainer->getChildByTag(tag); }
Vector<Node*>& ScrollView::getChildren() { return _innerContainer->getChildren(); }
const Vector<Node*>& ScrollView::getChildren() const {
  // The cast selects the const overload of getChildren.
  return static_cast<const Layout*>(_innerContainer)->getChildren();
}
ssize_t ScrollView::getChildrenCount() const { return _innerContainer->getChildrenCount(); }

void ScrollView::removeChild(Node* child, bool cleanup) {
  _innerContainer->removeChild(child, cleanup);
}

void ScrollView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
  _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

Widget* ScrollView::getChildByName(const char* name) {
  return _innerContainer->getChildByName(name);
}

// The layout type belongs to the container, because the container holds the children that get
// arranged.
void ScrollView::setLayoutType(int type) { _innerContainer->setLayoutType(type); }
int ScrollView::getLayoutType() const { return _innerContainer->getLayoutType(); }

void ScrollView::doLayout() {
  if (_doLayoutDirty) _doLayoutDirty = false;
}

// --- Size and direction ---

void ScrollView::onSizeChanged() {
  Layout::onSizeChanged();
  const float width = _size.width;
  const float height = _size.height;
  // Only the top and right boundaries follow the size. The bounce boundaries sit a third of the
  // way in from each edge, e.g. for a height of 300 the bounce top is 200 and the bounce bottom is
  // 100.
  _topBoundary = height;
  _rightBoundary = width;
  _bounceTopBoundary = height - height / 3.0f;
  _bounceBottomBoundary = height / 3.0f;
  _bounceLeftBoundary = width / 3.0f;
  _bounceRightBoundary = width - width / 3.0f;
  const Size& inner = _innerContainer->getSize();
  // The container is never smaller than the view on either axis.
  _innerContainer->setSize(Size(std::max(width, inner.width), std::max(height, inner.height)));
  // With a bottom-left anchor this aligns the container's top with the view's top, e.g. view 300,
  // inner 800 gives y = -500.
  _innerContainer->setPosition(Point(0, height - _innerContainer->getSize().height));
  _innerContainerChanged = true;
  onChildrenMoved();
}

void ScrollView::setInnerContainerSize(const Size& size) {
  const float width = _size.width;
  const float height = _size.height;
  // A requested size smaller than the view is raised to the view's size on that axis.
  const Size newSize(size.width >= width ? size.width : width,
                     size.height >= height ? size.height : height);
  const Size oldSize = _innerContainer->getSize();
  _innerContainer->setSize(newSize);
  // This is measured after the resize, so it uses the new width.
  const bool rightInside = _innerContainer->getRightInParent() <= width;
  switch (_direction) {
    case SCROLLVIEW_DIR_VERTICAL:
      // This keeps the top edge in place. With view 300 and an old inner height of 800 at y =
      // -500, a new height of 1000 puts the top at 500, and the scroll by -200 brings it back to
      // 300. scrollChildren also fires SCROLLING and clamps the step to the boundaries.
      scrollChildren(0, oldSize.height - newSize.height);
      break;
    case SCROLLVIEW_DIR_HORIZONTAL:
      if (rightInside) scrollChildren(oldSize.width - newSize.width, 0);
      break;
    case SCROLLVIEW_DIR_BOTH:
      scrollChildren(rightInside ? oldSize.width - newSize.width : 0,
                     oldSize.height - newSize.height);
      break;
    default:
      break;
  }
  const Size& inner = _innerContainer->getSize();
  const Point anchor = _innerContainer->getAnchorPoint();
  // These checks pull any edge that now shows a gap back to the view's edge. The container is at
  // least as large as the view, so the left and right fixes can never both apply.
  if (_innerContainer->getLeftInParent() > 0.0f) {
    _innerContainer->setPosition(Point(anchor.x * inner.width, _innerContainer->getPosition().y));
  }
  if (_innerContainer->getRightInParent() < width) {
    _innerContainer->setPosition(
        Point(width - (1.0f - anchor.x) * inner.width, _innerContainer->getPosition().y));
  }
  // For y this tests the position rather than the bottom edge, which gives the same result for a
  // bottom-left anchor.
  if (_innerContainer->getPosition().y > 0.0f) {
    _innerContainer->setPosition(Point(_innerContainer->getPosition().x, anchor.y * inner.height));
  }
  if (_innerContainer->getTopInParent() < height) {
    _innerContainer->setPosition(
        Point(_innerContainer->getPosition().x, height - (1.0f - anchor.y) * inner.height));
  }
  _innerContainerChanged = true;
  onChildrenMoved();
}

const Size& ScrollView::getInnerContainerSize() const { return _innerContainer->getSize(); }

void ScrollView::setDirection(int direction) { _direction = direction; }

// --- Moves ---

void ScrollView::moveChildren(float offsetX, float offsetY) {
  _moveChildPoint = _innerContainer->getPosition() + Point(offsetX, offsetY);
  _innerContainer->setPosition(_moveChildPoint);
  _innerContainerChanged = true;
  onChildrenMoved();
}

void ScrollView::jumpToContainerPosition(const Point& destination) {
  float x = destination.x;
  float y = destination.y;
  const Size& inner = _innerContainer->getSize();
  // Only a destination at or below zero on a scrollable axis is clamped, and never lower than the
  // top-aligned position. With view 300 and inner 800, a y of -900 becomes max(-900, -500) = -500.
  // Positive values and non-scrollable axes pass through unchanged.
  if (_direction == SCROLLVIEW_DIR_VERTICAL || _direction == SCROLLVIEW_DIR_BOTH) {
    if (destination.y <= 0.0f) y = std::max(destination.y, _size.height - inner.height);
  }
  if (_direction == SCROLLVIEW_DIR_HORIZONTAL || _direction == SCROLLVIEW_DIR_BOTH) {
    if (destination.x <= 0.0f) x = std::max(destination.x, _size.width - inner.width);
  }
  _innerContainer->setPosition(Point(x, y));
  _innerContainerChanged = true;
  onChildrenMoved();
}

bool ScrollView::scrollChildren(float touchOffsetX, float touchOffsetY) {
  // SCROLLING fires before any clamping, even for a zero offset or an unknown direction.
  fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLING);
  // With bounce enabled the limits lie a third inside the view, so content can be dragged past its
  // edge until that edge reaches the limit.
  const float top = _bounceEnabled ? _bounceTopBoundary : _topBoundary;
  const float bottom = _bounceEnabled ? _bounceBottomBoundary : _bottomBoundary;
  const float left = _bounceEnabled ? _bounceLeftBoundary : _leftBoundary;
  const float right = _bounceEnabled ? _bounceRightBoundary : _rightBoundary;
  float ox = touchOffsetX;
  float oy = touchOffsetY;
  bool made = true;
  auto bottomTest = [&] {
    const float edge = _innerContainer->getBottomInParent();
    // The step is shortened so the edge lands exactly on the limit. For example, with bounce
    // enabled in a view 300 high, a bottom edge at 80 with oy 50 gives 130 ≥ 100, so oy becomes
    // 20. made = false tells the caller that a limit was met.
    if (edge + oy >= bottom) {
      oy = bottom - edge;
      fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLED_TO_BOTTOM);
      made = false;
      return true;
    }
    return false;
  };
  auto topTest = [&] {
    const float edge = _innerContainer->getTopInParent();
    if (edge + oy <= top) {
      oy = top - edge;
      fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLED_TO_TOP);
      made = false;
      return true;
    }
    return false;
  };
  auto rightTest = [&] {
    const float edge = _innerContainer->getRightInParent();
    if (edge + ox <= right) {
      ox = right - edge;
      fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLED_TO_RIGHT);
      made = false;
      return true;
    }
    return false;
  };
  auto leftTest = [&] {
    const float edge = _innerContainer->getLeftInParent();
    if (edge + ox >= left) {
      ox = left - edge;
      fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLED_TO_LEFT);
      made = false;
      return true;
    }
    return false;
  };
  switch (_direction) {
    case SCROLLVIEW_DIR_VERTICAL: {
      // Both tests see the offset passed in; when both hit, the top test's value holds.
      const bool bottomHit = bottomTest();
      const float bottomOffset = oy;
      oy = touchOffsetY;
      if (!topTest() && bottomHit) oy = bottomOffset;
      moveChildren(0, oy);
      break;
    }
    case SCROLLVIEW_DIR_HORIZONTAL: {
      const bool rightHit = rightTest();
      const float rightOffset = ox;
      ox = touchOffsetX;
      if (!leftTest() && rightHit) ox = rightOffset;
      moveChildren(ox, 0);
      break;
    }
    case SCROLLVIEW_DIR_BOTH:
      // For both axes, a test runs only on the side the offset moves toward, and a zero offset on
      // an axis runs neither test.
      if (ox > 0.0f) {
        leftTest();
      } else if (ox < 0.0f) {
        rightTest();
      }
      if (oy > 0.0f) {
        bottomTest();
      } else if (oy < 0.0f) {
        topTest();
      }
      moveChildren(ox, oy);
      break;
    default:
      // An unknown direction moves nothing and reports success.
      return true;
  }
  return made;
}

// --- Jumps and timed scrolls ---

void ScrollView::jumpToBottom() {
  jumpToContainerPosition(Point(_innerContainer->getPosition().x, 0));
}

void ScrollView::jumpToTop() {
  jumpToContainerPosition(
      Point(_innerContainer->getPosition().x, _size.height - _innerContainer->getSize().height));
}

void ScrollView::jumpToLeft() {
  jumpToContainerPosition(Point(0, _innerContainer->getPosition().y));
}

void ScrollView::jumpToRight() {
  jumpToContainerPosition(
      Point(_size.width - _innerContainer->getSize().width, _innerContainer->getPosition().y));
}

void ScrollView::jumpToTopLeft() {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  jumpToContainerPosition(Point(0, _size.height - _innerContainer->getSize().height));
}

void ScrollView::jumpToTopRight() {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  const Size& inner = _innerContainer->getSize();
  jumpToContainerPosition(Point(_size.width - inner.width, _size.height - inner.height));
}

void ScrollView::jumpToBottomLeft() {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  jumpToContainerPosition(Point(0, 0));
}

void ScrollView::jumpToBottomRight() {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  jumpToContainerPosition(Point(_size.width - _innerContainer->getSize().width, 0));
}

namespace {
// The container y of a vertical percent and x of a horizontal one.
float scrollPercentY(float viewHeight, float innerHeight, float percent) {
  // The result is m·(1 − p/100). With view 300 and inner 800, m = -500: 0% gives -500 (top
  // aligned), 40% gives -300, and 100% gives 0 (bottom aligned).
  const float m = viewHeight - innerHeight;
  return m + (m * percent) / -100.0f;
}
float scrollPercentX(float viewWidth, float innerWidth, float percent) {
  // 0% gives 0 (left aligned) and 100% gives view − inner. With view 300 and inner 800, 40% gives
  // -200.
  return ((innerWidth - viewWidth) * percent) / -100.0f;
}
}  // namespace

void ScrollView::jumpToPercentVertical(float percent) {
  jumpToContainerPosition(
      Point(_innerContainer->getPosition().x,
            scrollPercentY(_size.height, _innerContainer->getSize().height, percent)));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
  jumpToContainerPosition(
      Point(scrollPercentX(_size.width, _innerContainer->getSize().width, percent),
            _innerContainer->getPosition().y));
}

void ScrollView::jumpToPercentBothDirection(const Point& percent) {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  const Size& inner = _innerContainer->getSize();
  jumpToContainerPosition(Point(scrollPercentX(_size.width, inner.width, percent.x),
                                scrollPercentY(_size.height, inner.height, percent.y)));
}

void ScrollView::scrollToBottom(float time, bool attenuated) {
  startAutoScrollToDestination(Point(_innerContainer->getPosition().x, 0), time, attenuated);
}

void ScrollView::scrollToTop(float time, bool attenuated) {
  startAutoScrollToDestination(
      Point(_innerContainer->getPosition().x, _size.height - _innerContainer->getSize().height),
      time, attenuated);
}

void ScrollView::scrollToLeft(float time, bool attenuated) {
  startAutoScrollToDestination(Point(0, _innerContainer->getPosition().y), time, attenuated);
}

void ScrollView::scrollToRight(float time, bool attenuated) {
  startAutoScrollToDestination(
      Point(_size.width - _innerContainer->getSize().width, _innerContainer->getPosition().y), time,
      attenuated);
}

void ScrollView::scrollToTopLeft(float time, bool attenuated) {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  startAutoScrollToDestination(Point(0, _size.height - _innerContainer->getSize().height), time,
                               attenuated);
}

void ScrollView::scrollToTopRight(float time, bool attenuated) {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  const Size& inner = _innerContainer->getSize();
  startAutoScrollToDestination(Point(_size.width - inner.width, _size.height - inner.height), time,
                               attenuated);
}

void ScrollView::scrollToBottomLeft(float time, bool attenuated) {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  startAutoScrollToDestination(Point(0, 0), time, attenuated);
}

void ScrollView::scrollToBottomRight(float time, bool attenuated) {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  startAutoScrollToDestination(Point(_size.width - _innerContainer->getSize().width, 0), time,
                               attenuated);
}

void ScrollView::scrollToPercentVertical(float percent, float time, bool attenuated) {
  startAutoScrollToDestination(
      Point(_innerContainer->getPosition().x,
            scrollPercentY(_size.height, _innerContainer->getSize().height, percent)),
      time, attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float time, bool attenuated) {
  startAutoScrollToDestination(
      Point(scrollPercentX(_size.width, _innerContainer->getSize().width, percent),
            _innerContainer->getPosition().y),
      time, attenuated);
}

void ScrollView::scrollToPercentBothDirection(const Point& percent, float time, bool attenuated) {
  if (_direction != SCROLLVIEW_DIR_BOTH) return;
  const Size& inner = _innerContainer->getSize();
  startAutoScrollToDestination(Point(scrollPercentX(_size.width, inner.width, percent.x),
                                     scrollPercentY(_size.height, inner.height, percent.y)),
                               time, attenuated);
}

// --- Auto-scroll ---

void ScrollView::stopAutoScroll() {
  _autoScroll = false;
  _autoScrollAddUpTime = 0;
  _autoScrollOriginalSpeed = 0;
}

void ScrollView::stopBounce() {
  _bouncing = false;
  _bounceOriginalSpeed = 0;
  _leftBounceNeeded = false;
  _topBounceNeeded = false;
  _rightBounceNeeded = false;
  _bottomBounceNeeded = false;
}

void ScrollView::startAutoScrollToDestination(const Point& destination, float time,
                                              bool attenuated) {
  // The negated test also sends zero, negative and NaN times to the immediate jump.
  if (!(time > 0.0f)) {
    // No time to move in: the destination at once.
    stopAutoScroll();
    jumpToContainerPosition(destination);
    return;
  }
  _needCheckAutoScrollDestination = false;
  _autoScrollDestination = destination;
  const Point v = destination - _innerContainer->getPosition();
  const float length = v.getLength();
  const Point direction = scrollUnitOf(v, length);
  float acceleration = kAutoScrollDeceleration;
  float speed = 0;
  if (attenuated) {
    // The speed starts at 2L/t and falls to zero exactly at t, covering L. For L = 300 and t =
    // 1.5, the speed is 400 and the acceleration about -266.7.
    acceleration = (length * -2.0f) / (time * time);
    speed = (length + length) / time;
  } else {
    // A constant speed L/t would never stop by itself, so stepAutoScroll has to clamp each step to
    // the destination.
    _needCheckAutoScrollDestination = true;
    speed = length / time;
  }
  // This resets the elapsed time before the new run's fields are set.
  stopAutoScroll();
  _autoScrollDir = direction;
  _isAutoScrollSpeedAttenuated = attenuated;
  _autoScrollOriginalSpeed = speed;
  _autoScroll = true;
  _autoScrollAcceleration = acceleration;
}

void ScrollView::stepAutoScroll(float dt) {
  const float last = _autoScrollAddUpTime;
  _autoScrollAddUpTime += dt;
  if (_isAutoScrollSpeedAttenuated) {
    // The run ends once the speed at the new time would be zero or less; that last partial step is
    // not moved.
    if (_autoScrollOriginalSpeed + _autoScrollAcceleration * _autoScrollAddUpTime <= 0.0f) {
      stopAutoScroll();
      startBounceIfNeeded();
      return;
    }
    // The step uses the speed at the middle of the interval, which is exact under constant
    // acceleration. For a speed of 400, an acceleration of -1000, last = 0.1 and dt = 0.016, d =
    // (400 − 108)·0.016 ≈ 4.67.
    const float d =
        (_autoScrollOriginalSpeed + _autoScrollAcceleration * (last + last + dt) * 0.5f) * dt;
    if (!scrollChildren(d * _autoScrollDir.x, d * _autoScrollDir.y)) {
      stopAutoScroll();
      startBounceIfNeeded();
    }
    return;
  }
  float ox = _autoScrollDir.x * dt * _autoScrollOriginalSpeed;
  float oy = _autoScrollOriginalSpeed * _autoScrollDir.y * dt;
  // Both values are computed before the check, so the final shortened step is still applied and
  // lands on the destination.
  const bool reached = !clampOffsetToDestination(ox, oy);
  const bool made = scrollChildren(ox, oy);
  if (reached || !made) {
    stopAutoScroll();
    startBounceIfNeeded();
  }
}

bool ScrollView::clampOffsetToDestination(float& offsetX, float& offsetY) {
  const float left = _innerContainer->getLeftInParent();
  const float bottom = _innerContainer->getBottomInParent();
  const Point& destination = _autoScrollDestination;
  switch (_direction) {
    case SCROLLVIEW_DIR_HORIZONTAL:
      // The destination is compared with the container's left and bottom edges. The result is
      // false when the offset had to be shortened, meaning the destination has been reached.
      if ((_autoScrollDir.x > 0.0f && left + offsetX >= destination.x) ||
          (_autoScrollDir.x <= 0.0f && left + offsetX <= destination.x)) {
        offsetX = destination.x - left;
        return false;
      }
      return true;
    case SCROLLVIEW_DIR_VERTICAL:
      if ((_autoScrollDir.y > 0.0f && bottom + offsetY >= destination.y) ||
          (_autoScrollDir.y <= 0.0f && bottom + offsetY <= destination.y)) {
        offsetY = destination.y - bottom;
        return false;
      }
      return true;
    case SCROLLVIEW_DIR_BOTH: {
      bool shortened = false;
      // For both axes the sign of each offset decides, so an axis with a zero offset is never
      // shortened.
      if ((offsetX > 0.0f && left + offsetX >= destination.x) ||
          (offsetX < 0.0f && left + offsetX <= destination.x)) {
        offsetX = destination.x - left;
        shortened = true;
      }
      if ((offsetY > 0.0f && bottom + offsetY >= destination.y) ||
          (offsetY < 0.0f && bottom + offsetY <= destination.y)) {
        offsetY = destination.y - bottom;
        shortened = true;
      }
      return !shortened;
    }
    default:
      return true;
  }
}

void ScrollView::endRecordSlidAction() {
  // Content released outside its boundaries bounces instead of gliding.
  if (startBounceIfNeeded()) return;
  // _slidTime counts the whole press, so a long, slow drag yields a low speed.
  if (!_inertiaScrollEnabled || _slidTime <= kInertiaMinimumSlideTime) return;
  float total = 0;
  Point direction;
  switch (_direction) {
    case SCROLLVIEW_DIR_BOTH: {
      const Point v = _touchEndedPoint - _touchBeganPoint;
      total = v.getLength();
      direction = scrollUnitOf(v, total);
      break;
    }
    case SCROLLVIEW_DIR_HORIZONTAL:
      total = _touchEndedPoint.x - _touchBeganPoint.x;
      direction = total >= 0.0f ? kScrollRight : kScrollLeft;
      break;
    case SCROLLVIEW_DIR_VERTICAL:
      total = _touchEndedPoint.y - _touchBeganPoint.y;
      direction = total >= 0.0f ? kScrollUp : kScrollDown;
      break;
    default:
      break;
  }
  // For a drag of 120 upward over 0.3 s the speed is 400 per second. Under the -1000 deceleration
  // it stops after 0.4 s, about 80 units further on. With an unknown direction, total stays 0 and
  // so does the speed.
  const float speed = std::min(std::fabs(total) / _slidTime, kInertiaSpeedCap);
  stopAutoScroll();
  _autoScrollDir = direction;
  _isAutoScrollSpeedAttenuated = true;
  _autoScrollOriginalSpeed = speed;
  _autoScroll = true;
  _autoScrollAcceleration = kAutoScrollDeceleration;
  _slidTime = 0;
}

// --- Bounce ---

void ScrollView::updateBounceFlags() {
  // Each flag marks a gap between a container edge and the view's boundary, and each set flag also
  // fires its scrolled-to event.
  _bottomBounceNeeded = _innerContainer->getBottomInParent() > _bottomBoundary;
  if (_bottomBounceNeeded) fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLED_TO_BOTTOM);
  _topBounceNeeded = _innerContainer->getTopInParent() < _topBoundary;
  if (_topBounceNeeded) fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLED_TO_TOP);
  _rightBounceNeeded = _innerContainer->getRightInParent() < _rightBoundary;
  if (_rightBounceNeeded) fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLED_TO_RIGHT);
  _leftBounceNeeded = _innerContainer->getLeftInParent() > _leftBoundary;
  if (_leftBounceNeeded) fireScrollViewEvent(SCROLLVIEW_EVENT_SCROLLED_TO_LEFT);
}

bool ScrollView::startBounceIfNeeded() {
  // When bounce is disabled the flags are left untouched and nothing starts.
  if (!_bounceEnabled) return false;
  updateBounceFlags();
  const float left = _innerContainer->getLeftInParent();
  const float right = _innerContainer->getRightInParent();
  const float top = _innerContainer->getTopInParent();
  const float bottom = _innerContainer->getBottomInParent();
  const float width = _size.width;
  const float height = _size.height;
  Point v;
  // Corners are tested before single sides, so a gap on two sides is closed diagonally in one
  // move. The vector aims the edges at 0, the width and the height.
  if (_topBounceNeeded && _leftBounceNeeded) {
    v = Point(0 - left, height - top);
  } else if (_topBounceNeeded && _rightBounceNeeded) {
    v = Point(width - right, height - top);
  } else if (_bottomBounceNeeded && _leftBounceNeeded) {
    v = Point(0 - left, 0 - bottom);
  } else if (_bottomBounceNeeded && _rightBounceNeeded) {
    v = Point(width - right, 0 - bottom);
  } else if (_topBounceNeeded) {
    v = Point(0, height - top);
  } else if (_bottomBounceNeeded) {
    v = Point(0, 0 - bottom);
  } else if (_leftBounceNeeded) {
    v = Point(0 - left, 0);
  } else if (_rightBounceNeeded) {
    v = Point(width - right, 0);
  } else {
    return false;
  }
  const float length = v.getLength();
  _bounceDir = scrollUnitOf(v, length);
  // Every bounce takes kBounceTime. For example, a top edge at 240 in a view 300 high gives v =
  // (0, 60) and a speed of 300 per second.
  _bounceOriginalSpeed = length / kBounceTime;
  _bouncing = true;
  return true;
}

void ScrollView::stepBounce(float dt) {
  float speed = _bounceOriginalSpeed;
  if (speed <= 0.0f) {
    stopBounce();
    speed = 0;
  }
  // The speed stays constant; the bounce ends when moveByBounceOffset lands an edge on its
  // boundary.
  if (!moveByBounceOffset(_bounceDir.x * dt * speed, speed * _bounceDir.y * dt)) stopBounce();
}

bool ScrollView::moveByBounceOffset(float offsetX, float offsetY) {
  bool made = true;
  // Only the edge leading in the direction of motion is checked, against the real boundary rather
  // than the bounce one. A step that would pass it is shortened to land on it, and the bounce
  // event fires.
  if (offsetX > 0.0f) {
    const float right = _innerContainer->getRightInParent();
    if (right + offsetX >= _rightBoundary) {
      offsetX = _rightBoundary - right;
      fireScrollViewEvent(SCROLLVIEW_EVENT_BOUNCE_RIGHT);
      made = false;
    }
  } else if (offsetX < 0.0f) {
    const float left = _innerContainer->getLeftInParent();
    if (left + offsetX <= _leftBoundary) {
      offsetX = _leftBoundary - left;
      fireScrollViewEvent(SCROLLVIEW_EVENT_BOUNCE_LEFT);
      made = false;
    }
  }
  if (offsetY > 0.0f) {
    const float top = _innerContainer->getTopInParent();
    if (top + offsetY >= _topBoundary) {
      offsetY = _topBoundary - top;
      fireScrollViewEvent(SCROLLVIEW_EVENT_BOUNCE_TOP);
      made = false;
    }
  } else if (offsetY < 0.0f) {
    const float bottom = _innerContainer->getBottomInParent();
    if (bottom + offsetY <= _bottomBoundary) {
      offsetY = _bottomBoundary - bottom;
      fireScrollViewEvent(SCROLLVIEW_EVENT_BOUNCE_BOTTOM);
      made = false;
    }
  }
  moveChildren(offsetX, offsetY);
  return made;
}

void ScrollView::update(float dt) {
  // Auto-scroll runs first, so a bounce it starts gets its first step in the same frame.
  if (_autoScroll) stepAutoScroll(dt);
  if (_bouncing) stepBounce(dt);
  if (_bePressed) _slidTime += dt;
}

// --- Touch ---

void ScrollView::handlePressLogic(const Point& touchPoint) {
  _touchBeganPoint = convertToNodeSpace(touchPoint);
  _touchMovingPoint = _touchBeganPoint;
  // A press takes over from any running motion and restarts the press timer.
  if (_autoScroll) stopAutoScroll();
  if (_bouncing) stopBounce();
  _slidTime = 0;
  _bePressed = true;
}

void ScrollView::handleMoveLogic(const Point& touchPoint) {
  _touchMovedPoint = convertToNodeSpace(touchPoint);
  // The delta is taken from the previous move point, so each move scrolls only by the distance
  // since the last one.
  const Point delta = _touchMovedPoint - _touchMovingPoint;
  _touchMovingPoint = _touchMovedPoint;
  switch (_direction) {
    case SCROLLVIEW_DIR_VERTICAL:
      scrollChildren(0, delta.y);
      break;
    case SCROLLVIEW_DIR_HORIZONTAL:
      scrollChildren(delta.x, 0);
      break;
    case SCROLLVIEW_DIR_BOTH:
      scrollChildren(delta.x, delta.y);
      break;
    default:
      break;
  }
}

void ScrollView::handleReleaseLogic(const Point& touchPoint) {
  _touchEndedPoint = convertToNodeSpace(touchPoint);
  // This runs while _bePressed is still true; the flag is cleared afterwards.
  endRecordSlidAction();
  _bePressed = false;
}

void ScrollView::interceptTouchEvent(int handleState, Widget* sender, const Point& touchPoint) {
  interceptChildTouch(
      handleState, sender, touchPoint, _childFocusCancelOffset,
      [](const Point& start, const Point& point) { return (start - point).getLength(); });
}

void ScrollView::checkChildInfo(int handleState, Widget* sender, const Point& touchPoint) {
  interceptTouchEvent(handleState, sender, touchPoint);
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
  const bool claimed = Layout::onTouchBegan(touch, event);
  // Press handling runs only when the base reports a hit. It reads _touchStartPos, which the base
  // call has just set.
  if (_hitted) handlePressLogic(_touchStartPos);
  return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
  Layout::onTouchMoved(touch, event);
  // The base call must come first, because it sets _touchMovePos.
  handleMoveLogic(_touchMovePos);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
  Layout::onTouchEnded(touch, event);
  handleReleaseLogic(_touchEndPos);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
  Layout::onTouchCancelled(touch, event);
  // The touch's own location is used, with no stored position.
  handleReleaseLogic(touch->getLocation());
}

// --- Events ---

void ScrollView::addEventListenerScrollView(Ref* target, ScrollViewEventSelector selector) {
  // One listener at a time: a new pair replaces the old one.
  _scrollViewEventListener = target;
  _scrollViewEventSelector = selector;
}

void ScrollView::fireScrollViewEvent(int code) {
  // Nothing fires unless both the target and the selector are set.
  if (_scrollViewEventListener && _scrollViewEventSelector) {
    (_scrollViewEventListener->*_scrollViewEventSelector)(this,
                                                          static_cast<ScrollViewEventType>(code));
  }
}

// --- Cloning ---

Widget* ScrollView::createCloneInstance() { return ScrollView::create(); }

void ScrollView::copySpecialProperties(Widget* model) {
  auto* view = dynamic_cast<ScrollView*>(model);
  // A model that is not a ScrollView is ignored entirely, including the Layout properties.
  if (!view) return;
  Layout::copySpecialProperties(model);
  // The resize runs with this view's current direction, since the model's direction is applied
  // only afterwards.
  setInnerContainerSize(view->getInnerContainerSize());
  setDirection(view->_direction);
  _bounceEnabled = view->_bounceEnabled;
  _inertiaScrollEnabled = view->_inertiaScrollEnabled;
}

// The model's children are its inner container's; the clones go into this view's.
void ScrollView::copyClonedWidgetChildren(Widget* model) {
  Widget::copyClonedWidgetChildren(model);
}

}  // namespace kite::ui
