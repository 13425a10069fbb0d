#include "kite/base/AutoreleasePool.h"

#include <algorithm>

#include "kite/base/Ref.h"

namespace kite {

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
  _managedObjects.reserve(150);
  PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool() {
  clear();
  PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Ref* object) { _managedObjects.push_back(object); }

void AutoreleasePool::clear() {
  // Swap the list out first: a destructor run by a release may autorelease again,
  // and those objects land in the (now empty) pool list, handled in the next round.
  while (!_managedObjects.empty()) {
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    for (Ref* object : releasing) object->release();
  }
}

bool AutoreleasePool::contains(Ref* object) const {
  return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

namespace {
PoolManager* poolManagerInstance = nullptr;
}

PoolManager* PoolManager::getInstance() {
  if (!poolManagerInstance) {
    poolManagerInstance = new PoolManager();
    new AutoreleasePool("kite autorelease pool");  // pushes itself
  }
  return poolManagerInstance;
}

void PoolManager::destroyInstance() {
  delete poolManagerInstance;
  poolManagerInstance = nullptr;
}

PoolManager::~PoolManager() {
  while (!_releasePoolStack.empty()) {
    delete _releasePoolStack.back();  // pops itself
  }
}

bool PoolManager::isObjectInPools(Ref* object) const {
  return std::any_of(_releasePoolStack.begin(), _releasePoolStack.end(),
                     [object](const AutoreleasePool* pool) { return pool->contains(object); });
}

void PoolManager::push(AutoreleasePool* pool) { _releasePoolStack.push_back(pool); }

void PoolManager::pop() { _releasePoolStack.pop_back(); }

}  // namespace kite
