#pragma once

#include <unordered_map>

#include "kite/base/Ref.h"
#include "kite/base/Vector.h"

namespace kite {

class Action;
class Node;
struct ccArray;

// Holds the running actions of every target node and steps them once per frame (the
// director schedules `update` before every other per-frame update). Retains each action
// it holds and each target that has actions. Removing an action never stops it; only a
// finished action is stopped. Reentrant with respect to `update`: an action's step may
// add or remove any action, including itself, and pause or resume any target.
// Main thread only.
class ActionManager : public Ref {
 public:
  ActionManager();
  ~ActionManager() override;

  // Starts the action on target at once; it is first stepped by the next update pass that
  // reaches the target. paused applies only when the target has no actions yet.
  void addAction(Action* action, Node* target, bool paused);
  void removeAllActions();
  void removeAllActionsFromTarget(Node* target);
  // Looks the action up under its original target.
  void removeAction(Action* action);
  // Removes the first action of target with the tag whose original target is target.
  void removeActionByTag(int tag, Node* target);
  Action* getActionByTag(int tag, const Node* target) const;
  ssize_t getNumberOfRunningActionsInTarget(const Node* target) const;

  void pauseTarget(Node* target);
  void resumeTarget(Node* target);
  // Pauses every running target and returns them (targets already paused are left out).
  Vector<Node*> pauseAllRunningActions();
  void resumeTargets(const Vector<Node*>& targetsToResume);

  void update(float dt);

 private:
  // The actions of one target; a member of the insertion-ordered target list.
  struct Element {
    ccArray* actions = nullptr;
    Node* target = nullptr;  // retained
    int actionIndex = 0;
    Action* currentAction = nullptr;
    bool currentActionSalvaged = false;
    bool paused = false;
    Element* prev = nullptr;
    Element* next = nullptr;
  };

  Element* findElement(const Node* target) const;
  void removeActionAtIndex(ssize_t index, Element* element);
  void deleteHashElement(Element* element);
  void actionAllocWithHashElement(Element* element);

  std::unordered_map<const Node*, Element*> _targets;
  Element* _first = nullptr;  // insertion order
  Element* _last = nullptr;
  Element* _currentTarget = nullptr;
  bool _currentTargetSalvaged = false;
};

}  // namespace kite
