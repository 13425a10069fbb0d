#pragma once

#include <string>

#include "kite/2d/Component.h"

namespace studio {

// A component holding the node that draws its game object: a sprite, a tile map, a particle
// system, an armature or a UI layout. The node is retained while held. Attaching the
// component adds the node to the owner as a child; removing it removes that child (with
// cleanup). `create` returns an autoreleased component named "CCComRender".
// Main thread only.
class ComRender : public kite::Component {
 public:
  static ComRender* create();
  // Holds `node` (may be null) under the given name.
  static ComRender* create(kite::Node* node, const char* comName);
  // The editor registry's create function.
  static kite::Ref* createInstance();

  void onEnter() override;
  void onExit() override;
  // A scene entry (`const rapidjson::Value*`): "CCSprite" (an image, or a frame of a sprite
  // sheet), "CCTMXTiledMap", "CCParticleSystemQuad", "CCArmature" or "GUIComponent"; makes
  // the node. False when the entry does not fit its class or the node cannot be made; a
  // "CCArmature" file that is not JSON also logs "read json file[%s] error!".
  bool serialize(void* value) override;

  kite::Node* getNode() const { return _render; }
  // Releases the held node and holds (retains) the new one.
  void setNode(kite::Node* node);

  ~ComRender() override;

 protected:
  ComRender();
  ComRender(kite::Node* node, const char* comName);

 private:
  kite::Node* _render = nullptr;
};

}  // namespace studio
