#pragma once

#include "kite/base/Vector.h"
#include "kite/ui/ScrollView.h"

namespace kite::ui {

// Cross-axis alignment of a list's items; 0 to 2 belong to a vertical list, 3 to 5 to a
// horizontal one. Stored as a plain int.
enum ListViewGravity {
  LISTVIEW_GRAVITY_LEFT = 0,
  LISTVIEW_GRAVITY_RIGHT = 1,
  LISTVIEW_GRAVITY_CENTER_HORIZONTAL = 2,
  LISTVIEW_GRAVITY_TOP = 3,
  LISTVIEW_GRAVITY_BOTTOM = 4,
  LISTVIEW_GRAVITY_CENTER_VERTICAL = 5
};

enum ListViewEventType { LISTVIEW_EVENT_SELECTION_STARTED = 0, LISTVIEW_EVENT_SELECTION_ENDED = 1 };

// Called as (target->*selector)(sender list view, ListViewEventType code).
using ListViewEventSelector = void (Ref::*)(Ref*, ListViewEventType);

// A scroll view that stacks an ordered list of item widgets top to bottom (direction 1) or
// left to right (direction 2), with a fixed margin between neighbours and a cross-axis
// gravity. Items are the caller's widgets or clones of an item model. Every change only
// marks the list; it is laid out at its next child sort (before it is next drawn) or by
// `refreshView`. A release on an item that moved the content no more than 20 points
// selects it and sends event 1.
//
// Indices from callers are checked: out of range does nothing (or gives null) with a log
// line for inserts. The list retains its items and its item model; items are also children
// of the inner container. The event target is not retained. Main thread only.
class ListView : public ScrollView {
 public:
  static ListView* create();
  // The editor class registry's constructor, registered as "ListView".
  static Ref* createInstance();

  ListView();
  ~ListView() override;

  std::string getDescription() const override;  // "ListView"
  bool init() override;
  // Runs a pending refresh after sorting.
  void sortAllChildren() override;
  // 1 and 2 also set the inner container's linear layout; other values are ignored.
  void setDirection(int direction) override;

  // --- Items ---
  // Null is ignored; retained.
  void setItemModel(Widget* model);
  Widget* getItemModel() const { return _model; }
  void pushBackDefaultItem();
  // 0 ≤ index ≤ item count; otherwise nothing, with a log line.
  void insertDefaultItem(ssize_t index);
  // A null item is ignored with a log line.
  void pushBackCustomItem(Widget* item);
  void insertCustomItem(Widget* item, ssize_t index);
  void removeItem(ssize_t index);
  void removeLastItem();
  // Also removes the inner container's other children.
  void removeAllItems();
  Widget* getItem(ssize_t index) const;
  Vector<Widget*>& getItems() { return _items; }
  // −1 for null or a widget not in the list.
  ssize_t getIndex(Widget* item) const;
  void setGravity(int gravity);
  int getGravity() const { return _gravity; }
  void setItemsMargin(float margin);
  float getItemsMargin() const { return _itemsMargin; }
  void requestRefreshView() { _refreshViewDirty = true; }
  bool isRefreshViewNeeded() const { return _refreshViewDirty; }
  // Z-orders and layout parameters in item order, then the inner container's size.
  void refreshView();
  ssize_t getCurSelectedIndex() const { return _curSelectedIndex; }
  // Replaces the pair; the target is not retained.
  void addEventListenerListView(Ref* target, ListViewEventSelector selector);

  // Selects the item under a child's release that did not scroll the list.
  void interceptTouchEvent(int handleState, Widget* sender, const Point& touchPoint) override;

 protected:
  void onSizeChanged() override;
  Widget* createCloneInstance() override;
  void copySpecialProperties(Widget* model) override;
  void copyClonedWidgetChildren(Widget* model) override;

  void applyItemLayoutParameter(Widget* item);
  void fireListViewEvent(int state);

  Widget* _model = nullptr;
  Vector<Widget*> _items;
  int _gravity = LISTVIEW_GRAVITY_CENTER_HORIZONTAL;
  float _itemsMargin = 0;
  Ref* _listViewEventListener = nullptr;
  ListViewEventSelector _listViewEventSelector = nullptr;
  ssize_t _curSelectedIndex = 0;
  bool _refreshViewDirty = true;
  Point _pressContainerPosition;
};

}  // namespace kite::ui
