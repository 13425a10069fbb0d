#pragma once

#include <set>
#include <vector>

#include "extensions/scroll/ScrollView.h"
#include "extensions/scroll/TableViewCell.h"
#include "kite/base/Vector.h"

namespace kite::extension {

class TableView;

// Tells a table view how many cells it has, their sizes, and makes the cell of an index
// (taking recycled ones back with `dequeueCell`).
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual Size tableCellSizeForIndex(TableView* table, ssize_t) { return cellSizeForTable(table); }
  virtual Size cellSizeForTable(TableView*) { return Size::ZERO; }
  virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
  virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

// Hears touches on cells and every recycling, besides the scroll and zoom notices.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
  virtual void tableCellHighlight(TableView*, TableViewCell*) {}
  virtual void tableCellUnhighlight(TableView*, TableViewCell*) {}
  virtual void tableCellWillRecycle(TableView*, TableViewCell*) {}
  void scrollViewDidScroll(ScrollView*) override {}
  void scrollViewDidZoom(ScrollView*) override {}
};

// A scroll view showing a long list of cells in one column (or row), keeping only the cells
// that meet the visible window on its container and recycling the others. The data source
// and the delegate are borrowed. Counts are capped at kMaxCells; negative or NaN sizes
// count 0; a cell the data source hands out while it is in use at another index is refused.
// `create` returns an autoreleased table or null. Main thread only.
class TableView : public ScrollView, public ScrollViewDelegate {
 public:
  enum class VerticalFillOrder { TOP_DOWN, BOTTOM_UP };
  static constexpr ssize_t kMaxCells = 1048576;

  static TableView* create(TableViewDataSource* dataSource, Size size);
  static TableView* create(TableViewDataSource* dataSource, Size size, Node* container);
  TableView();
  ~TableView() override;

  bool initWithViewSize(Size size, Node* container = nullptr);
  TableViewDataSource* getDataSource() { return _dataSource; }
  void setDataSource(TableViewDataSource* source) { _dataSource = source; }
  // Keeps the object behind the data source alive (retained) until replaced or the table goes.
  void retainDataSourceObject(Ref* object);
  TableViewDelegate* getDelegate() { return _tableViewDelegate; }
  void setDelegate(TableViewDelegate* delegate) { _tableViewDelegate = delegate; }
  void setVerticalFillOrder(VerticalFillOrder order);
  VerticalFillOrder getVerticalFillOrder() const { return _vordering; }

  void updateCellAtIndex(ssize_t idx);
  void insertCellAtIndex(ssize_t idx);
  void removeCellAtIndex(ssize_t idx);
  void reloadData();
  // Autoreleased: alive until the end of the frame unless the caller keeps it.
  TableViewCell* dequeueCell();
  TableViewCell* cellAtIndex(ssize_t idx);
  void _updateContentSize();

  // The cells in use, in the order kept (tests and benchmarks read it).
  const Vector<TableViewCell*>& getCellsUsed() const { return _cellsUsed; }
  const std::set<ssize_t>& getIndices() const { return _indices; }

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;

  void scrollViewDidScroll(ScrollView* view) override;
  void scrollViewDidZoom(ScrollView*) override {}

 protected:
  ssize_t numberOfCells();
  Size cellSize(ssize_t idx);
  ssize_t cellIndexAtOffset(Point offset);
  Point cellOrigin(ssize_t idx);
  void placeCell(ssize_t idx, TableViewCell* cell);
  bool attachCell(TableViewCell* cell);
  void recycleCell(TableViewCell* cell);
  void sortCellsUsed();
  void rebuildIndices();
  void rebuildCellPositions();

  TableViewCell* _touchedCell = nullptr;
  VerticalFillOrder _vordering = VerticalFillOrder::TOP_DOWN;
  std::set<ssize_t> _indices;
  std::vector<float> _cellPositions;
  Vector<TableViewCell*> _cellsUsed;
  Vector<TableViewCell*> _cellsFreed;
  TableViewDataSource* _dataSource = nullptr;
  TableViewDelegate* _tableViewDelegate = nullptr;
  int _oldDirection = -1;
  bool _isUsedCellsDirty = false;
  bool _countCapLogged = false;
  Ref* _dataSourceObject = nullptr;
};

}  // namespace kite::extension
