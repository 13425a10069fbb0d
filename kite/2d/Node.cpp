/*
 * Implements the scene-graph node: it keeps a z-sorted child list, computes and caches its local,
 * inverse and world matrices, and walks the tree each frame to draw it. Transform setters only
 * store values and raise the dirty flags. getNodeToParentTransform rebuilds the cached matrix on
 * demand, and visit multiplies it into the model-view matrix and passes the dirty state down to
 * the children. Adding and removing children runs the enter and exit hooks, which pause and resume
 * the node's entries in the shared scheduler, action manager and event dispatcher and forward node
 * events to a script engine. Colour and opacity cascade down by multiplying each node's real value
 * by its parent's displayed one, and an attached physics body is kept in step with the node's
 * position and rotation.
 */
#include "kite/2d/Node.h"

#include <algorithm>
#include <cmath>

#include "kite/2d/Component.h"
#include "kite/2d/ComponentContainer.h"
#include "kite/2d/Scene.h"
#include "kite/2d/actions/ActionManager.h"
#include "kite/base/Director.h"
#include "kite/base/EventDispatcher.h"
#include "kite/base/Log.h"
#include "kite/base/ScriptSupport.h"
#include "kite/base/StringUtils.h"
#include "kite/base/Touch.h"
#include "kite/math/Angles.h"
#include "kite/math/GLMatrix.h"
#include "kite/physics/PhysicsBody.h"
#include "kite/physics/PhysicsWorld.h"
#include "kite/renderer/GLProgram.h"

namespace kite {

namespace {

// Looked up on every call, so it may return null; every caller here checks for that.
ScriptEngineProtocol* scriptEngine() {
  return ScriptEngineManager::getInstance()->getScriptEngine();
}

}  // namespace

// Shared by all nodes, so order-of-arrival values grow across the whole program, not per parent.
std::uint64_t Node::s_globalOrderOfArrival = 1;

Node::Node() {
  // The director may be absent, which leaves all three services null; each one present is
  // retained, and the destructor releases it.
  if (Director* director = Director::getInstance()) {
    _scheduler = director->getScheduler();
    _actionManager = director->getActionManager();
    _eventDispatcher = director->getEventDispatcher();
  }
  if (_scheduler) _scheduler->retain();
  if (_actionManager) _actionManager->retain();
  if (_eventDispatcher) _eventDispatcher->retain();
  // Fixed at construction. The enter and exit hooks send script events only for the Lua type;
  // cleanup sends them for any type but none.
  if (ScriptEngineProtocol* engine = scriptEngine()) _scriptType = engine->getScriptType();
  // Starts as identity but is still marked dirty, so the first getNodeToParentTransform rebuilds
  // it from the default values.
  kmMat4Identity(&_transform);
}

Node::~Node() {
  if (_updateScriptHandler != 0) {
    if (ScriptEngineProtocol* engine = scriptEngine()) {
      engine->removeScriptHandler(_updateScriptHandler);
    }
    _updateScriptHandler = 0;
  }
  // Handlers are keyed by address: none may outlive the node, whether or not it reached Lua.
  ScriptEngineManager::removeObjectAllHandlers(this);
  if (_userObject) _userObject->release();
  setShaderProgram(nullptr);
  // Children hold a raw parent pointer; clearing it stops them from pointing at this node once it
  // is freed.
  for (Node* child : _children) child->setParent(nullptr);
  removeAllComponents();
  _componentContainer.reset();
  // Null goes through the normal path: the old body leaves its world and is unlinked before it is
  // released.
  setPhysicsBody(nullptr);
  // A node dropped without cleanup may still be scheduled: never leave it behind.
  if (_actionManager) {
    _actionManager->removeAllActionsFromTarget(this);
    _actionManager->release();
  }
  if (_scheduler) {
    _scheduler->unscheduleAllForTarget(this);
    _scheduler->release();
  }
  if (_eventDispatcher) {
    _eventDispatcher->removeEventListenersForTarget(this);
    _eventDispatcher->release();
  }
}

Node* Node::create() {
  Node* node = new Node();
  // On init failure the node was never autoreleased, so it is deleted directly.
  if (node->init()) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

std::string Node::getDescription() const { return StringUtils::format("<Node | Tag = %d", _tag); }

// --- Ordering ---

void Node::setLocalZOrder(int localZOrder) {
  // Equal values return early, so nothing is reordered and no listener re-sort is triggered.
  if (_localZOrder == localZOrder) return;
  _localZOrder = localZOrder;
  // The parent gives the node a fresh order of arrival, so it sorts after the siblings that share
  // its new z.
  if (_parent) _parent->reorderChild(this, localZOrder);
  if (_eventDispatcher) _eventDispatcher->setDirtyForNode(this);
}

void Node::setGlobalZOrder(float globalZOrder) {
  if (_globalZOrder == globalZOrder) return;
  _globalZOrder = globalZOrder;
  if (_eventDispatcher) _eventDispatcher->setDirtyForNode(this);
}

// --- Transform values ---

void Node::setScaleX(float scaleX) {
  if (_scaleX == scaleX) return;
  _scaleX = scaleX;
  markTransformDirty();
}

void Node::setScaleY(float scaleY) {
  if (_scaleY == scaleY) return;
  _scaleY = scaleY;
  markTransformDirty();
}

void Node::setScaleZ(float scaleZ) {
  if (_scaleZ == scaleZ) return;
  _scaleZ = scaleZ;
  markTransformDirty();
}

void Node::setScale(float scale) {
  if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) return;
  _scaleX = _scaleY = _scaleZ = scale;
  markTransformDirty();
}

// Scale Z is ignored: scale X 2 and scale Y 0.5 give 0.5.
float Node::getScale() const { return std::min(_scaleX, _scaleY); }

void Node::setScale(float scaleX, float scaleY) {
  if (_scaleX == scaleX && _scaleY == scaleY) return;
  _scaleX = scaleX;
  _scaleY = scaleY;
  markTransformDirty();
}

void Node::setPosition(const Point& position) {
  if (_position.equals(position)) return;
  _position = position;
  markTransformDirty();
  // While the body is writing the node's position, the node does not push that position back to
  // the body. The body takes world coordinates, so a parented position is converted through the
  // parent's node-to-world matrix.
  if (_physicsBody && !_physicsBody->isUpdatingNode()) {
    _physicsBody->setPosition(_parent ? _parent->convertToWorldSpace(position) : position);
  }
}

void Node::setPosition(float x, float y) { setPosition(Point(x, y)); }

void Node::getPosition(float* x, float* y) const {
  *x = _position.x;
  *y = _position.y;
}

void Node::setPositionX(float x) { setPosition(Point(x, _position.y)); }

void Node::setPositionY(float y) { setPosition(Point(_position.x, y)); }

// Unlike setPosition, this does not move the physics body.
void Node::setPosition3D(const kmVec3& position) {
  if (_positionZ == position.z && _position.equals(Point(position.x, position.y))) return;
  _positionZ = position.z;
  _position = Point(position.x, position.y);
  markTransformDirty();
}

kmVec3 Node::getPosition3D() const { return {_position.x, _position.y, _positionZ}; }

void Node::setPositionZ(float positionZ) {
  if (_positionZ == positionZ) return;
  _positionZ = positionZ;
  markTransformDirty();
  // Global z follows position Z; setGlobalZOrder's own equality check prevents a redundant dirty
  // mark.
  setGlobalZOrder(positionZ);
}

void Node::setSkewX(float skewX) {
  if (_skewX == skewX) return;
  _skewX = skewX;
  markTransformDirty();
}

void Node::setSkewY(float skewY) {
  if (_skewY == skewY) return;
  _skewY = skewY;
  markTransformDirty();
}

void Node::setAnchorPoint(const Point& anchorPoint) {
  // While a body is attached, any anchor other than (0.5, 0.5) is dropped silently.
  if (_physicsBody && !anchorPoint.equals(Point(0.5f, 0.5f))) return;
  if (_anchorPoint.equals(anchorPoint)) return;
  _anchorPoint = anchorPoint;
  // Example: content size 100 x 50 with anchor (0.5, 0.5) gives (50, 25) in points.
  _anchorPointInPoints =
      Point(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
  markTransformDirty();
}

void Node::setContentSize(const Size& contentSize) {
  if (_contentSize.equals(contentSize)) return;
  _contentSize = contentSize;
  // Kept in sync here too: resizing from 100 x 50 to 40 x 40 with a centred anchor moves the
  // anchor in points from (50, 25) to (20, 20).
  _anchorPointInPoints =
      Point(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
  markTransformDirty();
}

void Node::setVisible(bool visible) {
  if (_visible == visible) return;
  _visible = visible;
  // Only becoming visible raises the flags, because visit skipped this subtree while it was hidden
  // and its matrices may be stale.
  if (_visible) markTransformDirty();
}

void Node::setRotation(float rotation) {
  if (_rotationZ_X == rotation && _rotationZ_Y == rotation) return;
  _rotationZ_X = _rotationZ_Y = rotation;
  markTransformDirty();
  // Only this setter and setRotation3D pass the rotation to the body; the rotation-skew setters do
  // not.
  if (_physicsBody) _physicsBody->setRotation(rotation);
}

void Node::setRotation3D(const kmVec3& rotation) {
  if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationZ_X == rotation.z &&
      _rotationZ_Y == rotation.z) {
    return;
  }
  _rotationX = rotation.x;
  _rotationY = rotation.y;
  _rotationZ_X = _rotationZ_Y = rotation.z;
  markTransformDirty();
  if (_physicsBody) _physicsBody->setRotation(rotation.z);
}

// Reports the X-axis skew rotation as Z, so a differing _rotationZ_Y does not show here.
kmVec3 Node::getRotation3D() const { return {_rotationX, _rotationY, _rotationZ_X}; }

void Node::setRotationSkewX(float rotationX) {
  if (_rotationZ_X == rotationX) return;
  _rotationZ_X = rotationX;
  markTransformDirty();
}

void Node::setRotationSkewY(float rotationY) {
  if (_rotationZ_Y == rotationY) return;
  _rotationZ_Y = rotationY;
  markTransformDirty();
}

void Node::ignoreAnchorPointForPosition(bool ignore) {
  if (_ignoreAnchorPointForPosition == ignore) return;
  _ignoreAnchorPointForPosition = ignore;
  markTransformDirty();
}

// --- Children ---

void Node::addChild(Node* child) {
  // A null child still reaches the three-argument form, which logs it and rejects it.
  addChild(child, child ? child->_localZOrder : 0, child ? child->_tag : INVALID_TAG);
}

void Node::addChild(Node* child, int localZOrder) {
  addChild(child, localZOrder, child ? child->_tag : INVALID_TAG);
}

bool Node::canAdopt(const Node* child, const char* function) const {
  if (!child) {
    log("%s: the child is null", function);
    return false;
  }
  if (child->_parent) {
    log("%s: %s already has a parent", function, loggedText(child->getDescription()).c_str());
    return false;
  }
  return true;
}

void Node::adoptChild(Node* child, int localZOrder, int tag) {
  // Stored without a reorder, because the caller has already marked the whole list for sorting.
  child->_setLocalZOrder(localZOrder);
  // Runs before setParent, so the body's world position is computed through this node.
  attachChildBody(child);

  child->_tag = tag;
  child->setParent(this);
  // Each added child takes the next global value, so among children of equal z it draws after
  // every earlier addition.
  child->setOrderOfArrival(static_cast<int>(s_globalOrderOfArrival++));

  // The child enters only if this node is already running; otherwise it enters later through this
  // node's own onEnter.
  if (_running) {
    child->onEnter();
    if (_isTransitionFinished) child->onEnterTransitionDidFinish();
  }
  // Recomputes this node's displayed values from its parent and passes them down, which reaches
  // the new child.
  if (_cascadeColorEnabled) updateCascadeColor();
  if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

void Node::addChild(Node* child, int localZOrder, int tag) {
  if (!canAdopt(child, "Node::addChild")) return;
  // Only the first add reserves space, making room for four children.
  if (_children.empty()) _children.reserve(4);
  // Forces the next visit to rebuild the model-view matrices of the whole subtree, including the
  // new child, which has never been visited.
  _transformUpdated = true;
  _reorderChildDirty = true;
  _children.pushBack(child);
  adoptChild(child, localZOrder, tag);
}

Node* Node::getChildByTag(int tag) const {
  for (Node* child : _children) {
    if (child && child->_tag == tag) return child;
  }
  return nullptr;
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
  if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
  if (_children.empty()) return;
  // getIndex returns a negative index for a node that is not in the list, so non-children are
  // ignored.
  const ssize_t index = _children.getIndex(child);
  if (index >= 0) detachChild(child, index, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
  if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  // Every child is unlinked before the list is cleared; the size is read again on each pass.
  for (ssize_t i = 0; i < _children.size(); ++i) unlinkChild(_children.at(i), cleanup);
  _children.clear();
}

void Node::unlinkChild(Node* child, bool cleanup) {
  // The hooks run only when this node is running, always with the transition start before the
  // exit.
  if (_running) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  // The child's own body leaves its world even when cleanup is false.
  if (child->_physicsBody) child->_physicsBody->removeFromWorld();
  if (cleanup) child->cleanup();
  // Unparented last, so the hooks and cleanup above still see the parent.
  child->setParent(nullptr);
}

void Node::detachChild(Node* child, ssize_t index, bool cleanup) {
  unlinkChild(child, cleanup);
  // The hooks above may have changed the list; find the child again before erasing it.
  if (index >= _children.size() || _children.at(index) != child) index = _children.getIndex(child);
  if (index >= 0) _children.erase(index);
}

void Node::reorderChild(Node* child, int localZOrder) {
  // No sort happens here; visit sorts the list before it next draws.
  _reorderChildDirty = true;
  child->setOrderOfArrival(static_cast<int>(s_globalOrderOfArrival++));
  // Stores through _setLocalZOrder, which does not call back into the parent, so setLocalZOrder
  // calling this method does not recurse.
  child->_setLocalZOrder(localZOrder);
}

void Node::sortAllChildren() {
  if (!_reorderChildDirty) return;
  // Ties in z are broken by order of arrival, so the order is total and the sort's instability
  // does not matter. Example: (z, arrival) pairs (1, 5), (0, 7), (0, 6) end as (0, 6), (0, 7), (1,
  // 5).
  std::sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
    return a->_localZOrder < b->_localZOrder ||
           (a->_localZOrder == b->_localZOrder && a->_orderOfArrival < b->_orderOfArrival);
  });
  _reorderChildDirty = false;
}

void Node::setUserObject(Ref* userObject) {
  // Retains before releasing, so setting the current object again cannot free it in between;
  // setShaderProgram follows the same order.
  if (userObject) userObject->retain();
  if (_userObject) _userObject->release();
  _userObject = userObject;
}

void Node::setShaderProgram(GLProgram* shaderProgram) {
  if (shaderProgram) shaderProgram->retain();
  if (_shaderProgram) _shaderProgram->release();
  _shaderProgram = shaderProgram;
}

// --- Life cycle ---

void Node::sendNodeEventToScript(int action) {
  ScriptEngineProtocol* engine = scriptEngine();
  if (!engine) return;
  // The event points at the local action value, which is valid only while sendEvent runs.
  BasicScriptData data(this, &action);
  ScriptEvent event(kNodeEvent, &data);
  engine->sendEvent(&event);
}

void Node::onEnter() {
  // Reset here so that onEnterTransitionDidFinish can set it; adoptChild reads it to decide
  // whether a new child also gets that hook.
  _isTransitionFinished = false;
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->onEnter();
  // Resumes the entries that were scheduled paused while the node was not running.
  resume();
  _running = true;
  if (_scriptType == kScriptTypeLua) sendNodeEventToScript(kNodeOnEnter);
}

void Node::onEnterTransitionDidFinish() {
  _isTransitionFinished = true;
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->onEnterTransitionDidFinish();
  if (_scriptType == kScriptTypeLua) sendNodeEventToScript(kNodeOnEnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart() {
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->onExitTransitionDidStart();
  if (_scriptType == kScriptTypeLua) sendNodeEventToScript(kNodeOnExitTransitionDidStart);
}

void Node::onExit() {
  // Paused before the children exit; from here on, new actions and schedules on the node start
  // paused.
  pause();
  _running = false;
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->onExit();
  if (_scriptType == kScriptTypeLua) sendNodeEventToScript(kNodeOnExit);
}

void Node::cleanup() {
  // Unlike onExit, this removes the entries instead of pausing them.
  stopAllActions();
  if (_scheduler) _scheduler->unscheduleAllForTarget(this);
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->cleanup();
  if (_scriptType != kScriptTypeNone) sendNodeEventToScript(kNodeOnCleanup);
}

void Node::pause() {
  if (_scheduler) _scheduler->pauseTarget(this);
  if (_actionManager) _actionManager->pauseTarget(this);
  if (_eventDispatcher) _eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::resume() {
  if (_scheduler) _scheduler->resumeTarget(this);
  if (_actionManager) _actionManager->resumeTarget(this);
  if (_eventDispatcher) _eventDispatcher->resumeEventListenersForTarget(this);
}

// --- Drawing ---

void Node::draw(Renderer*, const kmMat4&, bool) {}

// Reuses the model-view matrix from the last visit and always reports it as updated.
void Node::draw() { draw(Director::getInstance()->getRenderer(), _modelViewTransform, true); }

void Node::visit(Renderer* renderer, const kmMat4& parentTransform, bool parentTransformUpdated) {
  // A hidden node skips its whole subtree, leaving those matrices and flags for a later visit.
  if (!_visible) return;
  // A change in any ancestor forces a rebuild here and in every descendant, because dirty is
  // passed down as their parentTransformUpdated.
  const bool dirty = _transformUpdated || parentTransformUpdated;
  if (dirty) kmMat4Multiply(&_modelViewTransform, &parentTransform, &getNodeToParentTransform());
  _transformUpdated = false;

  // Keeps the kmGL matrix stack in step with the model-view matrix, and visit() reads its top as
  // the parent matrix.
  kmGLPushMatrix();
  kmGLLoadMatrix(&_modelViewTransform);
  if (_children.empty()) {
    draw(renderer, _modelViewTransform, dirty);
  } else {
    sortAllChildren();
    ssize_t i = 0;
    for (; i < _children.size(); ++i) {
      Node* child = _children.at(i);
      // The list is sorted, so the first child with z >= 0 ends the group drawn before the node;
      // the rest are drawn after it.
      if (!child || child->_localZOrder >= 0) break;
      child->visit(renderer, _modelViewTransform, dirty);
    }
    draw(renderer, _modelViewTransform, dirty);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, dirty);
  }
  kmGLPopMatrix();
}

void Node::visit() {
  kmMat4 parentTransform;
  kmGLGetMatrix(KM_GL_MODELVIEW, &parentTransform);
  // Passes true, so every matrix in the subtree is rebuilt.
  visit(Director::getInstance()->getRenderer(), parentTransform, true);
}

// Each node defers to its parent; at the root this returns null unless a subclass overrides it.
Scene* Node::getScene() { return _parent ? _parent->getScene() : nullptr; }

// --- Physics ---

void Node::attachChildBody(Node* child) {
  // Converted through this node's world matrix, because this node is the child's parent.
  if (child->_physicsBody) child->_physicsBody->setPosition(convertToWorldSpace(child->_position));
  for (Node* ancestor = _parent; ancestor; ancestor = ancestor->_parent) {
    if (auto* scene = dynamic_cast<Scene*>(ancestor)) {
      scene->addChildToPhysicsWorld(child);
      break;
    }
  }
}

void Node::setPhysicsBody(PhysicsBody* body) {
  // Passing the current body again does nothing.
  if (body == _physicsBody) return;
  if (body) {
    body->_node = this;
    body->retain();
    // Forced to the centre; while the body stays attached, setAnchorPoint refuses any other value.
    if (!_anchorPoint.equals(Point(0.5f, 0.5f))) setAnchorPoint(Point(0.5f, 0.5f));
  }
  if (PhysicsBody* old = _physicsBody) {
    // Read before removal, so the new body can take the old body's place in the same world.
    PhysicsWorld* world = old->getWorld();
    old->removeFromWorld();
    old->_node = nullptr;
    _physicsBody = nullptr;
    old->release();
    // A body that replaces none joins a world only when the node is added below a scene, through
    // attachChildBody.
    if (body && world) world->addBody(body);
  }
  _physicsBody = body;
  if (body) {
    // The new body starts at the node's world position and its Z rotation.
    body->setPosition(_parent ? _parent->convertToWorldSpace(_position) : _position);
    body->setRotation(getRotation());
  }
}

Rect Node::getBoundingBox() const {
  // Example: content 100 x 50, position (10, 20), anchor (0, 0) and scale 2 give origin (10, 20)
  // and size 200 x 100.
  const Rect rect(0, 0, _contentSize.width, _contentSize.height);
  return RectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

// --- Services ---

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
  if (dispatcher == _eventDispatcher) return;
  // The node's listeners are removed from the old dispatcher, not moved to the new one; the action
  // manager and scheduler setters drop their entries the same way.
  if (_eventDispatcher) _eventDispatcher->removeEventListenersForTarget(this);
  if (dispatcher) dispatcher->retain();
  if (_eventDispatcher) _eventDispatcher->release();
  _eventDispatcher = dispatcher;
}

void Node::setActionManager(ActionManager* actionManager) {
  if (actionManager == _actionManager) return;
  if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
  if (actionManager) actionManager->retain();
  if (_actionManager) _actionManager->release();
  _actionManager = actionManager;
}

void Node::setScheduler(Scheduler* scheduler) {
  if (scheduler == _scheduler) return;
  if (_scheduler) _scheduler->unscheduleAllForTarget(this);
  if (scheduler) scheduler->retain();
  if (_scheduler) _scheduler->release();
  _scheduler = scheduler;
}

void Node::update(float delta) {
  if (_updateScriptHandler != 0) {
    if (ScriptEngineProtocol* engine = scriptEngine()) {
      SchedulerScriptData data(_updateScriptHandler, delta);
      ScriptEvent event(kScheduleEvent, &data);
      engine->sendEvent(&event);
    }
  }
  // Components are visited only when some are attached.
  if (_componentContainer && !_componentContainer->isEmpty()) _componentContainer->visit(delta);
}

void Node::updateTransform() {
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->updateTransform();
}

// --- Transforms ---

const kmMat4& Node::getNodeToParentTransform() const {
  // Valid until a setter raises _transformDirty; this includes a matrix stored by
  // setNodeToParentTransform.
  if (!_transformDirty) return _transform;

  float x = _position.x;
  float y = _position.y;
  const float z = _positionZ;
  // Here the position names the bottom-left corner: adding the anchor cancels the anchor offset
  // subtracted below, so the translation ends at the position.
  if (_ignoreAnchorPointForPosition) {
    x += _anchorPointInPoints.x;
    y += _anchorPointInPoints.y;
  }

  float cx = 1, sx = 0, cy = 1, sy = 0;
  // Negated so that positive degrees turn clockwise. Example: _rotationZ_X of 90 gives cx 0 and sx
  // -1, which sends the node's Y axis to (scaleY, 0).
  if (_rotationZ_X != 0 || _rotationZ_Y != 0) {
    const float radiansX = -_rotationZ_X * kDegreesToRadians;
    const float radiansY = -_rotationZ_Y * kDegreesToRadians;
    cx = std::cos(radiansX);
    sx = std::sin(radiansX);
    cy = std::cos(radiansY);
    sy = std::sin(radiansY);
  }

  const bool needsSkew = _skewX != 0 || _skewY != 0;
  const bool hasAnchor = !_anchorPointInPoints.equals(Point::ZERO);
  const float ax = _anchorPointInPoints.x;
  const float ay = _anchorPointInPoints.y;
  // Without skew, the scaled and rotated anchor is subtracted from the translation so that the
  // anchor lands on the position. Example: anchor (50, 25), scale 2, no rotation and position
  // (200, 100) give translation (100, 50).
  if (!needsSkew && hasAnchor) {
    x += -cy * _scaleX * ax + sx * _scaleY * ay;
    y += -sy * _scaleX * ax - cx * _scaleY * ay;
  }

  float* m = _transform.mat;
  // Column-major layout: the node's X axis goes in elements 0 and 1, its Y axis in 4 and 5, and
  // the translation in 12 to 14.
  m[0] = cy * _scaleX, m[1] = sy * _scaleX, m[2] = 0, m[3] = 0;
  m[4] = -sx * _scaleY, m[5] = cx * _scaleY, m[6] = 0, m[7] = 0;
  m[8] = 0, m[9] = 0, m[10] = _scaleZ, m[11] = 0;
  m[12] = x, m[13] = y, m[14] = z, m[15] = 1;

  kmMat4 rotation;
  if (_rotationY != 0) {
    // Multiplied on the right, so a point is turned by the X rotation first, then by the Y
    // rotation, and only then scaled, Z-rotated and translated.
    kmMat4Multiply(&_transform, &_transform,
                   kmMat4RotationY(&rotation, _rotationY * kDegreesToRadians));
  }
  if (_rotationX != 0) {
    kmMat4Multiply(&_transform, &_transform,
                   kmMat4RotationX(&rotation, _rotationX * kDegreesToRadians));
  }

  if (needsSkew) {
    kmMat4 skew;
    kmMat4Identity(&skew);
    skew.mat[1] = std::tan(_skewY * kDegreesToRadians);
    skew.mat[4] = std::tan(_skewX * kDegreesToRadians);
    kmMat4Multiply(&_transform, &_transform, &skew);
    // With skew, the anchor is subtracted after the full matrix is built, using its final axes,
    // because the earlier offset skipped this case.
    if (hasAnchor) {
      m[12] += -m[0] * ax - m[4] * ay;
      m[13] += -m[1] * ax - m[5] * ay;
    }
  }

  if (_useAdditionalTransform) {
    // Multiplied on the right, so the additional matrix acts on node coordinates before everything
    // else.
    kmMat4Multiply(&_transform, &_transform, &_rareTransforms->additional);
  }
  _transformDirty = false;
  return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
  AffineTransform result;
  GLToCGAffine(getNodeToParentTransform().mat, &result);
  return result;
}

void Node::setNodeToParentTransform(const kmMat4& transform) {
  _transform = transform;
  _transformDirty = false;
  _transformUpdated = true;
  // Marks the cached inverse stale. Any later setter raises _transformDirty, which replaces this
  // matrix with the computed one.
  _inverseDirty = true;
}

Node::RareTransforms& Node::rareTransforms() const {
  // Created on first use, even from const getters, which is why the pointer is mutable.
  if (!_rareTransforms) {
    _rareTransforms = std::make_unique<RareTransforms>();
    kmMat4Identity(&_rareTransforms->inverse);
    kmMat4Identity(&_rareTransforms->additional);
  }
  return *_rareTransforms;
}

const kmMat4& Node::getParentToNodeTransform() const {
  RareTransforms& rare = rareTransforms();
  // The inverse is recomputed only after the local matrix changes.
  if (_inverseDirty) {
    kmMat4Inverse(&rare.inverse, &getNodeToParentTransform());
    _inverseDirty = false;
  }
  return rare.inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
  AffineTransform result;
  GLToCGAffine(getParentToNodeTransform().mat, &result);
  return result;
}

kmMat4 Node::getNodeToWorldTransform() const {
  kmMat4 t = getNodeToParentTransform();
  for (const Node* p = _parent; p; p = p->_parent) {
    // Each ancestor's matrix is multiplied on the left, which builds root x ... x parent x this.
    kmMat4Multiply(&t, &p->getNodeToParentTransform(), &t);
  }
  return t;
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
  AffineTransform t = getNodeToParentAffineTransform();
  for (const Node* p = _parent; p; p = p->_parent) {
    t = AffineTransformConcat(t, p->getNodeToParentAffineTransform());
  }
  return t;
}

kmMat4 Node::getWorldToNodeTransform() const {
  // Not cached: each call walks the whole parent chain and inverts the result.
  const kmMat4 world = getNodeToWorldTransform();
  kmMat4 inverse = world;
  kmMat4Inverse(&inverse, &world);
  return inverse;
}

AffineTransform Node::getWorldToNodeAffineTransform() const {
  return AffineTransformInvert(getNodeToWorldAffineTransform());
}

kmMat4 Node::transform(const kmMat4& parentTransform) {
  kmMat4 result;
  kmMat4Multiply(&result, &parentTransform, &getNodeToParentTransform());
  return result;
}

void Node::setAdditionalTransform(const AffineTransform& additionalTransform) {
  // The 2D affine transform is widened to a 4x4 matrix.
  CGAffineToGL(additionalTransform, rareTransforms().additional.mat);
  _useAdditionalTransform = true;
  markTransformDirty();
}

void Node::setAdditionalTransform(const kmMat4* additionalTransform) {
  if (additionalTransform) {
    rareTransforms().additional = *additionalTransform;
    _useAdditionalTransform = true;
  } else {
    // Turns the matrix off but keeps its last value in RareTransforms.
    _useAdditionalTransform = false;
  }
  markTransformDirty();
}

Point Node::convertToNodeSpace(const Point& worldPoint) const {
  return PointApplyTransform(worldPoint, getWorldToNodeTransform());
}

Point Node::convertToWorldSpace(const Point& nodePoint) const {
  return PointApplyTransform(nodePoint, getNodeToWorldTransform());
}

Point Node::convertToNodeSpaceAR(const Point& worldPoint) const {
  // Example: anchor in points (50, 25) and a node-space point (60, 30) give (10, 5).
  return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Point Node::convertToWorldSpaceAR(const Point& nodePoint) const {
  return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Point Node::convertTouchToNodeSpace(Touch* touch) const {
  // The touch location is treated as a world point.
  return convertToNodeSpace(touch->getLocation());
}

Point Node::convertTouchToNodeSpaceAR(Touch* touch) const {
  return convertTouchToNodeSpace(touch) - _anchorPointInPoints;
}

// --- Components ---

Component* Node::getComponent(const std::string& name) {
  return _componentContainer ? _componentContainer->get(name) : nullptr;
}

bool Node::addComponent(Component* component) {
  // Created lazily, with this node passed to the container.
  if (!_componentContainer) _componentContainer = std::make_unique<ComponentContainer>(this);
  return _componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name) {
  return _componentContainer ? _componentContainer->remove(name) : false;
}

void Node::removeAllComponents() {
  if (_componentContainer) _componentContainer->removeAll();
}

// --- Colour and opacity ---

void Node::setOpacity(uint8_t opacity) {
  // updateCascadeOpacity then recomputes the displayed value from the parent, so the first
  // assignment stands only when no cascading parent exists.
  _displayedOpacity = _realOpacity = opacity;
  updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
  // Example: real 200 under a parent at 128 gives 200 * 128 / 255 = 100.4, truncated to 100.
  _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
  updateColor();
  if (_cascadeOpacityEnabled) {
    for (ssize_t i = 0; i < _children.size(); ++i) {
      _children.at(i)->updateDisplayedOpacity(_displayedOpacity);
    }
  }
}

void Node::setCascadeOpacityEnabled(bool cascadeOpacityEnabled) {
  if (_cascadeOpacityEnabled == cascadeOpacityEnabled) return;
  _cascadeOpacityEnabled = cascadeOpacityEnabled;
  if (cascadeOpacityEnabled) {
    updateCascadeOpacity();
  } else {
    disableCascadeOpacity();
  }
}

void Node::updateCascadeOpacity() {
  uint8_t parentOpacity = 255;
  // A parent that does not cascade counts as fully opaque.
  if (_parent && _parent->isCascadeOpacityEnabled()) {
    parentOpacity = _parent->getDisplayedOpacity();
  }
  updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity() {
  _displayedOpacity = _realOpacity;
  // Against 255 each child's displayed opacity equals its real one, and children that cascade pass
  // that value down.
  for (ssize_t i = 0; i < _children.size(); ++i) _children.at(i)->updateDisplayedOpacity(255);
}

void Node::setColor(const Color3B& color) {
  _displayedColor = _realColor = color;
  updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
  // Each channel is scaled like opacity. Example: real (255, 128, 0) under parent (128, 255, 255)
  // gives (128, 128, 0).
  _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
  _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
  _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
  updateColor();
  if (_cascadeColorEnabled) {
    for (ssize_t i = 0; i < _children.size(); ++i) {
      _children.at(i)->updateDisplayedColor(_displayedColor);
    }
  }
}

void Node::setCascadeColorEnabled(bool cascadeColorEnabled) {
  if (_cascadeColorEnabled == cascadeColorEnabled) return;
  _cascadeColorEnabled = cascadeColorEnabled;
  if (cascadeColorEnabled) {
    updateCascadeColor();
  } else {
    disableCascadeColor();
  }
}

void Node::updateCascadeColor() {
  Color3B parentColor = Color3B::WHITE;
  // White leaves the node's own colour unchanged.
  if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
  updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor() {
  for (ssize_t i = 0; i < _children.size(); ++i) {
    _children.at(i)->updateDisplayedColor(Color3B::WHITE);
  }
}

// --- Actions ---

Action* Node::runAction(Action* action) {
  // An action added while the node is not running starts paused, and onEnter's resume starts it.
  _actionManager->addAction(action, this, !_running);
  return action;
}

void Node::stopAllActions() {
  if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) { _actionManager->removeAction(action); }

void Node::stopActionByTag(int tag) { _actionManager->removeActionByTag(tag, this); }

Action* Node::getActionByTag(int tag) { return _actionManager->getActionByTag(tag, this); }

ssize_t Node::getNumberOfRunningActions() const {
  return _actionManager->getNumberOfRunningActionsInTarget(this);
}

// --- Scheduling ---

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void Node::scheduleUpdateWithPriority(int priority) {
  // Follows the same rule: paused when the node is not running, resumed by onEnter.
  if (_scheduler) _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::scheduleUpdateWithPriorityLua(int handler, int priority) {
  // Frees any previous handler first, then stores the new one before scheduling, so the first
  // update finds it.
  unscheduleUpdate();
  _updateScriptHandler = handler;
  scheduleUpdateWithPriority(priority);
}

void Node::unscheduleUpdate() {
  if (_scheduler) _scheduler->unscheduleUpdate(this);
  if (_updateScriptHandler != 0) {
    if (ScriptEngineProtocol* engine = scriptEngine()) {
      engine->removeScriptHandler(_updateScriptHandler);
    }
    _updateScriptHandler = 0;
  }
}

// Uses a zero interval and delay with kRepeatForever.
void Node::schedule(ScheduleSelector selector) { schedule(selector, 0, kRepeatForever, 0); }

void Node::schedule(ScheduleSelector selector, float interval) {
  schedule(selector, interval, kRepeatForever, 0);
}

void Node::schedule(ScheduleSelector selector, float interval, unsigned int repeat, float delay) {
  if (_scheduler) _scheduler->schedule(selector, this, interval, repeat, delay, !_running);
}

void Node::unschedule(ScheduleSelector selector) {
  // A null selector or a missing scheduler does nothing.
  if (!selector || !_scheduler) return;
  _scheduler->unschedule(selector, this);
}

void Node::unscheduleAllSelectors() {
  if (_scheduler) _scheduler->unscheduleAllForTarget(this);
}

}  // namespace kite
