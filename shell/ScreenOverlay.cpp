#include "shell/ScreenOverlay.h"

#include "kite/2d/Node.h"
#include "kite/base/Director.h"

namespace shell {

kite::Node* screenOverlay() {
  kite::Director* director = kite::Director::getInstance();
  if (!director->getOpenGLView()) return nullptr;
  kite::Node* overlay = director->getNotificationNode();
  if (!overlay) {
    overlay = kite::Node::create();
    // Never part of a scene: it runs from now on, so that children added later run too.
    overlay->onEnter();
    director->setNotificationNode(overlay);
  }
  return overlay;
}

}  // namespace shell
