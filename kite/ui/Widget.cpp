/*
 * Base UI widget: touch input, press-state visuals, size and position in absolute or
 * percent-of-parent terms, layout parameters and cloning. A one-by-one touch listener, made while
 * touch is enabled, calls the onTouch methods. Those methods hit-test, set the focus, report the
 * phase up the parent widgets through checkChildInfo, and then call the target and selector pair.
 * Each size change flows into onSizeChanged, which sets the content size and lays out every widget
 * child against this widget's layout size. clone builds a subclass instance with
 * createCloneInstance, copies properties, then copies the widget children recursively.
 */
#include "kite/ui/Widget.h"

#include <vector>

#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"
#include "kite/ui/Layout.h"

namespace kite::ui {

Widget* Widget::create() {
  auto* widget = new Widget();
  return autoreleasedOrNull(widget, widget->init());
}

Ref* Widget::createInstance() { return create(); }

Widget::Widget() = default;

Widget::~Widget() {
  // The touch target and selector are only cleared here, never released, because
  // addTouchEventListener never retains them.
  ScriptEngineManager::removeObjectAllHandlers(_touchEventListener);
  _touchEventListener = nullptr;
  _touchEventSelector = nullptr;
  // Removes the dispatcher listener and drops its retain if touch was on; does nothing if it was
  // already off.
  setTouchEnabled(false);
  if (_scriptObjects) _scriptObjects->release();
  // Each non-null slot holds the retain taken in setLayoutParameter.
  for (LayoutParameter* parameter : _layoutParameters) {
    if (parameter) parameter->release();
  }
}

// Holds one retain on the current object; null clears it, and setting the same object again
// changes nothing.
void Widget::setScriptObjects(Ref* objects) {
  if (objects == _scriptObjects) return;
  if (objects) objects->retain();
  if (_scriptObjects) _scriptObjects->release();
  _scriptObjects = objects;
}

bool Widget::init() {
  if (!ProtectedNode::init()) return false;
  // Runs before the press-state and size steps below, which call virtual hooks that may use the
  // renderers.
  initRenderer();
  _bright = true;
  _brightStyle = BRIGHT_NORMAL;
  onPressStateChangedToNormal();
  ignoreContentAdaptWithSize(true);
  setAnchorPoint(Point(0.5f, 0.5f));
  return true;
}

std::string Widget::getDescription() const { return "Widget"; }

void Widget::onEnter() {
  // Done before the base onEnter so percent sizes and positions resolve against the parent the
  // widget has just joined.
  updateSizeAndPosition();
  ProtectedNode::onEnter();
}

void Widget::onExit() {
  // Stops the per-frame update a subclass may have scheduled, so it does not run while the widget
  // is out of the scene.
  unscheduleUpdate();
  ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const kmMat4& parentTransform, bool parentTransformUpdated) {
  // A disabled widget draws neither itself nor any child, and skips its renderer adaptation.
  if (!_enabled) return;
  adaptRenderers();
  ProtectedNode::visit(renderer, parentTransform, parentTransformUpdated);
}

// --- State passed down ---

void Widget::setEnabled(bool enabled) {
  // Reaches only widget children in both child lists; a non-widget child and everything under it
  // keeps its state.
  _enabled = enabled;
  for (Node* child : _children) {
    if (auto* widget = dynamic_cast<Widget*>(child)) widget->setEnabled(enabled);
  }
  for (Node* child : _protectedChildren) {
    if (auto* widget = dynamic_cast<Widget*>(child)) widget->setEnabled(enabled);
  }
}

Widget* Widget::getChildByName(const char* name) {
  // A null name matches a child with an empty name. Only direct children in the public list are
  // searched, and the first match wins.
  const std::string wanted = name ? name : "";
  for (Node* child : _children) {
    auto* widget = dynamic_cast<Widget*>(child);
    if (widget && widget->_name == wanted) return widget;
  }
  return nullptr;
}

void Widget::setFlippedX(bool flippedX) {
  _flippedX = flippedX;
  updateFlippedX();
}

void Widget::setFlippedY(bool flippedY) {
  _flippedY = flippedY;
  updateFlippedY();
}

void Widget::setColor(const Color3B& color) {
  // Stored first so the virtual hook reads the new value when it pushes it to the renderers.
  _color = color;
  updateTextureColor();
}

void Widget::setOpacity(uint8_t opacity) {
  _opacity = opacity;
  updateTextureOpacity();
}

void Widget::applyColorToRenderer(Node* renderer) { renderer->setColor(_color); }
void Widget::applyOpacityToRenderer(Node* renderer) { renderer->setOpacity(_opacity); }
void Widget::applyColorAndOpacityToRenderer(Node* renderer) {
  renderer->setColor(_color);
  renderer->setOpacity(_opacity);
}

// --- Touch ---

void Widget::setTouchEnabled(bool enabled) {
  // Repeated calls with the same value do nothing, so at most one listener exists at a time.
  if (enabled == _touchEnabled) return;
  _touchEnabled = enabled;
  if (enabled) {
    _touchListener = EventListenerTouchOneByOne::create();
    // Keeps the listener alive while it is off the dispatcher, until the release when touch is
    // turned off.
    _touchListener->retain();
    // A touch this widget claims in onTouchBegan is not offered to the listeners below it.
    _touchListener->setSwallowTouches(true);
    // The lambdas capture this unretained; the destructor turns touch off, which removes the
    // listener first.
    _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    _touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    if (_eventDispatcher)
      _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
  } else {
    if (_eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
    _touchListener->release();
    _touchListener = nullptr;
  }
}

// Replaces any previous pair; the target is not retained.
void Widget::addTouchEventListener(Ref* target, TouchEventSelector selector) {
  _touchEventListener = target;
  _touchEventSelector = selector;
}

void Widget::sendTouchEvent(TouchEventType type) {
  // Nothing is sent unless both the target and the selector are set.
  if (_touchEventListener && _touchEventSelector) {
    (_touchEventListener->*_touchEventSelector)(this, type);
  }
}

void Widget::pushDownEvent() { sendTouchEvent(TOUCH_BEGAN); }
void Widget::moveEvent() { sendTouchEvent(TOUCH_MOVED); }
void Widget::releaseUpEvent() { sendTouchEvent(TOUCH_ENDED); }
void Widget::cancelUpEvent() { sendTouchEvent(TOUCH_CANCELED); }

// Tests the point in node space against the content rectangle at the origin; with content 100x40,
// local (50,20) hits and (120,20) misses.
bool Widget::hitTest(const Point& worldPoint) {
  const Point local = convertToNodeSpace(worldPoint);
  return Rect(0, 0, _contentSize.width, _contentSize.height).containsPoint(local);
}

// Walks up while the ancestors are widgets and stops with true at the first one that is not. Any
// clipping Layout on the way whose hitTest misses the point rejects it, so a child scrolled
// outside its clipping parent cannot be touched.
bool Widget::clippingParentAreaContainPoint(const Point& worldPoint) {
  Node* ancestor = _parent;
  while (ancestor) {
    auto* widget = dynamic_cast<Widget*>(ancestor);
    if (!widget) return true;
    auto* layout = dynamic_cast<Layout*>(widget);
    if (layout && layout->isClippingEnabled() && !layout->hitTest(worldPoint)) return false;
    ancestor = ancestor->getParent();
  }
  return true;
}

void Widget::checkChildInfo(int handleState, Widget* sender, const Point& touchPoint) {
  // The base class only forwards the report up the chain, until a widget that overrides this
  // method takes it.
  if (Widget* parent = getParentWidget()) parent->checkChildInfo(handleState, sender, touchPoint);
}

// A touch callback may remove this widget (or its parent) from the tree: the widget stays
// alive until the handler returns.
namespace {
// Holds a retain on the widget for the guard's lifetime.
class WidgetTouchGuard {
 public:
  explicit WidgetTouchGuard(Widget* widget) : _widget(widget) { _widget->retain(); }
  ~WidgetTouchGuard() { _widget->release(); }
  WidgetTouchGuard(const WidgetTouchGuard&) = delete;
  WidgetTouchGuard& operator=(const WidgetTouchGuard&) = delete;

 private:
  Widget* _widget;
};
}  // namespace

bool Widget::onTouchBegan(Touch* touch, Event*) {
  // Reset on every new touch, so a failed test never leaves an earlier hit standing.
  _hitted = false;
  if (isVisible() && _opacity != 0 && _enabled && _touchEnabled) {
    for (Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
      // A hidden ancestor hides this widget, even if the widget itself is visible.
      if (!ancestor->isVisible()) return false;
    }
    _touchStartPos = touch->getLocation();
    if (hitTest(_touchStartPos) && clippingParentAreaContainPoint(_touchStartPos)) {
      _hitted = true;
    }
  }
  if (!_hitted) return false;
  // Taken only after a hit, ahead of the callbacks that may remove the widget.
  WidgetTouchGuard guard(this);
  // Focus is set before the parent hears of the touch, so a scrolling parent can clear it later on
  // a long move.
  setFocused(true);
  if (Widget* parent = getParentWidget()) parent->checkChildInfo(TOUCH_BEGAN, this, _touchStartPos);
  pushDownEvent();
  return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
  WidgetTouchGuard guard(this);
  // A parent may clear the focus here, as interceptChildTouch does past its cancel offset, which
  // turns the coming end into a cancel.
  _touchMovePos = touch->getLocation();
  if (Widget* parent = getParentWidget()) parent->checkChildInfo(TOUCH_MOVED, this, _touchMovePos);
  moveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event*) {
  WidgetTouchGuard guard(this);
  _touchEndPos = touch->getLocation();
  // Read before it is cleared: a touch that kept the focus ends as TOUCH_ENDED, and one that lost
  // it ends as TOUCH_CANCELED.
  const bool focused = _focused;
  setFocused(false);
  if (Widget* parent = getParentWidget()) parent->checkChildInfo(TOUCH_ENDED, this, _touchEndPos);
  if (focused) {
    releaseUpEvent();
  } else {
    cancelUpEvent();
  }
}

// Unlike an end, a cancel is not reported to the parent widgets.
void Widget::onTouchCancelled(Touch*, Event*) {
  WidgetTouchGuard guard(this);
  setFocused(false);
  cancelUpEvent();
}

// --- Press state ---

void Widget::setFocused(bool focused) {
  // While not bright, each change of focus shows the disabled state. While bright, a style already
  // in place is not shown again.
  if (focused == _focused) return;
  _focused = focused;
  if (!_bright) {
    onPressStateChangedToDisabled();
  } else if (focused) {
    if (_brightStyle == BRIGHT_HIGHLIGHT) return;
    _brightStyle = BRIGHT_HIGHLIGHT;
    onPressStateChangedToPressed();
  } else {
    if (_brightStyle == BRIGHT_NORMAL) return;
    _brightStyle = BRIGHT_NORMAL;
    onPressStateChangedToNormal();
  }
}

void Widget::setBright(bool bright) {
  // Always runs the hook, even when the value is unchanged. Going dark keeps the old style, and
  // going bright resets it to normal.
  _bright = bright;
  if (bright) {
    _brightStyle = BRIGHT_NORMAL;
    onPressStateChangedToNormal();
  } else {
    onPressStateChangedToDisabled();
  }
}

void Widget::setBrightStyle(int style) {
  // A style other than normal or highlight is stored, but no hook runs for it.
  if (style == _brightStyle) return;
  _brightStyle = style;
  if (style == BRIGHT_NORMAL) {
    onPressStateChangedToNormal();
  } else if (style == BRIGHT_HIGHLIGHT) {
    onPressStateChangedToPressed();
  }
}

// --- Size and position ---

Widget* Widget::getParentWidget() { return dynamic_cast<Widget*>(_parent); }

// The parent widget's layout size, else a non-widget parent's content size, else zero with no
// parent.
Size Widget::parentSizeForLayout() {
  if (Widget* parent = getParentWidget()) return parent->getLayoutSize();
  return _parent ? _parent->getContentSize() : Size();
}

namespace {
// A fraction of a parent extent; 0 where the parent has no extent.
float widgetFractionOf(float value, float extent) { return extent > 0 ? value / extent : 0; }
}  // namespace

// The custom size is always kept. The shown size is the renderer's while size is ignored. The
// percent follows only while running: custom 100x50 in a 400x200 parent gives (0.25, 0.25). This
// uses the parent's size, not its layout size.
void Widget::setSize(const Size& size) {
  _customSize = size;
  _size = _ignoreSize ? getVirtualRendererSize() : size;
  if (_running) {
    Size parentSize;
    if (Widget* parent = getParentWidget()) {
      parentSize = parent->getSize();
    } else if (_parent) {
      parentSize = _parent->getContentSize();
    }
    _sizePercent = Point(widgetFractionOf(_customSize.width, parentSize.width),
                         widgetFractionOf(_customSize.height, parentSize.height));
  }
  onSizeChanged();
}

void Widget::setSizePercent(const Point& percent) {
  _sizePercent = percent;
  // When not running the custom size stays, and the percent is applied at the next layout.
  Size computed = _customSize;
  if (_running) {
    Size parentSize;
    if (Widget* parent = getParentWidget()) {
      parentSize = parent->getSize();
    } else if (_parent) {
      parentSize = _parent->getContentSize();
    }
    // Percent (0.5, 0.25) of a 400x200 parent gives 200x50.
    computed = Size(parentSize.width * percent.x, parentSize.height * percent.y);
  }
  _size = _ignoreSize ? getVirtualRendererSize() : computed;
  _customSize = computed;
  onSizeChanged();
}

void Widget::updateSizeAndPosition() { updateSizeAndPosition(parentSizeForLayout()); }

void Widget::updateSizeAndPosition(const Size& parentSize) {
  // In percent mode the size follows the percent; in absolute mode the percent follows the size.
  // The position below works the same way.
  if (_sizeType == SIZE_PERCENT) {
    const Size computed(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
    _size = _ignoreSize ? getVirtualRendererSize() : computed;
    _customSize = computed;
  } else if (_sizeType == SIZE_ABSOLUTE) {
    _size = _ignoreSize ? getVirtualRendererSize() : _customSize;
    _sizePercent = Point(widgetFractionOf(_customSize.width, parentSize.width),
                         widgetFractionOf(_customSize.height, parentSize.height));
  }
  // Children are laid out before this widget moves, since they depend only on its size.
  onSizeChanged();
  Point position = getPosition();
  if (_positionType == POSITION_PERCENT) {
    position = Point(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
  } else if (_positionType == POSITION_ABSOLUTE) {
    if (parentSize.width <= 0 || parentSize.height <= 0) {
      _positionPercent = Point::ZERO;
    } else {
      // Position (100, 50) in a 400x200 parent gives percent (0.25, 0.25).
      _positionPercent = Point(position.x / parentSize.width, position.y / parentSize.height);
    }
  }
  setPosition(position);
}

void Widget::setPosition(const Point& position) {
  // The percent is kept in step only while running under a parent widget; a parent with a zero
  // side gives percent zero.
  if (_running) {
    if (Widget* parent = getParentWidget()) {
      const Size& parentSize = parent->getSize();
      if (parentSize.width <= 0 || parentSize.height <= 0) {
        _positionPercent = Point::ZERO;
      } else {
        _positionPercent = Point(position.x / parentSize.width, position.y / parentSize.height);
      }
    }
  }
  ProtectedNode::setPosition(position);
}

void Widget::setPositionPercent(const Point& percent) {
  _positionPercent = percent;
  // Outside a running parent widget the percent is only stored, and updateSizeAndPosition places
  // it later.
  if (_running) {
    if (Widget* parent = getParentWidget()) {
      const Size& parentSize = parent->getSize();
      setPosition(Point(parentSize.width * percent.x, parentSize.height * percent.y));
    }
  }
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
  // Switching picks the renderer's size or the stored custom size as the shown size.
  if (ignore == _ignoreSize) return;
  _ignoreSize = ignore;
  _size = ignore ? getVirtualRendererSize() : _customSize;
  onSizeChanged();
}

void Widget::adaptSizeToRenderer(const Size& rendererSize) {
  // While size is not ignored, the custom size wins over the renderer's size.
  _size = _ignoreSize ? rendererSize : _customSize;
  onSizeChanged();
}

void Widget::onSizeChanged() {
  setContentSize(_size);
  // This widget is each child's parent widget: its layout size is what the child measures
  // itself against.
  const Size layoutSize = getLayoutSize();
  // Non-widget children keep their size and position.
  for (auto at = _children.begin(); at != _children.end(); ++at) {
    prefetchAhead(at, _children.end());
    if (auto* widget = dynamic_cast<Widget*>(*at)) widget->updateSizeAndPosition(layoutSize);
  }
}

float Widget::getLeftInParent() {
  // Position x 100, anchor 0.5, width 40 and scale 2 give a left edge of 60, and getRightInParent
  // gives 140.
  return getPosition().x - getAnchorPoint().x * _size.width * getScaleX();
}

float Widget::getBottomInParent() {
  return getPosition().y - getAnchorPoint().y * _size.height * getScaleY();
}

float Widget::getRightInParent() { return getLeftInParent() + _size.width * getScaleX(); }

float Widget::getTopInParent() { return getBottomInParent() + _size.height * getScaleY(); }

Point Widget::getWorldPosition() {
  // The anchor point in content space, converted to world space.
  return convertToWorldSpace(
      Point(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height));
}

// --- Layout parameters ---

void Widget::setLayoutParameter(LayoutParameter* parameter) {
  // A null parameter, an out-of-range type or a class that does not match its slot is ignored, and
  // the slot keeps its old value.
  if (!parameter) return;
  const int type = parameter->getLayoutType();
  if (type < 0 || type >= static_cast<int>(_layoutParameters.size())) return;
  // The typed getters rely on the class matching the slot.
  if ((type == LAYOUT_PARAMETER_LINEAR && !dynamic_cast<LinearLayoutParameter*>(parameter)) ||
      (type == LAYOUT_PARAMETER_RELATIVE && !dynamic_cast<RelativeLayoutParameter*>(parameter))) {
    return;
  }
  // Retained before the old one is released, so setting the same parameter again does not free it.
  parameter->retain();
  if (LayoutParameter* old = _layoutParameters[type]) old->release();
  _layoutParameters[type] = parameter;
}

LayoutParameter* Widget::getLayoutParameter(int type) {
  if (type < 0 || type >= static_cast<int>(_layoutParameters.size())) return nullptr;
  return _layoutParameters[type];
}

// --- Cloning ---

Widget* Widget::createCloneInstance() { return create(); }

Widget* Widget::clone() {
  // Virtual, so the copy has the model's subclass; properties are copied before the children.
  Widget* instance = createCloneInstance();
  instance->copyPropertiesFrom(this);
  instance->copyClonedWidgetChildren(this);
  return instance;
}

void Widget::copyClonedWidgetChildren(Widget* model) {
  // A copy of the list: a container's addChild may not change the model's children, but
  // cloning a widget into itself would.
  const std::vector<Node*> children(model->getChildren().begin(), model->getChildren().end());
  for (Node* child : children) {
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget) continue;
    // Each widget child is copied recursively; non-widget children are left out of the clone.
    Widget* copy = widget->createCloneInstance();
    copy->copyPropertiesFrom(widget);
    copy->copyClonedWidgetChildren(widget);
    addChild(copy);
  }
}

void Widget::copyPropertiesFrom(Widget* model) {
  if (!model) return;
  setEnabled(model->isEnabled());
  setVisible(model->isVisible());
  // Bright is copied directly and its hook runs, so the copy starts in the normal or disabled look
  // whatever the model's press state.
  _bright = model->_bright;
  if (_bright) {
    _brightStyle = BRIGHT_NORMAL;
    onPressStateChangedToNormal();
  } else {
    onPressStateChangedToDisabled();
  }
  setTouchEnabled(model->isTouchEnabled());
  setLocalZOrder(model->getLocalZOrder());
  setTag(model->getTag());
  _name = model->_name;
  _actionTag = model->_actionTag;
  _ignoreSize = model->_ignoreSize;
  _size = model->_size;
  _customSize = model->_customSize;
  // Runs after the size fields are copied, so subclass copying sees them, and before the size and
  // position modes are.
  copySpecialProperties(model);
  _sizeType = model->_sizeType;
  _sizePercent = model->_sizePercent;
  _positionType = model->_positionType;
  _positionPercent = model->_positionPercent;
  setPosition(model->getPosition());
  setAnchorPoint(model->getAnchorPoint());
  setScaleX(model->getScaleX());
  setScaleY(model->getScaleY());
  setRotation(model->getRotation());
  setRotationSkewX(model->getRotationSkewX());
  setRotationSkewY(model->getRotationSkewY());
  setFlippedX(model->isFlippedX());
  setFlippedY(model->isFlippedY());
  setColor(model->getColor());
  setOpacity(model->getOpacity());
  for (LayoutParameter* parameter : model->_layoutParameters) {
    // Each parameter is cloned, so the copy and the model never share a parameter.
    if (parameter) setLayoutParameter(parameter->clone());
  }
  // Applies the copied size to the content and lays out the children.
  onSizeChanged();
}

}  // namespace kite::ui
