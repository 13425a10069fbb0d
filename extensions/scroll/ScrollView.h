#pragma once

#include <string>
#include <vector>

#include "kite/2d/Layer.h"
#include "kite/2d/actions/ActionTween.h"
#include "kite/renderer/CustomCommand.h"

namespace kite {
class EventListenerTouchOneByOne;
}

namespace kite::extension {

class ScrollView;

// Hears every scroll and zoom of a scroll view.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView* view) = 0;
  virtual void scrollViewDidZoom(ScrollView* view) = 0;
};

// A window of fixed size (the view size) onto a larger child, the container. One finger
// drags the container, which glides on after release and bounces back from its edges; two
// fingers zoom it between the zoom limits. Drawing of the container is clipped to the view
// with the scissor test, intersected with a scissor already in force. The delegate is
// borrowed. `create` returns an autoreleased view or null. Main thread only.
class ScrollView : public Layer, public ActionTweenDelegate {
 public:
  enum class Direction { NONE = -1, HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };

  static ScrollView* create(Size size, Node* container = nullptr);
  static ScrollView* create();
  ScrollView();
  ~ScrollView() override;

  bool init() override;
  bool initWithViewSize(Size size, Node* container = nullptr);

  // Animated: over 0.15 s. Otherwise clamped when not bounceable, then the delegate hears it.
  void setContentOffset(Point offset, bool animated = false);
  Point getContentOffset();
  void setContentOffsetInDuration(Point offset, float dt);
  void setZoomScale(float scale);
  void setZoomScale(float scale, bool animated);
  float getZoomScale();
  void setZoomScaleInDuration(float scale, float dt);
  Point minContainerOffset();
  Point maxContainerOffset();
  bool isNodeVisible(Node* node);
  void pause(Ref* sender);
  void resume(Ref* sender);

  void setTouchEnabled(bool enabled);
  bool isTouchEnabled() const { return _scrollTouchListener != nullptr; }
  bool isDragging() const { return _dragging; }
  bool isTouchMoved() const { return _touchMoved; }
  bool isBounceable() const { return _bounceable; }
  void setBounceable(bool bounceable) { _bounceable = bounceable; }
  Size getViewSize() const { return _viewSize; }
  void setViewSize(Size size);
  Node* getContainer() { return _container; }
  // Replaces every child by the node; null is ignored.
  void setContainer(Node* container);
  Direction getDirection() const { return _direction; }
  virtual void setDirection(Direction direction) { _direction = direction; }
  ScrollViewDelegate* getDelegate() { return _delegate; }
  void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }
  // Keeps the object behind a delegate alive (retained) until replaced or the view goes;
  // the script delegates are kept this way.
  void retainDelegateObject(Ref* object);
  void updateInset();
  bool isClippingToBounds() { return _clippingToBounds; }
  void setClippingToBounds(bool clipping) { _clippingToBounds = clipping; }
  float getMinScale() const { return _minScale; }
  float getMaxScale() const { return _maxScale; }
  // Zoom limits (both 1 after init).
  void setMinScale(float minScale) { _minScale = minScale; }
  void setMaxScale(float maxScale) { _maxScale = maxScale; }

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;

  // The container's size, not the view's.
  void setContentSize(const Size& size) override;
  const Size& getContentSize() const override;
  void visit(Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using Node::addChild;
  using Node::visit;
  void addChild(Node* child, int zOrder, int tag) override;
  // Key "zoomScale": the zoom.
  void updateTweenAction(float value, const std::string& key) override;

 protected:
  void relocateContainer(bool animated);
  void deaccelerateScrolling(float dt);
  void performedAnimatedScroll(float dt);
  void stoppedAnimatedScroll(Node* node);
  void beforeDraw();
  void onBeforeDraw();
  void afterDraw();
  void onAfterDraw();
  Rect getViewRect();

  ScrollViewDelegate* _delegate = nullptr;
  Direction _direction = Direction::BOTH;
  bool _dragging = false;
  Node* _container = nullptr;  // retained, and a child
  bool _touchMoved = false;
  Point _maxInset;
  Point _minInset;
  bool _bounceable = false;
  bool _clippingToBounds = false;
  Point _scrollDistance;
  Point _touchPoint;
  float _touchLength = 0;
  std::vector<Touch*> _touches;
  Size _viewSize;
  float _minScale = 0;
  float _maxScale = 0;
  Rect _parentScissorRect;
  bool _scissorRestored = false;
  Ref* _delegateObject = nullptr;
  EventListenerTouchOneByOne* _scrollTouchListener = nullptr;  // retained
  CustomCommand _beforeDrawCommand;
  CustomCommand _afterDrawCommand;
};

}  // namespace kite::extension
