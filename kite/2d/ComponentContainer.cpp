/*
 * Keeps a node's components in a name-keyed map that is created on the first add, and runs their
 * lifecycle: add sets the owner and then calls onEnter, remove and removeAll call onExit and then
 * clear the owner, and visit calls update. The map pointer stays null until that first add, so
 * every method checks it first. Calls to retain and release keep components and the owner alive
 * across callbacks that may change the map.
 */
#include "kite/2d/ComponentContainer.h"

#include <vector>

#include "kite/2d/Component.h"
#include "kite/2d/Node.h"

namespace kite {

ComponentContainer::ComponentContainer(Node* node) : _owner(node) {}

ComponentContainer::~ComponentContainer() = default;

Component* ComponentContainer::get(const std::string& name) const {
  if (!_components) return nullptr;
  auto found = _components->find(name);
  return found == _components->end() ? nullptr : found->second;
}

bool ComponentContainer::add(Component* component) {
  if (!component) return false;
  if (!_components) _components = std::make_unique<Map<std::string, Component*>>();
  // Names are unique: a duplicate is refused before its owner is set, so the rejected component is
  // left untouched.
  if (get(component->getName())) return false;
  component->setOwner(_owner);
  _components->insert(component->getName(), component);
  component->onEnter();
  return true;
}

bool ComponentContainer::remove(const std::string& name) {
  Component* component = get(name);
  if (!component) return false;
  // Kept alive through onExit, which may change the container.
  component->retain();
  component->onExit();
  component->setOwner(nullptr);
  // Erased only if the same component is still stored under the name, since onExit may have
  // removed or replaced it.
  if (auto found = _components->find(name);
      found != _components->end() && found->second == component) {
    _components->erase(found);
  }
  component->release();
  return true;
}

void ComponentContainer::removeAll() {
  if (!_components) return;
  // Taken out first: an onExit may add or remove components.
  std::unique_ptr<Map<std::string, Component*>> components = std::move(_components);
  for (auto& [name, component] : *components) {
    component->onExit();
    component->setOwner(nullptr);
  }
  components.reset();
  _owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta) {
  if (!_components) return;
  // Updates run over a retained copy, so an update that adds or removes components cannot disturb
  // this iteration.
  std::vector<Component*> snapshot;
  snapshot.reserve(static_cast<size_t>(_components->size()));
  for (auto& [name, component] : *_components) {
    component->retain();
    snapshot.push_back(component);
  }
  _owner->retain();
  Node* owner = _owner;
  for (Component* component : snapshot) {
    // A component removed by an earlier update in this pass is skipped.
    if (component->getOwner() == owner) component->update(delta);
  }
  for (Component* component : snapshot) component->release();
  owner->release();
}

bool ComponentContainer::isEmpty() const { return !_components || _components->empty(); }

}  // namespace kite
