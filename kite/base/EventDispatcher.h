#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kite/base/EventListener.h"
#include "kite/base/Ref.h"

namespace kite {

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;

// Registry of event listeners and the router that hands each event to them. One
// instance per Director; every node holds it.
//
// Listeners are filed by listener ID and called in three phases: fixed priority below 0,
// then scene-graph priority (bound to a node; the node drawn on top first), then fixed
// priority 0 and above. Lists are re-sorted lazily, when an event of their ID is
// dispatched. Callbacks may register, remove, pause and resume listeners and dispatch
// further events: additions are queued and removals deferred until the outermost
// dispatch ends. The dispatcher retains each registered listener; it starts disabled.
// Main thread only.
class EventDispatcher : public Ref {
 public:
  EventDispatcher();
  ~EventDispatcher() override;

  // Binds the listener to the node: it is called while the node is running, in the
  // node's draw order. Not registered when `checkAvailable` answers false.
  void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
  // Lower priorities are called first. A priority of 0 is rejected (0 means scene-graph
  // priority).
  void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
  // Creates an autoreleased custom listener and registers it with fixed priority 1.
  // Returned even when it could not be registered.
  EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                              const std::function<void(EventCustom*)>& callback);

  void removeEventListener(EventListener* listener);
  void removeEventListenersForType(EventListener::Type listenerType);
  // Also forgets the node (and, when recursive, its descendants) entirely.
  void removeEventListenersForTarget(Node* target, bool recursive = false);
  void removeCustomEventListeners(const std::string& customEventName);
  // Listeners of "event_come_to_foreground" and "event_come_to_background" stay.
  void removeAllEventListeners();

  void pauseEventListenersForTarget(Node* target, bool recursive = false);
  void resumeEventListenersForTarget(Node* target, bool recursive = false);

  // Changes the priority of a listener registered with a fixed priority; others are left
  // alone.
  void setPriority(EventListener* listener, int fixedPriority);

  // While disabled, dispatching does nothing.
  void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
  bool isEnabled() const { return _isEnabled; }

  void dispatchEvent(Event* event);
  // Builds an EventCustom on the stack and dispatches it.
  void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

  // The draw order of the node or of its descendants may have changed.
  void setDirtyForNode(Node* node);

 private:
  using ListenerVector = std::vector<EventListener*>;

  // The listeners of one ID. Both lists retain their listeners.
  class EventListenerVector {
   public:
    size_t size() const;
    bool empty() const;
    void push_back(EventListener* listener);
    void clearSceneGraphListeners() { _sceneGraphListeners.reset(); }
    void clearFixedListeners() { _fixedListeners.reset(); }
    void clear();

    ListenerVector* getFixedPriorityListeners() const { return _fixedListeners.get(); }
    ListenerVector* getSceneGraphPriorityListeners() const { return _sceneGraphListeners.get(); }
    ssize_t getGt0Index() const { return _gt0Index; }
    void setGt0Index(ssize_t index) { _gt0Index = index; }

   private:
    std::unique_ptr<ListenerVector> _fixedListeners;
    std::unique_ptr<ListenerVector> _sceneGraphListeners;
    ssize_t _gt0Index = 0;
  };

  enum class DirtyFlag : int {
    NONE = 0,
    FIXED_PRIORITY = 1 << 0,
    SCENE_GRAPH_PRIORITY = 1 << 1,
    ALL = FIXED_PRIORITY | SCENE_GRAPH_PRIORITY,
  };

  void addEventListener(EventListener* listener);
  void forceAddEventListener(EventListener* listener);
  void associateNodeAndEventListener(Node* node, EventListener* listener);
  void dissociateNodeAndEventListener(Node* node, EventListener* listener);
  void setDirty(const EventListener::ListenerID& listenerID, DirtyFlag flag);
  EventListenerVector* getListeners(const EventListener::ListenerID& listenerID) const;
  void removeEventListenersForListenerID(const EventListener::ListenerID& listenerID);

  void updateDirtyFlagForSceneGraph();
  void sortEventListeners(const EventListener::ListenerID& listenerID);
  void sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID);
  void sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID,
                                              Node* rootNode);
  void visitTarget(Node* node, bool isRootNode);

  // Calls onEvent for each listener in phase order until it answers true.
  void dispatchEventToListeners(EventListenerVector* listeners,
                                const std::function<bool(EventListener*)>& onEvent);
  void dispatchTouchEvent(EventTouch* event);
  void updateListeners(Event* event);
  void compactListeners(const EventListener::ListenerID& listenerID);

  std::unordered_map<EventListener::ListenerID, std::unique_ptr<EventListenerVector>> _listenerMap;
  std::unordered_map<EventListener::ListenerID, DirtyFlag> _priorityDirtyFlagMap;
  std::unordered_map<Node*, std::unique_ptr<ListenerVector>> _nodeListenersMap;
  std::unordered_map<Node*, int> _nodePriorityMap;
  std::unordered_map<float, std::vector<Node*>> _globalZOrderNodeMap;
  ListenerVector _toAddedListeners;  // retained
  std::set<Node*> _dirtyNodes;
  int _inDispatch = 0;
  bool _isEnabled = false;
  int _nodePriorityIndex = 0;
  std::set<std::string> _internalCustomListenerIDs;
  // IDs dispatched since the outermost dispatch began; their removed listeners are
  // released when it ends.
  std::set<EventListener::ListenerID> _idsToCompact;
};

}  // namespace kite
