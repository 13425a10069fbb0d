#pragma once

#include "extensions/scroll/TableView.h"
#include "kite/base/Ref.h"

struct lua_State;

// The hand-written "cc" extension methods that take Lua functions: control events, edit-box
// events, scroll and zoom notices, and the table view's delegate and data source.
// Registered by register_all_kite_extension_manual. Main thread only.
void registerExtensionControlAndViewHandlers(lua_State* L);

// Scroll-view notices to the Lua functions of kinds 0 and 1 of the view: one argument, "".
class LuaScrollViewDelegate : public kite::Ref, public kite::extension::ScrollViewDelegate {
 public:
  void scrollViewDidScroll(kite::extension::ScrollView* view) override;
  void scrollViewDidZoom(kite::extension::ScrollView* view) override;
};

// Table-view notices to the Lua functions of kinds 0 to 5 of the table.
class LUA_TableViewDelegate : public kite::Ref, public kite::extension::TableViewDelegate {
 public:
  void scrollViewDidScroll(kite::extension::ScrollView* view) override;
  void scrollViewDidZoom(kite::extension::ScrollView* view) override;
  void tableCellTouched(kite::extension::TableView* table,
                        kite::extension::TableViewCell* cell) override;
  void tableCellHighlight(kite::extension::TableView* table,
                          kite::extension::TableViewCell* cell) override;
  void tableCellUnhighlight(kite::extension::TableView* table,
                            kite::extension::TableViewCell* cell) override;
  void tableCellWillRecycle(kite::extension::TableView* table,
                            kite::extension::TableViewCell* cell) override;
};

// The table's data source answered by the Lua functions of kinds 6 to 8: the size (height,
// then width), the cell (only a live "cc.TableViewCell" counts) and the count.
class LUA_TableViewDataSource : public kite::Ref, public kite::extension::TableViewDataSource {
 public:
  kite::Size tableCellSizeForIndex(kite::extension::TableView* table, ssize_t idx) override;
  kite::extension::TableViewCell* tableCellAtIndex(kite::extension::TableView* table,
                                                   ssize_t idx) override;
  ssize_t numberOfCellsInTableView(kite::extension::TableView* table) override;
};
