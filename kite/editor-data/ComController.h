#pragma once

#include "kite/2d/Component.h"
#include "kite/editor-data/InputDelegate.h"

namespace studio {

// A component that also takes input (InputDelegate) and is updated every frame: attaching
// it schedules its owner's per-frame update, through which the owner calls `update`.
// Scene files do not make controllers (their `serialize` fails); scripts create and attach
// them. `create` returns an autoreleased component named "CCComController". Main thread only.
class ComController : public kite::Component, public InputDelegate {
 public:
  static ComController* create();
  // The editor registry's create function.
  static kite::Ref* createInstance();

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float delta) override;
  // Always false: a controller is not read from scene files.
  bool serialize(void* value) override;

 protected:
  ComController();
};

}  // namespace studio
