/*
 * Implements the base component, whose hooks do nothing; serialize reports success without writing
 * anything.
 */
#include "kite/2d/Component.h"

#include "kite/base/ScriptSupport.h"

namespace kite {

Component::Component() {
  // Without a script engine the type stays 0.
  if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine()) {
    _scriptType = engine->getScriptType();
  }
}

Component::~Component() = default;

Component* Component::create() {
  auto* component = new Component();
  if (component->init()) {
    component->autorelease();
    return component;
  }
  delete component;
  return nullptr;
}

void Component::update(float) {}

bool Component::serialize(void*) { return true; }

}  // namespace kite
