/*
 * Shows only the rows of a scrolling list that fall inside the view. It asks a Lua data source,
 * which holds one script function per kind, for the row count, each row's size and item, and tells
 * it of highlights and taps. _offsets holds each row's start along the scroll axis plus the total.
 * reloadData rebuilds the offsets and the content size and marks the container changed; the next
 * visit then finds the first and last visible rows by binary search, frees items outside them and
 * asks for the missing ones. Freed items wait in _freeItems for dequeueItem.
 */
#include "game/widgets/ReListView.h"

#include <algorithm>
#include <cmath>

#include "kite/2d/LayerColor.h"
#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/Touch.h"
#include "kite/scripting/lua/LuaBindingSupport.h"
#include "kite/scripting/lua/LuaStack.h"

namespace {

// Durations given to auto-scroll for row scrolling; a non-animated scroll still runs one, only
// over 0.01 instead of 0.3.
constexpr float kAnimatedRowScrollTime = 0.3f;
constexpr float kInstantRowScrollTime = 0.01f;

bool isValidKind(int kind) {
  return kind >= LUA_ReListViewDataSource::kItemAtIndex &&
         kind <= LUA_ReListViewDataSource::kTouched;
}

void releaseScriptHandler(int handler) {
  if (handler == 0) return;
  if (kite::ScriptEngineProtocol* engine =
          kite::ScriptEngineManager::getInstance()->getScriptEngine()) {
    engine->removeScriptHandler(handler);
  }
}

// A side of an item's size as the scripts answered it: negative or not a number is 0.
float sizeSide(lua_State* L, int index) {
  // The type is checked rather than converted, so a string such as "40" also gives 0; NaN fails
  // the > 0 test and gives 0, as does -5.
  if (lua_type(L, index) != LUA_TNUMBER) return 0;
  const double value = lua_tonumber(L, index);
  if (!(value > 0)) return 0;
  return float(value);
}

}  // namespace

// --- ReListItem ---

ReListItem* ReListItem::create() {
  auto* item = new ReListItem();
  return kite::autoreleasedOrNull(item, item->init());
}

ReListItem::~ReListItem() {
  if (_highlight) _highlight->release();
}

bool ReListItem::init() {
  if (!WidgetLayer::init()) return false;
  ignoreContentAdaptWithSize(false);
  return true;
}

void ReListItem::showHighlight(const kite::Size& size) {
  if (!_highlight) {
    // Created on the first highlight and retained by the item besides being its child; it sits at
    // z -1, behind the item's other children, and afterwards is only hidden.
    _highlight = kite::LayerColor::create(kite::Color4B(20, 150, 200, 200));
    _highlight->retain();
    _highlight->ignoreAnchorPointForPosition(false);
    _highlight->setAnchorPoint(kite::Point(0.5f, 0.5f));
    addChild(_highlight, -1);
  }
  const kite::Size itemSize = getSize();
  // A zero size means the item's own size: on a 100 by 40 item, showHighlight(Size(0, 0)) gives a
  // 100 by 40 layer centred at (50, 20).
  _highlight->setContentSize(size.equals(kite::Size(0, 0)) ? itemSize : size);
  _highlight->setPosition(itemSize.width * 0.5f, itemSize.height * 0.5f);
  _highlight->setVisible(true);
}

void ReListItem::hideHighlight() {
  if (_highlight) _highlight->setVisible(false);
}

// --- LUA_ReListViewDataSource ---

LUA_ReListViewDataSource::~LUA_ReListViewDataSource() { unRegisterAllScriptHandler(); }

void LUA_ReListViewDataSource::registerScriptHandler(int kind, int handler) {
  // A handler offered for an unknown kind is freed at once, so its id is not left held by no one.
  if (!isValidKind(kind)) {
    releaseScriptHandler(handler);
    return;
  }
  // Passing 0 leaves the current handler in place; unRegisterScriptHandler is the way to clear
  // one.
  if (handler == 0) return;
  releaseScriptHandler(_handlers[kind - 1]);
  _handlers[kind - 1] = handler;
}

void LUA_ReListViewDataSource::unRegisterScriptHandler(int kind) {
  if (!isValidKind(kind)) return;
  releaseScriptHandler(_handlers[kind - 1]);
  _handlers[kind - 1] = 0;
}

void LUA_ReListViewDataSource::unRegisterAllScriptHandler() {
  for (int kind = kItemAtIndex; kind <= kTouched; ++kind) unRegisterScriptHandler(kind);
}

int LUA_ReListViewDataSource::getScriptHandler(int kind) const {
  return isValidKind(kind) ? _handlers[kind - 1] : 0;
}

ReListItem* LUA_ReListViewDataSource::listViewItemAtIndex(ReListView* view, int index) {
  const int handler = _handlers[kItemAtIndex - 1];
  if (!view || handler == 0) return nullptr;
  kite::LuaStack* stack = LuaHandler::getLuaStack();
  ReListItem* item = nullptr;
  bool answered = false;
  stack->pushObject(view, "ReListView");
  stack->pushInt(index);
  stack->executeFunction(handler, 2, 1, [&](lua_State* L, int) {
    answered = true;
    const int top = lua_gettop(L);
    if (lua_isnil(L, top)) return;
    kite::lua::toObject(L, top, "ReListItem", &item, false);
  });
  stack->clean();
  // Logged only when the callback ran and still gave no item, for instance when the function
  // returned nil.
  if (!item && answered) kite::log("ReListView: no item for row %d", index);
  return item;
}

int LUA_ReListViewDataSource::numberOfItemsInListView(ReListView* view) {
  const int handler = _handlers[kNumberOfItems - 1];
  if (!view || handler == 0) return 0;
  kite::LuaStack* stack = LuaHandler::getLuaStack();
  double count = 0;
  stack->pushObject(view, "ReListView");
  stack->executeFunction(handler, 1, 1, [&](lua_State* L, int) {
    if (lua_type(L, -1) == LUA_TNUMBER) count = lua_tonumber(L, -1);
  });
  stack->clean();
  // Any count below 1, including a non-number result, means 0 rows; 3.7 becomes 3 by truncation.
  if (!(count >= 1)) return 0;  // NaN too
  if (count > kMaxItems) {
    // The cap is logged once per data source.
    if (!_countCapLogged) {
      kite::log("ReListView: a count of %.0f rows is held to %d", count, kMaxItems);
      _countCapLogged = true;
    }
    return kMaxItems;
  }
  return int(count);
}

kite::Size LUA_ReListViewDataSource::listViewItemSizeForIndex(ReListView* view, int index) {
  const int handler = _handlers[kItemSize - 1];
  if (!view || handler == 0) return kite::Size(0, 0);
  kite::LuaStack* stack = LuaHandler::getLuaStack();
  kite::Size size(0, 0);
  stack->pushObject(view, "ReListView");
  stack->pushInt(index);
  // Two results are read, width then height: return 320, 44 gives a 320 by 44 row.
  stack->executeFunction(handler, 2, 2, [&](lua_State* L, int) {
    size.height = sizeSide(L, -1);
    size.width = sizeSide(L, -2);
  });
  stack->clean();
  return size;
}

void LUA_ReListViewDataSource::callWithItem(int kind, ReListView* view, ReListItem* item) {
  const int handler = _handlers[kind - 1];
  if (!view || !item || handler == 0) return;
  kite::LuaStack* stack = LuaHandler::getLuaStack();
  stack->pushObject(view, "ReListView");
  stack->pushObject(item, "ReListItem");
  stack->executeFunction(handler, 2, 0, nullptr);
  stack->clean();
}

void LUA_ReListViewDataSource::listViewItemHighlight(ReListView* view, ReListItem* item) {
  callWithItem(kHighlight, view, item);
}

void LUA_ReListViewDataSource::listViewItemUnhighlight(ReListView* view, ReListItem* item) {
  callWithItem(kUnhighlight, view, item);
}

void LUA_ReListViewDataSource::listViewItemTouched(ReListView* view, ReListItem* item) {
  callWithItem(kTouched, view, item);
}

// --- ReListView ---

ReListView* ReListView::create() {
  auto* view = new ReListView();
  return kite::autoreleasedOrNull(view, view->init());
}

ReListView::~ReListView() {
  // The data source goes first; its destructor frees its script handlers before the items are let
  // go.
  _luaDataSource.reset();
  if (_touchedItem) _touchedItem->release();
  _usedItems.clear();
  _freeItems.clear();
}

bool ReListView::init() { return kite::ui::ScrollView::init(); }

void ReListView::setDirection(int direction) { kite::ui::ScrollView::setDirection(direction); }

void ReListView::sortAllChildren() { kite::ui::Layout::sortAllChildren(); }

void ReListView::onEnter() { kite::ui::ScrollView::onEnter(); }

void ReListView::visit(kite::Renderer* renderer, const kmMat4& parentTransform,
                       bool parentTransformUpdated) {
  retain();  // the data source's functions may remove the list
  // updateContentSize sets this flag, so after a reload the visible rows are worked out in the
  // next visit.
  if (isInnerContainerChanged()) {
    // Cleared first: a reload inside marks the content for the next frame.
    setInnerContainerChanged(false);
    updateVisibleItems();
  }
  kite::ui::ListView::visit(renderer, parentTransform, parentTransformUpdated);
  release();
}

void ReListView::registerScriptHandler(int kind, int handler) {
  if (!_luaDataSource) _luaDataSource = std::make_unique<LUA_ReListViewDataSource>();
  _luaDataSource->registerScriptHandler(kind, handler);
}

void ReListView::unRegisterScriptHandler(int kind) {
  if (_luaDataSource) _luaDataSource->unRegisterScriptHandler(kind);
}

void ReListView::unRegisterAllScriptHandler() {
  if (_luaDataSource) _luaDataSource->unRegisterAllScriptHandler();
}

// --- Rows and offsets ---

int ReListView::itemCount() {
  // Every call runs the count function in Lua; nothing is cached.
  return dataSource() ? dataSource()->numberOfItemsInListView(this) : 0;
}

kite::Size ReListView::itemSize(int index) {
  return dataSource() ? dataSource()->listViewItemSizeForIndex(this, index) : kite::Size(0, 0);
}

float ReListView::itemLength(int index) {
  const kite::Size size = itemSize(index);
  return getDirection() == kite::ui::SCROLLVIEW_DIR_HORIZONTAL ? size.width : size.height;
}

// Each row's length is asked of the scripts: lengths 40, 60 and 50 give offsets 0, 40 and 100 and
// a total of 150, count + 1 entries in all.
void ReListView::updateOffsets() {
  const int count = itemCount();
  std::vector<float> offsets(size_t(count) + 1);
  float total = 0;
  for (int i = 0; i < count; ++i) {
    offsets[size_t(i)] = total;
    total += itemLength(i);
  }
  offsets[size_t(count)] = total;
  _offsets.swap(offsets);
}

kite::Point ReListView::rawOffset(int index) const {
  // Index count is accepted and gives the total; any index outside 0 to count gives (0, 0).
  if (index < 0 || size_t(index) >= _offsets.size()) return kite::Point(0, 0);
  const float offset = _offsets[size_t(index)];
  return getDirection() == kite::ui::SCROLLVIEW_DIR_HORIZONTAL ? kite::Point(offset, 0)
                                                               : kite::Point(0, offset);
}

kite::Point ReListView::itemOffset(int index) {
  kite::Point offset = rawOffset(index);
  if (getDirection() == kite::ui::SCROLLVIEW_DIR_VERTICAL) {
    // Vertical offsets count from the content's top, while node coordinates count from its bottom:
    // in 150 of content, row 1 at offset 40 with height 60 sits at y = 50.
    offset.y = _innerContainer->getContentSize().height - offset.y - itemSize(index).height;
  }
  return offset;
}

// For a vertical list, y is first turned into a distance from the content's top; the search then
// looks for a row whose span holds the value. With offsets 0, 40, 100 and 150, a value of 70 finds
// row 1, -10 ends with low at 0 and gives row 0, and 200 runs past the last row and gives -1, as
// does an offsets table shorter than count requires.
int ReListView::indexAtPoint(kite::Point point, int count) const {
  const bool horizontal = getDirection() == kite::ui::SCROLLVIEW_DIR_HORIZONTAL;
  if (getDirection() == kite::ui::SCROLLVIEW_DIR_VERTICAL) {
    point.y = _innerContainer->getContentSize().height - point.y;
  }
  if (count < 1) return 0;
  const float v = horizontal ? point.x : point.y;
  int low = 0;
  int high = count - 1;
  while (high >= low) {
    const int mid = low + (high - low) / 2;
    if (size_t(mid) + 1 >= _offsets.size()) return -1;
    if (_offsets[size_t(mid)] <= v && v <= _offsets[size_t(mid) + 1]) return mid;
    if (v < _offsets[size_t(mid)]) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return low == 0 ? 0 : -1;
}

int ReListView::indexAt(const kite::Point& point, int count) const {
  const int index = indexAtPoint(point, count);
  return index > count - 1 ? -1 : index;
}

void ReListView::updateContentSize() {
  // The row count comes from the offsets table, so this must follow updateOffsets.
  const int count = int(_offsets.size()) - 1;
  const kite::Size view = getSize();
  kite::Size size(0, 0);
  if (count > 0) {
    const float total = _offsets.back();
    size = getDirection() == kite::ui::SCROLLVIEW_DIR_HORIZONTAL ? kite::Size(total, view.height)
                                                                 : kite::Size(view.width, total);
  }
  setInnerContainerSize(size);
  // Aligns the container's top with the view's top: a 300 high view over 600 of content puts the
  // container at y = -300.
  _innerContainer->setPosition(
      0, view.height - _innerContainer->getContentSize().height * _innerContainer->getScaleY());
  setInnerContainerChanged(true);
}

// --- Items ---

void ReListView::placeItem(ReListItem* item, int index) {
  item->setAnchorPoint(kite::Point(0.5f, 0.5f));
  const kite::Size view = getSize();
  const kite::Size size = itemSize(index);
  const kite::Point offset = rawOffset(index);
  if (getDirection() == kite::ui::SCROLLVIEW_DIR_HORIZONTAL) {
    item->setPosition(offset.x + size.width * 0.5f, view.height * 0.5f);
  } else if (getDirection() == kite::ui::SCROLLVIEW_DIR_VERTICAL) {
    // The item offset of a vertical list, from the content's top.
    const float y = _innerContainer->getContentSize().height - offset.y - size.height;
    item->setPosition(view.width * 0.5f, y + size.height * 0.5f);
  } else {
    item->setPosition(view.width * 0.5f, offset.y + size.height * 0.5f);
  }
  item->setIndex(index);
}

void ReListView::addUsedItem(ReListItem* item) {
  // Retained around the move so that leaving the old parent cannot free the item before the
  // container adds it.
  if (item->getParent() != _innerContainer) {
    item->retain();
    if (item->getParent()) item->removeFromParent();
    _innerContainer->addChild(item);
    item->release();
  }
  _usedItems.pushBack(item);
  _indices.insert(item->getIndex());
  // The item is appended at the end, so the list may be out of row order until sortUsedItems runs.
  _usedOrderDirty = true;
}

void ReListView::moveOutOfSight(ReListItem* item) {
  item->retain();
  _freeItems.pushBack(item);
  _usedItems.eraseObject(item);
  _usedOrderDirty = true;
  _indices.erase(item->getIndex());
  // -1 marks an item as showing no row; showItemAt and insertItemAtIndex refuse items that carry
  // any other index.
  item->setIndex(-1);
  if (item->getParent() == _innerContainer) _innerContainer->removeChild(item, true);
  item->release();
}

ReListItem* ReListView::usedItemAt(int index) const {
  if (!_indices.count(index)) return nullptr;
  for (ReListItem* item : _usedItems) {
    if (item->getIndex() == index) return item;
  }
  return nullptr;
}

void ReListView::sortUsedItems() {
  if (!_usedOrderDirty) return;
  _usedOrderDirty = false;
  std::stable_sort(_usedItems.begin(), _usedItems.end(),
                   [](ReListItem* a, ReListItem* b) { return a->getIndex() < b->getIndex(); });
}

void ReListView::shiftUsedItems(ssize_t from, int delta) {
  // Two passes are needed: in a single pass, shifting rows 3, 4 and 5 by one would insert 4 and
  // then erase it while moving the next item, leaving only 6 in the set.
  for (ssize_t place = from; place < _usedItems.size(); ++place) {
    _indices.erase(_usedItems.at(place)->getIndex());
  }
  for (ssize_t place = from; place < _usedItems.size(); ++place) {
    ReListItem* item = _usedItems.at(place);
    // Items are placed from the offsets as they stand when this runs.
    placeItem(item, item->getIndex() + delta);
    _indices.insert(item->getIndex());
  }
}

void ReListView::updateVisibleItems() {
  const int count = itemCount();
  if (count == 0) return;
  // Offsets shorter than the count mean the rows changed without a reload; the reload marks the
  // container changed, so the rows are shown on the next visit.
  if (_offsets.size() < size_t(count) + 1) {
    reloadData();
    return;
  }
  sortUsedItems();

  const kite::Size view = getSize();
  const bool vertical = getDirection() == kite::ui::SCROLLVIEW_DIR_VERTICAL;
  // Finds the visible window in content coordinates. With a 300 high view, scale 1, 600 of content
  // and the container at y = -300, the top edge is y = 600, which indexAt turns into row 0. The
  // bottom edge, y = 300, finds row 4 when rows are 60 high.
  kite::Point offset = -_innerContainer->getPosition();
  if (vertical) offset.y += view.height / _innerContainer->getScaleY();
  int start = indexAt(offset, count);
  if (start == -1) start = count - 1;
  if (vertical) {
    offset.y -= view.height / _innerContainer->getScaleY();
  } else {
    // A horizontal list reads only x, which moves to the view's right edge.
    offset.y += view.height / _innerContainer->getScaleY();
  }
  offset.x += view.width / _innerContainer->getScaleX();
  int end = indexAt(offset, count);
  if (end == -1) end = count - 1;

  // Trimming from both ends relies on _usedItems being sorted by row.
  while (!_usedItems.empty() && _usedItems.front()->getIndex() < start) {
    moveOutOfSight(_usedItems.front());
  }
  while (!_usedItems.empty() && _usedItems.back()->getIndex() <= std::max(count - 1, 0) &&
         _usedItems.back()->getIndex() > end) {
    moveOutOfSight(_usedItems.back());
  }
  for (int i = start; i <= end; ++i) {
    if (!_indices.count(i)) showItemAt(i, count);
  }
}

void ReListView::updateItemAtIndex(int index) {
  if (index < 0) return;
  // Asks again for a row's item, replacing the one shown, with the count asked anew.
  showItemAt(index, itemCount());
}

void ReListView::showItemAt(int index, int count) {
  if (count == 0 || index >= count) return;
  // The shown item is freed before the scripts are asked, so they can get it back through
  // dequeueItem.
  if (ReListItem* old = usedItemAt(index)) moveOutOfSight(old);
  if (!dataSource()) return;
  ReListItem* item = dataSource()->listViewItemAtIndex(this, index);
  if (!item) return;
  // The scripts may have reloaded, or filled the row themselves, while answering.
  if (size_t(index) + 1 >= _offsets.size() || _indices.count(index)) return;
  if (item->getIndex() != -1) {
    kite::log("ReListView: the item for row %d already shows row %d", index, item->getIndex());
    return;
  }
  // Held while it leaves the free pool, which may hold its only other reference.
  item->retain();
  _freeItems.eraseObject(item);
  placeItem(item, index);
  addUsedItem(item);
  item->release();
}

void ReListView::reloadData() {
  // Taken out first: an item's exit handlers may call back into the list.
  const kite::Vector<ReListItem*> used = std::move(_usedItems);
  _usedItems.clear();
  _indices.clear();
  _usedOrderDirty = false;
  for (ReListItem* item : used) {
    _freeItems.pushBack(item);
    item->setIndex(-1);
    // Freed items stay in _freeItems for dequeueItem rather than being destroyed.
    if (item->getParent() == _innerContainer) _innerContainer->removeChild(item, true);
  }
  updateOffsets();
  updateContentSize();
}

void ReListView::refreshListView() {
  kite::Point position = _innerContainer->getPosition();
  const kite::Size size = _innerContainer->getContentSize();
  reloadData();
  const kite::Size now = _innerContainer->getContentSize();
  if (!now.equals(size)) {
    const float top = getSize().height - now.height * _innerContainer->getScaleY();
    // When top >= 0, the content fits and is aligned at the view's top; a position below top would
    // show space above the content. With a 300 high view, new content of 200 gives y = 100, while
    // new content of 600 keeps -50 but turns -400 into -300.
    if (top >= 0 || position.y < top) position.y = top;
  }
  _innerContainer->setPosition(position);
}

void ReListView::insertItemAtIndex(int index) {
  if (index < 0) return;
  const int count = itemCount();
  // The scripts' count must already include the new row, or an insertion at the end is refused.
  if (count == 0 || index >= count) return;
  sortUsedItems();
  // Only when row index itself shows an item are that item and the shown items after it moved one
  // row on.
  if (ReListItem* current = usedItemAt(index)) shiftUsedItems(_usedItems.getIndex(current), 1);
  if (ReListItem* item = dataSource() ? dataSource()->listViewItemAtIndex(this, index) : nullptr) {
    if (item->getIndex() != -1) {
      kite::log("ReListView: the item for row %d already shows row %d", index, item->getIndex());
    } else if (!_indices.count(index)) {
      item->retain();
      _freeItems.eraseObject(item);
      placeItem(item, index);
      addUsedItem(item);
      item->release();
    }
  }
  // Offsets and content size are rebuilt last, which marks the container for the next visit.
  updateOffsets();
  updateContentSize();
}

void ReListView::removeItemAtIndex(int index) {
  if (index < 0) return;
  const int count = itemCount();
  if (count == 0 || index >= count) return;
  sortUsedItems();
  ReListItem* item = usedItemAt(index);
  if (!item) return;
  const ssize_t place = _usedItems.getIndex(item);
  // place now holds the item that followed the removed one, so the shift starts there.
  moveOutOfSight(item);
  _usedOrderDirty = false;  // removing one keeps the others in order
  // Offsets are rebuilt before the shift so that the moved items land at their new rows' offsets.
  updateOffsets();
  shiftUsedItems(place, -1);
}

ReListItem* ReListView::dequeueItem() {
  if (_freeItems.empty()) return nullptr;
  // Hands out the oldest free item; the retain taken before erasing keeps it alive once it leaves
  // the pool, and autorelease passes that reference on.
  ReListItem* item = _freeItems.front();
  item->retain();
  _freeItems.erase(0);
  item->autorelease();
  return item;
}

// --- Scrolling by rows ---

bool ReListView::contentTallerThanView() const {
  // Uses the container's overall scale, not its y scale as the offset code does.
  return _innerContainer->getContentSize().height * _innerContainer->getScale() > getSize().height;
}

int ReListView::topIndex(int count) const {
  const kite::Point container = _innerContainer->getPosition();
  // Takes the content point one unit below the view's top: with the container at y = -300 under a
  // 300 high view over 600 of content, that is y = 599, in row 0.
  return indexAt(kite::Point(container.x, getSize().height - container.y - 1), count);
}

void ReListView::scrollContainerTo(float y, bool animated) {
  startAutoScrollToDestination(kite::Point(_innerContainer->getPositionX(), y),
                               animated ? kAnimatedRowScrollTime : kInstantRowScrollTime, animated);
}

void ReListView::scrollUpRow(int rows, bool animated) {
  if (!contentTallerThanView()) return;
  const int count = itemCount();
  // target may equal count, and the offset of the row before it is then used. With ten 60 high
  // rows in a 300 high view, top row 0 and rows 2 give target 2 and y = min(0, 300 - 480) = -180,
  // so rows 0 and 1 leave the view above.
  const long long target = std::min<long long>((long long)topIndex(count) + rows, count);
  const float y =
      std::min(0.0f, getSize().height - itemOffset(int(std::max<long long>(target, 0)) - 1).y);
  scrollContainerTo(y, animated);
}

void ReListView::scrollDownRow(int rows, bool animated) {
  if (!contentTallerThanView()) return;
  const int count = itemCount();
  long long target = (long long)topIndex(count) - rows;
  // Puts the target row's top edge at the view's top: from top row 3 with rows 2, row 1 has its
  // top at 540, and the container goes to y = -240.
  if (target < 1) target = 0;
  if (target >= count) target = count - 1;
  const int row = int(target);
  const float top =
      std::min(itemOffset(row).y + itemSize(row).height,
               _innerContainer->getContentSize().height * _innerContainer->getScale());
  scrollContainerTo(getSize().height - top, animated);
}

void ReListView::scrollToRow(int row, bool animated) {
  if (!contentTallerThanView()) return;
  const int count = itemCount();
  // row counts from 1: scrollToRow(3) aims at index 2, whose top at 480 gives y = min(0, 300 -
  // 480) = -180.
  const int target = row < 1 ? 0 : std::min(row, count) - 1;
  const float top =
      std::min(itemOffset(target).y + itemSize(target).height,
               _innerContainer->getContentSize().height * _innerContainer->getScale());
  scrollContainerTo(std::min(0.0f, getSize().height - top), animated);
}

// --- Touches ---

void ReListView::highlight(ReListItem* item) {
  if (dataSource()) dataSource()->listViewItemHighlight(this, item);
  // The script is told first; the built-in highlight follows only for items with touch effect,
  // sized to their row.
  if (item->isTouchEffect()) item->showHighlight(itemSize(item->getIndex()));
}

void ReListView::unhighlight(ReListItem* item) {
  if (dataSource()) dataSource()->listViewItemUnhighlight(this, item);
  item->hideHighlight();
}

void ReListView::forgetTouchedItem() {
  if (!_touchedItem) return;
  ReListItem* item = _touchedItem;
  // Cleared before the release so the field never names an item this list no longer holds.
  _touchedItem = nullptr;
  item->release();
}

bool ReListView::onTouchBegan(kite::Touch* touch, kite::Event* event) {
  if (!isVisible() || !kite::ui::ListView::onTouchBegan(touch, event)) return false;
  // Held during the call, since script handlers reached from it may remove the list.
  retain();
  const int index = indexAt(_innerContainer->convertToNodeSpace(touch->getLocation()), itemCount());
  // A second touch while an item is held only drops that highlight and highlights nothing new.
  if (_touchedItem) {
    ReListItem* item = _touchedItem;
    item->retain();
    forgetTouchedItem();
    unhighlight(item);
    item->release();
  } else if (index >= 0) {
    if (ReListItem* item = usedItemAt(index)) {
      _touchedItem = item;
      item->retain();
      highlight(item);
    }
  }
  release();
  return true;
}

void ReListView::dropTouchedItem() {
  if (ReListItem* item = _touchedItem) {
    // Held so the item stays alive while the scripts are told of the unhighlight.
    item->retain();
    forgetTouchedItem();
    unhighlight(item);
    item->release();
  }
}

void ReListView::onTouchMoved(kite::Touch* touch, kite::Event* event) {
  retain();
  kite::ui::ListView::onTouchMoved(touch, event);
  // Any move drops the highlight, so a drag does not end as a tap.
  dropTouchedItem();
  release();
}

void ReListView::onTouchCancelled(kite::Touch* touch, kite::Event* event) {
  retain();
  kite::ui::ListView::onTouchCancelled(touch, event);
  dropTouchedItem();
  release();
}

void ReListView::onTouchEnded(kite::Touch* touch, kite::Event* event) {
  retain();
  kite::ui::ListView::onTouchEnded(touch, event);
  if (ReListItem* item = _touchedItem) {
    item->retain();
    forgetTouchedItem();
    // The list's bounds are taken into world space through the parent so they can be compared with
    // the touch location; the item is unhighlighted first and told of the tap only when the touch
    // ends inside.
    kite::Rect box = getBoundingBox();
    if (getParent()) box.origin = getParent()->convertToWorldSpace(box.origin);
    const bool inside = box.containsPoint(touch->getLocation());
    unhighlight(item);
    if (inside && dataSource()) dataSource()->listViewItemTouched(this, item);
    item->release();
  }
  release();
}
