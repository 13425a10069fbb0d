/*
 * Carries out the counted lifetime declared in Ref.h: each object takes its serial from an atomic
 * counter, release deletes the object at zero, and destruction asks the script engine to drop its
 * side of the object.
 */
#include "kite/base/Ref.h"

#include <atomic>
#include <cassert>

#include "kite/base/AutoreleasePool.h"
#include "kite/base/ScriptSupport.h"

namespace kite {

namespace {
// Objects are also made on loading threads.
std::atomic<unsigned int> objectCount{0};
}  // namespace

Ref::Ref() : _ID(++objectCount) {}

Ref::~Ref() {
  ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine();
  // An object a script has been handed is always removed from the engine; others are removed only
  // under the second script type.
  if (_luaID != 0) {
    if (engine) engine->removeScriptObjectByObject(this);
  } else if (engine && engine->getScriptType() == kScriptTypeSecondKind) {
    engine->removeScriptObjectByObject(this);
  }
}

void Ref::retain() {
  assert(_referenceCount > 0 && "retain of a destroyed object");
  ++_referenceCount;
}

void Ref::release() {
  assert(_referenceCount > 0 && "release of a destroyed object");
  if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
  PoolManager::getInstance()->getCurrentPool()->addObject(this);
  return this;
}

}  // namespace kite
