/*
 * Provides depth-first widget searches and the shared image routines that ImageView and CheckBox
 * use. The three searches differ only in the predicate they hand to one recursive walker. The
 * image routines check that a file or sprite frame exists, load it into a plain or nine-slice
 * renderer, swap renderers when the nine-slice mode changes, and keep the widget's ignore-size
 * choice across that change.
 */
#include "kite/ui/Helper.h"

#include <cstring>
#include <functional>

#include "kite/2d/Sprite.h"
#include "kite/2d/SpriteFrameCache.h"
#include "kite/base/Log.h"
#include "kite/platform/FileUtils.h"
#include "kite/ui/Scale9Sprite.h"

namespace kite::ui {

namespace {
Widget* seekWidgetWhere(Widget* root, const std::function<bool(Widget*)>& matches) {
  if (!root) return nullptr;
  if (matches(root)) return root;
  // Children that are not widgets are skipped together with everything beneath them, so widgets
  // below a plain node are never reached.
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
  // strcmp needs the name of each visited widget to be non-null.
  return seekWidgetWhere(root, [name](Widget* w) { return std::strcmp(w->getName(), name) == 0; });
}

Widget* Helper::seekActionWidgetByActionTag(Widget* root, int tag) {
  return seekWidgetWhere(root, [tag](Widget* w) { return w->getActionTag() == tag; });
}

bool widgetImageAvailable(const std::string& file, int resourceType) {
  if (resourceType == TEXTURE_LOCAL_FILE) {
    if (FileUtils::getInstance()->isFileExist(file)) return true;
    log("cannot show the widget image %s: no such file", loggedText(file).c_str());
    return false;
  }
  if (resourceType == TEXTURE_SPRITE_FRAME) {
    if (SpriteFrameCache::getInstance()->hasSpriteFrame(file)) return true;
    log("cannot show the widget image %s: no such sprite frame", loggedText(file).c_str());
    return false;
  }
  // Types other than 0 and 1 are reported as available without any check.
  return true;
}

bool loadRendererImage(Node* renderer, bool scale9, const std::string& file, int resourceType) {
  if (resourceType != TEXTURE_LOCAL_FILE && resourceType != TEXTURE_SPRITE_FRAME) return false;
  const bool isFile = resourceType == TEXTURE_LOCAL_FILE;
  if (scale9) {
    // The cast requires the renderer's real type to match `scale9`; the flag is not checked
    // against the object.
    auto* sprite = static_cast<extension::Scale9Sprite*>(renderer);
    if (isFile) {
      sprite->initWithFile(file);
    } else {
      sprite->initWithSpriteFrameName(file);
    }
  } else {
    auto* sprite = static_cast<Sprite*>(renderer);
    if (isFile) {
      sprite->setTexture(file);
    } else {
      sprite->setSpriteFrame(file);
    }
  }
  // True only means the type was one of the two handled; whether the image actually loaded is not
  // reported.
  return true;
}

Node* replaceScale9Renderer(Widget* widget, Node* old, bool scale9) {
  // The old renderer is removed with cleanup; the replacement is returned before it is added, so
  // the caller can load it first.
  widget->removeProtectedChild(old, true);
  if (scale9) return extension::Scale9Sprite::create();
  return Sprite::create();
}

void followScale9IgnoreSize(Widget* widget, bool scale9, bool& prevIgnoreSize) {
  if (scale9) {
    // Read before the call below, which changes the widget's ignore-size setting.
    const bool ignoreBefore = widget->isIgnoreContentAdaptWithSize();
    widget->ignoreContentAdaptWithSize(false);
    // Assigned after the call because an override such as ImageView's records the value it is
    // given into this same field, which would otherwise leave false behind.
    prevIgnoreSize = ignoreBefore;
  } else {
    widget->ignoreContentAdaptWithSize(prevIgnoreSize);
  }
}

}  // namespace kite::ui
