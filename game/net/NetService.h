#pragma once

#include <cstdint>

#include "game/net/CFNetwork.h"
#include "game/net/INetMessage.h"
#include "kite/base/ThrottledLog.h"

// The game's one network service: keeps the connected state, turns each received body into
// an action through the factory and reports connection changes and actions to the net
// handle. Creating it registers it with the network front and makes the wire big-endian.
// The handle and the factory are not owned. Main thread only.
class NetService : public CFNetworkDelegate {
 public:
  NetService();
  // Logs the messages left unsent that were not logged yet.
  ~NetService() override;

  void setNetHandle(INetHandle* handle) { _handle = handle; }
  void setActionFactory(INetMessageFactory* factory) { _factory = factory; }

  // Ignored while connected.
  void connect(const char* host, uint16_t port);
  // Closes without reporting a close.
  void close();
  // Sends the action's encoded message. Without a connection the message is dropped with a
  // log line naming its id and why (the first at once, then at most one line a second with
  // the count left unsent since the last; the clock is kite::Clock's).
  void send(INetMessage* action);
  bool isConnected() const { return _connected; }

  void onConnecting() override;
  void onConnected(const char* host, uint16_t port) override;
  void onConnectError() override;
  void onClosed(int code) override;
  void onMessage(CFMessage* message) override;
  void onNetworkReserved() override {}
  void onEmptyFrame() override;
  void onSendRefused(int16_t msgId) override;
  void onFrameCut(int16_t msgId) override;

 private:
  INetHandle* _handle = nullptr;
  INetMessageFactory* _factory = nullptr;
  bool _connected = false;
  bool _connecting = false;  // a connect was asked for and has not ended yet
  kite::ThrottledLog _unsentLog;
};
