#pragma once

#include <memory>
#include <set>
#include <vector>

#include "game/widgets/WidgetLayer.h"
#include "kite/base/Vector.h"
#include "kite/ui/ListView.h"

namespace kite {
class LayerColor;
}

class ReListView;

// One row of a ReListView: a keyed container with the index it shows (−1 while pooled) and,
// when its touch effect is on, a highlight layer shown while a touch rests on it.
// `create` returns an autoreleased item. Main thread only.
class ReListItem : public WidgetLayer {
 public:
  static ReListItem* create();
  ReListItem() = default;
  ~ReListItem() override;
  bool init() override;

  int getIndex() const { return _index; }
  void setIndex(int index) { _index = index; }
  void setTouchEffect(bool enabled) { _touchEffect = enabled; }
  bool isTouchEffect() const { return _touchEffect; }
  // With the touch effect on: the highlight (made on first use) sized `size` (the item's
  // size when (0, 0)) shown at the item's centre.
  void showHighlight(const kite::Size& size);
  void hideHighlight();
  kite::LayerColor* getHighlightLayer() const { return _highlight; }

 private:
  int _index = -1;
  bool _touchEffect = false;
  kite::LayerColor* _highlight = nullptr;  // retained
};

// What a ReListView asks of the code that feeds it.
class IReListViewDataSource {
 public:
  virtual ReListItem* listViewItemAtIndex(ReListView* view, int index) = 0;
  virtual int numberOfItemsInListView(ReListView* view) = 0;
  virtual kite::Size listViewItemSizeForIndex(ReListView* view, int index) = 0;
  virtual void listViewItemHighlight(ReListView* view, ReListItem* item) = 0;
  virtual void listViewItemUnhighlight(ReListView* view, ReListItem* item) = 0;
  virtual void listViewItemTouched(ReListView* view, ReListItem* item) = 0;
  virtual ~IReListViewDataSource() = default;
};

// A data source of six Lua functions, one per kind: 1 item at index, 2 count, 3 size
// (width, height), 4 highlight, 5 unhighlight, 6 touched. A function is released when its
// kind is replaced or cleared and with the source. Answers are checked: an item that is not
// a live ReListItem gives none, a count is held to 0 … kMaxItems, a size side that is
// negative or not a number counts 0, and a function that raises gives the default answer
// (no item, 0, (0, 0)).
class LUA_ReListViewDataSource : public IReListViewDataSource {
 public:
  enum Kind {
    kItemAtIndex = 1,
    kNumberOfItems = 2,
    kItemSize = 3,
    kHighlight = 4,
    kUnhighlight = 5,
    kTouched = 6,
  };
  static constexpr int kMaxItems = 1048576;

  LUA_ReListViewDataSource() = default;
  ~LUA_ReListViewDataSource() override;

  // Kinds outside 1 to 6 release the handler given.
  void registerScriptHandler(int kind, int handler);
  void unRegisterScriptHandler(int kind);
  void unRegisterAllScriptHandler();
  int getScriptHandler(int kind) const;

  ReListItem* listViewItemAtIndex(ReListView* view, int index) override;
  int numberOfItemsInListView(ReListView* view) override;
  kite::Size listViewItemSizeForIndex(ReListView* view, int index) override;
  void listViewItemHighlight(ReListView* view, ReListItem* item) override;
  void listViewItemUnhighlight(ReListView* view, ReListItem* item) override;
  void listViewItemTouched(ReListView* view, ReListItem* item) override;

 private:
  void callWithItem(int kind, ReListView* view, ReListItem* item);

  int _handlers[6] = {};
  bool _countCapLogged = false;
};

// A scrolling list that only holds item widgets for the rows in view. A data source says
// how many rows there are, how large row i is and which item shows it; the list keeps the
// rows' offsets, asks for items as rows come into view (at most once per frame, when the
// content moved or was resized), moves items that leave the view into a pool that
// `dequeueItem` hands back for reuse, and reports touches on items as highlight,
// unhighlight and touched. Scripts feed it through `registerScriptHandler`.
//
// Of the list view it keeps only the scroll-view behaviour. Items are retained while used
// or pooled; the touched item is retained while touched. The data source's functions run
// inside the frame's drawing pass and may reload, change or remove the list. `create`
// returns an autoreleased list. Main thread only.
class ReListView : public kite::ui::ListView {
 public:
  static ReListView* create();
  ReListView() = default;
  ~ReListView() override;

  bool init() override;
  void setDirection(int direction) override;
  void sortAllChildren() override;
  void onEnter() override;
  void visit(kite::Renderer* renderer, const kmMat4& parentTransform,
             bool parentTransformUpdated) override;
  using kite::ui::ListView::visit;

  bool onTouchBegan(kite::Touch* touch, kite::Event* event) override;
  void onTouchMoved(kite::Touch* touch, kite::Event* event) override;
  void onTouchEnded(kite::Touch* touch, kite::Event* event) override;
  void onTouchCancelled(kite::Touch* touch, kite::Event* event) override;

  // Makes the Lua data source on first use.
  void registerScriptHandler(int kind, int handler);
  void unRegisterScriptHandler(int kind);
  void unRegisterAllScriptHandler();

  // Every item back to the pool, the offsets and the content size computed again, the
  // content at its top; the next frame asks for the rows in view.
  void reloadData();
  // As reloadData, keeping the scroll position where the content allows.
  void refreshListView();
  // Asks again for the item of row `index`; rows outside 0 … count − 1 are ignored.
  void updateItemAtIndex(int index);
  // The data source already counts the inserted row.
  void insertItemAtIndex(int index);
  void removeItemAtIndex(int index);
  // The oldest pooled item (autoreleased), or null.
  ReListItem* dequeueItem();

  // Scroll forward or back by rows, or bring row `row` (1-based) to the top; animated in
  // 0.3 s slowing down, else in 0.01 s. Nothing while the content fits the view.
  void scrollUpRow(int rows, bool animated = true);
  void scrollDownRow(int rows, bool animated = true);
  void scrollToRow(int row, bool animated = true);

  // Finds the rows in view, pools the items that left and asks for the ones that came in.
  virtual void updateVisibleItems();

  // For tests and benchmarks.
  const std::vector<float>& getItemOffsets() const { return _offsets; }
  const kite::Vector<ReListItem*>& getUsedItems() const { return _usedItems; }
  const kite::Vector<ReListItem*>& getFreeItems() const { return _freeItems; }
  ReListItem* getTouchedItem() const { return _touchedItem; }
  // The row at a point of the inner container among `count` rows, or −1 (0 for no rows).
  int indexAtPoint(kite::Point point, int count) const;

 private:
  IReListViewDataSource* dataSource() const { return _luaDataSource.get(); }
  int itemCount();
  kite::Size itemSize(int index);
  float itemLength(int index);
  kite::Point rawOffset(int index) const;
  kite::Point itemOffset(int index);
  void updateOffsets();
  void updateContentSize();
  // updateItemAtIndex with the count already asked.
  void showItemAt(int index, int count);
  void placeItem(ReListItem* item, int index);
  void addUsedItem(ReListItem* item);
  void moveOutOfSight(ReListItem* item);
  ReListItem* usedItemAt(int index) const;
  void sortUsedItems();
  // Moves each used item from place `from` on by `delta` rows.
  void shiftUsedItems(ssize_t from, int delta);
  int indexAt(const kite::Point& point, int count) const;
  int topIndex(int count) const;
  void scrollContainerTo(float y, bool animated);
  bool contentTallerThanView() const;
  void highlight(ReListItem* item);
  void unhighlight(ReListItem* item);
  void forgetTouchedItem();
  // Forgets the touched item and takes its highlight off, without reporting a touch.
  void dropTouchedItem();

  std::unique_ptr<LUA_ReListViewDataSource> _luaDataSource;
  std::set<int> _indices;
  std::vector<float> _offsets;
  kite::Vector<ReListItem*> _usedItems;
  kite::Vector<ReListItem*> _freeItems;
  bool _usedOrderDirty = false;
  ReListItem* _touchedItem = nullptr;
};
