#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kite/base/Value.h"
#include "shell/IcallShellHandler.h"

// The registry of shell listeners: one listener per call type, created once when the
// registry is built and owned by it. A call type without a listener is posted as a
// notification of that name (object: the jsonParams) and answered with the empty text.
// Process-wide singleton. Main thread.
class ToCallShell {
 public:
  static ToCallShell* getInstance();
  static void destroyInstance();

  // Creates and registers the listener of every call type the shell serves.
  void registerAllHandler();
  // A later registration under the same call type replaces the earlier listener.
  void registerHandler(const std::string& callType, std::unique_ptr<IcallShellHandler> handler);
  kite::Value callHandler(const std::string& callType, const kite::Value& jsonParams);

  IcallShellHandler* handlerFor(const std::string& callType) const;
  // The call types that have a listener, in name order.
  std::vector<std::string> callTypes() const;

 private:
  ToCallShell() = default;

  std::map<std::string, std::unique_ptr<IcallShellHandler>> shellHandlerDict;
};
