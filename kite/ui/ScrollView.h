#pragma once

#include "kite/ui/Layout.h"
#include "kite/ui/UIScrollInterface.h"

namespace kite::ui {

// Axes along which a scroll view scrolls; stored as a plain int.
enum ScrollViewDirection {
  SCROLLVIEW_DIR_NONE = 0,
  SCROLLVIEW_DIR_VERTICAL = 1,
  SCROLLVIEW_DIR_HORIZONTAL = 2,
  SCROLLVIEW_DIR_BOTH = 3
};

// The scroll view's event codes, in the order they are numbered.
enum ScrollViewEventType {
  SCROLLVIEW_EVENT_SCROLLED_TO_TOP = 0,
  SCROLLVIEW_EVENT_SCROLLED_TO_BOTTOM = 1,
  SCROLLVIEW_EVENT_SCROLLED_TO_LEFT = 2,
  SCROLLVIEW_EVENT_SCROLLED_TO_RIGHT = 3,
  SCROLLVIEW_EVENT_SCROLLING = 4,
  SCROLLVIEW_EVENT_BOUNCE_TOP = 5,
  SCROLLVIEW_EVENT_BOUNCE_BOTTOM = 6,
  SCROLLVIEW_EVENT_BOUNCE_LEFT = 7,
  SCROLLVIEW_EVENT_BOUNCE_RIGHT = 8
};

// Called as (target->*selector)(sender scroll view, ScrollViewEventType code); a virtual
// member of the target's class is honoured.
using ScrollViewEventSelector = void (Ref::*)(Ref*, ScrollViewEventType);

// A window onto a larger inner container. The view's only own child is the inner
// container (a Layout); every child added to the view goes into it, and scrolling moves it
// inside the view, whose clipping (on after `create`) hides what lies outside. The inner
// container is never smaller than the view; its position lies between (W − w, H − h) and
// (0, 0) at rest (W × H the view, w × h the container).
//
// Touch: a drag on the view, or on a child widget once it moved more than 5 points from
// where it began (the child then loses its pressed state), moves the container along the
// view's direction, stopped at the ends (or a third of the view past them with bounce on).
// A release after more than 0.016 s of press starts an inertia that decelerates at 1000
// points/s² from the press's average speed (at most 1000 points/s); content past an end
// springs back in 0.2 s. The per-frame update runs while the view is in the running scene.
//
// `create` returns an autoreleased view, or null when `init` fails. The event target is not
// retained; its Lua handlers are dropped with the view. Main thread only.
class ScrollView : public Layout, public UIScrollInterface {
 public:
  static ScrollView* create();
  // The editor class registry's constructor, registered as "ScrollView".
  static Ref* createInstance();

  ScrollView();
  ~ScrollView() override;

  // --- Node operations, forwarded to the inner container ---
  std::string getDescription() const override;  // "ScrollView"
  void addChild(Node* child) override;
  void addChild(Node* child, int localZOrder) override;
  void addChild(Node* child, int localZOrder, int tag) override;
  Node* getChildByTag(int tag) const override;
  Vector<Node*>& getChildren() override;
  const Vector<Node*>& getChildren() const override;
  ssize_t getChildrenCount() const override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildren() override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  Widget* getChildByName(const char* name) override;
  void onEnter() override;
  // Auto-scroll step, then bounce step, then the slide time of a press.
  void update(float dt) override;
  bool init() override;

  // --- Layout operations: the inner container places the view's children ---
  void setLayoutType(int type) override;
  int getLayoutType() const override;
  // Clears the view's own dirty flag; places nothing.
  void doLayout() override;

  // --- Inner container, direction, flags ---
  // Never smaller than the view; keeps the top (or left) content edge in place.
  void setInnerContainerSize(const Size& size);
  const Size& getInnerContainerSize() const;
  Layout* getInnerContainer() const { return _innerContainer; }
  // Stored unchecked; a value other than 1, 2 or 3 scrolls on no axis.
  virtual void setDirection(int direction);
  int getDirection() const { return _direction; }
  void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
  bool isBounceEnabled() const { return _bounceEnabled; }
  void setInertiaScrollEnabled(bool enabled) { _inertiaScrollEnabled = enabled; }
  bool isInertiaScrollEnabled() const { return _inertiaScrollEnabled; }

  // --- Jumps and timed scrolls. Percent 0 is the top (or left) end, 100 the bottom (or
  // right) end. The corner and two-axis forms act only with direction 3. A time of 0 or
  // less jumps. ---
  void jumpToBottom();
  void jumpToTop();
  void jumpToLeft();
  void jumpToRight();
  void jumpToTopLeft();
  void jumpToTopRight();
  void jumpToBottomLeft();
  void jumpToBottomRight();
  void jumpToPercentVertical(float percent);
  void jumpToPercentHorizontal(float percent);
  void jumpToPercentBothDirection(const Point& percent);
  void scrollToBottom(float time, bool attenuated);
  void scrollToTop(float time, bool attenuated);
  void scrollToLeft(float time, bool attenuated);
  void scrollToRight(float time, bool attenuated);
  void scrollToTopLeft(float time, bool attenuated);
  void scrollToTopRight(float time, bool attenuated);
  void scrollToBottomLeft(float time, bool attenuated);
  void scrollToBottomRight(float time, bool attenuated);
  void scrollToPercentVertical(float percent, float time, bool attenuated);
  void scrollToPercentHorizontal(float percent, float time, bool attenuated);
  void scrollToPercentBothDirection(const Point& percent, float time, bool attenuated);
  // Puts the container at the destination, clamped to the content's far ends on the
  // view's axes (a positive coordinate is used as given).
  void jumpToContainerPosition(const Point& destination);
  // Moves the container there over `time` seconds, slowing evenly to rest when
  // `attenuated`, else at constant speed; a time of 0 or less jumps at once.
  void startAutoScrollToDestination(const Point& destination, float time, bool attenuated);

  // --- Events: replaces the pair; the target is not retained ---
  void addEventListenerScrollView(Ref* target, ScrollViewEventSelector selector);

  // --- Touch ---
  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;
  void checkChildInfo(int handleState, Widget* sender, const Point& touchPoint) override;
  void handlePressLogic(const Point& touchPoint) override;
  void handleMoveLogic(const Point& touchPoint) override;
  void handleReleaseLogic(const Point& touchPoint) override;
  void interceptTouchEvent(int handleState, Widget* sender, const Point& touchPoint) override;

  // Moves the container by the offsets without bounds.
  virtual void moveChildren(float offsetX, float offsetY);
  // The bounded drag step: sends the scrolling event, cuts the offsets at the boundaries
  // (sending the edge events) and moves; true when the whole step was made.
  virtual bool scrollChildren(float touchOffsetX, float touchOffsetY);

  // Set by every move or resize of the inner container; subclasses read and clear it.
  bool isInnerContainerChanged() const { return _innerContainerChanged; }
  void setInnerContainerChanged(bool changed) { _innerContainerChanged = changed; }

  // State of the motion, for subclasses and tests.
  bool isAutoScrolling() const { return _autoScroll; }
  float getAutoScrollSpeed() const { return _autoScrollOriginalSpeed; }
  const Point& getAutoScrollDirection() const { return _autoScrollDir; }
  bool isBouncing() const { return _bouncing; }
  float getBounceSpeed() const { return _bounceOriginalSpeed; }
  float getSlideTime() const { return _slidTime; }
  float getChildFocusCancelOffset() const { return _childFocusCancelOffset; }

 protected:
  void onSizeChanged() override;
  void initRenderer() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void copyClonedWidgetChildren(Widget* model) override;

  // Starts the inertia of a release (or the bounce-back that replaces it).
  virtual void endRecordSlidAction();
  // After every move of the inner container; nothing here.
  virtual void onChildrenMoved() {}

  void fireScrollViewEvent(int code);
  void stopAutoScroll();
  void stopBounce();
  void stepAutoScroll(float dt);
  // False when the step reaches the destination (and was shortened to end there).
  bool clampOffsetToDestination(float& offsetX, float& offsetY);
  bool startBounceIfNeeded();
  void updateBounceFlags();
  void stepBounce(float dt);
  bool moveByBounceOffset(float offsetX, float offsetY);

  Layout* _innerContainer = nullptr;
  bool _innerContainerChanged = false;
  int _direction = SCROLLVIEW_DIR_VERTICAL;
  Point _touchBeganPoint;
  Point _touchMovedPoint;
  Point _touchEndedPoint;
  Point _touchMovingPoint;
  Point _autoScrollDir;
  float _topBoundary = 0;
  float _bottomBoundary = 0;
  float _leftBoundary = 0;
  float _rightBoundary = 0;
  float _bounceTopBoundary = 0;
  float _bounceBottomBoundary = 0;
  float _bounceLeftBoundary = 0;
  float _bounceRightBoundary = 0;
  bool _autoScroll = false;
  float _autoScrollAddUpTime = 0;
  float _autoScrollOriginalSpeed = 0;
  float _autoScrollAcceleration = -1000.0f;
  bool _isAutoScrollSpeedAttenuated = false;
  bool _needCheckAutoScrollDestination = false;
  Point _autoScrollDestination;
  bool _bePressed = false;
  float _slidTime = 0;
  Point _moveChildPoint;
  float _childFocusCancelOffset = 5.0f;
  bool _leftBounceNeeded = false;
  bool _topBounceNeeded = false;
  bool _rightBounceNeeded = false;
  bool _bottomBounceNeeded = false;
  bool _bounceEnabled = false;
  bool _bouncing = false;
  Point _bounceDir;
  float _bounceOriginalSpeed = 0;
  bool _inertiaScrollEnabled = true;
  Ref* _scrollViewEventListener = nullptr;
  ScrollViewEventSelector _scrollViewEventSelector = nullptr;
};

}  // namespace kite::ui
