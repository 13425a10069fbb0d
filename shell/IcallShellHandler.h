#pragma once

#include "kite/base/Value.h"

// One listener of the shell call bridge: serves one call type. `callHandle` receives the
// call's jsonParams (normally text; NONE when the script gave none) and answers at once,
// normally with text; the empty text when there is nothing to return. Main thread.
class IcallShellHandler {
 public:
  virtual ~IcallShellHandler() = default;
  virtual kite::Value callHandle(const kite::Value& jsonParams) = 0;
};
