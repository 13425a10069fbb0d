#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kite/base/Ref.h"
#include "kite/base/Scheduler.h"
#include "kite/base/Vector.h"
#include "kite/math/AffineTransform.h"
#include "kite/math/Color.h"
#include "kite/math/Geometry.h"
#include "kite/math/Mat4.h"

namespace kite {

class Action;
class ActionManager;
class Component;
class ComponentContainer;
class EventDispatcher;
class GLProgram;
class PhysicsBody;
class Renderer;
class Scene;
class Touch;

// An element of the scene graph: an ordered list of retained children, a parent (not
// retained), a local transform, a colour and an opacity. Each frame the director visits
// the running scene; `visit` walks the tree in (local z order, order of arrival) order,
// keeps each node's model-view matrix up to date and lets it queue render commands from
// `draw`. Entering and leaving the running scene pauses and resumes the node's
// schedules, actions and event listeners and notifies the scripts.
// The node retains the director's scheduler, action manager and event dispatcher taken at
// construction. `create` functions return autoreleased nodes. Main thread only.
class Node : public Ref {
 public:
  static const int INVALID_TAG = -1;

  static Node* create();

  // Frees the update script handler and every script handler that ScriptHandlerMgr holds
  // for the node.
  ~Node() override;

  // "<Node | Tag = %d" (no closing bracket).
  virtual std::string getDescription() const;

  // --- Ordering ---
  // Re-sorts the node among its siblings and marks the event dispatcher's listeners for
  // the node for re-sorting. Nothing when unchanged.
  virtual void setLocalZOrder(int localZOrder);
  virtual void setZOrder(int localZOrder) { setLocalZOrder(localZOrder); }
  // Stores the value and nothing else (used by the parent while reordering).
  virtual void _setLocalZOrder(int localZOrder) { _localZOrder = localZOrder; }
  virtual int getLocalZOrder() const { return _localZOrder; }
  virtual int getZOrder() const { return getLocalZOrder(); }
  // Order of the node's render commands in the renderer's queues.
  virtual void setGlobalZOrder(float globalZOrder);
  virtual float getGlobalZOrder() const { return _globalZOrder; }

  // --- Transform values (angles in degrees) ---
  virtual void setScaleX(float scaleX);
  virtual float getScaleX() const { return _scaleX; }
  virtual void setScaleY(float scaleY);
  virtual float getScaleY() const { return _scaleY; }
  virtual void setScaleZ(float scaleZ);
  virtual float getScaleZ() const { return _scaleZ; }
  // Sets scale X, Y and Z.
  virtual void setScale(float scale);
  // The smaller of scale X and scale Y.
  virtual float getScale() const;
  virtual void setScale(float scaleX, float scaleY);
  virtual void setPosition(const Point& position);
  virtual const Point& getPosition() const { return _position; }
  virtual void setPosition(float x, float y);
  virtual void getPosition(float* x, float* y) const;
  virtual void setPositionX(float x);
  virtual float getPositionX() const { return _position.x; }
  virtual void setPositionY(float y);
  virtual float getPositionY() const { return _position.y; }
  virtual void setPosition3D(const kmVec3& position);
  virtual kmVec3 getPosition3D() const;
  // Also sets the global z order to the same value.
  virtual void setPositionZ(float positionZ);
  virtual void setVertexZ(float vertexZ) { setPositionZ(vertexZ); }
  virtual float getPositionZ() const { return _positionZ; }
  virtual float getVertexZ() const { return getPositionZ(); }
  virtual void setSkewX(float skewX);
  virtual float getSkewX() const { return _skewX; }
  virtual void setSkewY(float skewY);
  virtual float getSkewY() const { return _skewY; }
  // Normalised: (0, 0) bottom-left, (1, 1) top-right of the content size.
  virtual void setAnchorPoint(const Point& anchorPoint);
  virtual const Point& getAnchorPoint() const { return _anchorPoint; }
  virtual const Point& getAnchorPointInPoints() const { return _anchorPointInPoints; }
  virtual void setContentSize(const Size& contentSize);
  virtual const Size& getContentSize() const { return _contentSize; }
  // An invisible node's subtree is neither visited nor drawn.
  virtual void setVisible(bool visible);
  virtual bool isVisible() const { return _visible; }
  // Positive angles turn the node clockwise on screen.
  virtual void setRotation(float rotation);
  virtual float getRotation() const { return _rotationZ_X; }
  // Rotations about the X and Y axes and the Z rotation.
  virtual void setRotation3D(const kmVec3& rotation);
  virtual kmVec3 getRotation3D() const;
  // Z rotation as applied to the node's Y axis.
  virtual void setRotationSkewX(float rotationX);
  virtual void setRotationX(float rotationX) { setRotationSkewX(rotationX); }
  virtual float getRotationSkewX() const { return _rotationZ_X; }
  virtual float getRotationX() const { return getRotationSkewX(); }
  // Z rotation as applied to the node's X axis.
  virtual void setRotationSkewY(float rotationY);
  virtual void setRotationY(float rotationY) { setRotationSkewY(rotationY); }
  virtual float getRotationSkewY() const { return _rotationZ_Y; }
  virtual float getRotationY() const { return getRotationSkewY(); }
  // When set, the position places the node's bottom-left corner, not its anchor.
  virtual void ignoreAnchorPointForPosition(bool ignore);
  virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

  // --- Children ---
  // The child (not null, without a parent) is retained. Added to a running node, it
  // enters at once.
  virtual void addChild(Node* child);
  virtual void addChild(Node* child, int localZOrder);
  virtual void addChild(Node* child, int localZOrder, int tag);
  // The first child with the tag, or null.
  virtual Node* getChildByTag(int tag) const;
  virtual Vector<Node*>& getChildren() { return _children; }
  virtual const Vector<Node*>& getChildren() const { return _children; }
  virtual ssize_t getChildrenCount() const { return _children.size(); }
  virtual void setParent(Node* parent) { _parent = parent; }
  virtual Node* getParent() { return _parent; }
  virtual const Node* getParent() const { return _parent; }
  virtual void removeFromParent();
  virtual void removeFromParentAndCleanup(bool cleanup);
  // Exits the child when this node is running, stops its actions and schedules when
  // `cleanup` is set, and releases it. A node that is not a child is ignored.
  virtual void removeChild(Node* child, bool cleanup = true);
  virtual void removeChildByTag(int tag, bool cleanup = true);
  virtual void removeAllChildren();
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  // `child` must be a child of this node. It moves behind its siblings of equal z.
  virtual void reorderChild(Node* child, int localZOrder);
  // Sorts by (local z order, order of arrival) when a reorder is pending.
  virtual void sortAllChildren();

  virtual int getTag() const { return _tag; }
  virtual void setTag(int tag) { _tag = tag; }
  // An untyped pointer, not owned.
  virtual void* getUserData() { return _userData; }
  virtual const void* getUserData() const { return _userData; }
  virtual void setUserData(void* userData) { _userData = userData; }
  // Retained.
  virtual Ref* getUserObject() { return _userObject; }
  virtual const Ref* getUserObject() const { return _userObject; }
  virtual void setUserObject(Ref* userObject);
  // The program of subclasses that draw; retained.
  virtual GLProgram* getShaderProgram() { return _shaderProgram; }
  virtual const GLProgram* getShaderProgram() const { return _shaderProgram; }
  virtual void setShaderProgram(GLProgram* shaderProgram);

  // --- Life cycle ---
  virtual bool isRunning() const { return _running; }
  // Each hook calls the children first and ends with the node's own script event, so a
  // node's script hears of an event after all its descendants.
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExit();
  virtual void onExitTransitionDidStart();
  // Stops the node's actions and schedules for good, then its children's.
  virtual void cleanup();

  // --- Drawing ---
  // Queues the node's render commands; `transform` is its model-view matrix.
  virtual void draw(Renderer* renderer, const kmMat4& transform, bool transformUpdated);
  virtual void draw();
  // Draws the subtree: children below z 0, the node, then the other children.
  virtual void visit(Renderer* renderer, const kmMat4& parentTransform,
                     bool parentTransformUpdated);
  virtual void visit();

  // The scene at the root of the node's tree, or null when the root is not a scene.
  virtual Scene* getScene();

  // --- Physics ---
  // Retains the body (null drops the current one) and keeps it in step with the node: the
  // node's position and rotation move it, its world's steps move the node. The body takes
  // the old body's place in its world; the anchor point is held at (0.5, 0.5) while a body
  // is attached.
  virtual void setPhysicsBody(PhysicsBody* body);
  PhysicsBody* getPhysicsBody() const { return _physicsBody; }
  // The content rectangle's bounds in the parent's space.
  virtual Rect getBoundingBox() const;
  virtual Rect boundingBox() const { return getBoundingBox(); }

  // --- Services (retained; a null service may be stored) ---
  // Each setter first detaches the node from the old service.
  virtual void setEventDispatcher(EventDispatcher* dispatcher);
  virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
  virtual void setActionManager(ActionManager* actionManager);
  virtual ActionManager* getActionManager() { return _actionManager; }
  virtual const ActionManager* getActionManager() const { return _actionManager; }
  virtual void setScheduler(Scheduler* scheduler);
  virtual Scheduler* getScheduler() { return _scheduler; }
  virtual const Scheduler* getScheduler() const { return _scheduler; }

  // Per-frame update once scheduled: the script update handler, then the components.
  virtual void update(float delta);
  // Calls each child's updateTransform (nodes drawn from a shared atlas override it).
  virtual void updateTransform();

  // --- Transforms ---
  // The cached node-to-parent matrix, rebuilt when a transform value changed.
  virtual const kmMat4& getNodeToParentTransform() const;
  virtual AffineTransform getNodeToParentAffineTransform() const;
  // Replaces the computed local matrix until a transform value changes.
  virtual void setNodeToParentTransform(const kmMat4& transform);
  virtual AffineTransform nodeToParentTransform() const { return getNodeToParentAffineTransform(); }
  virtual const kmMat4& getParentToNodeTransform() const;
  virtual AffineTransform getParentToNodeAffineTransform() const;
  virtual AffineTransform parentToNodeTransform() const { return getParentToNodeAffineTransform(); }
  virtual kmMat4 getNodeToWorldTransform() const;
  virtual AffineTransform getNodeToWorldAffineTransform() const;
  virtual AffineTransform nodeToWorldTransform() const { return getNodeToWorldAffineTransform(); }
  virtual kmMat4 getWorldToNodeTransform() const;
  virtual AffineTransform getWorldToNodeAffineTransform() const;
  virtual AffineTransform worldToNodeTransform() const { return getWorldToNodeAffineTransform(); }

  // --- Components (the container is created by the first add) ---
  // False when a component of the same name is attached already.
  virtual bool addComponent(Component* component);
  virtual bool removeComponent(const std::string& name);
  virtual void removeAllComponents();

  // --- Colour and opacity ---
  virtual uint8_t getOpacity() const { return _realOpacity; }
  virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
  virtual void setOpacity(uint8_t opacity);
  // Displayed = real * parentOpacity / 255, passed on to the children when cascading.
  virtual void updateDisplayedOpacity(uint8_t parentOpacity);
  virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
  virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled);
  virtual const Color3B& getColor() const { return _realColor; }
  virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
  virtual void setColor(const Color3B& color);
  virtual void updateDisplayedColor(const Color3B& parentColor);
  virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
  virtual void setCascadeColorEnabled(bool cascadeColorEnabled);
  virtual void setOpacityModifyRGB(bool) {}
  virtual bool isOpacityModifyRGB() const { return false; }

  virtual bool init() { return true; }

 protected:
  virtual void updateCascadeOpacity();
  virtual void disableCascadeOpacity();
  virtual void updateCascadeColor();
  virtual void disableCascadeColor();
  // Turns the displayed colour and opacity into the node's vertex colours.
  virtual void updateColor() {}

 public:
  // --- Non-virtual helpers ---
  int getOrderOfArrival() const { return _orderOfArrival; }
  void setOrderOfArrival(int orderOfArrival) { _orderOfArrival = orderOfArrival; }

  // The component attached under the name, or null.
  Component* getComponent(const std::string& name);

  // Pauses or resumes the node's schedules, actions and event listeners.
  void pause();
  void resume();

  // An extra matrix applied after the local transform; a null matrix removes it.
  void setAdditionalTransform(const AffineTransform& additionalTransform);
  void setAdditionalTransform(const kmMat4* additionalTransform);

  // Point conversions between world (the root's) space and this node's space. The AR
  // forms measure node-space points from the anchor point.
  Point convertToNodeSpace(const Point& worldPoint) const;
  Point convertToWorldSpace(const Point& nodePoint) const;
  Point convertToNodeSpaceAR(const Point& worldPoint) const;
  Point convertToWorldSpaceAR(const Point& nodePoint) const;
  Point convertTouchToNodeSpace(Touch* touch) const;
  Point convertTouchToNodeSpaceAR(Touch* touch) const;

  // --- Actions (through the node's action manager) ---
  // Runs the action on this node, paused while the node is not running; returns it.
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag);
  ssize_t getNumberOfRunningActions() const;

  // --- Scheduling (entries of a node that is not running start paused) ---
  void scheduleUpdate();
  void scheduleUpdateWithPriority(int priority);
  // Replaces any update script handler; the engine frees the old one.
  void scheduleUpdateWithPriorityLua(int handler, int priority);
  // Removes the per-frame update and frees the update script handler.
  void unscheduleUpdate();
  void schedule(ScheduleSelector selector);
  void schedule(ScheduleSelector selector, float interval);
  void schedule(ScheduleSelector selector, float interval, unsigned int repeat, float delay);
  void unschedule(ScheduleSelector selector);
  void unscheduleAllSelectors();
  int getScriptHandler() const { return _updateScriptHandler; }

 protected:
  Node();

  // Whether `child` may be added: not null and without a parent (logged under `function`
  // otherwise).
  bool canAdopt(const Node* child, const char* function) const;
  // Makes `child`, just put in one of this node's child lists, a child: its z order, body,
  // tag, parent and order of arrival; it enters when this node runs and takes the cascaded
  // colour and opacity.
  void adoptChild(Node* child, int localZOrder, int tag);
  // Exits, optionally cleans up and unparents a child, leaving the lists as they are.
  void unlinkChild(Node* child, bool cleanup);
  // Exits, optionally cleans up, unlinks and releases the child at `index`.
  void detachChild(Node* child, ssize_t index, bool cleanup);
  // The body of a child just added to this node follows its place, and enters the world of
  // the first scene above this node.
  void attachChildBody(Node* child);
  // parentTransform x the node-to-parent matrix.
  kmMat4 transform(const kmMat4& parentTransform);
  // Sends the node's script event `action` (kNodeOnEnter...) when the node has a script type.
  void sendNodeEventToScript(int action);

  // Every transform value change raises the three cache flags.
  void markTransformDirty() { _transformDirty = _inverseDirty = _transformUpdated = true; }

  // What every move writes and every visit reads first shares the object's first cache line
  // with its type (which the script bindings check on each call): the cache flags, the
  // position, the physics body a move looks at, then rotation, scale and anchor. A moved
  // sprite then touches one line of its node in `setPosition`. The other values a visit takes
  // follow, then the two matrices it writes, then the links; the rarely used matrices live
  // apart (`RareTransforms`).
  mutable bool _transformDirty = true;
  bool _transformUpdated = true;
  mutable bool _inverseDirty = true;
  bool _visible = true;
  Point _position;
  PhysicsBody* _physicsBody = nullptr;
  float _rotationZ_X = 0;
  float _rotationZ_Y = 0;
  float _scaleX = 1;
  float _scaleY = 1;
  Point _anchorPointInPoints;
  float _positionZ = 0;
  float _skewX = 0;
  float _skewY = 0;
  float _rotationX = 0;
  float _rotationY = 0;
  float _scaleZ = 1;
  Point _anchorPoint;
  Size _contentSize;
  bool _ignoreAnchorPointForPosition = false;
  bool _useAdditionalTransform = false;
  bool _running = false;
  bool _reorderChildDirty = false;
  bool _isTransitionFinished = false;
  int _localZOrder = 0;
  float _globalZOrder = 0;
  Vector<Node*> _children;
  Node* _parent = nullptr;
  kmMat4 _modelViewTransform{};
  mutable kmMat4 _transform{};

  int _tag = INVALID_TAG;
  void* _userData = nullptr;
  Ref* _userObject = nullptr;
  GLProgram* _shaderProgram = nullptr;
  int _orderOfArrival = 0;

  Scheduler* _scheduler = nullptr;
  ActionManager* _actionManager = nullptr;
  EventDispatcher* _eventDispatcher = nullptr;

  int _updateScriptHandler = 0;
  int _scriptType = 0;
  std::unique_ptr<ComponentContainer> _componentContainer;

  uint8_t _displayedOpacity = 255;
  uint8_t _realOpacity = 255;
  Color3B _displayedColor = Color3B::WHITE;
  Color3B _realColor = Color3B::WHITE;
  bool _cascadeColorEnabled = false;
  bool _cascadeOpacityEnabled = false;

  // The inverse of the node-to-parent matrix and the additional transform, made (as
  // identities) when first asked for: most nodes never need them.
  struct RareTransforms {
    kmMat4 inverse;
    kmMat4 additional;
  };
  RareTransforms& rareTransforms() const;
  mutable std::unique_ptr<RareTransforms> _rareTransforms;

  // Read into each added or reordered child's order of arrival, then incremented.
  static std::uint64_t s_globalOrderOfArrival;
};

}  // namespace kite
