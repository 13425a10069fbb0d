/*
 * Writes go to the desktop clipboard through the director's GL view when there is one. When that
 * fails, they go to a process-wide string. Reads ask the clipboard first and fall back to that
 * string.
 */
#include "shell/Pasteboard.h"

#include "kite/base/Director.h"
#include "kite/platform/GLView.h"
#include "kite/platform/linux/CCEAGLView.h"

namespace shell {
namespace {

std::string& pasteboardStore() {
  static std::string text;
  return text;
}

kite::CCEAGLView* surfaceView() {
  kite::GLView* view = kite::Director::getInstance()->getOpenGLView();
  return view ? view->getEAGLView() : nullptr;
}

}  // namespace

void setPasteboardString(const std::string& text) {
  kite::CCEAGLView* view = surfaceView();
  // The store is written only when there is no view or setClipboardString reports failure.
  if (view && view->setClipboardString(text)) return;
  pasteboardStore() = text;
}

std::string pasteboardString() {
  kite::CCEAGLView* view = surfaceView();
  if (view) {
    // When the clipboard gives nullopt, the answer is whatever the store last held, or "" if it
    // was never written.
    if (std::optional<std::string> text = view->clipboardString()) return *text;
  }
  return pasteboardStore();
}

}  // namespace shell
