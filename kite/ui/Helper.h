#pragma once

#include <string>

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

// Whether a widget image of that resource type can be shown: an image file that exists
// (type 0) or a sprite frame in the cache (type 1). Other types load nothing and pass.
// A widget keeps its previous image when the new one is not available.
bool widgetImageAvailable(const std::string& file, int resourceType);

// Shows `file`, an image file (type 0) or a sprite frame (type 1), in a widget's renderer: a
// nine-slice sprite when `scale9`, otherwise a sprite. Any other type leaves the renderer
// as it is and gives false.
bool loadRendererImage(Node* renderer, bool scale9, const std::string& file, int resourceType);

// For setScale9Enabled. The renderer that takes the place of `old` (which leaves the
// widget's protected children): a nine-slice sprite when `scale9`, otherwise a sprite,
// autoreleased. The caller loads its image and adds it.
Node* replaceScale9Renderer(Widget* widget, Node* old, bool scale9);
// For setScale9Enabled. A nine-slice widget never ignores its size: entering, the choice made
// before is kept in `prevIgnoreSize` and the size is no longer ignored; leaving, the choice is
// given back.
void followScale9IgnoreSize(Widget* widget, bool scale9, bool& prevIgnoreSize);

}  // namespace kite::ui
