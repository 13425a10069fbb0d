/*
 * Keeps a second list of children beside Node's own, sorted lazily and drawn interleaved with the
 * node itself. Protected children pass through canAdopt and adoptChild on the way in and through
 * unlinkChild on the way out. A dirty flag defers sorting by local z order, then arrival order, to
 * the next visit. visit builds the model-view transform and hands drawing to drawWithChildren. The
 * lifecycle hooks, cleanup and the colour and opacity cascades walk the ordinary children first
 * and the protected list second.
 */
#include "kite/2d/ProtectedNode.h"

#include <algorithm>

#include "kite/base/ScriptSupport.h"
#include "kite/math/GLMatrix.h"

namespace kite {

// On a failed init the node is deleted outright; it is autoreleased only on success.
ProtectedNode* ProtectedNode::create() {
  auto* node = new ProtectedNode();
  if (node->init()) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

ProtectedNode::~ProtectedNode() {
  // Children kept alive elsewhere would otherwise still point at this freed node as their parent.
  for (Node* child : _protectedChildren) child->setParent(nullptr);
}

void ProtectedNode::addProtectedChild(Node* child) {
  // A null child reaches canAdopt with z 0 and INVALID_TAG instead of being dereferenced here.
  addProtectedChild(child, child ? child->getLocalZOrder() : 0,
                    child ? child->getTag() : INVALID_TAG);
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder) {
  addProtectedChild(child, localZOrder, child ? child->getTag() : INVALID_TAG);
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag) {
  // When canAdopt refuses the child, the method returns with neither the list nor the dirty flag
  // touched.
  if (!canAdopt(child, "ProtectedNode::addProtectedChild")) return;
  // The first protected child reserves room for four, so the first few adds do not regrow the
  // list.
  if (_protectedChildren.empty()) _protectedChildren.reserve(4);
  // New children go to the back in arrival order; the flag makes the next visit sort them into z
  // order.
  _reorderProtectedChildDirty = true;
  _protectedChildren.pushBack(child);
  adoptChild(child, localZOrder, tag);
}

Node* ProtectedNode::getProtectedChildByTag(int tag) {
  // Linear search in the list's current order, which is z order after a visit; with duplicate tags
  // the first match wins.
  for (Node* child : _protectedChildren) {
    if (child && child->getTag() == tag) return child;
  }
  return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup) {
  // A child not on the protected list is ignored, so a stray call cannot unlink an ordinary child.
  if (_protectedChildren.empty() || !_protectedChildren.contains(child)) return;
  // unlinkChild runs while the child is still on the list; only then is it erased.
  unlinkChild(child, cleanup);
  _protectedChildren.eraseObject(child);
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup) {
  if (Node* child = getProtectedChildByTag(tag)) removeProtectedChild(child, cleanup);
}

void ProtectedNode::removeAllProtectedChildren() { removeAllProtectedChildrenWithCleanup(true); }

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup) {
  // Each child is unlinked in list order, then the whole list is emptied in one step.
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) {
    unlinkChild(_protectedChildren.at(i), cleanup);
  }
  _protectedChildren.clear();
}

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder) {
  _reorderProtectedChildDirty = true;
  // A fresh arrival number places the child after every other child of the same z once sorted; the
  // child must not be null.
  child->setOrderOfArrival(static_cast<int>(s_globalOrderOfArrival++));
  child->_setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren() {
  if (!_reorderProtectedChildDirty) return;
  // std::sort is not stable, so arrival order breaks ties; e.g. two children at z 1 with arrivals
  // 5 and 9 sort 5 then 9, and 5 draws first.
  std::sort(_protectedChildren.begin(), _protectedChildren.end(), [](const Node* a, const Node* b) {
    return a->getLocalZOrder() < b->getLocalZOrder() ||
           (a->getLocalZOrder() == b->getLocalZOrder() &&
            a->getOrderOfArrival() < b->getOrderOfArrival());
  });
  _reorderProtectedChildDirty = false;
}

void ProtectedNode::visit(Renderer* renderer, const kmMat4& parentTransform,
                          bool parentTransformUpdated) {
  // An invisible node skips its whole subtree, including the transform update.
  if (!_visible) return;
  // Either flag forces the model-view to be recomputed here and is passed on, so every child
  // recomputes as well.
  const bool dirty = parentTransformUpdated || _transformUpdated;
  if (dirty) kmMat4Multiply(&_modelViewTransform, &parentTransform, &getNodeToParentTransform());
  _transformUpdated = false;

  // The GL matrix stack carries this node's transform while its subtree draws and is popped
  // afterwards.
  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);

  drawWithChildren(renderer, _modelViewTransform, dirty);

  kmGLPopMatrix();
}

void ProtectedNode::drawWithChildren(Renderer* renderer, const kmMat4& transform, bool dirty) {
  // Both lists must be sorted: the loops below stop at the first child with z 0 or more.
  sortAllChildren();
  sortAllProtectedChildren();

  ssize_t i = 0;
  for (; i < _children.size(); ++i) {
    Node* child = _children.at(i);
    // i stays where the loop stopped, so the last loop resumes from that child.
    if (!child || child->getLocalZOrder() >= 0) break;
    child->visit(renderer, transform, dirty);
  }
  ssize_t j = 0;
  for (; j < _protectedChildren.size(); ++j) {
    Node* child = _protectedChildren.at(j);
    if (!child || child->getLocalZOrder() >= 0) break;
    child->visit(renderer, transform, dirty);
  }

  // The node's own drawing falls between the negative-z children and the rest.
  draw(renderer, transform, dirty);

  // j resumes at the first protected child with z 0 or more.
  for (; j < _protectedChildren.size(); ++j) {
    _protectedChildren.at(j)->visit(renderer, transform, dirty);
  }
  for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, transform, dirty);
}

// The hooks reach both lists before the node's own script event, so that the event
// still comes after those of every descendant.

void ProtectedNode::onEnter() {
  _isTransitionFinished = false;
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->onEnter();
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->onEnter();
  resume();
  _running = true;
  if (_scriptType == kScriptTypeLua) sendNodeEventToScript(kNodeOnEnter);
}

void ProtectedNode::onEnterTransitionDidFinish() {
  _isTransitionFinished = true;
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->onEnterTransitionDidFinish();
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) {
    _protectedChildren.at(i)->onEnterTransitionDidFinish();
  }
  if (_scriptType == kScriptTypeLua) sendNodeEventToScript(kNodeOnEnterTransitionDidFinish);
}

void ProtectedNode::onExitTransitionDidStart() {
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->onExitTransitionDidStart();
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) {
    _protectedChildren.at(i)->onExitTransitionDidStart();
  }
  if (_scriptType == kScriptTypeLua) sendNodeEventToScript(kNodeOnExitTransitionDidStart);
}

void ProtectedNode::onExit() {
  pause();
  _running = false;
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->onExit();
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->onExit();
  if (_scriptType == kScriptTypeLua) sendNodeEventToScript(kNodeOnExit);
}

void ProtectedNode::cleanup() {
  stopAllActions();
  unscheduleAllSelectors();
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->cleanup();
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->cleanup();
  if (_scriptType != kScriptTypeNone) sendNodeEventToScript(kNodeOnCleanup);
}

// The node's own colour and its children come from Node; the protected children follow.

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity) {
  Node::updateDisplayedOpacity(parentOpacity);
  if (!_cascadeOpacityEnabled) return;
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) {
    _protectedChildren.at(i)->updateDisplayedOpacity(_displayedOpacity);
  }
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor) {
  Node::updateDisplayedColor(parentColor);
  if (!_cascadeColorEnabled) return;
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) {
    _protectedChildren.at(i)->updateDisplayedColor(_displayedColor);
  }
}

void ProtectedNode::disableCascadeOpacity() {
  Node::disableCascadeOpacity();
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) {
    _protectedChildren.at(i)->updateDisplayedOpacity(255);
  }
}

void ProtectedNode::disableCascadeColor() {
  Node::disableCascadeColor();
  for (ssize_t i = 0; i < _protectedChildren.size(); ++i) {
    _protectedChildren.at(i)->updateDisplayedColor(Color3B::WHITE);
  }
}

}  // namespace kite
