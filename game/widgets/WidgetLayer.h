#pragma once

#include <string>

#include "game/runtime/LuaHandler.h"
#include "kite/2d/particles/ParticleBatchNode.h"
#include "kite/2d/particles/ParticleSystem.h"
#include "kite/base/Map.h"
#include "kite/ui/Widget.h"

namespace kite {
class Layer;
}  // namespace kite

// The game's container widget: nodes and particle systems added under string keys and
// placed against the container or another keyed child by one of 25 placement kinds, looked
// up and removed by key; its touches go to one Lua function as ("TouchBegan" | "TouchMoved" |
// "TouchEnded" | "TouchCancelled", x, y) in GL coordinates. Particle systems are drawn by one
// batch node per texture in a layer kept under the key "particleLayer". Main thread only.
class WidgetLayer : public kite::ui::Widget, public LuaHandler {
 public:
  // Placement kinds (horizontal rule, vertical rule), 1 to 25; others keep the position.
  enum Placement : int16_t {
    kCentre = 1,
    kCentreTop = 2,
    kLeftCentre = 3,
    kCentreBottom = 4,
    kRightCentre = 5,
    kLeftTop = 6,
    kRightTop = 7,
    kLeftBottom = 8,
    kRightBottom = 9,
    kCentreAbove = 10,
    kLeftOfCentre = 11,
    kCentreBelow = 12,
    kRightOfCentre = 13,
  };

  static WidgetLayer* create();
  WidgetLayer() = default;
  ~WidgetLayer() override;
  bool init() override;

  // Adds `node` as a child, keeps it under `key` unless the key is empty or taken, gives an
  // empty (0 × 0) container the node's size, and places it against the child named
  // `relativeKey` (the container itself when none). The zoom kind has no effect.
  void addNode(kite::Node* node, const std::string& key, const std::string& relativeKey,
               int16_t kind = kCentre, const kite::Point& offset = kite::Point(0, 0),
               int16_t zoomKind = 2);
  // Adds a particle system to the batch node of its texture (made on demand) unless the key
  // is taken, then places it; afterwards drops empty batch nodes and finished systems.
  void addParticle(kite::ParticleSystem* particle, const std::string& key,
                   const std::string& relativeKey, int16_t kind = kCentre,
                   const kite::Point& offset = kite::Point(0, 0), int16_t zoomKind = 2);

  // The node kept under the key, else the particle system, else null.
  kite::Ref* getChildByKey(const std::string& key);
  kite::Node* getChildNodeByKey(const std::string& key);

  // Places the keyed child again; nothing for an unknown key.
  void setChildPostion(const std::string& key, const std::string& relativeKey,
                       int16_t kind = kCentre, const kite::Point& offset = kite::Point(0, 0));
  void setChildPostion(const std::string& key, const kite::Point& position);
  // Rescales the keyed child toward `size` (its own size when (0, 0)); zoom kind 0 does
  // nothing.
  void setChildZoom(const std::string& key, int16_t zoomKind = 2,
                    const kite::Size& size = kite::Size(0, 0));
  // Places the container itself against `target`.
  void relativeWithNode(kite::Node* target, int16_t kind = kCentre,
                        const kite::Point& offset = kite::Point(0, 0));

  void removeChildByKey(const std::string& key);
  void removeParticleByKey(const std::string& key);
  // Every child goes, and with them the keys, the batch nodes and the particle layer.
  void removeAllChilds();

  // Hits inside the container's own box (its widget size), borders included.
  bool hitTest(const kite::Point& worldPoint) override;
  bool onTouchBegan(kite::Touch* touch, kite::Event* event) override;
  void onTouchMoved(kite::Touch* touch, kite::Event* event) override;
  void onTouchEnded(kite::Touch* touch, kite::Event* event) override;
  void onTouchCancelled(kite::Touch* touch, kite::Event* event) override;

  // Where a node of size `size` and anchor `anchor` stands by `kind` against a target of
  // size `targetSize`, anchor `targetAnchor` at `targetPosition`; `current` for unknown kinds.
  static kite::Point placementPosition(kite::Size size, const kite::Point& anchor,
                                       const kite::Point& current, const kite::Size& targetSize,
                                       const kite::Point& targetAnchor,
                                       const kite::Point& targetPosition, int kind,
                                       const kite::Point& offset);

 protected:
  void onSizeChanged() override;

 private:
  struct TargetBox {
    kite::Size size;
    kite::Point anchor;
    kite::Point position;
  };
  TargetBox targetBoxOf(const std::string& relativeKey);
  void place(kite::Node* node, const kite::Size& size, const std::string& relativeKey, int kind,
             const kite::Point& offset);
  void sweepParticles();
  // Calls the Lua function with the event name and the touch's GL location; its answer.
  int callLuaTouch(const char* name, kite::Touch* touch);

  kite::Map<std::string, kite::Node*> _children;
  kite::Map<std::string, kite::ParticleSystem*> _particles;
  kite::Map<unsigned, kite::ParticleBatchNode*> _batches;
  kite::Layer* _particleLayer = nullptr;
};
