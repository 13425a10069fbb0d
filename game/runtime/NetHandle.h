#pragma once

#include "game/net/INetMessage.h"

// Turns the network service's reports into script deliveries: received actions go to their
// Lua handlers, and each report is raised as a game event through Game's dispatcher.
// Main thread only.
class NetHandle : public INetHandle {
 public:
  void onActionReceived(IAction* action) override;
  void onNetReserved() override {}
  void onConnected() override;
  void onConnectError() override;
  void onClosed() override;
  void onMessageDropped(int16_t msgId, const std::string& reason) override;
};
