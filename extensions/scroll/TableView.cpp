/*
 * Shows a long list of cells by keeping only those that meet the visible window, taking its count,
 * sizes and cells from the data source. `_cellPositions` holds each cell's start along the scroll
 * axis, plus the total length as a last entry; it sizes the container and maps offsets to indices
 * by binary search. As its own scroll delegate, the table gets `scrollViewDidScroll` on each
 * scroll, recycles used cells that left the window into `_cellsFreed` and asks the data source for
 * the missing ones. `_cellsUsed` is sorted by index only when marked dirty, and `_indices` mirrors
 * the indices shown. Calls into delegates run under `KeepAlive`, and the state is re-checked
 * afterwards, since a delegate may reload the table.
 */
#include "extensions/scroll/TableView.h"

#include <algorithm>
#include <cmath>

#include "kite/base/Log.h"
#include "kite/base/Touch.h"

namespace kite::extension {

namespace {

// Keeps a node alive for the length of a call that runs outside code (delegates, scripts).
class KeepAlive {
 public:
  // Retains on construction and releases on destruction; copying is deleted so each retain is
  // matched by exactly one release.
  explicit KeepAlive(Ref* object) : _object(object) { _object->retain(); }
  ~KeepAlive() { _object->release(); }
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

 private:
  Ref* _object;
};

// NaN, infinities, zero and negatives all become 0, so a bad size gives an empty cell: -3 gives 0,
// 25 stays 25.
float sizeOrZero(float value) { return (std::isfinite(value) && value > 0) ? value : 0.0f; }

}  // namespace

TableView* TableView::create(TableViewDataSource* dataSource, Size size) {
  return create(dataSource, size, nullptr);
}

// Init runs before autorelease, so a failed table is deleted directly. The data source is set
// afterwards, and then positions and content size are built for the vertical direction that init
// chose.
TableView* TableView::create(TableViewDataSource* dataSource, Size size, Node* container) {
  auto* table = new TableView();
  if (!table->initWithViewSize(size, container)) {
    delete table;
    return nullptr;
  }
  table->autorelease();
  table->setDataSource(dataSource);
  table->rebuildCellPositions();
  table->_updateContentSize();
  return table;
}

TableView::TableView() = default;

TableView::~TableView() {
  _cellsUsed.clear();
  _cellsFreed.clear();
  // Balances the retain taken in `retainDataSourceObject`.
  if (_dataSourceObject) _dataSourceObject->release();
}

// The new object is retained before the old one is released, so passing the object already held
// never drops it to zero.
void TableView::retainDataSourceObject(Ref* object) {
  if (object) object->retain();
  if (_dataSourceObject) _dataSourceObject->release();
  _dataSourceObject = object;
}

bool TableView::initWithViewSize(Size size, Node* container) {
  if (!ScrollView::initWithViewSize(size, container)) return false;
  _indices.clear();
  _vordering = VerticalFillOrder::BOTTOM_UP;
  setDirection(Direction::VERTICAL);
  // Registers the table as the scroll view's delegate so each scroll reaches `scrollViewDidScroll`
  // below; the user's delegate is kept apart in `_tableViewDelegate`.
  ScrollView::setDelegate(this);
  return true;
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
  if (_vordering == order) return;
  _vordering = order;
  // With no cells shown, the next scroll already places cells in the new order.
  if (!_cellsUsed.empty()) reloadData();
}

ssize_t TableView::numberOfCells() {
  if (!_dataSource) return 0;
  ssize_t count = _dataSource->numberOfCellsInTableView(this);
  if (count < 0) return 0;
  if (count > kMaxCells) {
    // The count is read many times per scroll; the flag limits the message to once per table.
    if (!_countCapLogged) {
      kite::log("TableView: %zd cells asked for, %zd shown", count, kMaxCells);
      _countCapLogged = true;
    }
    count = kMaxCells;
  }
  return count;
}

Size TableView::cellSize(ssize_t idx) {
  if (!_dataSource) return Size::ZERO;
  const Size size = _dataSource->tableCellSizeForIndex(this, idx);
  return Size(sizeOrZero(size.width), sizeOrZero(size.height));
}

void TableView::reloadData() {
  KeepAlive keep(this);
  // -1 never equals a direction, so `_updateContentSize` resets the content offset after a reload.
  _oldDirection = -1;
  // A copy is walked because the delegate may recycle cells or reload the table, changing
  // `_cellsUsed` mid-loop.
  const Vector<TableViewCell*> used = _cellsUsed;
  for (TableViewCell* cell : used) {
    if (_tableViewDelegate) _tableViewDelegate->tableCellWillRecycle(this, cell);
    if (_cellsUsed.getIndex(cell) < 0) continue;  // recycled by the delegate already
    if (_cellsFreed.getIndex(cell) < 0) _cellsFreed.pushBack(cell);
    cell->reset();
    if (_container && cell->getParent() == _container) _container->removeChild(cell, true);
  }
  _indices.clear();
  _cellsUsed.clear();
  _touchedCell = nullptr;
  rebuildCellPositions();
  _updateContentSize();
  // Refills the visible window from scratch.
  if (numberOfCells() > 0) scrollViewDidScroll(this);
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) {
  // A quick rejection before the linear scan of used cells.
  if (_indices.find(idx) == _indices.end()) return nullptr;
  for (TableViewCell* cell : _cellsUsed) {
    if (cell->getIdx() == idx) return cell;
  }
  return nullptr;
}

void TableView::updateCellAtIndex(ssize_t idx) {
  if (idx < 0) return;
  const ssize_t count = numberOfCells();
  // A count above 0 also means `_dataSource` is set, since `numberOfCells` returns 0 without one.
  if (count == 0 || idx > count - 1) return;
  // The old cell goes to the free list first, so the data source can dequeue it again for the same
  // index.
  if (TableViewCell* cell = cellAtIndex(idx)) recycleCell(cell);
  TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx);
  if (!cell) return;
  if (attachCell(cell)) placeCell(idx, cell);
  rebuildIndices();
}

// The data source must already count the new row, so `idx` has to be below the new count.
void TableView::insertCellAtIndex(ssize_t idx) {
  if (idx < 0) return;
  const ssize_t count = numberOfCells();
  if (count == 0 || idx > count - 1) return;
  KeepAlive keep(this);
  sortCellsUsed();
  // Every row from idx on moves one down the list, shown or not.
  for (TableViewCell* cell : _cellsUsed) {
    if (cell->getIdx() >= idx) cell->setIdx(cell->getIdx() + 1);
  }
  rebuildCellPositions();
  // Refreshed before the data source runs, so `cellAtIndex` answers with the shifted indices
  // during that call.
  rebuildIndices();
  if (TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx)) {
    if (attachCell(cell)) placeCell(idx, cell);
  }
  // Positions after `idx` moved, so every shown cell is placed again. Example: shown 3, 4, 5 with
  // an insert at 4 become 3, 5, 6, and the new cell takes 4.
  for (TableViewCell* cell : _cellsUsed) placeCell(cell->getIdx(), cell);
  rebuildIndices();
  _updateContentSize();
}

void TableView::removeCellAtIndex(ssize_t idx) {
  // The data source may already have dropped the row: the last index is still accepted.
  if (idx < 0 || idx > numberOfCells()) return;
  KeepAlive keep(this);
  sortCellsUsed();
  if (TableViewCell* cell = cellAtIndex(idx)) recycleCell(cell);
  // Example: shown 3, 4, 5 with row 4 removed leaves the old 5 shown as 4.
  for (TableViewCell* cell : _cellsUsed) {
    if (cell->getIdx() > idx) cell->setIdx(cell->getIdx() - 1);
  }
  rebuildCellPositions();
  for (TableViewCell* cell : _cellsUsed) placeCell(cell->getIdx(), cell);
  rebuildIndices();
  _updateContentSize();
}

TableViewCell* TableView::dequeueCell() {
  if (_cellsFreed.empty()) return nullptr;
  // The oldest freed cell is taken. It is retained before the erase so it outlives its removal
  // from `_cellsFreed`, and the autorelease gives that reference to the caller.
  TableViewCell* cell = _cellsFreed.at(0);
  cell->retain();
  _cellsFreed.erase(0);
  cell->autorelease();
  return cell;
}

void TableView::_updateContentSize() {
  Size size = Size::ZERO;
  const ssize_t count = numberOfCells();
  // Stale positions, with fewer entries than the count needs, leave the size at zero.
  if (count > 0 && ssize_t(_cellPositions.size()) > count) {
    const float total = _cellPositions[size_t(count)];
    size = _direction == Direction::HORIZONTAL ? Size(total, _viewSize.height)
                                               : Size(_viewSize.width, total);
  }
  setContentSize(size);
  // The offset is reset only when the direction differs from the one last seen, so scroll position
  // survives ordinary inserts and removals.
  if (_oldDirection != int(_direction)) {
    if (_direction == Direction::HORIZONTAL) {
      setContentOffset(Point(0, 0));
    } else {
      setContentOffset(Point(0, minContainerOffset().y));
    }
    _oldDirection = int(_direction);
  }
}

// Prefix sums of cell lengths along the axis. Example: heights 40, 60, 50 give [0, 40, 100, 150].
// There are always count+1 entries, so [0] when empty.
void TableView::rebuildCellPositions() {
  const ssize_t count = numberOfCells();
  _cellPositions.assign(size_t(count) + 1, 0.0f);
  if (count <= 0) return;
  float position = 0;
  for (ssize_t i = 0; i < count; ++i) {
    _cellPositions[size_t(i)] = position;
    const Size size = cellSize(i);
    position += _direction == Direction::HORIZONTAL ? size.width : size.height;
  }
  _cellPositions[size_t(count)] = position;
}

Point TableView::cellOrigin(ssize_t idx) {
  if (!_container || idx < 0 || size_t(idx) >= _cellPositions.size()) return Point::ZERO;
  Point origin = _direction == Direction::HORIZONTAL ? Point(_cellPositions[size_t(idx)], 0)
                                                     : Point(0, _cellPositions[size_t(idx)]);
  // Top-down counts from the container's top. Example: container height 150 and cell 0 of height
  // 40 give y = 150 - 0 - 40 = 110.
  if (_vordering == VerticalFillOrder::TOP_DOWN) {
    origin.y = _container->getContentSize().height - origin.y - cellSize(idx).height;
  }
  return origin;
}

ssize_t TableView::cellIndexAtOffset(Point offset) {
  const ssize_t count = numberOfCells();
  if (!_container || count <= 0 || ssize_t(_cellPositions.size()) <= count) return -1;
  if (_vordering == VerticalFillOrder::TOP_DOWN) {
    offset.y = _container->getContentSize().height - offset.y;
  }
  ssize_t low = 0;
  ssize_t high = count - 1;
  const float search = _direction == Direction::HORIZONTAL ? offset.x : offset.y;
  ssize_t index = -2;
  // Binary search for the interval [start, end] holding `search`; ends are inclusive, so a
  // boundary value matches whichever neighbour `mid` reaches first.
  while (high >= low) {
    const ssize_t mid = low + (high - low) / 2;
    const float start = _cellPositions[size_t(mid)];
    const float end = _cellPositions[size_t(mid) + 1];
    if (search >= start && search <= end) {
      index = mid;
      break;
    }
    if (search < start) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  // With no match, a search below every cell leaves `low` at 0 and gives cell 0, and one past the
  // end gives -1. Example: positions [0, 40, 100, 150] map -5 to 0, 70 to 1 and 200 to -1.
  if (index == -2) return low <= 0 ? 0 : -1;
  index = std::max<ssize_t>(0, index);
  return index >= count ? -1 : index;
}

void TableView::placeCell(ssize_t idx, TableViewCell* cell) {
  // Anchor (0,0) makes the position the cell's lower-left corner, which is what `cellOrigin`
  // computes.
  cell->setAnchorPoint(Point(0, 0));
  cell->setPosition(cellOrigin(idx));
  cell->setIdx(idx);
}

bool TableView::attachCell(TableViewCell* cell) {
  if (!_container) return false;
  if (_cellsUsed.getIndex(cell) >= 0) {
    kite::log("TableView: cell %zd handed out again for another index; refused", cell->getIdx());
    return false;
  }
  if (cell->getParent() && cell->getParent() != _container) {
    kite::log("TableView: a cell that belongs to another node; refused");
    return false;
  }
  // Held while it moves from the free list to the container and `_cellsUsed`, so it survives the
  // moment it belongs to neither.
  cell->retain();
  _cellsFreed.eraseObject(cell);
  if (cell->getParent() != _container) _container->addChild(cell);
  _cellsUsed.pushBack(cell);
  cell->release();
  // `pushBack` may break the index order that `scrollViewDidScroll` relies on.
  _isUsedCellsDirty = true;
  return true;
}

void TableView::recycleCell(TableViewCell* cell) {
  // The delegate and the container removal below could drop the last reference before `reset`
  // runs.
  KeepAlive keep(cell);
  if (_tableViewDelegate) _tableViewDelegate->tableCellWillRecycle(this, cell);
  if (_cellsUsed.getIndex(cell) < 0) return;  // the delegate reloaded the table meanwhile
  if (_touchedCell == cell) _touchedCell = nullptr;
  // Added to the free list before leaving `_cellsUsed`, so one list always holds it.
  _cellsFreed.pushBack(cell);
  _cellsUsed.eraseObject(cell);
  _isUsedCellsDirty = true;
  _indices.erase(cell->getIdx());
  cell->reset();
  if (_container && cell->getParent() == _container) _container->removeChild(cell, true);
}

void TableView::sortCellsUsed() {
  // The sort runs only when something marked the list dirty.
  if (!_isUsedCellsDirty) return;
  _isUsedCellsDirty = false;
  std::sort(_cellsUsed.begin(), _cellsUsed.end(),
            [](TableViewCell* a, TableViewCell* b) { return a->getIdx() < b->getIdx(); });
}

void TableView::rebuildIndices() {
  _indices.clear();
  for (TableViewCell* cell : _cellsUsed) _indices.insert(cell->getIdx());
}

void TableView::scrollViewDidScroll(ScrollView*) {
  const ssize_t count = numberOfCells();
  if (count == 0 || !_container) return;
  KeepAlive keep(this);
  sortCellsUsed();
  if (_tableViewDelegate) _tableViewDelegate->scrollViewDidScroll(this);

  Point offset = getContentOffset();
  // The negated offset is the container point at the view's lower-left corner.
  offset = Point(-offset.x, -offset.y);
  const ssize_t maxIdx = std::max<ssize_t>(count - 1, 0);
  const float scaleX = _container->getScaleX();
  const float scaleY = _container->getScaleY();
  // View size is divided by the container scale to convert it into container units. Top-down
  // searches start from the window's top edge and end at its bottom, bottom-up the other way
  // round. Example: bottom-up, rows of 40, view height 100, offset (0,-50), scale 1: start is
  // found at 50, which is row 1, and end at 150, which is row 3.
  if (_vordering == VerticalFillOrder::TOP_DOWN) offset.y += _viewSize.height / scaleY;
  ssize_t startIdx = cellIndexAtOffset(offset);
  // Past the end means the last row.
  if (startIdx == -1) startIdx = count - 1;

  if (_vordering == VerticalFillOrder::TOP_DOWN) {
    offset.y -= _viewSize.height / scaleY;
  } else {
    offset.y += _viewSize.height / scaleY;
  }
  offset.x += _viewSize.width / scaleX;
  ssize_t endIdx = cellIndexAtOffset(offset);
  if (endIdx == -1) endIdx = count - 1;

  // `_cellsUsed` is sorted, so cells below `startIdx` are trimmed from the front and those past
  // `endIdx` from the back.
  while (!_cellsUsed.empty() && _cellsUsed.at(0)->getIdx() < startIdx) {
    recycleCell(_cellsUsed.at(0));
  }
  while (!_cellsUsed.empty()) {
    TableViewCell* last = _cellsUsed.at(_cellsUsed.size() - 1);
    // The loop stops at the first cell within `endIdx`, or at one whose index is beyond the last
    // row.
    if (last->getIdx() > maxIdx || last->getIdx() <= endIdx) break;
    recycleCell(last);
  }
  // Only indices not already shown are asked for.
  for (ssize_t i = startIdx; i <= endIdx; ++i) {
    if (_indices.find(i) == _indices.end()) updateCellAtIndex(i);
  }
}

bool TableView::onTouchBegan(Touch* touch, Event* event) {
  if (!isVisible()) return false;
  const bool touchResult = ScrollView::onTouchBegan(touch, event);
  // Only a single finger highlights a cell; a second finger clears the highlight.
  if (_touches.size() == 1) {
    const Point point = _container->convertTouchToNodeSpace(touch);
    const ssize_t index = cellIndexAtOffset(point);
    _touchedCell = index < 0 ? nullptr : cellAtIndex(index);
    if (_touchedCell && _tableViewDelegate) {
      KeepAlive keep(this);
      _tableViewDelegate->tableCellHighlight(this, _touchedCell);
    }
  } else if (_touchedCell) {
    KeepAlive keep(this);
    TableViewCell* cell = _touchedCell;
    _touchedCell = nullptr;
    if (_tableViewDelegate) _tableViewDelegate->tableCellUnhighlight(this, cell);
  }
  return touchResult;
}

void TableView::onTouchMoved(Touch* touch, Event* event) {
  KeepAlive keep(this);
  ScrollView::onTouchMoved(touch, event);
  // A touch counted as moved is a drag, so the highlight is dropped and no tap follows.
  if (_touchedCell && isTouchMoved()) {
    TableViewCell* cell = _touchedCell;
    _touchedCell = nullptr;
    if (_tableViewDelegate) _tableViewDelegate->tableCellUnhighlight(this, cell);
  }
}

void TableView::onTouchEnded(Touch* touch, Event* event) {
  if (!isVisible()) return;
  KeepAlive keep(this);
  if (_touchedCell) {
    TableViewCell* cell = _touchedCell;
    // Cleared before the delegates run, so a re-entrant call does not see it.
    _touchedCell = nullptr;
    Rect box = getBoundingBox();
    if (_parent) box.origin = _parent->convertToWorldSpace(box.origin);
    // The bounding box is in parent space, so its origin is moved to world space to match the
    // touch location.
    if (box.containsPoint(touch->getLocation()) && _tableViewDelegate) {
      // The delegate may reload the table and drop the cell.
      KeepAlive keepCell(cell);
      _tableViewDelegate->tableCellUnhighlight(this, cell);
      _tableViewDelegate->tableCellTouched(this, cell);
    }
  }
  // The cell tap is reported before the scroll view handles the end of the touch.
  ScrollView::onTouchEnded(touch, event);
}

void TableView::onTouchCancelled(Touch* touch, Event* event) {
  KeepAlive keep(this);
  ScrollView::onTouchCancelled(touch, event);
  // A cancelled touch only unhighlights; it never counts as a tap.
  if (_touchedCell) {
    TableViewCell* cell = _touchedCell;
    _touchedCell = nullptr;
    if (_tableViewDelegate) _tableViewDelegate->tableCellUnhighlight(this, cell);
  }
}

}  // namespace kite::extension
