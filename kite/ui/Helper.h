#pragma once

#include "kite/ui/Widget.h"

namespace kite::ui {

// Searches of a widget tree: depth first, the root itself first, then the widget children
// in child-list order (other nodes and what lies below them are skipped); the first match
// wins. A null root gives null.
class Helper {
 public:
  static Widget* seekWidgetByTag(Widget* root, int tag);
  // Byte-wise comparison of the names.
  static Widget* seekWidgetByName(Widget* root, const char* name);
  static Widget* seekActionWidgetByActionTag(Widget* root, int tag);
};

}  // namespace kite::ui
