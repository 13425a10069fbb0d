/*
 * Keeps a container widget's children and particle systems under string keys and places them with
 * a 25-entry table of per-axis rules. addNode, setChildPostion and addParticle go through
 * targetBoxOf, which measures the keyed relative child or the container itself, then through
 * placementPosition, which applies placeOnAxis to each axis. Particle systems share one
 * ParticleBatchNode per texture name. Every batch sits under a single particle layer, which is
 * itself added through addNode and retained by the container until removeAllChilds or destruction.
 * sweepParticles drops empty batches and the keys of systems that lost their parent, and touches
 * the base widget accepts go to a Lua handler with their GL location.
 */
#include "game/widgets/WidgetLayer.h"

#include <algorithm>
#include <cmath>

#include "game/widgets/VisibleRect.h"
#include "kite/2d/Layer.h"
#include "kite/2d/particles/ParticleBatchNode.h"
#include "kite/2d/particles/ParticleSystem.h"
#include "kite/base/Director.h"
#include "kite/base/Touch.h"
#include "kite/renderer/Texture2D.h"
#include "kite/scripting/lua/LuaStack.h"

namespace {

// Key of the particle layer in _children. A node added earlier under this key keeps the key, since
// addNode skips taken keys.
constexpr const char* kParticleLayerKey = "particleLayer";

enum class AxisRule { kCentre, kLowInside, kHighInside, kLowOutside, kHighOutside };

// Horizontal and vertical rule of each placement kind 1..25 (low: left or bottom).
struct PlacementRules {
  AxisRule horizontal;
  AxisRule vertical;
};
// Indexed by kind - 1; the comment on each entry is its kind. Example: kind 14 puts the node left
// of the target and above it.
constexpr PlacementRules kWidgetLayerPlacements[] = {
    {AxisRule::kCentre, AxisRule::kCentre},            // 1
    {AxisRule::kCentre, AxisRule::kHighInside},        // 2
    {AxisRule::kLowInside, AxisRule::kCentre},         // 3
    {AxisRule::kCentre, AxisRule::kLowInside},         // 4
    {AxisRule::kHighInside, AxisRule::kCentre},        // 5
    {AxisRule::kLowInside, AxisRule::kHighInside},     // 6
    {AxisRule::kHighInside, AxisRule::kHighInside},    // 7
    {AxisRule::kLowInside, AxisRule::kLowInside},      // 8
    {AxisRule::kHighInside, AxisRule::kLowInside},     // 9
    {AxisRule::kCentre, AxisRule::kHighOutside},       // 10
    {AxisRule::kLowOutside, AxisRule::kCentre},        // 11
    {AxisRule::kCentre, AxisRule::kLowOutside},        // 12
    {AxisRule::kHighOutside, AxisRule::kCentre},       // 13
    {AxisRule::kLowOutside, AxisRule::kHighOutside},   // 14
    {AxisRule::kHighOutside, AxisRule::kHighOutside},  // 15
    {AxisRule::kLowOutside, AxisRule::kLowOutside},    // 16
    {AxisRule::kHighOutside, AxisRule::kLowOutside},   // 17
    {AxisRule::kLowInside, AxisRule::kHighOutside},    // 18
    {AxisRule::kHighInside, AxisRule::kHighOutside},   // 19
    {AxisRule::kLowInside, AxisRule::kLowOutside},     // 20
    {AxisRule::kHighInside, AxisRule::kLowOutside},    // 21
    {AxisRule::kLowOutside, AxisRule::kHighInside},    // 22
    {AxisRule::kLowOutside, AxisRule::kLowInside},     // 23
    {AxisRule::kHighOutside, AxisRule::kHighInside},   // 24
    {AxisRule::kHighOutside, AxisRule::kLowInside},    // 25
};

// One axis: the node's extent and anchor against the target's low edge and extent.
float placeOnAxis(AxisRule rule, float extent, float anchor, float low, float targetExtent) {
  switch (rule) {
    case AxisRule::kCentre:
      // Worked numbers for each rule with low 100, targetExtent 50, node extent 20 and anchor 0.5:
      // centre gives 125 (span 115..135), low inside 110 (100..120), high inside 140 (130..150),
      // low outside 90 (80..100) and high outside 160 (150..170).
      return low + targetExtent * 0.5f + extent * (anchor - 0.5f);
    case AxisRule::kLowInside:
      return low + extent * anchor;
    case AxisRule::kHighInside:
      return low + targetExtent + extent * (anchor - 1);
    case AxisRule::kLowOutside:
      return low + extent * (anchor - 1);
    case AxisRule::kHighOutside:
      return low + targetExtent + extent * anchor;
  }
  // Reached only for a value outside the enumerators, and returns the target's low edge.
  return low;
}

// The zoom rule: the starting size scaled by this program's screen factor (1).
kite::Size zoomTarget(const kite::Size& size, const kite::Size& fallback, int zoomKind) {
  // A (0, 0) size means use the fallback. setChildZoom passes the child's bounding box as the
  // fallback, and addParticle passes the content size.
  kite::Size target = size.equals(kite::Size(0, 0)) ? fallback : size;
  // SFGetScale returns 1, so kind 1 multiplies by 1 and kind 2 takes neither branch. On every path
  // the result is the starting size.
  const float factor = VisibleRect::SFGetScale();
  if (zoomKind == 1) {
    target = target * factor;
  } else if (zoomKind == 2) {
    if (factor < 1) target = target * factor;
    if (factor > 1.5f) target = target * 1.5f;
  }
  return target;
}

kite::Point anchorForPlacement(kite::Node* node) {
  // Ignoring the anchor for position means placing by the lower-left corner, so the anchor counts
  // as (0, 0).
  return node->isIgnoreAnchorPointForPosition() ? kite::Point(0, 0) : node->getAnchorPoint();
}

}  // namespace

WidgetLayer* WidgetLayer::create() {
  auto* layer = new WidgetLayer();
  return kite::autoreleasedOrNull(layer, layer->init());
}

WidgetLayer::~WidgetLayer() {
  // The keys are cleared before the particle layer is released; the container retained that layer
  // when it made it.
  _children.clear();
  _particles.clear();
  if (_particleLayer) _particleLayer->release();
  _batches.clear();
}

bool WidgetLayer::init() {
  if (!kite::ui::Widget::init()) return false;
  // The container's size is its own (set, or taken from its first node), not its content's.
  ignoreContentAdaptWithSize(false);
  return true;
}

kite::Point WidgetLayer::placementPosition(kite::Size size, const kite::Point& anchor,
                                           const kite::Point& current, const kite::Size& targetSize,
                                           const kite::Point& targetAnchor,
                                           const kite::Point& targetPosition, int kind,
                                           const kite::Point& offset) {
  // A 0 × 0 node size is treated as 1 × 1.
  if (size.equals(kite::Size(0, 0))) size = kite::Size(1, 1);
  kite::Point result = current;
  // Kinds outside 1..25 keep current, but the offset is still added below.
  if (kind >= 1 && kind <= 25) {
    const PlacementRules& rules = kWidgetLayerPlacements[kind - 1];
    // The target's lower-left corner. Example, kind 7: target 100 × 80 at (50, 40) with anchor
    // (0.5, 0.5) gives low (0, 0). A node of 20 × 10 with anchor (0, 0) then lands at x = 0 + 100
    // - 20 = 80 and y = 0 + 80 - 10 = 70, so its top-right corner meets the target's.
    const float lowX = targetPosition.x - targetSize.width * targetAnchor.x;
    const float lowY = targetPosition.y - targetSize.height * targetAnchor.y;
    result.x = placeOnAxis(rules.horizontal, size.width, anchor.x, lowX, targetSize.width);
    result.y = placeOnAxis(rules.vertical, size.height, anchor.y, lowY, targetSize.height);
  }
  // The offset is multiplied by SFGetScale, which is 1.
  return result + offset * VisibleRect::SFGetScale();
}

WidgetLayer::TargetBox WidgetLayer::targetBoxOf(const std::string& relativeKey) {
  // An empty or unknown key yields the container itself, measured by its widget size with anchor
  // and position (0, 0), that is in its own space, where its children live. A keyed child is
  // measured by bounding box in that same space.
  if (kite::Node* relative = relativeKey.empty() ? nullptr : _children.at(relativeKey)) {
    return {relative->getBoundingBox().size, relative->getAnchorPoint(), relative->getPosition()};
  }
  return {getSize(), kite::Point(0, 0), kite::Point(0, 0)};
}

void WidgetLayer::place(kite::Node* node, const kite::Size& size, const std::string& relativeKey,
                        int kind, const kite::Point& offset) {
  const TargetBox target = targetBoxOf(relativeKey);
  node->setPosition(placementPosition(size, anchorForPlacement(node), node->getPosition(),
                                      target.size, target.anchor, target.position, kind, offset));
}

void WidgetLayer::addNode(kite::Node* node, const std::string& key, const std::string& relativeKey,
                          int16_t kind, const kite::Point& offset, int16_t /*zoomKind*/) {
  if (!node) return;
  // The node is added with its own z-order and tag before it is keyed and placed, so both the key
  // and the placement refer to a child of this container.
  addChild(node, node->getLocalZOrder(), node->getTag());
  // A key already held by a node or a particle system keeps its earlier entry. The new node is
  // still added and placed, but it cannot be reached through this key.
  if (!key.empty() && !getChildByKey(key)) _children.insert(key, node);
  kite::Size size;
  if (auto* widget = dynamic_cast<kite::ui::Widget*>(node)) {
    // Widgets are measured by widget size times their uniform scale, and other nodes by bounding
    // box.
    size = widget->getSize() * widget->getScale();
  } else {
    size = node->getBoundingBox().size;
  }
  if (size.equals(kite::Size(0, 0))) size = kite::Size(1, 1);
  // The first node with a size sizes an empty container before placing, so placement against the
  // container has a real box to use.
  if (getSize().equals(kite::Size(0, 0))) setSize(size);
  place(node, size, relativeKey, kind, offset);
}

void WidgetLayer::addParticle(kite::ParticleSystem* particle, const std::string& key,
                              const std::string& relativeKey, int16_t kind,
                              const kite::Point& offset, int16_t zoomKind) {
  if (!particle) return;
  // A taken key skips the whole addition, placement included; only the sweep below still runs.
  if (getChildByKey(key) == nullptr) {
    const kite::Size content = particle->getContentSize();
    kite::Size size = content;
    if (zoomKind != 0) {
      // The content size serves as both the starting size and the fallback.
      const kite::Size target = zoomTarget(content, content, zoomKind);
      // A side of zero leaves the scale at 1 rather than dividing by it.
      if (content.width > 0 && content.height > 0) {
        // The smaller ratio fits the system inside the target. With the target equal to the
        // content, as zoomTarget returns here, the scale is 1.
        particle->setScale(std::min(target.width / content.width, target.height / content.height));
      }
      size = target;
    }
    if (size.equals(kite::Size(0, 0))) size = kite::Size(1, 1);
    if (getSize().equals(kite::Size(0, 0))) setSize(size);
    // The particle layer is made with the first particle and sized to the container, which was set
    // just above if it was empty. The retain keeps it alive, and it is added as a keyed child
    // centred in the container.
    if (!_particleLayer) {
      _particleLayer = kite::Layer::create();
      _particleLayer->retain();
      _particleLayer->setContentSize(getSize());
      addNode(_particleLayer, kParticleLayerKey, "", kCentre, kite::Point(0, 0), 2);
    }
    kite::Texture2D* texture = particle->getTexture();
    // Systems without a texture share the batch keyed 0.
    const unsigned textureName = texture ? texture->getName() : 0;
    kite::ParticleBatchNode* batch = _batches.at(textureName);
    if (!batch) {
      // 500 is the capacity given to the batch node. If creation fails, the function returns
      // before the system is added, keyed or placed, and before the sweep.
      batch = kite::ParticleBatchNode::createWithTexture(texture, 500);
      if (!batch) return;
      _batches.insert(textureName, batch);
      batch->setContentSize(_particleLayer->getContentSize());
    }
    batch->addChild(particle);
    if (!key.empty()) _particles.insert(key, particle);
    // Only a batch created just above has no parent; it is attached once and put at the layer's
    // origin. Its size equals the layer's, so kCentre gives x = 0 + W/2 + W·(0 - 0.5) = 0.
    if (!batch->getParent()) {
      _particleLayer->addChild(batch);
      batch->setPosition(placementPosition(batch->getContentSize(), kite::Point(0, 0),
                                           batch->getPosition(), _particleLayer->getContentSize(),
                                           kite::Point(0, 0), kite::Point(0, 0), kCentre,
                                           kite::Point(0, 0)));
    }
    // The system is placed against the relative child or the container, measured in the
    // container's space, even though its parent is the batch.
    const TargetBox target = targetBoxOf(relativeKey);
    particle->setPosition(placementPosition(size, anchorForPlacement(particle),
                                            particle->getPosition(), target.size, target.anchor,
                                            target.position, kind, offset));
  }
  // Runs even when the key was taken, so every call tidies batches and keys.
  sweepParticles();
}

void WidgetLayer::sweepParticles() {
  // A batch with no children is detached and forgotten, so the next system with that texture makes
  // a new batch.
  for (unsigned name : _batches.keys()) {
    kite::ParticleBatchNode* batch = _batches.at(name);
    if (batch->getChildrenCount() == 0) {
      batch->removeFromParent();
      _batches.erase(name);
    }
  }
  for (const std::string& key : _particles.keys()) {
    // A keyed system without a parent has left its batch, and its key is dropped.
    if (!_particles.at(key)->getParent()) _particles.erase(key);
  }
}

kite::Ref* WidgetLayer::getChildByKey(const std::string& key) {
  // Nodes are looked up first, so a key held in both maps returns the node.
  if (kite::Node* node = _children.at(key)) return node;
  return _particles.at(key);
}

kite::Node* WidgetLayer::getChildNodeByKey(const std::string& key) { return _children.at(key); }

void WidgetLayer::setChildPostion(const std::string& key, const std::string& relativeKey,
                                  int16_t kind, const kite::Point& offset) {
  kite::Node* child = _children.at(key);
  if (!child) return;
  // Measured by bounding box here, while addNode uses widget size times scale for widgets.
  place(child, child->getBoundingBox().size, relativeKey, kind, offset);
}

void WidgetLayer::setChildPostion(const std::string& key, const kite::Point& position) {
  kite::Node* child = _children.at(key);
  if (!child) return;
  // Both scale factors are 1, so the position is used as given.
  child->setPosition(position.x * VisibleRect::SFGetScaleX(),
                     position.y * VisibleRect::SFGetScaleY());
}

void WidgetLayer::setChildZoom(const std::string& key, int16_t zoomKind, const kite::Size& size) {
  kite::Node* child = _children.at(key);
  if (zoomKind == 0 || !child) return;
  const kite::Size box = child->getBoundingBox().size;
  // Example: bounding box 40 × 20 and target 80 × 60 give scale max(2, 3) = 3, so the child covers
  // the target on both axes. With size (0, 0) the target is the box itself, and both ratios are 1.
  const kite::Size target = zoomTarget(size, box, zoomKind);
  // A side of zero or less stops here instead of being divided by.
  if (box.width <= 0 || box.height <= 0) return;
  child->setScale(std::max(target.width / box.width, target.height / box.height));
}

void WidgetLayer::relativeWithNode(kite::Node* target, int16_t kind, const kite::Point& offset) {
  if (!target) return;
  // The container is measured by its widget size and anchor, and the target by its bounding box
  // and position.
  setPosition(placementPosition(getSize(), getAnchorPoint(), getPosition(),
                                target->getBoundingBox().size, target->getAnchorPoint(),
                                target->getPosition(), kind, offset));
}

void WidgetLayer::removeChildByKey(const std::string& key) {
  kite::Node* child = _children.at(key);
  if (!child) return;
  // The child is removed with cleanup, then its key is dropped.
  removeChild(child, true);
  _children.erase(key);
}

void WidgetLayer::removeParticleByKey(const std::string& key) {
  kite::ParticleSystem* particle = _particles.at(key);
  if (!particle) return;
  kite::Texture2D* texture = particle->getTexture();
  const unsigned textureName = texture ? texture->getName() : 0;
  // The retain keeps the system alive until both its key and its batch have let go of it. The
  // texture name was read beforehand so its batch can still be found afterwards.
  particle->retain();
  _particles.erase(key);
  particle->removeFromParent();
  particle->release();
  kite::ParticleBatchNode* batch = _batches.at(textureName);
  // The batch goes once its last system leaves, as in sweepParticles.
  if (batch && batch->getChildrenCount() == 0) {
    batch->removeFromParent();
    _batches.erase(textureName);
  }
}

void WidgetLayer::removeAllChilds() {
  removeAllChildren();
  _children.clear();
  _particles.clear();
  _batches.clear();
  // The layer went with the children; the next particle makes and attaches a new one.
  if (_particleLayer) {
    _particleLayer->release();
    _particleLayer = nullptr;
  }
}

bool WidgetLayer::hitTest(const kite::Point& worldPoint) {
  const kite::Point local = convertToNodeSpace(worldPoint);
  const kite::Size& size = getSize();
  // Example: with size 100 × 50, local (100, 50) hits and (100.5, 0) does not.
  return local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
}

int WidgetLayer::callLuaTouch(const char* name, kite::Touch* touch) {
  kite::LuaStack* stack = getLuaStack();
  if (!stack) return 0;
  const kite::Point location =
      kite::Director::getInstance()->convertToGL(touch->getLocationInView());
  stack->pushString(name);
  stack->pushFloat(location.x);
  stack->pushFloat(location.y);
  // Three arguments go to the handler: the event name and the GL x and y. The stack is cleaned
  // after the call.
  const int answer = stack->executeFunctionByHandler(_handler, 3);
  stack->clean();
  return answer;
}

bool WidgetLayer::onTouchBegan(kite::Touch* touch, kite::Event* event) {
  if (!kite::ui::Widget::onTouchBegan(touch, event)) return false;
  // Without a handler, or outside the container's box, a touch the base widget accepted is still
  // claimed. Only an inside hit with a handler lets Lua decide, and a zero answer declines the
  // touch.
  if (_handler == 0) return true;
  if (!hitTest(touch->getLocation())) return true;
  return callLuaTouch("TouchBegan", touch) != 0;
}

void WidgetLayer::onTouchMoved(kite::Touch* touch, kite::Event* event) {
  kite::ui::Widget::onTouchMoved(touch, event);
  if (_handler != 0) callLuaTouch("TouchMoved", touch);
}

void WidgetLayer::onTouchEnded(kite::Touch* touch, kite::Event* event) {
  retain();  // the handler may remove the container
  kite::ui::Widget::onTouchEnded(touch, event);
  if (_handler != 0) callLuaTouch("TouchEnded", touch);
  release();
}

void WidgetLayer::onTouchCancelled(kite::Touch* touch, kite::Event* event) {
  // Same guard as onTouchEnded: the container must stay alive through the Lua call.
  retain();
  kite::ui::Widget::onTouchCancelled(touch, event);
  if (_handler != 0) callLuaTouch("TouchCancelled", touch);
  release();
}

void WidgetLayer::onSizeChanged() {
  kite::ui::Widget::onSizeChanged();
  // Nothing to do without a particle layer, or when the layer already has the container's size.
  if (!_particleLayer || _particleLayer->getContentSize().equals(getSize())) return;
  const kite::Size size = getSize();
  _particleLayer->setContentSize(size);
  // Target and node both have the container's size, so kCentre gives size times anchor. Size 200 ×
  // 100 and anchor (0.5, 0.5) give (100, 50), which puts the layer's lower-left corner at the
  // container's origin.
  _particleLayer->setPosition(
      placementPosition(size, anchorForPlacement(_particleLayer), _particleLayer->getPosition(),
                        size, kite::Point(0, 0), kite::Point(0, 0), kCentre, kite::Point(0, 0)));
  // Each batch is resized and put back at the layer's origin, as when it was first attached.
  for (const auto& [name, batch] : _batches) {
    batch->setContentSize(size);
    batch->setPosition(placementPosition(size, kite::Point(0, 0), batch->getPosition(), size,
                                         kite::Point(0, 0), kite::Point(0, 0), kCentre,
                                         kite::Point(0, 0)));
  }
}
