/*
 * Stores each target's actions in an Element that is reachable two ways: through a hash map keyed
 * by target, for lookups, and through a doubly linked list in insertion order, which update walks.
 * While update steps an element and one of its actions, removals only retain that action and flag
 * that element. update then releases the action, or deletes the element, once the step or the
 * element's pass ends. deleteHashElement is the one place an element leaves both structures, frees
 * its array and releases the target that addAction retained.
 */
#include "kite/2d/actions/ActionManager.h"

#include "kite/2d/Node.h"
#include "kite/2d/actions/Action.h"
#include "kite/base/ccArray.h"

namespace kite {

ActionManager::ActionManager() = default;

// Goes through removeAllActions, so every target retained by addAction is released.
ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Element* ActionManager::findElement(const Node* target) const {
  auto it = _targets.find(target);
  return it == _targets.end() ? nullptr : it->second;
}

// Callers must not pass the element update is stepping: the removal paths check _currentTarget
// first, and update calls this itself only after the element's pass.
void ActionManager::deleteHashElement(Element* element) {
  if (element->prev) {
    element->prev->next = element->next;
  } else {
    _first = element->next;
  }
  if (element->next) {
    element->next->prev = element->prev;
  } else {
    _last = element->prev;
  }
  _targets.erase(element->target);
  // Unlinked before anything is released: destructors may call back into the manager.
  ccArrayFree(element->actions);
  // The target is read out before the element is freed and released last, so a release that
  // destroys the target happens when no pointer into the element is still used.
  Node* target = element->target;
  delete element;
  target->release();
}

void ActionManager::actionAllocWithHashElement(Element* element) {
  // Starts with 4 slots and doubles only when full, so the append that follows always has room.
  if (!element->actions) {
    element->actions = ccArrayNew(4);
  } else if (element->actions->num == element->actions->max) {
    ccArrayDoubleCapacity(element->actions);
  }
}

void ActionManager::removeActionAtIndex(ssize_t index, Element* element) {
  Action* action = static_cast<Action*>(element->actions->arr[index]);
  // The action being stepped keeps one extra reference so update can still read it after the step
  // returns; update drops it when it sees the salvaged flag.
  if (action == element->currentAction && !element->currentActionSalvaged) {
    element->currentAction->retain();
    element->currentActionSalvaged = true;
  }
  ccArrayRemoveObjectAtIndex(element->actions, index, true);
  // Keeps the stepping loop on the right action. With [A, B, C] and B at index 1 removing itself,
  // actionIndex goes from 1 to 0 and the loop's increment lands on 1, which now holds C. Removing
  // C at index 2 leaves actionIndex alone.
  if (element->actionIndex >= index) element->actionIndex--;
  if (element->actions->num == 0) {
    // The element being stepped is only flagged; update deletes it after its pass if it is still
    // empty.
    if (_currentTarget == element) {
      _currentTargetSalvaged = true;
    } else {
      deleteHashElement(element);
    }
  }
}

void ActionManager::pauseTarget(Node* target) {
  if (Element* element = findElement(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  if (Element* element = findElement(target)) element->paused = false;
}

Vector<Node*> ActionManager::pauseAllRunningActions() {
  Vector<Node*> paused;
  for (Element* element = _first; element; element = element->next) {
    if (!element->paused) {
      element->paused = true;
      paused.pushBack(element->target);
    }
  }
  return paused;
}

void ActionManager::resumeTargets(const Vector<Node*>& targetsToResume) {
  for (Node* node : targetsToResume) resumeTarget(node);
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  Element* element = findElement(target);
  if (!element) {
    element = new Element();
    element->paused = paused;
    target->retain();
    element->target = target;
    _targets.emplace(target, element);
    // New elements go to the tail, so update visits targets in the order they first received
    // actions. One added during update is still reached in the same pass, because update reads
    // next only after stepping.
    element->prev = _last;
    if (_last) {
      _last->next = element;
    } else {
      _first = element;
    }
    _last = element;
  }
  actionAllocWithHashElement(element);
  ccArrayAppendObject(element->actions, action);
  action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
  // next is read before the call because removeAllActionsFromTarget may delete the element.
  for (Element* element = _first; element;) {
    Element* next = element->next;
    removeAllActionsFromTarget(element->target);
    element = next;
  }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  if (!target) return;
  Element* element = findElement(target);
  if (!element) return;
  // Mirrors removeActionAtIndex: the extra reference is taken only while the current action is
  // still in the array, so update's matching release balances it.
  if (element->currentAction && !element->currentActionSalvaged &&
      ccArrayContainsObject(element->actions, element->currentAction)) {
    element->currentAction->retain();
    element->currentActionSalvaged = true;
  }
  ccArrayRemoveAllObjects(element->actions);
  if (_currentTarget == element) {
    _currentTargetSalvaged = true;
  } else {
    deleteHashElement(element);
  }
}

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  Element* element = findElement(action->getOriginalTarget());
  if (!element || !element->actions) return;
  ssize_t index = ccArrayGetIndexOfObject(element->actions, action);
  if (index != -1) removeActionAtIndex(index, element);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  Element* element = findElement(target);
  if (!element || !element->actions) return;
  for (ssize_t i = 0; i < element->actions->num; ++i) {
    auto* action = static_cast<Action*>(element->actions->arr[i]);
    if (action->getTag() == tag && action->getOriginalTarget() == target) {
      removeActionAtIndex(i, element);
      // Stops at the first match, also because removeActionAtIndex may have deleted the element
      // and its array.
      break;
    }
  }
}

// Unlike removeActionByTag, does not compare the action's original target.
Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  Element* element = findElement(target);
  if (!element || !element->actions) return nullptr;
  for (ssize_t i = 0; i < element->actions->num; ++i) {
    auto* action = static_cast<Action*>(element->actions->arr[i]);
    if (action->getTag() == tag) return action;
  }
  return nullptr;
}

ssize_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  Element* element = findElement(target);
  return element && element->actions ? element->actions->num : 0;
}

void ActionManager::update(float dt) {
  for (Element* element = _first; element;) {
    // Marking the element current defers its deletion, by any removal made during its steps, to
    // the end of its pass below.
    _currentTarget = element;
    _currentTargetSalvaged = false;

    if (!element->paused) {
      for (element->actionIndex = 0;
           element->actions && element->actionIndex < element->actions->num;
           element->actionIndex++) {
        // The array is re-read on each turn because a step may append to it, remove from it or
        // reallocate it.
        element->currentAction = static_cast<Action*>(element->actions->arr[element->actionIndex]);
        if (!element->currentAction) continue;

        element->currentActionSalvaged = false;
        element->currentAction->step(dt);

        if (element->currentActionSalvaged) {
          // Removed during its own step: only the extra reference is left to drop.
          element->currentAction->release();
        } else if (element->currentAction->isDone()) {
          element->currentAction->stop();
          Action* action = element->currentAction;
          if (element->currentActionSalvaged) {
            // Its stop removed it already.
            action->release();
          } else {
            // Cleared first so removeActionAtIndex finds no current action to salvage, and the
            // removal drops the action's reference directly.
            element->currentAction = nullptr;
            removeAction(action);
          }
        }
        element->currentAction = nullptr;
      }
    }

    // Read only now: the steps above may have deleted other entries.
    Element* next = element->next;
    // An element emptied during its pass but given new actions in the same pass is kept.
    if (_currentTargetSalvaged && (!element->actions || element->actions->num == 0)) {
      deleteHashElement(element);
    }
    element = next;
  }
  // With no current target, removals made between updates delete emptied elements at once.
  _currentTarget = nullptr;
}

}  // namespace kite
