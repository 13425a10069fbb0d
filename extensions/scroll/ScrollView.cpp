/*
 * A scrollable, zoomable view that moves a container node under a fixed-size window and clips
 * drawing to that window with the GL scissor. One finger drags the container once it passes a
 * small threshold, moving more slowly past the edges. After release, the last step keeps scrolling
 * and shrinks each frame, then the container animates back inside its limits. Two fingers zoom
 * around their midpoint. Offset and scale changes are reported to the delegate. The view retains
 * its container, its touch listener and an optional delegate object.
 */
#include "extensions/scroll/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "kite/2d/actions/ActionInstant.h"
#include "kite/2d/actions/ActionInterval.h"
#include "kite/2d/actions/ActionTransform.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/Touch.h"
#include "kite/math/GLMatrix.h"
#include "kite/platform/Device.h"
#include "kite/platform/GLView.h"
#include "kite/renderer/Renderer.h"

namespace kite::extension {

namespace {

// Each frame of deceleration multiplies the remaining step by 0.95 and stops once both parts are
// at most 1 point. For example, a 20-point step falls below 1 after 59 frames.
constexpr float kScrollDeaccelerateRate = 0.95f;
constexpr float kScrollDeaccelerateDistance = 1.0f;
constexpr float kBounceDuration = 0.15f;
// The insets reach 20% of the view size past the scroll limits; deceleration stops once the
// container reaches them.
constexpr float kInsetRatio = 0.2f;
// Through convertDistanceFromPointToInch, at scale 1 and a DPI of 160, this threshold is 7 points
// of finger movement.
constexpr float kMoveInch = 7.0f / 160.0f;
constexpr float kRubberBand = 0.35f;

float pointDistance(const Point& a, const Point& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Multiplies by the average GL view scale, or by 1 with no view, then divides by the device DPI.
float convertDistanceFromPointToInch(float pointDistance) {
  GLView* view = Director::getInstance()->getOpenGLView();
  const float factor = view ? (view->getScaleX() + view->getScaleY()) / 2 : 1.0f;
  return pointDistance * factor / float(Device::getDPI());
}

}  // namespace

ScrollView::ScrollView() = default;

// Releases the references taken by setTouchEnabled, the init or setContainer methods, and
// retainDelegateObject.
ScrollView::~ScrollView() {
  if (_scrollTouchListener) _scrollTouchListener->release();
  if (_container) {
    // An animated offset's last step calls back into this view.
    _container->stopAllActions();
    _container->release();
  }
  if (_delegateObject) _delegateObject->release();
}

// The new object is retained before the old one is released, so passing the current object again
// doesn't free it.
void ScrollView::retainDelegateObject(Ref* object) {
  if (object) object->retain();
  if (_delegateObject) _delegateObject->release();
  _delegateObject = object;
}

ScrollView* ScrollView::create(Size size, Node* container) {
  auto* view = new ScrollView();
  return autoreleasedOrNull(view, view->initWithViewSize(size, container));
}

ScrollView* ScrollView::create() {
  auto* view = new ScrollView();
  return autoreleasedOrNull(view, view->init());
}

bool ScrollView::init() { return initWithViewSize(Size(200, 200), nullptr); }

// With no container given, an empty layer anchored at its bottom-left corner is made, so its
// position equals the content offset.
bool ScrollView::initWithViewSize(Size size, Node* container) {
  if (!Layer::init()) return false;
  if (!container) {
    container = Layer::create();
    container->ignoreAnchorPointForPosition(false);
    container->setAnchorPoint(Point(0.0f, 0.0f));
  }
  container->retain();
  if (_container) _container->release();
  _container = container;
  // Node's own setContentSize is used, so the view size is not copied to the container.
  setViewSize(size);
  setTouchEnabled(true);
  _touches.reserve(5);
  _delegate = nullptr;
  _bounceable = true;
  _clippingToBounds = true;
  _direction = Direction::BOTH;
  _container->setPosition(Point(0.0f, 0.0f));
  _touchLength = 0.0f;
  // This goes to the layer itself, because the addChild override forwards only children other than
  // the container.
  addChild(_container);
  // With both limits at 1, every setZoomScale clamps to 1 until the limits change.
  _minScale = _maxScale = 1.0f;
  return true;
}

// Any existing listener is removed first, so repeated enabling never registers twice. A listener
// is kept only when a dispatcher exists. Disabling clears the tracked touches and the drag state.
void ScrollView::setTouchEnabled(bool enabled) {
  if (_scrollTouchListener) {
    if (_eventDispatcher) _eventDispatcher->removeEventListener(_scrollTouchListener);
    _scrollTouchListener->release();
    _scrollTouchListener = nullptr;
  }
  if (enabled) {
    auto* listener = touchListenerFor(this);
    if (_eventDispatcher) {
      _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
      listener->retain();
      _scrollTouchListener = listener;
    }
  } else {
    _dragging = false;
    _touchMoved = false;
    _touches.clear();
  }
}

bool ScrollView::isNodeVisible(Node* node) {
  if (!node) return false;
  const Point offset = getContentOffset();
  const Size size = getViewSize();
  const float scale = getZoomScale();
  if (scale == 0) return false;
  // The visible area is expressed in container coordinates. For example, offset (-100,-50), scale
  // 2 and a 200×200 view give the rectangle (50,25,100,100), which is compared with the node's
  // bounding box.
  const Rect viewRect(-offset.x / scale, -offset.y / scale, size.width / scale,
                      size.height / scale);
  return viewRect.intersectsRect(node->getBoundingBox());
}

// Only the container and its direct children are paused; resume handles the same nodes in reverse
// order.
void ScrollView::pause(Ref*) {
  if (!_container) return;
  _container->pause();
  for (Node* child : _container->getChildren()) child->pause();
}

void ScrollView::resume(Ref*) {
  if (!_container) return;
  for (Node* child : _container->getChildren()) child->resume();
  _container->resume();
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!_container) return;
  if (animated) {
    setContentOffsetInDuration(offset, kBounceDuration);
    return;
  }
  // Without bouncing, the offset is clamped between the limits. For example, a 200-tall view with
  // 500-tall content allows y from -300 to 0, so 50 becomes 0 and -400 becomes -300. The delegate
  // is told even when the offset is unchanged.
  if (!_bounceable) {
    const Point minOffset = minContainerOffset();
    const Point maxOffset = maxContainerOffset();
    offset.x = std::max(minOffset.x, std::min(maxOffset.x, offset.x));
    offset.y = std::max(minOffset.y, std::min(maxOffset.y, offset.y));
  }
  _container->setPosition(offset);
  if (_delegate) _delegate->scrollViewDidScroll(this);
}

void ScrollView::setContentOffsetInDuration(Point offset, float dt) {
  if (!_container) return;
  FiniteTimeAction* scroll = MoveTo::create(dt, offset);
  // The callback ends the per-frame scroll notices that performedAnimatedScroll sends while the
  // move runs.
  FiniteTimeAction* expire = CallFuncN::create([this](Node* node) { stoppedAnimatedScroll(node); });
  _container->runAction(Sequence::createWithTwoActions(scroll, expire));
  schedule(scheduleSelector(&ScrollView::performedAnimatedScroll));
}

Point ScrollView::getContentOffset() {
  return _container ? _container->getPosition() : Point::ZERO;
}

void ScrollView::setZoomScale(float scale) {
  // The unclamped request is compared with the current scale, so a request that clamps to the
  // current scale still proceeds.
  if (!_container || _container->getScale() == scale) return;
  Point center;
  if (_touchLength == 0.0f) {
    center = Point(_viewSize.width * 0.5f, _viewSize.height * 0.5f);
    center = convertToWorldSpace(center);
  } else {
    center = _touchPoint;
  }
  // The pivot is kept in place by taking its container-space point before scaling and moving the
  // container by the drift afterwards. For example, a pivot at (50,50) with the container at the
  // origin lands at (100,100) at scale 2, so the container moves by (-50,-50).
  const Point oldCenter = _container->convertToNodeSpace(center);
  _container->setScale(std::max(_minScale, std::min(_maxScale, scale)));
  const Point newCenter = _container->convertToWorldSpace(oldCenter);
  const Point offset(center.x - newCenter.x, center.y - newCenter.y);
  // The zoom notice comes before the offset correction, and setContentOffset then sends a scroll
  // notice.
  if (_delegate) _delegate->scrollViewDidZoom(this);
  const Point position = _container->getPosition();
  setContentOffset(Point(position.x + offset.x, position.y + offset.y));
}

float ScrollView::getZoomScale() { return _container ? _container->getScale() : 1.0f; }

void ScrollView::setZoomScale(float scale, bool animated) {
  if (animated) {
    setZoomScaleInDuration(scale, kBounceDuration);
  } else {
    setZoomScale(scale);
  }
}

void ScrollView::setZoomScaleInDuration(float scale, float dt) {
  // The tween drives the "zoomScale" key through updateTweenAction each frame; a duration of zero
  // or less applies the scale at once.
  if (dt > 0) {
    if (_container && _container->getScale() != scale) {
      runAction(ActionTween::create(dt, "zoomScale", _container->getScale(), scale));
    }
  } else {
    setZoomScale(scale);
  }
}

void ScrollView::updateTweenAction(float value, const std::string&) { setZoomScale(value); }

void ScrollView::setViewSize(Size size) {
  _viewSize = size;
  Node::setContentSize(size);
}

void ScrollView::setContainer(Node* container) {
  if (!container) return;
  container->retain();
  // The new container is retained before all children are removed, so it survives even if it is
  // already a child. Every other child of the view is removed as well.
  removeAllChildrenWithCleanup(true);
  if (_container) _container->release();
  _container = container;
  _container->ignoreAnchorPointForPosition(false);
  _container->setAnchorPoint(Point(0.0f, 0.0f));
  addChild(_container);
  setViewSize(_viewSize);
}

void ScrollView::relocateContainer(bool animated) {
  const Point oldPoint = _container->getPosition();
  const Point minOffset = minContainerOffset();
  const Point maxOffset = maxContainerOffset();
  float newX = oldPoint.x;
  float newY = oldPoint.y;
  // Only the scrolled directions are clamped. When the content is smaller than the view, the
  // minimum is above the maximum: x ends at 0 (left-aligned) and y ends at the minimum. For
  // example, a 200-tall view with 100-tall content gives y 100, so the content sits at the top.
  if (_direction == Direction::BOTH || _direction == Direction::HORIZONTAL) {
    newX = std::min(std::max(newX, minOffset.x), maxOffset.x);
  }
  if (_direction == Direction::BOTH || _direction == Direction::VERTICAL) {
    newY = std::max(std::min(newY, maxOffset.y), minOffset.y);
  }
  // The offset is set only if the container moved, so no notice is sent when it is already inside
  // the limits.
  if (newY != oldPoint.y || newX != oldPoint.x) setContentOffset(Point(newX, newY), animated);
}

Point ScrollView::maxContainerOffset() { return Point(0.0f, 0.0f); }

// For example, a 200-wide view with 500-wide content at scale 2 gives a minimum x of 200 − 1000 =
// −800.
Point ScrollView::minContainerOffset() {
  if (!_container) return Point::ZERO;
  const Size size = _container->getContentSize();
  return Point(_viewSize.width - size.width * _container->getScaleX(),
               _viewSize.height - size.height * _container->getScaleY());
}

void ScrollView::deaccelerateScrolling(float) {
  // A new drag cancels deceleration on its next frame.
  if (_dragging) {
    unschedule(scheduleSelector(&ScrollView::deaccelerateScrolling));
    return;
  }
  Point position = _container->getPosition();
  // The step is added directly; setContentOffset then clamps when bouncing is off and notifies the
  // delegate.
  _container->setPosition(Point(position.x + _scrollDistance.x, position.y + _scrollDistance.y));
  Point maxInset, minInset;
  if (_bounceable) {
    maxInset = _maxInset;
    minInset = _minInset;
  } else {
    maxInset = maxContainerOffset();
    minInset = minContainerOffset();
  }
  position = _container->getPosition();
  const float newX = position.x;
  const float newY = position.y;
  _scrollDistance = Point(_scrollDistance.x * kScrollDeaccelerateRate,
                          _scrollDistance.y * kScrollDeaccelerateRate);
  setContentOffset(Point(newX, newY));
  // Deceleration stops once the step is small or the position reaches an inset (when bouncing) or
  // a limit (when not), and the container then animates back inside.
  if ((std::fabs(_scrollDistance.x) <= kScrollDeaccelerateDistance &&
       std::fabs(_scrollDistance.y) <= kScrollDeaccelerateDistance) ||
      newY >= maxInset.y || newY <= minInset.y || newX >= maxInset.x || newX <= minInset.x) {
    unschedule(scheduleSelector(&ScrollView::deaccelerateScrolling));
    relocateContainer(true);
  }
}

void ScrollView::stoppedAnimatedScroll(Node*) {
  unschedule(scheduleSelector(&ScrollView::performedAnimatedScroll));
  if (_delegate) _delegate->scrollViewDidScroll(this);
}

// A drag stops only the per-frame notices; the move action itself keeps running.
void ScrollView::performedAnimatedScroll(float) {
  if (_dragging) {
    unschedule(scheduleSelector(&ScrollView::performedAnimatedScroll));
    return;
  }
  if (_delegate) _delegate->scrollViewDidScroll(this);
}

const Size& ScrollView::getContentSize() const {
  // This is the container's size; the view's own size is used only when there is no container.
  return _container ? _container->getContentSize() : _contentSize;
}

// With no container nothing changes; the view's window size is set separately by setViewSize.
void ScrollView::setContentSize(const Size& size) {
  if (_container) {
    _container->setContentSize(size);
    updateInset();
  }
}

void ScrollView::updateInset() {
  if (!_container) return;
  const Point maxOffset = maxContainerOffset();
  const Point minOffset = minContainerOffset();
  // For example, a 200×200 view with 500×500 content at scale 1 gives a maximum inset of (40,40)
  // and a minimum of (-340,-340).
  _maxInset = Point(maxOffset.x + _viewSize.width * kInsetRatio,
                    maxOffset.y + _viewSize.height * kInsetRatio);
  _minInset = Point(minOffset.x - _viewSize.width * kInsetRatio,
                    minOffset.y - _viewSize.height * kInsetRatio);
}

void ScrollView::addChild(Node* child, int zOrder, int tag) {
  if (!child) return;
  if (_container != child && _container) {
    _container->addChild(child, zOrder, tag);
  } else {
    Layer::addChild(child, zOrder, tag);
  }
}

// The scissor is set through render commands because it must change when the renderer runs, not
// during the visit; the commands are members so they outlive the visit.
void ScrollView::beforeDraw() {
  _beforeDrawCommand.init(_globalZOrder);
  _beforeDrawCommand.func = [this] { onBeforeDraw(); };
  Director::getInstance()->getRenderer()->addCommand(&_beforeDrawCommand);
}

void ScrollView::onBeforeDraw() {
  if (!_clippingToBounds) return;
  _scissorRestored = false;
  const Rect frame = getViewRect();
  GLView* glView = Director::getInstance()->getOpenGLView();
  if (!glView) return;
  // When a parent's scissor is on, its rectangle is saved for restoring and the two are
  // intersected. If they don't overlap, the parent's rectangle stays as it is.
  if (glView->isScissorEnabled()) {
    _scissorRestored = true;
    _parentScissorRect = glView->getScissorRect();
    if (frame.intersectsRect(_parentScissorRect)) {
      // For example, frame (0,0,200,200) with parent (100,50,300,300) gives x 100, y 50, width
      // 100, height 150.
      const float x = std::max(frame.origin.x, _parentScissorRect.origin.x);
      const float y = std::max(frame.origin.y, _parentScissorRect.origin.y);
      const float xx = std::min(frame.origin.x + frame.size.width,
                                _parentScissorRect.origin.x + _parentScissorRect.size.width);
      const float yy = std::min(frame.origin.y + frame.size.height,
                                _parentScissorRect.origin.y + _parentScissorRect.size.height);
      glView->setScissorInPoints(x, y, xx - x, yy - y);
    }
  } else {
    glEnable(GL_SCISSOR_TEST);
    glView->setScissorInPoints(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
  }
}

void ScrollView::afterDraw() {
  _afterDrawCommand.init(_globalZOrder);
  _afterDrawCommand.func = [this] { onAfterDraw(); };
  Director::getInstance()->getRenderer()->addCommand(&_afterDrawCommand);
}

void ScrollView::onAfterDraw() {
  if (!_clippingToBounds) return;
  GLView* glView = Director::getInstance()->getOpenGLView();
  // Restores the saved parent rectangle, or turns the scissor test off when onBeforeDraw turned it
  // on.
  if (_scissorRestored) {
    if (glView) {
      glView->setScissorInPoints(_parentScissorRect.origin.x, _parentScissorRect.origin.y,
                                 _parentScissorRect.size.width, _parentScissorRect.size.height);
    }
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

void ScrollView::visit(Renderer* renderer, const kmMat4& parentTransform,
                       bool parentTransformUpdated) {
  if (!isVisible()) return;
  const bool dirty = parentTransformUpdated || _transformUpdated;
  if (dirty) _modelViewTransform = transform(parentTransform);
  _transformUpdated = false;

  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);
  beforeDraw();
  // Children are taken to be sorted by local z: those below zero are drawn before the view's own
  // draw, the rest after, and all of them fall between the two scissor commands.
  if (!_children.empty()) {
    ssize_t i = 0;
    for (; i < _children.size(); ++i) {
      Node* child = _children.at(i);
      if (child->getLocalZOrder() >= 0) break;
      child->visit(renderer, _modelViewTransform, dirty);
    }
    draw(renderer, _modelViewTransform, dirty);
    for (; i < _children.size(); ++i) {
      _children.at(i)->visit(renderer, _modelViewTransform, dirty);
    }
  } else {
    draw(renderer, _modelViewTransform, dirty);
  }
  afterDraw();
  kmGLPopMatrix();
}

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
  if (!isVisible() || !_container) return false;
  const Rect frame = getViewRect();
  // A touch is refused once a drag has moved, so a drag never turns into a pinch. A touch outside
  // the view rectangle is also refused.
  if (_touches.size() > 2 || _touchMoved || !frame.containsPoint(touch->getLocation())) {
    return false;
  }
  if (std::find(_touches.begin(), _touches.end(), touch) == _touches.end()) {
    _touches.push_back(touch);
  }
  // One touch starts a drag. Two start a pinch, with the midpoint in view space and the finger
  // distance in container space; dragging is turned off for the pinch.
  if (_touches.size() == 1) {
    _touchPoint = convertTouchToNodeSpace(touch);
    _touchMoved = false;
    _dragging = true;
    _scrollDistance = Point::ZERO;
    _touchLength = 0.0f;
  } else if (_touches.size() == 2) {
    const Point first = convertTouchToNodeSpace(_touches[0]);
    const Point second = convertTouchToNodeSpace(_touches[1]);
    _touchPoint = Point((first.x + second.x) / 2, (first.y + second.y) / 2);
    const Point a = _container->convertTouchToNodeSpace(_touches[0]);
    const Point b = _container->convertTouchToNodeSpace(_touches[1]);
    _touchLength = pointDistance(a, b);
    _dragging = false;
  }
  return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
  if (!isVisible() || !_container) return;
  if (std::find(_touches.begin(), _touches.end(), touch) == _touches.end()) return;
  if (_touches.size() == 1 && _dragging) {
    const Point newPoint = convertTouchToNodeSpace(_touches[0]);
    Point moveDistance(newPoint.x - _touchPoint.x, newPoint.y - _touchPoint.y);
    float dis = 0.0f;
    const Point position = _container->getPosition();
    const Point minOffset = minContainerOffset();
    if (_direction == Direction::VERTICAL) {
      dis = moveDistance.y;
      // Rubber-banding applies only while the container is already past the minimum or above 0.
      if (position.y < minOffset.y || position.y > 0) moveDistance.y *= kRubberBand;
    } else if (_direction == Direction::HORIZONTAL) {
      dis = moveDistance.x;
      if (position.x < minOffset.x || position.x > 0) moveDistance.x *= kRubberBand;
    } else {
      dis = std::sqrt(moveDistance.x * moveDistance.x + moveDistance.y * moveDistance.y);
      if (position.y < minOffset.y || position.y > 0) moveDistance.y *= kRubberBand;
      if (position.x < minOffset.x || position.x > 0) moveDistance.x *= kRubberBand;
    }
    // The first move must pass the inch threshold. That move only resets the reference point, so
    // the distance used to pass the threshold is not applied.
    if (!_touchMoved) {
      if (std::fabs(convertDistanceFromPointToInch(dis)) < kMoveInch) return;
      moveDistance = Point::ZERO;
    }
    _touchPoint = newPoint;
    _touchMoved = true;
    if (_dragging) {
      if (_direction == Direction::VERTICAL) {
        moveDistance.x = 0;
      } else if (_direction == Direction::HORIZONTAL) {
        moveDistance.y = 0;
      }
      // The last step is kept; deceleration replays it after release.
      _scrollDistance = moveDistance;
      const Point current = _container->getPosition();
      setContentOffset(Point(current.x + moveDistance.x, current.y + moveDistance.y));
    }
  } else if (_touches.size() == 2 && !_dragging) {
    // Container-space distance shrinks as the scale grows, so the scale always equals the starting
    // scale × screen distance ÷ starting screen distance, and the steps don't compound. For
    // example, spreading fingers from 100 to 150 apart at scale 1 gives 1.5, and a later move at
    // the same spread keeps 1.5.
    const Point a = _container->convertTouchToNodeSpace(_touches[0]);
    const Point b = _container->convertTouchToNodeSpace(_touches[1]);
    const float length = pointDistance(a, b);
    // Two fingers on one point give no length to scale by.
    if (_touchLength > 0.0f) setZoomScale(getZoomScale() * length / _touchLength);
  }
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
  if (!isVisible()) return;
  auto found = std::find(_touches.begin(), _touches.end(), touch);
  if (found != _touches.end()) {
    // Deceleration starts only when a lone moved drag ends. After a pinch the remaining finger
    // doesn't drag until every finger lifts.
    if (_touches.size() == 1 && _touchMoved) {
      schedule(scheduleSelector(&ScrollView::deaccelerateScrolling));
    }
    _touches.erase(found);
  }
  if (_touches.empty()) {
    _dragging = false;
    _touchMoved = false;
  }
}

// A cancelled touch is dropped without deceleration.
void ScrollView::onTouchCancelled(Touch* touch, Event*) {
  if (!isVisible()) return;
  auto found = std::find(_touches.begin(), _touches.end(), touch);
  if (found != _touches.end()) _touches.erase(found);
  if (_touches.empty()) {
    _dragging = false;
    _touchMoved = false;
  }
}

Rect ScrollView::getViewRect() {
  // Only scale factors are gathered along the parents. A negative total scale flips the origin so
  // the size stays positive; for example, world x 300, a 200-wide view and scale -1 give x 100 and
  // width 200.
  Point screenPos = convertToWorldSpace(Point::ZERO);
  float scaleX = getScaleX();
  float scaleY = getScaleY();
  for (Node* parent = _parent; parent; parent = parent->getParent()) {
    scaleX *= parent->getScaleX();
    scaleY *= parent->getScaleY();
  }
  if (scaleX < 0.0f) {
    screenPos.x += _viewSize.width * scaleX;
    scaleX = -scaleX;
  }
  if (scaleY < 0.0f) {
    screenPos.y += _viewSize.height * scaleY;
    scaleY = -scaleY;
  }
  return Rect(screenPos.x, screenPos.y, _viewSize.width * scaleX, _viewSize.height * scaleY);
}

}  // namespace kite::extension
