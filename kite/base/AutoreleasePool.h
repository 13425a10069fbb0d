#pragma once

#include <string>
#include <vector>

namespace kite {

class Ref;

// Holds one reference per entry to the objects autoreleased while it is current.
// Constructing a pool pushes it on the PoolManager's stack (it becomes current);
// destroying it clears it and pops it. Main thread only.
class AutoreleasePool {
 public:
  explicit AutoreleasePool(const std::string& name = "");
  ~AutoreleasePool();

  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

  // Takes over one reference (does not retain). An object may be added several times.
  void addObject(Ref* object);
  // Releases every entry once, in insertion order. Objects autoreleased by destructors
  // running during the clear are released by the same clear.
  void clear();
  bool contains(Ref* object) const;
  size_t size() const { return _managedObjects.size(); }
  const std::string& getName() const { return _name; }

 private:
  std::vector<Ref*> _managedObjects;
  std::string _name;
};

// The stack of autorelease pools; `autorelease` adds to the top one.
class PoolManager {
 public:
  // Made on first use, together with the first pool "kite autorelease pool".
  static PoolManager* getInstance();
  // Destroys every pool from the top down (each releasing its objects), then the manager.
  static void destroyInstance();

  AutoreleasePool* getCurrentPool() const { return _releasePoolStack.back(); }
  bool isObjectInPools(Ref* object) const;

 private:
  friend class AutoreleasePool;
  PoolManager() = default;
  ~PoolManager();

  void push(AutoreleasePool* pool);
  void pop();

  std::vector<AutoreleasePool*> _releasePoolStack;
};

}  // namespace kite
