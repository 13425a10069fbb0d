/*
 * Routes events to registered listeners, keyed by a listener ID: a fixed ID per event kind, or the
 * event's name for custom events. Each ID maps to an EventListenerVector with two lists:
 * fixed-priority listeners, sorted ascending, and scene-graph listeners, sorted so that nodes
 * visited later in the scene walk come first. Changes only mark an ID dirty, and its lists are
 * re-sorted lazily when that ID is next dispatched. While any dispatch runs, new listeners are
 * queued and removed ones are only flagged unregistered. The outermost dispatch compacts the lists
 * and registers the queue in updateListeners. The dispatcher takes one retain per listener it
 * accepts and releases it when the listener leaves.
 */
#include "kite/base/EventDispatcher.h"

#include <algorithm>

#include "kite/2d/Node.h"
#include "kite/2d/Scene.h"
#include "kite/base/Director.h"
#include "kite/base/Event.h"
#include "kite/base/EventAcceleration.h"
#include "kite/base/EventCustom.h"
#include "kite/base/EventKeyboard.h"
#include "kite/base/EventListenerAcceleration.h"
#include "kite/base/EventListenerCustom.h"
#include "kite/base/EventListenerKeyboard.h"
#include "kite/base/EventListenerMouse.h"
#include "kite/base/EventListenerTouch.h"
#include "kite/base/EventMouse.h"
#include "kite/base/EventTouch.h"

namespace kite {

namespace {

// Custom event names whose listeners removeAllEventListeners leaves in place, through
// _internalCustomListenerIDs.
const char* const kForegroundEventName = "event_come_to_foreground";
const char* const kBackgroundEventName = "event_come_to_background";

// Picks the _listenerMap key for an event. Custom events are keyed by their own name, so every
// custom listener filed under that name receives the event.
EventListener::ListenerID getListenerID(Event* event) {
  switch (event->getType()) {
    case Event::Type::ACCELERATION:
      return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::CUSTOM:
      return static_cast<EventCustom*>(event)->getEventName();
    case Event::Type::KEYBOARD:
      return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::MOUSE:
      return EventListenerMouse::LISTENER_ID;
    case Event::Type::TOUCH:
      // Touch events go to two IDs; the one-by-one ID names them here.
      return EventListenerTouchOneByOne::LISTENER_ID;
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

// Erases and releases the listeners whose registered flag is clear.
void eraseUnregistered(std::vector<EventListener*>* listeners) {
  // A null list means the ID has no listeners of that kind yet.
  if (!listeners) return;
  // stable_partition moves unregistered listeners to the back and keeps the sorted order of the
  // rest. For example, [A, b, C] with b unregistered becomes [A, C, b], and removed points at
  // index 2.
  auto removed = std::stable_partition(listeners->begin(), listeners->end(),
                                       [](EventListener* l) { return l->isRegistered(); });
  // The pointers are copied out so the list is already consistent before any release runs.
  std::vector<EventListener*> gone(removed, listeners->end());
  listeners->erase(removed, listeners->end());
  for (EventListener* listener : gone) listener->release();
}

}  // namespace

// Counts both lists; a list that was never created counts as zero.
size_t EventDispatcher::EventListenerVector::size() const {
  size_t count = 0;
  if (_fixedListeners) count += _fixedListeners->size();
  if (_sceneGraphListeners) count += _sceneGraphListeners->size();
  return count;
}

// True when each list is absent or empty, so a vector whose lists were cleared reads as empty.
bool EventDispatcher::EventListenerVector::empty() const {
  return (!_sceneGraphListeners || _sceneGraphListeners->empty()) &&
         (!_fixedListeners || _fixedListeners->empty());
}

// A fixed priority of 0 marks a scene-graph listener; addEventListenerWithFixedPriority rejects 0,
// so this value alone decides the list. Each list is created on first use.
void EventDispatcher::EventListenerVector::push_back(EventListener* listener) {
  if (listener->getFixedPriority() == 0) {
    if (!_sceneGraphListeners) {
      _sceneGraphListeners = std::make_unique<ListenerVector>();
      _sceneGraphListeners->reserve(100);
    }
    _sceneGraphListeners->push_back(listener);
  } else {
    if (!_fixedListeners) {
      _fixedListeners = std::make_unique<ListenerVector>();
      _fixedListeners->reserve(100);
    }
    _fixedListeners->push_back(listener);
  }
}

// Destroys both lists without releasing the listeners in them.
void EventDispatcher::EventListenerVector::clear() {
  _sceneGraphListeners.reset();
  _fixedListeners.reset();
}

// Registers the two internal custom names so removeAllEventListeners skips them.
EventDispatcher::EventDispatcher() {
  _toAddedListeners.reserve(50);
  _internalCustomListenerIDs.insert(kForegroundEventName);
  _internalCustomListenerIDs.insert(kBackgroundEventName);
}

EventDispatcher::~EventDispatcher() {
  // Listeners of the internal IDs stay registered and keep their references; the
  // dispatcher only frees its own containers.
  _internalCustomListenerIDs.clear();
  // The internal set was just emptied, so removeAllEventListeners treats every ID as removable,
  // including the two internal names.
  removeAllEventListeners();
  // Queued listeners hold the retain from addEventListener but sit in no list, so they are
  // released here.
  for (EventListener* listener : _toAddedListeners) listener->release();
  _toAddedListeners.clear();
}

// Walks the subtree in draw order: negative local-z children first, then the node, then the
// remaining children. Each node that owns listeners is bucketed by global z. The root call then
// numbers the buckets in ascending global z, keeping visit order within a bucket. For example, A
// (z 0) visited before B (z 0), plus C (z -1), gives C=1, A=2, B=3.
void EventDispatcher::visitTarget(Node* node, bool isRootNode) {
  auto& children = node->getChildren();
  const ssize_t childrenCount = children.size();
  if (childrenCount > 0) {
    ssize_t i = 0;
    for (; i < childrenCount; ++i) {
      Node* child = children.at(i);
      // The loop stops at the first child whose local z is not negative, or at a null child. The
      // split therefore depends on the order of the children.
      if (child && child->getLocalZOrder() < 0) {
        visitTarget(child, false);
      } else {
        break;
      }
    }
    // The node joins its bucket after its negative-z children, so they rank below it.
    if (_nodeListenersMap.count(node)) {
      _globalZOrderNodeMap[node->getGlobalZOrder()].push_back(node);
    }
    for (; i < childrenCount; ++i) {
      // Null children are skipped here rather than stopping the walk.
      if (Node* child = children.at(i)) visitTarget(child, false);
    }
  } else if (_nodeListenersMap.count(node)) {
    _globalZOrderNodeMap[node->getGlobalZOrder()].push_back(node);
  }

  // Only the root call turns the buckets into priorities; recursive calls only fill buckets.
  if (isRootNode) {
    // The keys are sorted explicitly, so the ascending order does not depend on how the map
    // iterates.
    std::vector<float> globalZOrders;
    globalZOrders.reserve(_globalZOrderNodeMap.size());
    for (const auto& entry : _globalZOrderNodeMap) globalZOrders.push_back(entry.first);
    std::sort(globalZOrders.begin(), globalZOrders.end());
    for (float globalZ : globalZOrders) {
      // The caller resets _nodePriorityIndex to 0, so the first node gets 1. Nodes never visited
      // have no entry, and the sort reads them as 0.
      for (Node* n : _globalZOrderNodeMap[globalZ]) _nodePriorityMap[n] = ++_nodePriorityIndex;
    }
    _globalZOrderNodeMap.clear();
  }
}

// Pausing only sets a flag. The lists stay as they are, and dispatch skips paused listeners.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
  auto found = _nodeListenersMap.find(target);
  if (found != _nodeListenersMap.end()) {
    for (EventListener* listener : *found->second) listener->setPaused(true);
  }
  if (recursive) {
    for (Node* child : target->getChildren()) pauseEventListenersForTarget(child, true);
  }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
  auto found = _nodeListenersMap.find(target);
  if (found != _nodeListenersMap.end()) {
    for (EventListener* listener : *found->second) listener->setPaused(false);
  }
  // Also marks the node and its descendants that own listeners, so their IDs are re-sorted by
  // scene order at the next dispatch.
  setDirtyForNode(target);
  if (recursive) {
    for (Node* child : target->getChildren()) resumeEventListenersForTarget(child, true);
  }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
  // The node's ranking and dirty mark are dropped before its listeners are removed.
  _nodePriorityMap.erase(target);
  _dirtyNodes.erase(target);

  auto found = _nodeListenersMap.find(target);
  if (found != _nodeListenersMap.end()) {
    // The list is copied because removeEventListener dissociates each listener, which edits this
    // vector and erases it once it is empty.
    const ListenerVector listenersCopy = *found->second;
    for (EventListener* listener : listenersCopy) removeEventListener(listener);
  }

  // Listeners queued for this node never entered a list. They are unregistered, unlinked from the
  // node and released directly.
  for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();) {
    EventListener* listener = *it;
    if (listener->getSceneGraphPriority() == target) {
      listener->setSceneGraphPriority(nullptr);
      listener->setRegistered(false);
      it = _toAddedListeners.erase(it);
      listener->release();
    } else {
      ++it;
    }
  }

  if (recursive) {
    for (Node* child : target->getChildren()) removeEventListenersForTarget(child, true);
  }
}

void EventDispatcher::associateNodeAndEventListener(Node* node, EventListener* listener) {
  // The node's entry and its vector are created on the first listener.
  auto& listeners = _nodeListenersMap[node];
  if (!listeners) listeners = std::make_unique<ListenerVector>();
  listeners->push_back(listener);
}

void EventDispatcher::dissociateNodeAndEventListener(Node* node, EventListener* listener) {
  auto found = _nodeListenersMap.find(node);
  if (found == _nodeListenersMap.end()) return;
  ListenerVector& listeners = *found->second;
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end()) listeners.erase(it);
  // The entry is erased once it is empty, so _nodeListenersMap.count(node) means the node still
  // owns listeners; visitTarget and setDirtyForNode rely on this.
  if (listeners.empty()) _nodeListenersMap.erase(found);
}

void EventDispatcher::addEventListener(EventListener* listener) {
  // During a dispatch the listener is queued, so the lists being walked never grow.
  if (_inDispatch == 0) {
    forceAddEventListener(listener);
  } else {
    _toAddedListeners.push_back(listener);
  }
  // One retain per accepted listener on either path. Removal or compaction balances it.
  listener->retain();
}

void EventDispatcher::forceAddEventListener(EventListener* listener) {
  const EventListener::ListenerID& listenerID = listener->getListenerID();
  auto& listeners = _listenerMap[listenerID];
  if (!listeners) listeners = std::make_unique<EventListenerVector>();
  listeners->push_back(listener);

  if (listener->getFixedPriority() == 0) {
    setDirty(listenerID, DirtyFlag::SCENE_GRAPH_PRIORITY);
    Node* node = listener->getSceneGraphPriority();
    associateNodeAndEventListener(node, listener);
    // The node is assumed non-null here because addEventListenerWithSceneGraphPriority checks it.
    // A listener on a running node is unpaused, and the node's subtree is marked dirty. A listener
    // on a node that is not running keeps its paused flag.
    if (node->isRunning()) resumeEventListenersForTarget(node);
  } else {
    setDirty(listenerID, DirtyFlag::FIXED_PRIORITY);
  }
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
  // Invalid input is ignored without notice.
  if (!listener || !node || !listener->checkAvailable()) return;
  listener->setSceneGraphPriority(node);
  // Priority 0 files the listener among the scene-graph listeners.
  listener->setFixedPriority(0);
  // The registered flag is set before a possible queueing, so removal can also clear it on queued
  // listeners.
  listener->setRegistered(true);
  addEventListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener,
                                                        int fixedPriority) {
  // 0 is rejected because it is the scene-graph marker.
  if (!listener || fixedPriority == 0 || !listener->checkAvailable()) return;
  listener->setSceneGraphPriority(nullptr);
  listener->setFixedPriority(fixedPriority);
  listener->setRegistered(true);
  // Fixed-priority listeners are unpaused here, because they have no node whose running state
  // would resume them.
  listener->setPaused(false);
  addEventListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(
    const std::string& eventName, const std::function<void(EventCustom*)>& callback) {
  EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
  // Priority 1 is positive, so the listener runs after every scene-graph listener of that name.
  addEventListenerWithFixedPriority(listener, 1);
  return listener;
}

// Searches each ID's scene-graph list, then its fixed list, and stops at the first ID that holds
// the listener. A listener found in no list may still be in the queue.
void EventDispatcher::removeEventListener(EventListener* listener) {
  if (!listener) return;

  bool isFound = false;
  auto removeFrom = [&](ListenerVector* listeners) {
    if (!listeners) return;
    auto it = std::find(listeners->begin(), listeners->end(), listener);
    if (it == listeners->end()) return;
    isFound = true;
    // Outside a dispatch: retain, erase, release the dispatcher's reference, then the release
    // below balances this retain. During a dispatch the listener stays in its list, flagged
    // unregistered, and compaction releases it later.
    listener->retain();
    listener->setRegistered(false);
    if (Node* node = listener->getSceneGraphPriority()) {
      dissociateNodeAndEventListener(node, listener);
      listener->setSceneGraphPriority(nullptr);
    }
    // During a dispatch the entry is left in place so walks in progress keep valid indices.
    if (_inDispatch == 0) {
      listeners->erase(it);
      listener->release();
    }
  };

  for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
    EventListenerVector* listeners = it->second.get();
    removeFrom(listeners->getSceneGraphPriorityListeners());
    if (isFound) {
      setDirty(listener->getListenerID(), DirtyFlag::SCENE_GRAPH_PRIORITY);
    } else {
      removeFrom(listeners->getFixedPriorityListeners());
      if (isFound) setDirty(listener->getListenerID(), DirtyFlag::FIXED_PRIORITY);
    }

    if (listeners->empty() && _inDispatch == 0) {
      // Entries are dropped only outside a dispatch: a dispatch may be walking them.
      _priorityDirtyFlagMap.erase(listener->getListenerID());
      it = _listenerMap.erase(it);
    } else {
      ++it;
    }
    // Only one ID can hold a listener, so the search ends there.
    if (isFound) break;
  }

  if (isFound) {
    listener->release();
    return;
  }

  // A listener added during a dispatch is still in the queue. It is dropped and released here.
  auto queued = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
  if (queued != _toAddedListeners.end()) {
    listener->setRegistered(false);
    _toAddedListeners.erase(queued);
    listener->release();
  }
}

// Only listeners already in a fixed list are affected. Queued and scene-graph listeners are left
// unchanged.
void EventDispatcher::setPriority(EventListener* listener, int fixedPriority) {
  if (!listener) return;
  for (auto& entry : _listenerMap) {
    ListenerVector* fixed = entry.second->getFixedPriorityListeners();
    if (!fixed) continue;
    if (std::find(fixed->begin(), fixed->end(), listener) == fixed->end()) continue;
    // An unchanged priority leaves the ID clean and avoids a re-sort.
    if (listener->getFixedPriority() != fixedPriority) {
      listener->setFixedPriority(fixedPriority);
      setDirty(listener->getListenerID(), DirtyFlag::FIXED_PRIORITY);
    }
    return;
  }
}

// Calls listeners in this order: fixed ones with negative priority, then scene-graph ones, then
// the remaining fixed ones. For example, fixed [-2, -1, 3] with gt0Index 2 and scene-graph [S] are
// called as -2, -1, S, 3. A true return from onEvent ends the walk.
void EventDispatcher::dispatchEventToListeners(EventListenerVector* listeners,
                                               const std::function<bool(EventListener*)>& onEvent) {
  // Lists never grow during a dispatch and are compacted only when the outermost one ends,
  // but a nested dispatch may re-sort them: every index is checked against the live size.
  auto callable = [](EventListener* l) {
    // Checked right before each call, because earlier callbacks may pause, disable or remove later
    // listeners.
    return l->isEnabled() && !l->isPaused() && l->isRegistered();
  };
  ListenerVector* fixed = listeners->getFixedPriorityListeners();
  ListenerVector* sceneGraph = listeners->getSceneGraphPriorityListeners();

  ssize_t i = 0;
  // i is shared with the last loop, so that loop resumes at the first non-negative fixed listener.
  if (fixed && !fixed->empty() && listeners->getGt0Index() > 0) {
    for (; i < listeners->getGt0Index() && i < static_cast<ssize_t>(fixed->size()); ++i) {
      EventListener* l = (*fixed)[i];
      if (callable(l) && onEvent(l)) return;
    }
  }

  if (sceneGraph) {
    const size_t end = sceneGraph->size();
    for (size_t j = 0; j < end && j < sceneGraph->size(); ++j) {
      EventListener* l = (*sceneGraph)[j];
      if (callable(l) && onEvent(l)) return;
    }
  }

  if (fixed) {
    const ssize_t end = static_cast<ssize_t>(fixed->size());
    for (; i < end && i < static_cast<ssize_t>(fixed->size()); ++i) {
      EventListener* l = (*fixed)[i];
      if (callable(l) && onEvent(l)) return;
    }
  }
}

void EventDispatcher::dispatchEvent(Event* event) {
  if (!_isEnabled) return;

  // Turns dirty nodes into dirty IDs before sorting. This runs before the guard is raised.
  updateDirtyFlagForSceneGraph();

  // The guard lowers the depth on every return, the touch path included.
  struct DispatchGuard {
    int& depth;
    explicit DispatchGuard(int& d) : depth(d) { ++depth; }
    ~DispatchGuard() { --depth; }
  } guard(_inDispatch);

  if (event->getType() == Event::Type::TOUCH) {
    dispatchTouchEvent(static_cast<EventTouch*>(event));
    return;
  }

  const EventListener::ListenerID listenerID = getListenerID(event);
  // Re-sorts this ID only if it is marked dirty.
  sortEventListeners(listenerID);

  auto found = _listenerMap.find(listenerID);
  if (found != _listenerMap.end()) {
    dispatchEventToListeners(found->second.get(), [event](EventListener* listener) {
      // Null for fixed-priority listeners, which have no node.
      event->setCurrentTarget(listener->getSceneGraphPriority());
      if (listener->getCallback()) listener->getCallback()(event);
      return event->isStopped();
    });
  }

  // The guard still counts this dispatch, so updateListeners sees depth 1 for the outermost
  // dispatch.
  updateListeners(event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData) {
  // The event lives on this stack frame, and the user data is only borrowed for this dispatch.
  EventCustom event(eventName);
  event.setUserData(optionalUserData);
  dispatchEvent(&event);
}

// Each touch is first offered to the one-by-one listeners. The all-at-once listeners then get the
// touches that were not swallowed, but only when both kinds exist. mutableTouchesIndex tracks
// where the current touch sits in mutableTouches. For example, with [t0, t1, t2] and t1 swallowed,
// the index becomes 1 after t0, t1 is erased at 1, and t2 is then found at index 1.
void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
  sortEventListeners(EventListenerTouchOneByOne::LISTENER_ID);
  sortEventListeners(EventListenerTouchAllAtOnce::LISTENER_ID);

  EventListenerVector* oneByOneListeners = getListeners(EventListenerTouchOneByOne::LISTENER_ID);
  EventListenerVector* allAtOnceListeners = getListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
  if (!oneByOneListeners && !allAtOnceListeners) return;

  // The touch list is only edited when all-at-once listeners exist to receive the remaining
  // touches.
  const bool isNeedsMutableSet = oneByOneListeners && allAtOnceListeners;
  const std::vector<Touch*> originalTouches = event->getTouches();
  std::vector<Touch*> mutableTouches = originalTouches;
  size_t mutableTouchesIndex = 0;

  if (oneByOneListeners) {
    for (Touch* touch : originalTouches) {
      bool isSwallowed = false;

      auto onTouchEvent = [&](EventListener* l) {
        auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
        if (!listener->isRegistered()) return false;

        event->setCurrentTarget(listener->getSceneGraphPriority());

        bool isClaimed = false;
        auto& claimed = listener->getClaimedTouches();
        const EventTouch::EventCode code = event->getEventCode();
        if (code == EventTouch::EventCode::BEGAN) {
          if (listener->onTouchBegan) {
            // A true return claims the touch. The claim is recorded only if the callback left the
            // listener registered.
            isClaimed = listener->onTouchBegan(touch, event);
            if (isClaimed && listener->isRegistered()) claimed.push_back(touch);
          }
        } else if (!claimed.empty() &&
                   std::find(claimed.begin(), claimed.end(), touch) != claimed.end()) {
          isClaimed = true;
          // Ended and cancelled touches lose their claim, unless the callback unregistered the
          // listener.
          auto forget = [&] {
            if (!listener->isRegistered()) return;
            auto& list = listener->getClaimedTouches();
            auto it = std::find(list.begin(), list.end(), touch);
            if (it != list.end()) list.erase(it);
          };
          switch (code) {
            case EventTouch::EventCode::MOVED:
              if (listener->onTouchMoved) listener->onTouchMoved(touch, event);
              break;
            case EventTouch::EventCode::ENDED:
              if (listener->onTouchEnded) listener->onTouchEnded(touch, event);
              forget();
              break;
            case EventTouch::EventCode::CANCELLED:
              if (listener->onTouchCancelled) listener->onTouchCancelled(touch, event);
              forget();
              break;
            // Unreachable, because BEGAN was handled above.
            case EventTouch::EventCode::BEGAN:
              break;
          }
        }

        if (event->isStopped()) {
          // Compacts the lists and ends this walk. The check after the walk then returns without
          // offering the touch to the all-at-once listeners and without the final update.
          updateListeners(event);
          return true;
        }

        // A claimed touch on a swallowing listener stops later one-by-one listeners from seeing
        // it. It is also removed from the set, but only when all-at-once listeners exist.
        if (isClaimed && listener->isRegistered() && listener->isSwallowTouches()) {
          if (isNeedsMutableSet && mutableTouchesIndex < mutableTouches.size()) {
            mutableTouches.erase(mutableTouches.begin() +
                                 static_cast<std::ptrdiff_t>(mutableTouchesIndex));
            isSwallowed = true;
          }
          return true;
        }
        return false;
      };

      dispatchEventToListeners(oneByOneListeners, onTouchEvent);
      if (event->isStopped()) return;
      if (!isSwallowed) ++mutableTouchesIndex;
    }
  }

  // Skipped once every touch has been swallowed.
  if (allAtOnceListeners && !mutableTouches.empty()) {
    auto onTouchesEvent = [&](EventListener* l) {
      auto* listener = static_cast<EventListenerTouchAllAtOnce*>(l);
      if (!listener->isRegistered()) return false;

      event->setCurrentTarget(listener->getSceneGraphPriority());
      switch (event->getEventCode()) {
        case EventTouch::EventCode::BEGAN:
          if (listener->onTouchesBegan) listener->onTouchesBegan(mutableTouches, event);
          break;
        case EventTouch::EventCode::MOVED:
          if (listener->onTouchesMoved) listener->onTouchesMoved(mutableTouches, event);
          break;
        case EventTouch::EventCode::ENDED:
          if (listener->onTouchesEnded) listener->onTouchesEnded(mutableTouches, event);
          break;
        case EventTouch::EventCode::CANCELLED:
          if (listener->onTouchesCancelled) listener->onTouchesCancelled(mutableTouches, event);
          break;
      }

      if (event->isStopped()) {
        updateListeners(event);
        return true;
      }
      return false;
    };

    dispatchEventToListeners(allAtOnceListeners, onTouchesEvent);
    if (event->isStopped()) return;
  }

  // Reached only when no listener stopped the event.
  updateListeners(event);
}

// Releases the listeners flagged unregistered for one ID, then clears any list left empty.
void EventDispatcher::compactListeners(const EventListener::ListenerID& listenerID) {
  auto found = _listenerMap.find(listenerID);
  if (found == _listenerMap.end()) return;
  EventListenerVector* listeners = found->second.get();

  ListenerVector* sceneGraph = listeners->getSceneGraphPriorityListeners();
  ListenerVector* fixed = listeners->getFixedPriorityListeners();
  eraseUnregistered(sceneGraph);
  eraseUnregistered(fixed);
  if (sceneGraph && sceneGraph->empty()) listeners->clearSceneGraphListeners();
  if (fixed && fixed->empty()) listeners->clearFixedListeners();
}

void EventDispatcher::updateListeners(Event* event) {
  if (event->getType() == Event::Type::TOUCH) {
    // A touch dispatch walks both touch IDs, so both are compacted.
    _idsToCompact.insert(EventListenerTouchOneByOne::LISTENER_ID);
    _idsToCompact.insert(EventListenerTouchAllAtOnce::LISTENER_ID);
  } else {
    _idsToCompact.insert(getListenerID(event));
  }
  // Only the outermost dispatch changes the lists: inner ones run while outer dispatches
  // still walk them.
  if (_inDispatch > 1) return;

  // IDs collected from inner dispatches are compacted here together with the outermost one.
  for (const auto& listenerID : _idsToCompact) compactListeners(listenerID);
  _idsToCompact.clear();

  // IDs left with no listeners lose their map entry and their dirty flag.
  for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
    if (it->second->empty()) {
      _priorityDirtyFlagMap.erase(it->first);
      it = _listenerMap.erase(it);
    } else {
      ++it;
    }
  }

  if (!_toAddedListeners.empty()) {
    // Registering may resume node listeners; take the queue first.
    ListenerVector toAdd;
    toAdd.swap(_toAddedListeners);
    // Queued listeners keep the retain taken in addEventListener; none is taken here.
    for (EventListener* listener : toAdd) forceAddEventListener(listener);
  }
}

// Each dirty node marks the IDs of its listeners for a scene-graph re-sort.
void EventDispatcher::updateDirtyFlagForSceneGraph() {
  if (_dirtyNodes.empty()) return;
  for (Node* node : _dirtyNodes) {
    auto found = _nodeListenersMap.find(node);
    if (found == _nodeListenersMap.end()) continue;
    for (EventListener* listener : *found->second) {
      setDirty(listener->getListenerID(), DirtyFlag::SCENE_GRAPH_PRIORITY);
    }
  }
  _dirtyNodes.clear();
}

void EventDispatcher::sortEventListeners(const EventListener::ListenerID& listenerID) {
  auto found = _priorityDirtyFlagMap.find(listenerID);
  if (found == _priorityDirtyFlagMap.end() || found->second == DirtyFlag::NONE) return;

  const int flags = static_cast<int>(found->second);
  // The flag is cleared before sorting, so a sort that triggers setDirty is not lost.
  found->second = DirtyFlag::NONE;

  if (flags & static_cast<int>(DirtyFlag::FIXED_PRIORITY)) {
    sortEventListenersOfFixedPriority(listenerID);
  }
  if (flags & static_cast<int>(DirtyFlag::SCENE_GRAPH_PRIORITY)) {
    Node* rootNode = Director::getInstance()->getRunningScene();
    if (rootNode) {
      sortEventListenersOfSceneGraphPriority(listenerID, rootNode);
    } else {
      // With no running scene, the scene-graph flag is restored so a later dispatch retries. The
      // fixed sort has already been done.
      _priorityDirtyFlagMap[listenerID] = DirtyFlag::SCENE_GRAPH_PRIORITY;
    }
  }
}

// The whole running scene is walked again for every scene-graph re-sort. Higher node priority
// comes first, listeners on unvisited nodes rank 0 and go last, and equal priorities keep their
// insertion order.
void EventDispatcher::sortEventListenersOfSceneGraphPriority(
    const EventListener::ListenerID& listenerID, Node* rootNode) {
  EventListenerVector* listeners = getListeners(listenerID);
  if (!listeners) return;
  ListenerVector* sceneGraph = listeners->getSceneGraphPriorityListeners();
  if (!sceneGraph) return;

  _nodePriorityIndex = 0;
  _nodePriorityMap.clear();
  visitTarget(rootNode, true);

  auto priorityOf = [this](EventListener* l) {
    auto it = _nodePriorityMap.find(l->getSceneGraphPriority());
    return it == _nodePriorityMap.end() ? 0 : it->second;
  };
  std::stable_sort(sceneGraph->begin(), sceneGraph->end(), [&](EventListener* a, EventListener* b) {
    return priorityOf(a) > priorityOf(b);
  });
}

// Sorts ascending and stably, then stores the count of negative priorities as the gt0Index. For
// example, [-5, -1, 2, 7] gives 2.
void EventDispatcher::sortEventListenersOfFixedPriority(
    const EventListener::ListenerID& listenerID) {
  EventListenerVector* listeners = getListeners(listenerID);
  if (!listeners) return;
  ListenerVector* fixed = listeners->getFixedPriorityListeners();
  if (!fixed) return;

  std::stable_sort(fixed->begin(), fixed->end(), [](EventListener* a, EventListener* b) {
    return a->getFixedPriority() < b->getFixedPriority();
  });

  ssize_t index = 0;
  for (EventListener* listener : *fixed) {
    if (listener->getFixedPriority() >= 0) break;
    ++index;
  }
  listeners->setGt0Index(index);
}

EventDispatcher::EventListenerVector* EventDispatcher::getListeners(
    const EventListener::ListenerID& listenerID) const {
  auto found = _listenerMap.find(listenerID);
  return found == _listenerMap.end() ? nullptr : found->second.get();
}

void EventDispatcher::removeEventListenersForListenerID(
    const EventListener::ListenerID& listenerID) {
  auto found = _listenerMap.find(listenerID);
  if (found != _listenerMap.end()) {
    EventListenerVector* listeners = found->second.get();
    // During a dispatch the listeners are only flagged and unlinked from their nodes; compaction
    // erases and releases them later.
    auto removeAll = [this](ListenerVector* list) {
      if (!list) return;
      for (auto it = list->begin(); it != list->end();) {
        EventListener* l = *it;
        l->setRegistered(false);
        if (Node* node = l->getSceneGraphPriority()) {
          dissociateNodeAndEventListener(node, l);
          l->setSceneGraphPriority(nullptr);
        }
        if (_inDispatch == 0) {
          it = list->erase(it);
          l->release();
        } else {
          ++it;
        }
      }
    };
    removeAll(listeners->getSceneGraphPriorityListeners());
    removeAll(listeners->getFixedPriorityListeners());

    // The dirty flag goes even during a dispatch, so nothing re-sorts a list that is being
    // emptied.
    _priorityDirtyFlagMap.erase(listenerID);

    if (_inDispatch == 0) _listenerMap.erase(found);
  }

  // Queued listeners of this ID are dropped and released, so they are not registered later.
  for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();) {
    EventListener* listener = *it;
    if (listener->getListenerID() == listenerID) {
      listener->setRegistered(false);
      it = _toAddedListeners.erase(it);
      listener->release();
    } else {
      ++it;
    }
  }
}

// Only the five built-in kinds map to an ID. Custom listeners are removed by name through
// removeCustomEventListeners.
void EventDispatcher::removeEventListenersForType(EventListener::Type listenerType) {
  switch (listenerType) {
    case EventListener::Type::TOUCH_ONE_BY_ONE:
      removeEventListenersForListenerID(EventListenerTouchOneByOne::LISTENER_ID);
      break;
    case EventListener::Type::TOUCH_ALL_AT_ONCE:
      removeEventListenersForListenerID(EventListenerTouchAllAtOnce::LISTENER_ID);
      break;
    case EventListener::Type::MOUSE:
      removeEventListenersForListenerID(EventListenerMouse::LISTENER_ID);
      break;
    case EventListener::Type::ACCELERATION:
      removeEventListenersForListenerID(EventListenerAcceleration::LISTENER_ID);
      break;
    case EventListener::Type::KEYBOARD:
      removeEventListenersForListenerID(EventListenerKeyboard::LISTENER_ID);
      break;
    default:
      break;
  }
}

void EventDispatcher::removeCustomEventListeners(const std::string& customEventName) {
  removeEventListenersForListenerID(customEventName);
}

// Removes every ID except the internal custom names. The map is cleared outright only when no
// internal entry exists and no dispatch is running.
void EventDispatcher::removeAllEventListeners() {
  bool cleanMap = true;
  std::vector<EventListener::ListenerID> types;
  types.reserve(_listenerMap.size());
  for (const auto& entry : _listenerMap) {
    if (_internalCustomListenerIDs.count(entry.first)) {
      cleanMap = false;
    } else {
      types.push_back(entry.first);
    }
  }
  // IDs are collected first because removal can erase map entries while the map would be iterated.
  for (const auto& type : types) removeEventListenersForListenerID(type);

  if (!_inDispatch && cleanMap) _listenerMap.clear();
}

// Visits the whole subtree, recording only nodes that own listeners.
void EventDispatcher::setDirtyForNode(Node* node) {
  if (_nodeListenersMap.count(node)) _dirtyNodes.insert(node);
  for (Node* child : node->getChildren()) setDirtyForNode(child);
}

// Flags accumulate by bitwise OR. For example, FIXED_PRIORITY followed by SCENE_GRAPH_PRIORITY
// leaves both bits set, so both sorts run. A fresh entry starts value-initialized.
void EventDispatcher::setDirty(const EventListener::ListenerID& listenerID, DirtyFlag flag) {
  auto& flags = _priorityDirtyFlagMap[listenerID];
  flags = static_cast<DirtyFlag>(static_cast<int>(flags) | static_cast<int>(flag));
}

}  // namespace kite
