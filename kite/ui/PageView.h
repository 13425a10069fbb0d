#pragma once

#include "kite/base/Vector.h"
#include "kite/ui/Layout.h"
#include "kite/ui/UIScrollInterface.h"

namespace kite::ui {

enum PageViewEventType { PAGEVIEW_EVENT_TURNING = 0 };

// Called as (target->*selector)(sender page view, PageViewEventType code).
using PageViewEventSelector = void (Ref::*)(Ref*, PageViewEventType);

// Shows one page at a time out of a horizontal row of pages, each a Layout of the view's
// size and a direct child of the view: page i stands at (W × (i − current index), 0). A
// horizontal drag moves all pages (stopped at the first and last page); a release turns
// to the neighbour when the current page was dragged at least half the width, else springs
// back, in 0.2 s at constant speed, and sends the page-turning event when that ends. A
// child's touch is taken over once it moved more than 5 points sideways.
//
// Operations with a null page, an index out of range or a widget that is not a container
// are ignored. The view retains its pages; the event target is not retained. Placing is
// its own: the layout type is always 0. Main thread only.
class PageView : public Layout, public UIScrollInterface {
 public:
  static PageView* create();
  // The editor class registry's constructor, registered as "PageView".
  static Ref* createInstance();

  PageView();
  ~PageView() override;

  std::string getDescription() const override;  // "PageView"
  bool init() override;
  void onEnter() override;
  // Runs the page-turn animation.
  void update(float dt) override;
  // A page among the children also leaves the page list.
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildren() override;
  void removeAllChildrenWithCleanup(bool cleanup) override;

  // Refused: the pages are placed by the view.
  void setLayoutType(int) override {}
  int getLayoutType() const override { return LAYOUT_ABSOLUTE; }
  void doLayout() override;

  // --- Pages ---
  void addPage(Layout* page);
  // An index at or past the count appends.
  void insertPage(Layout* page, int index);
  // To page `pageIdx`; past the last page a new page is made only with `forceCreate`.
  void addWidgetToPage(Widget* widget, ssize_t pageIdx, bool forceCreate);
  void removePage(Layout* page);
  void removePageAtIndex(ssize_t index);
  void removeAllPages();
  Vector<Layout*>& getPages() { return _pages; }
  Layout* getPage(ssize_t index) const;
  ssize_t getCurPageIndex() const { return _curPageIdx; }
  // Animates to the page (0.2 s); an index out of range is ignored.
  void scrollToPage(ssize_t index);
  bool isAutoScrolling() const { return _isAutoScrolling; }
  // Replaces the pair; the target is not retained.
  void addEventListenerPageView(Ref* target, PageViewEventSelector selector);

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

 protected:
  void onSizeChanged() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void copyClonedWidgetChildren(Widget* model) override;

  // Moves the pages by the offset, stopped at the first or last page by the direction of
  // the last drag step; false when stopped.
  virtual bool scrollPages(float offset);
  void movePages(float offset);
  void placePages();
  void updateBoundaryPages();

  ssize_t _curPageIdx = 0;
  Vector<Layout*> _pages;
  int _touchMoveDir = 0;
  float _touchStartLocation = 0;
  Layout* _leftChild = nullptr;
  Layout* _rightChild = nullptr;
  float _leftBoundary = 0;
  float _rightBoundary = 0;
  bool _isAutoScrolling = false;
  float _autoScrollDistance = 0;
  float _autoScrollSpeed = 0;
  int _autoScrollDir = 0;
  float _childFocusCancelOffset = 5.0f;
  Ref* _pageViewEventListener = nullptr;
  PageViewEventSelector _pageViewEventSelector = nullptr;
};

}  // namespace kite::ui
