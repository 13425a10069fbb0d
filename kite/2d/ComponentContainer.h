#pragma once

#include <memory>
#include <string>

#include "kite/base/Map.h"

namespace kite {

class Component;
class Node;

// A node's components keyed by name, created by the node's first addComponent and owned
// (deleted) by the node. Components are retained; the owner node is not. Main thread only.
class ComponentContainer {
 public:
  explicit ComponentContainer(Node* node);
  virtual ~ComponentContainer();

  ComponentContainer(const ComponentContainer&) = delete;
  ComponentContainer& operator=(const ComponentContainer&) = delete;

  // The component stored under the name, or null.
  virtual Component* get(const std::string& name) const;
  // Attaches the component under its name and calls its onEnter. False, changing
  // nothing, when a component is stored under that name already.
  virtual bool add(Component* component);
  // Calls the component's onExit, clears its owner and releases it; false when no
  // component has the name.
  virtual bool remove(const std::string& name);
  // Detaches every component, then stops the owner's per-frame update (and its script
  // update handler).
  virtual void removeAll();
  // Calls update on every component; the owner is kept alive meanwhile.
  virtual void visit(float delta);

  bool isEmpty() const;

 private:
  std::unique_ptr<Map<std::string, Component*>> _components;
  Node* _owner;
};

}  // namespace kite
