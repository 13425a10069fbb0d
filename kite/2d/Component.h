#pragma once

#include <string>

#include "kite/base/Ref.h"

namespace kite {

class Node;

// A named piece of behaviour attached to a node through its ComponentContainer. The base
// class does nothing; subclasses override the hooks. The owner is not retained.
// Main thread only.
class Component : public Ref {
 public:
  // Autoreleased; null when init fails.
  static Component* create();

  ~Component() override;

  virtual bool init() { return true; }
  // Called when the component is attached to and detached from its owner.
  virtual void onEnter() {}
  virtual void onExit() {}
  // The owner's per-frame update, while the owner's update is scheduled.
  virtual void update(float delta);
  virtual bool serialize(void* document);
  virtual bool isEnabled() const { return _enabled; }
  virtual void setEnabled(bool enabled) { _enabled = enabled; }

  // The key in the owner's container; renaming an attached component does not re-key it.
  const std::string& getName() const { return _name; }
  void setName(const std::string& name) { _name = name; }
  Node* getOwner() const { return _owner; }
  void setOwner(Node* owner) { _owner = owner; }

 protected:
  Component();

  Node* _owner = nullptr;
  std::string _name;
  bool _enabled = true;
  // The script engine's type when the component was made; 0 without an engine.
  int _scriptType = 0;
};

}  // namespace kite
