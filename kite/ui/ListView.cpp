/*
 * Keeps an ordered vector of item widgets beside the inner container's children and lets the
 * inherited linear layout place them. Each change to items, gravity, margin or size only sets
 * `_refreshViewDirty`. The next `sortAllChildren` then calls `refreshView`, which renumbers
 * z-orders, rewrites each item's linear parameter through `applyItemLayoutParameter` and sizes the
 * inner container to the items' total length. Touch handling records the container position on
 * press; on a release that barely scrolled, it finds the touched item and fires the selection
 * callback.
 */
#include "kite/ui/ListView.h"

#include <cmath>

#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"

namespace kite::ui {

namespace {
// Movement of the inner container, in whole points, past which a release is a scroll.
constexpr long kListSelectionSlack = 20;
}  // namespace

ListView* ListView::create() {
  auto* view = new ListView();
  return autoreleasedOrNull(view, view->init());
}

Ref* ListView::createInstance() { return create(); }

ListView::ListView() = default;

ListView::~ListView() {
  // Script handlers tied to the listener go first; the listener itself was never retained, while
  // the items and the model are released here.
  ScriptEngineManager::removeObjectAllHandlers(_listViewEventListener);
  _listViewEventListener = nullptr;
  _listViewEventSelector = nullptr;
  _items.clear();
  if (_model) _model->release();
  _model = nullptr;
}

bool ListView::init() {
  if (!ScrollView::init()) return false;
  // A new list starts with the vertical linear layout.
  setLayoutType(LAYOUT_LINEAR_VERTICAL);
  return true;
}

std::string ListView::getDescription() const { return "ListView"; }

void ListView::setDirection(int direction) {
  // Any other value returns before `_direction` is stored, so the list keeps both its layout and
  // its direction.
  if (direction == SCROLLVIEW_DIR_HORIZONTAL) {
    setLayoutType(LAYOUT_LINEAR_HORIZONTAL);
  } else if (direction == SCROLLVIEW_DIR_VERTICAL) {
    setLayoutType(LAYOUT_LINEAR_VERTICAL);
  } else {
    return;
  }
  _direction = direction;
}

// --- Items ---

void ListView::setItemModel(Widget* model) {
  // Null and the current model are ignored; the new model is retained before the old one is
  // released.
  if (!model || model == _model) return;
  model->retain();
  if (_model) _model->release();
  _model = model;
}

void ListView::pushBackDefaultItem() {
  if (!_model) return;
  Widget* item = _model->clone();
  _items.pushBack(item);
  applyItemLayoutParameter(item);
  addChild(item);
  _refreshViewDirty = true;
}

void ListView::insertDefaultItem(ssize_t index) {
  if (!_model) return;
  // An index equal to the count appends: in a list of 3 items, indices 0 to 3 are accepted.
  if (index < 0 || index > _items.size()) {
    log("ListView: no default item inserted at index %zd of a list of %zd items", index,
        _items.size());
    return;
  }
  Widget* item = _model->clone();
  _items.insert(index, item);
  applyItemLayoutParameter(item);
  addChild(item);
  _refreshViewDirty = true;
}

void ListView::pushBackCustomItem(Widget* item) {
  if (!item) {
    log("ListView: a null item is not added");
    return;
  }
  // No layout parameter is applied here; the next refresh applies one to every item.
  _items.pushBack(item);
  addChild(item);
  _refreshViewDirty = true;
}

void ListView::insertCustomItem(Widget* item, ssize_t index) {
  if (!item) {
    log("ListView: a null item is not inserted");
    return;
  }
  if (index < 0 || index > _items.size()) {
    log("ListView: no item inserted at index %zd of a list of %zd items", index, _items.size());
    return;
  }
  // The item enters the vector before its parameter is set, so the first-item test in
  // `applyItemLayoutParameter` sees the new order.
  _items.insert(index, item);
  applyItemLayoutParameter(item);
  addChild(item);
  _refreshViewDirty = true;
}

void ListView::removeItem(ssize_t index) {
  Widget* item = getItem(index);
  if (!item) {
    log("ListView: no item removed at index %zd of a list of %zd items", index, _items.size());
    return;
  }
  // The inner container still holds the item while it leaves the list.
  _items.eraseObject(item);
  removeChild(item, true);
  _refreshViewDirty = true;
}

void ListView::removeLastItem() {
  // The last index is the count minus 1; an empty list does nothing.
  if (!_items.empty()) removeItem(_items.size() - 1);
}

void ListView::removeAllItems() {
  // Clears every child of the inner container, not only the items.
  _items.clear();
  removeAllChildren();
  _refreshViewDirty = true;
}

Widget* ListView::getItem(ssize_t index) const {
  // Out of range, including any negative index, gives null without a log line.
  if (index < 0 || index >= _items.size()) return nullptr;
  return _items.at(index);
}

ssize_t ListView::getIndex(Widget* item) const {
  if (!item) return -1;
  return _items.getIndex(item);
}

void ListView::setGravity(int gravity) {
  // An unchanged value does not trigger a refresh.
  if (gravity == _gravity) return;
  _gravity = gravity;
  _refreshViewDirty = true;
}

void ListView::setItemsMargin(float margin) {
  if (margin == _itemsMargin) return;
  _itemsMargin = margin;
  _refreshViewDirty = true;
}

void ListView::addEventListenerListView(Ref* target, ListViewEventSelector selector) {
  _listViewEventListener = target;
  _listViewEventSelector = selector;
}

void ListView::fireListViewEvent(int state) {
  // Both the target and the selector must be set, or nothing is sent.
  if (!_listViewEventListener || !_listViewEventSelector) return;
  // State 0 maps to selection started and every other state to selection ended.
  const ListViewEventType code =
      state == 0 ? LISTVIEW_EVENT_SELECTION_STARTED : LISTVIEW_EVENT_SELECTION_ENDED;
  (_listViewEventListener->*_listViewEventSelector)(this, code);
}

// --- Placement ---

void ListView::applyItemLayoutParameter(Widget* item) {
  if (!item) return;
  // Other directions leave the item's parameter untouched.
  if (_direction != SCROLLVIEW_DIR_VERTICAL && _direction != SCROLLVIEW_DIR_HORIZONTAL) return;
  LinearLayoutParameter* parameter = item->getLinearLayoutParameter();
  // An item without a linear parameter gets a new one attached.
  if (!parameter) {
    parameter = LinearLayoutParameter::create();
    item->setLayoutParameter(parameter);
  }
  if (_direction == SCROLLVIEW_DIR_VERTICAL) {
    // A gravity meant for the other direction, for example top on a vertical list, hits the
    // default case and leaves the item's earlier gravity.
    switch (_gravity) {
      case LISTVIEW_GRAVITY_LEFT:
        parameter->setGravity(LINEAR_GRAVITY_LEFT);
        break;
      case LISTVIEW_GRAVITY_RIGHT:
        parameter->setGravity(LINEAR_GRAVITY_RIGHT);
        break;
      case LISTVIEW_GRAVITY_CENTER_HORIZONTAL:
        parameter->setGravity(LINEAR_GRAVITY_CENTER_HORIZONTAL);
        break;
      default:
        break;
    }
  } else {
    switch (_gravity) {
      case LISTVIEW_GRAVITY_TOP:
        parameter->setGravity(LINEAR_GRAVITY_TOP);
        break;
      case LISTVIEW_GRAVITY_BOTTOM:
        parameter->setGravity(LINEAR_GRAVITY_BOTTOM);
        break;
      case LISTVIEW_GRAVITY_CENTER_VERTICAL:
        parameter->setGravity(LINEAR_GRAVITY_CENTER_VERTICAL);
        break;
      default:
        break;
    }
  }
  // A fresh margin replaces the parameter's whole margin, so any margin the caller set on the item
  // is overwritten; only the leading side gets the gap.
  Margin margin;
  // Only the item that stands first gets no gap (a constant-time test: refreshes walk
  // every item).
  if (_items.empty() || _items.front() != item) {
    if (_direction == SCROLLVIEW_DIR_VERTICAL) {
      // The gap scales with the item: margin 10 on an item of scale 2 gives a top margin of 20.
      margin.top = _itemsMargin * item->getScale();
    } else {
      margin.left = _itemsMargin * item->getScale();
    }
  }
  parameter->setMargin(margin);
}

void ListView::refreshView() {
  // One walk over the items: each one's order and parameter, and their length along the
  // list (the gaps first, then the items in order), which the inner container takes.
  const ssize_t count = _items.size();
  // Example: 3 items, margin 10, heights 50 at scale 1 give 10 × 2 + 150 = 170.
  float length = _itemsMargin * static_cast<float>(count > 0 ? count - 1 : 0);
  for (ssize_t i = 0; i < count; ++i) {
    prefetchAhead(_items.begin() + i, _items.end());
    Widget* item = _items.at(i);
    // The z-order equals the index, so the container sorts its children in item order.
    item->setLocalZOrder(static_cast<int>(i));
    applyItemLayoutParameter(item);
    if (_direction == SCROLLVIEW_DIR_VERTICAL) {
      length += item->getSize().height * item->getScaleY();
    } else if (_direction == SCROLLVIEW_DIR_HORIZONTAL) {
      length += item->getSize().width * item->getScaleX();
    }
  }
  if (_direction == SCROLLVIEW_DIR_VERTICAL) {
    // The cross axis keeps the list's own size; only the length along the list changes.
    setInnerContainerSize(Size(_size.width, length));
  } else if (_direction == SCROLLVIEW_DIR_HORIZONTAL) {
    setInnerContainerSize(Size(length, _size.height));
  }
}

void ListView::sortAllChildren() {
  // The base sort runs first, then any pending refresh, and the flag is cleared only afterwards.
  ScrollView::sortAllChildren();
  if (_refreshViewDirty) {
    refreshView();
    _refreshViewDirty = false;
  }
}

void ListView::onSizeChanged() {
  ScrollView::onSizeChanged();
  // The inner container's cross-axis size comes from `_size`, so a resize needs a refresh.
  _refreshViewDirty = true;
}

// --- Selection ---

void ListView::interceptTouchEvent(int handleState, Widget* sender, const Point& touchPoint) {
  if (!_touchEnabled) return;
  // The base scroll handling runs before the press position is read or compared.
  ScrollView::interceptTouchEvent(handleState, sender, touchPoint);
  if (handleState == TOUCH_BEGAN) {
    _pressContainerPosition = _innerContainer->getPosition();
    return;
  }
  if (handleState != TOUCH_ENDED) return;
  const Point now = _innerContainer->getPosition();
  // Distances are truncated to whole points, so 20.9 points still counts as a selection and 21
  // does not.
  const auto movedX = static_cast<long>(std::fabs(_pressContainerPosition.x - now.x));
  const auto movedY = static_cast<long>(std::fabs(_pressContainerPosition.y - now.y));
  if (movedX > kListSelectionSlack || movedY > kListSelectionSlack) return;
  // Climbs from the touched widget to the ancestor that is a direct child of the inner container.
  Widget* widget = sender;
  while (widget) {
    Node* parent = widget->getParent();
    if (parent == _innerContainer) {
      // A direct child of the container that is not an item gives −1.
      _curSelectedIndex = getIndex(widget);
      break;
    }
    widget = dynamic_cast<Widget*>(parent);
  }
  // Fires even when no item was found, in which case the previous selected index is kept.
  fireListViewEvent(TOUCH_ENDED);
}

// --- Cloning ---

Widget* ListView::createCloneInstance() { return ListView::create(); }

void ListView::copySpecialProperties(Widget* model) {
  auto* list = dynamic_cast<ListView*>(model);
  // A model that is not a list copies nothing, not even the base scroll view properties.
  if (!list) return;
  ScrollView::copySpecialProperties(model);
  // The clone shares the same item model object, retained, rather than a copy of it.
  setItemModel(list->_model);
  setItemsMargin(list->_itemsMargin);
  setGravity(list->_gravity);
}

void ListView::copyClonedWidgetChildren(Widget* model) {
  auto* list = dynamic_cast<ListView*>(model);
  if (!list) return;
  for (Widget* item : list->_items) {
    // Each item is cloned; its parameters are rewritten at the next refresh.
    Widget* copy = item->clone();
    _items.pushBack(copy);
    addChild(copy);
    _refreshViewDirty = true;
  }
}

}  // namespace kite::ui
