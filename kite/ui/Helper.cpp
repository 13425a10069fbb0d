#include "kite/ui/Helper.h"

#include <cstring>
#include <functional>

namespace kite::ui {

namespace {
Widget* seekWidgetWhere(Widget* root, const std::function<bool(Widget*)>& matches) {
  if (!root) return nullptr;
  if (matches(root)) return root;
  for (Node* child : root->getChildren()) {
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget) continue;
    if (Widget* found = seekWidgetWhere(widget, matches)) return found;
  }
  return nullptr;
}
}  // namespace

Widget* Helper::seekWidgetByTag(Widget* root, int tag) {
  return seekWidgetWhere(root, [tag](Widget* w) { return w->getTag() == tag; });
}

Widget* Helper::seekWidgetByName(Widget* root, const char* name) {
  if (!name) return nullptr;
  return seekWidgetWhere(root, [name](Widget* w) { return std::strcmp(w->getName(), name) == 0; });
}

Widget* Helper::seekActionWidgetByActionTag(Widget* root, int tag) {
  return seekWidgetWhere(root, [tag](Widget* w) { return w->getActionTag() == tag; });
}

}  // namespace kite::ui
