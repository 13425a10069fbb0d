#pragma once

#include <string>

#include "kite/2d/Layer.h"
#include "kite/base/Value.h"
#include "kite/base/Vector.h"

namespace kite {

class MenuItem;

// A full-window layer of clickable items, centred in the window. One finger at a time
// drives it: the item under a finger that comes down is selected, follows the finger as
// it moves, and the item under the finger when it lifts is activated. The menu listens
// through a one-by-one touch listener that swallows the touches it claims, at the menu's
// place in the scene graph. The selected item is not retained; removing it as a child
// forgets it. `create` functions return autoreleased menus. Main thread only.
class Menu : public Layer {
 public:
  enum class State { WAITING, TRACKING_TOUCH };

  // Default spacing of the row and column layouts.
  static constexpr float kDefaultPadding = 5;

  // An empty menu.
  static Menu* create();
  // A menu of the given items in order; a null item ends the list.
  template <typename... Items>
  static Menu* create(MenuItem* item, Items... items) {
    Vector<MenuItem*> list;
    for (MenuItem* each : {item, static_cast<MenuItem*>(items)...}) {
      if (!each) break;
      list.pushBack(each);
    }
    return createWithArray(list);
  }
  static Menu* createWithArray(const Vector<MenuItem*>& items);
  static Menu* createWithItem(MenuItem* item) { return create(item); }

  ~Menu() override;

  bool init() override;
  bool initWithArray(const Vector<MenuItem*>& items);

  // "<Menu | Tag = %d>".
  std::string getDescription() const override;

  virtual bool isEnabled() const { return _enabled; }
  virtual void setEnabled(bool enabled) { _enabled = enabled; }

  using Layer::addChild;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void onExit() override;

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;

  void setOpacityModifyRGB(bool) override {}
  bool isOpacityModifyRGB() const override { return false; }

  // --- Layouts, in the menu's own space, centred on its origin ---
  void alignItemsVertically();
  void alignItemsVerticallyWithPadding(float padding);
  void alignItemsHorizontally();
  void alignItemsHorizontallyWithPadding(float padding);
  // Rows of `rows[i]` items each, spread evenly across the window width. Item scale is
  // not taken into account. A row of 0 items is skipped; a negative count ends the
  // counts, and items past the counts are left where they are (with a log line). A last
  // row with fewer items than its count is laid out as if full.
  void alignItemsInColumnsWithArray(const ValueVector& rows);
  template <typename... Counts>
  void alignItemsInColumns(Counts... counts) {
    alignItemsInColumnsWithArray(ValueVector{Value(static_cast<int>(counts))...});
  }
  // Columns of `columns[i]` items each, side by side. Same rules as the rows.
  void alignItemsInRowsWithArray(const ValueVector& columns);
  template <typename... Counts>
  void alignItemsInRows(Counts... counts) {
    alignItemsInRowsWithArray(ValueVector{Value(static_cast<int>(counts))...});
  }

  State getState() const { return _state; }
  MenuItem* getSelectedItem() const { return _selectedItem; }

 protected:
  Menu() = default;

  // The topmost visible, enabled item under the touch, or null.
  MenuItem* getItemForTouch(Touch* touch);

  bool _enabled = false;
  State _state = State::WAITING;
  MenuItem* _selectedItem = nullptr;
};

}  // namespace kite
