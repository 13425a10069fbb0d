/*
 * Holds an ordered list of page layouts as children and moves them together sideways. The page
 * functions place each page relative to the current index. The touch handlers shift every page by
 * each drag step and pick a target page on release. scrollToPage hands that target to the
 * per-frame update, which moves the pages until the remaining distance is used up. Every movement
 * goes through scrollPages, which needs the first and last pages cached by updateBoundaryPages, so
 * each change of the page list ends with that call.
 */
#include "kite/ui/PageView.h"

#include <cmath>

#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"

namespace kite::ui {

namespace {
// Duration of each animated turn in seconds; scrollToPage divides the distance by it, so a page
// 100 points away moves at 500 points a second.
constexpr float kPageTurnTime = 0.2f;
}  // namespace

PageView* PageView::create() {
  auto* view = new PageView();
  return autoreleasedOrNull(view, view->init());
}

Ref* PageView::createInstance() { return create(); }

PageView::PageView() = default;

PageView::~PageView() {
  ScriptEngineManager::removeObjectAllHandlers(_pageViewEventListener);
  _pages.clear();
  _pageViewEventListener = nullptr;
  _pageViewEventSelector = nullptr;
}

bool PageView::init() {
  if (!Layout::init()) return false;
  setClippingEnabled(true);
  setTouchEnabled(true);
  return true;
}

std::string PageView::getDescription() const { return "PageView"; }

void PageView::onEnter() {
  Layout::onEnter();
  // Without the scheduled update, scrollToPage would set up an animation that never advances.
  scheduleUpdate();
}

void PageView::doLayout() {
  // Only the flag is cleared; page positions come from placePages and the scroll code, not from
  // the layout pass.
  if (_doLayoutDirty) _doLayoutDirty = false;
}

// --- Pages ---

void PageView::updateBoundaryPages() {
  if (_pages.empty()) {
    _leftChild = nullptr;
    _rightChild = nullptr;
    return;
  }
  _leftChild = _pages.front();
  _rightChild = _pages.back();
}

void PageView::addPage(Layout* page) {
  if (!page || page->getWidgetType() != WIDGET_CONTAINER || _pages.contains(page)) return;
  if (!page->getSize().equals(_size)) page->setSize(_size);
  // The new page goes one width per page to the right of the current one: with 3 pages and current
  // index 1 it lands at 2 × width.
  page->setPosition(Point(_size.width * static_cast<float>(_pages.size() - _curPageIdx), 0));
  _pages.pushBack(page);
  addChild(page);
  updateBoundaryPages();
}

void PageView::insertPage(Layout* page, int index) {
  if (index < 0) {
    log("PageView: no page inserted at index %d", index);
    return;
  }
  if (!page || page->getWidgetType() != WIDGET_CONTAINER || _pages.contains(page)) return;
  if (index >= _pages.size()) {
    addPage(page);
    return;
  }
  _pages.insert(index, page);
  // Placed at its slot relative to the current page; every later page then moves one width right,
  // so with current index 0 an insert at 1 lands at width and the old page 1 moves from width to 2
  // × width.
  page->setPosition(Point(_size.width * static_cast<float>(index - _curPageIdx), 0));
  addChild(page);
  if (!page->getSize().equals(_size)) page->setSize(_size);
  for (ssize_t i = index + 1; i < _pages.size(); ++i) {
    Layout* behind = _pages.at(i);
    behind->setPosition(Point(behind->getPosition().x + _size.width, 0));
  }
  updateBoundaryPages();
}

void PageView::addWidgetToPage(Widget* widget, ssize_t pageIdx, bool forceCreate) {
  if (pageIdx < 0) {
    log("PageView: no widget added to page %zd", pageIdx);
    return;
  }
  if (!widget) return;
  if (pageIdx < _pages.size()) {
    _pages.at(pageIdx)->addChild(widget);
    return;
  }
  if (!forceCreate) return;
  Layout* page = Layout::create();
  page->setSize(_size);
  page->addChild(widget);
  addPage(page);
}

void PageView::removePage(Layout* page) {
  if (!page) return;
  removeChild(page, true);
  placePages();
  updateBoundaryPages();
}

void PageView::removePageAtIndex(ssize_t index) {
  Layout* page = getPage(index);
  if (!page) {
    log("PageView: no page removed at index %zd of %zd pages", index, _pages.size());
    return;
  }
  removePage(page);
}

void PageView::removeAllPages() { removeAllChildren(); }

Layout* PageView::getPage(ssize_t index) const {
  if (index < 0 || index >= _pages.size()) return nullptr;
  return _pages.at(index);
}

void PageView::placePages() {
  const ssize_t count = _pages.size();
  if (count == 0) {
    _curPageIdx = 0;
    return;
  }
  // Clamps an index left past the end by removals: with 2 pages and index 3 the index becomes 1
  // and page 1 sits at 0.
  if (_curPageIdx >= count) _curPageIdx = count - 1;
  for (ssize_t i = 0; i < count; ++i) {
    _pages.at(i)->setPosition(Point(_size.width * static_cast<float>(i - _curPageIdx), 0));
  }
}

void PageView::removeChild(Node* child, bool cleanup) {
  if (auto* page = dynamic_cast<Layout*>(child); page && _pages.contains(page)) {
    _pages.eraseObject(page);
  }
  Layout::removeChild(child, cleanup);
}

void PageView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void PageView::removeAllChildrenWithCleanup(bool cleanup) {
  _pages.clear();
  Layout::removeAllChildrenWithCleanup(cleanup);
  updateBoundaryPages();
}

void PageView::onSizeChanged() {
  Layout::onSizeChanged();
  // Dragging left halts once the last page's right edge reaches the view's width; the left stop
  // stays at 0.
  _rightBoundary = _size.width;
  for (Layout* page : _pages) page->setSize(_size);
  placePages();
}

// --- Motion ---

void PageView::scrollToPage(ssize_t index) {
  if (index < 0 || index >= _pages.size()) {
    log("PageView: no scroll to page %zd of %zd pages", index, _pages.size());
    return;
  }
  _curPageIdx = index;
  // The page's offset is the whole distance to travel: x = -100 gives distance 100, speed 500 per
  // second and direction 1, so the pages move right. With x == 0 the speed is zero, and the next
  // update ends at once and still sends the turning event.
  const float x = _pages.at(index)->getPosition().x;
  _autoScrollDistance = -x;
  _autoScrollSpeed = std::fabs(x) / kPageTurnTime;
  _autoScrollDir = x < 0.0f ? 1 : 0;
  _isAutoScrolling = true;
}

void PageView::update(float dt) {
  if (!_isAutoScrolling) return;
  float step = 0;
  if (_autoScrollDir == 1) {
    step = _autoScrollSpeed * dt;
    // The last step is cut to what remains, so the pages end exactly on target: with 3 points left
    // and a step of 8.3, the step becomes 3 and the animation stops.
    if (_autoScrollDistance - step <= 0.0f) {
      step = _autoScrollDistance;
      _autoScrollDistance = 0;
      _isAutoScrolling = false;
    } else {
      _autoScrollDistance -= step;
    }
  } else if (_autoScrollDir == 0) {
    step = _autoScrollSpeed * dt;
    if (_autoScrollDistance + step >= 0.0f) {
      step = _autoScrollDistance;
      _autoScrollDistance = 0;
      _isAutoScrolling = false;
    } else {
      _autoScrollDistance += step;
      step = -step;
    }
  } else {
    return;
  }
  // Goes through scrollPages, whose end stops follow the last drag direction, not the animation's
  // direction.
  scrollPages(step);
  if (!_isAutoScrolling && _pageViewEventListener && _pageViewEventSelector) {
    (_pageViewEventListener->*_pageViewEventSelector)(this, PAGEVIEW_EVENT_TURNING);
  }
}

void PageView::movePages(float offset) {
  for (Layout* page : _pages) {
    page->setPosition(Point(page->getPosition().x + offset, page->getPosition().y));
  }
}

bool PageView::scrollPages(float offset) {
  if (_pages.empty() || !_leftChild || !_rightChild) return false;
  if (_touchMoveDir == 1) {
    const float left = _leftChild->getLeftInParent();
    if (left + offset >= _leftBoundary) {
      movePages(_leftBoundary - left);
      return false;
    }
  } else if (_touchMoveDir == 0) {
    const float right = _rightChild->getRightInParent();
    if (right + offset <= _rightBoundary) {
      movePages(_rightBoundary - right);
      return false;
    }
  }
  movePages(offset);
  return true;
}

// --- Touch ---

void PageView::handlePressLogic(const Point& touchPoint) {
  _touchStartLocation = convertToNodeSpace(touchPoint).x;
}

// Each offset is measured from the previous move point, not from the press; a zero step keeps the
// previous direction.
void PageView::handleMoveLogic(const Point& touchPoint) {
  const float x = convertToNodeSpace(touchPoint).x;
  const float offset = x - _touchStartLocation;
  _touchStartLocation = x;
  if (offset < 0.0f) {
    _touchMoveDir = 0;
  } else if (offset > 0.0f) {
    _touchMoveDir = 1;
  }
  scrollPages(offset);
}

void PageView::handleReleaseLogic(const Point&) {
  Layout* current = getPage(_curPageIdx);
  if (!current) return;
  const float x = current->getPosition().x;
  const ssize_t count = _pages.size();
  const float width = _size.width;
  // Compares the current page's offset with half the width. With width 100, x = -60 turns to the
  // next page, x = 30 springs back and x = 70 turns to the previous one. At the last or first
  // page, scrollPages(-x) moves the pages back with no animation.
  if (x <= -width * 0.5f) {
    if (_curPageIdx >= count - 1) {
      scrollPages(-x);
    } else {
      scrollToPage(_curPageIdx + 1);
    }
  } else if (x < width * 0.5f) {
    scrollToPage(_curPageIdx);
  } else if (_curPageIdx <= 0) {
    scrollPages(-x);
  } else {
    scrollToPage(_curPageIdx - 1);
  }
}

void PageView::interceptTouchEvent(int handleState, Widget* sender, const Point& touchPoint) {
  // Pages turn sideways: only the horizontal movement counts.
  interceptChildTouch(
      handleState, sender, touchPoint, _childFocusCancelOffset,
      [](const Point& start, const Point& point) { return std::fabs(start.x - point.x); });
}

void PageView::checkChildInfo(int handleState, Widget* sender, const Point& touchPoint) {
  interceptTouchEvent(handleState, sender, touchPoint);
}

bool PageView::onTouchBegan(Touch* touch, Event* event) {
  const bool claimed = Layout::onTouchBegan(touch, event);
  // The start point is recorded only when the base handler set _hitted.
  if (_hitted) handlePressLogic(touch->getLocation());
  return claimed;
}

void PageView::onTouchMoved(Touch* touch, Event*) {
  _touchMovePos = touch->getLocation();
  handleMoveLogic(_touchMovePos);
  // The view moves its pages first, then reports the move so an enclosing widget can decide
  // whether to take the touch.
  if (Widget* parent = getParentWidget()) parent->checkChildInfo(TOUCH_MOVED, this, _touchMovePos);
  moveEvent();
}

void PageView::onTouchEnded(Touch* touch, Event* event) {
  Layout::onTouchEnded(touch, event);
  handleReleaseLogic(_touchEndPos);
}

void PageView::onTouchCancelled(Touch* touch, Event* event) {
  Layout::onTouchCancelled(touch, event);
  handleReleaseLogic(touch->getLocation());
}

void PageView::addEventListenerPageView(Ref* target, PageViewEventSelector selector) {
  _pageViewEventListener = target;
  _pageViewEventSelector = selector;
}

// --- Cloning ---

Widget* PageView::createCloneInstance() { return PageView::create(); }

void PageView::copySpecialProperties(Widget* model) {
  if (!dynamic_cast<PageView*>(model)) return;
  Layout::copySpecialProperties(model);
}

void PageView::copyClonedWidgetChildren(Widget* model) {
  auto* view = dynamic_cast<PageView*>(model);
  if (!view) return;
  for (Layout* page : view->_pages) {
    // Each model page is cloned and appended; a clone that is not a Layout is dropped.
    if (auto* copy = dynamic_cast<Layout*>(page->clone())) addPage(copy);
  }
}

}  // namespace kite::ui
