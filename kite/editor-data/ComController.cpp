/*
 * Builds the controller component, which the object factory can make by the name "ComController".
 * Attaching it to an owner switches on that owner's per-frame update.
 */
#include "kite/editor-data/ComController.h"

#include "kite/2d/Node.h"
#include "kite/editor-data/ObjectFactory.h"

namespace studio {

namespace {
const ObjectFactory::TypeEntry comControllerTypeEntry("ComController",
                                                      &ComController::createInstance);
}

ComController::ComController() { _name = "CCComController"; }

ComController* ComController::create() {
  auto* component = new ComController();
  if (!component->init()) {
    delete component;
    return nullptr;
  }
  component->autorelease();
  return component;
}

kite::Ref* ComController::createInstance() { return create(); }

bool ComController::init() { return true; }

// Only the owner's update is scheduled. The controller's own update does nothing here, so any
// per-frame behaviour has to come from an override.
void ComController::onEnter() {
  if (_owner) _owner->scheduleUpdate();
}

void ComController::onExit() {}

void ComController::update(float) {}

bool ComController::serialize(void*) { return false; }

}  // namespace studio
