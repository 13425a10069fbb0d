/*
 * Lays out and drives a menu of items. Init sizes the menu to the window, centres it, adds the
 * items in order with rising z and registers a swallowing touch listener. The four touch callbacks
 * run a two-state machine over _selectedItem: began picks the topmost hit item and starts
 * tracking, moved shifts the selection, ended activates, and cancelled just unselects. The layout
 * methods position the children by their content sizes. The grid layouts first total the rows or
 * columns, then place the items in a second pass that follows the same counts.
 */
#include "kite/2d/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kite/2d/MenuItem.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/Log.h"
#include "kite/base/StringUtils.h"
#include "kite/base/Touch.h"

namespace kite {

namespace {

// Content extents far beyond any window are cut here so that whole-unit arithmetic on
// them cannot overflow.
constexpr float kLargestExtent = 1e8f;

// A content extent cut to whole units, 0 for NaN.
int wholeUnits(float extent) {
  // 12.7 becomes 12 and 3e9 becomes 100000000, because the cast truncates toward zero after the
  // clamp.
  if (std::isnan(extent)) return 0;
  return static_cast<int>(std::clamp(extent, -kLargestExtent, kLargestExtent));
}

// The larger of a running maximum and a content extent, kept whole; NaN and negative
// extents do not count.
unsigned int wholeMax(unsigned int current, float extent) {
  // With current 40, an extent of 52.5 gives 52, while an extent of -3 or 40.5 leaves 40.
  if (std::isnan(extent) || extent <= float(current)) return current;
  return static_cast<unsigned int>(std::min(extent, kLargestExtent));
}

// The count at `index`, or -1 once the counts have run out.
int countAt(const ValueVector& counts, size_t index) {
  return index < counts.size() ? counts[index].asInt() : -1;
}

}  // namespace

Menu* Menu::create() { return createWithArray(Vector<MenuItem*>()); }

Menu* Menu::createWithArray(const Vector<MenuItem*>& items) {
  auto* menu = new Menu();
  if (menu->initWithArray(items)) {
    menu->autorelease();
    return menu;
  }
  delete menu;
  return nullptr;
}

Menu::~Menu() = default;

bool Menu::init() { return initWithArray(Vector<MenuItem*>()); }

bool Menu::initWithArray(const Vector<MenuItem*>& items) {
  if (!Layer::init()) return false;
  _enabled = true;
  const Size winSize = Director::getInstance()->getWinSize();
  ignoreAnchorPointForPosition(true);
  setAnchorPoint(Point(0.5f, 0.5f));
  setContentSize(winSize);
  setPosition(winSize.width / 2, winSize.height / 2);

  int z = 0;
  for (MenuItem* item : items) addChild(item, z++);

  _selectedItem = nullptr;
  _state = State::WAITING;
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);

  auto* listener = touchListenerFor(this);
  listener->setSwallowTouches(true);
  // Without a dispatcher the menu is still built, but it gets no touches.
  if (_eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
  return true;
}

std::string Menu::getDescription() const { return StringUtils::format("<Menu | Tag = %d>", _tag); }

void Menu::removeChild(Node* child, bool cleanup) {
  // Forgetting the item here keeps later touch callbacks from reaching an item that has left the
  // menu.
  if (child && child == _selectedItem) _selectedItem = nullptr;
  Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup) {
  _selectedItem = nullptr;
  Layer::removeAllChildrenWithCleanup(cleanup);
}

void Menu::onExit() {
  // A touch in progress is dropped, so the item is not left selected and the next touch can start.
  if (_state == State::TRACKING_TOUCH) {
    if (_selectedItem) {
      _selectedItem->unselected();
      _selectedItem = nullptr;
    }
    _state = State::WAITING;
  }
  Layer::onExit();
}

// --- Touches ---

MenuItem* Menu::getItemForTouch(Touch* touch) {
  const Point location = touch->getLocation();
  // Children are searched from last to first, so of overlapping items the later child wins. The
  // bounds test is inclusive, so a point exactly on an edge counts.
  for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
    auto* item = dynamic_cast<MenuItem*>(*it);
    if (!item || !item->isVisible() || !item->isEnabled()) continue;
    const Point local = item->convertToNodeSpace(location);
    const Size size = item->getContentSize();
    if (local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height) {
      return item;
    }
  }
  return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
  // Any touch while another is tracked is refused, so only one finger drives the menu. An
  // invisible ancestor hides the menu as well.
  if (_state != State::WAITING || !_visible || !_enabled) return false;
  for (Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent()) {
    if (!ancestor->isVisible()) return false;
  }
  _selectedItem = getItemForTouch(touch);
  // A touch that hits no item is not claimed.
  if (!_selectedItem) return false;
  _state = State::TRACKING_TOUCH;
  _selectedItem->selected();
  return true;
}

// A touch the menu gave up when it left the stage may come back with the menu; only the
// tracked touch drives it.
void Menu::onTouchMoved(Touch* touch, Event*) {
  if (_state != State::TRACKING_TOUCH) return;
  MenuItem* current = getItemForTouch(touch);
  if (current == _selectedItem) return;
  // Moving off every item leaves no selection, and lifting the finger then activates nothing.
  if (_selectedItem) _selectedItem->unselected();
  _selectedItem = current;
  if (_selectedItem) _selectedItem->selected();
}

void Menu::onTouchEnded(Touch*, Event*) {
  if (_state != State::TRACKING_TOUCH) return;
  // The menu and the item are held across activate, whose callback may remove either. The item is
  // taken from a local, since removing it clears _selectedItem.
  retain();
  if (MenuItem* item = _selectedItem) {
    item->retain();
    item->unselected();
    item->activate();
    item->release();
  }
  _state = State::WAITING;
  release();
}

void Menu::onTouchCancelled(Touch*, Event*) {
  if (_state != State::TRACKING_TOUCH) return;
  retain();
  if (_selectedItem) _selectedItem->unselected();
  _state = State::WAITING;
  release();
}

// --- Layouts ---

void Menu::alignItemsVertically() { alignItemsVerticallyWithPadding(kDefaultPadding); }

void Menu::alignItemsVerticallyWithPadding(float padding) {
  // Starting at -padding leaves n - 1 gaps between n items. Heights 40 and 60 with padding 5 total
  // 105: the first centre is at 52.5 - 20 = 32.5 and the second at 7.5 - 30 = -22.5.
  float height = -padding;
  for (Node* child : _children)
    height += child->getContentSize().height * child->getScaleY() + padding;
  float y = height / 2.0f;
  for (Node* child : _children) {
    const float childHeight = child->getContentSize().height * child->getScaleY();
    child->setPosition(0, y - childHeight / 2.0f);
    y -= childHeight + padding;
  }
}

void Menu::alignItemsHorizontally() { alignItemsHorizontallyWithPadding(kDefaultPadding); }

void Menu::alignItemsHorizontallyWithPadding(float padding) {
  // This works as the vertical layout does: widths 30 and 50 with padding 5 total 85, which places
  // the centres at -27.5 and 17.5.
  float width = -padding;
  for (Node* child : _children)
    width += child->getContentSize().width * child->getScaleX() + padding;
  float x = -width / 2.0f;
  for (Node* child : _children) {
    const float childWidth = child->getContentSize().width * child->getScaleX();
    child->setPosition(x + childWidth / 2.0f, 0);
    x += childWidth + padding;
  }
}

void Menu::alignItemsInColumnsWithArray(const ValueVector& rows) {
  // Pass 1: the total height of the rows.
  int64_t height = -5;
  // Each full row adds its tallest item plus 5 to a height that starts at -5. Rows {2, 1} with
  // heights 30, 40 and 20 give -5 + 45 + 25 = 65.
  size_t row = 0;
  unsigned int rowHeight = 0;
  int columnsOccupied = 0;
  ssize_t placeable = 0;
  for (Node* child : _children) {
    while (countAt(rows, row) == 0) ++row;
    // The zero-count skip above stops at the end because countAt gives -1 there, and that -1 ends
    // the walk.
    const int rowColumns = countAt(rows, row);
    if (rowColumns < 0) break;
    ++placeable;
    rowHeight = wholeMax(rowHeight, child->getContentSize().height);
    if (++columnsOccupied >= rowColumns) {
      height += int64_t(rowHeight) + 5;
      columnsOccupied = 0;
      rowHeight = 0;
      ++row;
    }
  }
  if (columnsOccupied > 0) height += int64_t(rowHeight) + 5;  // an incomplete last row
  // placeable counts the items the counts reach, and pass 2 places only those.
  if (placeable < _children.size()) {
    log("Menu::alignItemsInColumns: the counts cover %zd of %zd items", placeable,
        _children.size());
  }

  // Pass 2: place the items row by row.
  const Size winSize = Director::getInstance()->getWinSize();
  row = 0;
  rowHeight = 0;
  columnsOccupied = 0;
  int rowColumns = 0;
  float w = 0, x = 0;
  // This halving is integer division, so 65 gives 32. In the example, row 0 uses w = width / 3 and
  // puts its items at -width / 6 and width / 6 with y 17 and 12. Then y drops by 45 to -13, and
  // the single item of row 1 sits at x 0, y -23.
  float y = float(height / 2);
  for (ssize_t i = 0; i < placeable; ++i) {
    Node* child = _children.at(i);
    if (rowColumns == 0) {
      while (countAt(rows, row) == 0) ++row;
      rowColumns = countAt(rows, row);
      // rowColumns is positive here because pass 1 only counted items under a positive count. Item
      // k of the row sits at k · w, so the row's items split the width evenly.
      w = winSize.width / (float(rowColumns) + 1);
      x = w;
    }
    rowHeight = wholeMax(rowHeight, child->getContentSize().height);
    child->setPosition(x - winSize.width / 2, y - child->getContentSize().height / 2);
    x += w;
    if (++columnsOccupied >= rowColumns) {
      y -= float(rowHeight + 5);
      columnsOccupied = 0;
      rowColumns = 0;
      rowHeight = 0;
      ++row;
    }
  }
}

void Menu::alignItemsInRowsWithArray(const ValueVector& columns) {
  // Pass 1: each column's width and height, and the total width.
  std::vector<unsigned int> columnWidths;
  std::vector<int64_t> columnHeights;
  int64_t width = -10;
  // A column's height starts at -5 and gains each item's height plus 5, so heights 20 and 40 give
  // 65. The total width starts at -10 and gains each column's widest item plus 10.
  int64_t columnHeight = -5;
  size_t column = 0;
  unsigned int columnWidth = 0;
  int rowsOccupied = 0;
  ssize_t placeable = 0;
  auto endColumn = [&] {
    columnWidths.push_back(columnWidth);
    columnHeights.push_back(columnHeight);
    width += int64_t(columnWidth) + 10;
    rowsOccupied = 0;
    columnWidth = 0;
    columnHeight = -5;
    ++column;
  };
  for (Node* child : _children) {
    while (countAt(columns, column) == 0) ++column;
    const int columnRows = countAt(columns, column);
    if (columnRows < 0) break;
    ++placeable;
    columnWidth = wholeMax(columnWidth, child->getContentSize().width);
    columnHeight += wholeUnits(child->getContentSize().height + 5);
    if (++rowsOccupied >= columnRows) endColumn();
  }
  if (rowsOccupied > 0) endColumn();  // an incomplete last column
  if (placeable < _children.size()) {
    log("Menu::alignItemsInRows: the counts cover %zd of %zd items", placeable, _children.size());
  }

  // Pass 2: place the items column by column.
  const Size winSize = Director::getInstance()->getWinSize();
  size_t recorded = 0;  // index into the recorded columns
  column = 0;
  columnWidth = 0;
  rowsOccupied = 0;
  int columnRows = 0;
  // The total width is halved as an integer. Each item is then centred on its column's recorded
  // width, which is halved as an unsigned integer.
  float x = float(-(width / 2));
  float y = 0;
  for (ssize_t i = 0; i < placeable; ++i) {
    Node* child = _children.at(i);
    if (columnRows == 0) {
      while (countAt(columns, column) == 0) ++column;
      columnRows = countAt(columns, column);
      // Each column starts at its recorded height.
      y = float(columnHeights[recorded]);
    }
    columnWidth = wholeMax(columnWidth, child->getContentSize().width);
    child->setPosition(x + float(columnWidths[recorded] / 2), y - winSize.height / 2);
    y -= child->getContentSize().height + 10;
    if (++rowsOccupied >= columnRows) {
      x += float(columnWidth + 5);
      rowsOccupied = 0;
      columnRows = 0;
      columnWidth = 0;
      ++column;
      ++recorded;
    }
  }
}

}  // namespace kite
