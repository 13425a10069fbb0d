#pragma once

#include <cstdint>

namespace kite {

// Base of every engine and game-core object: manual reference counting.
// An object is born with one reference; `release` of the last one destroys it.
// `autorelease` hands one reference to the current AutoreleasePool, which the director
// clears once per frame. `create` functions return autoreleased objects.
// Main thread only: counts and pools are neither atomic nor locked.
class Ref {
 public:
  virtual ~Ref();

  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  void retain();
  // Destroys the object when the count reaches zero.
  void release();
  // Adds the object to the current pool (once per call) and returns it.
  Ref* autorelease();
  unsigned int getReferenceCount() const { return _referenceCount; }

  // Process-unique, never reused; the first object made gets 1.
  unsigned int _ID;
  // Set by the scripting host when the object is first handed to a script; 0 before.
  int _luaID = 0;

 protected:
  Ref();

 private:
  unsigned int _referenceCount = 1;
};

// Autoreleases a newly made object and returns it with its own type.
template <class T>
T* autoreleased(T* object) {
  object->autorelease();
  return object;
}

// The end of a two-phase creator: the object autoreleased when its initialisation succeeded,
// otherwise deleted and null.
template <class T>
T* autoreleasedOrNull(T* object, bool initialised) {
  if (!initialised) {
    delete object;
    return nullptr;
  }
  object->autorelease();
  return object;
}

}  // namespace kite
