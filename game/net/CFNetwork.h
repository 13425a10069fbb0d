#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/net/CCSocket.h"
#include "kite/base/ThrottledLog.h"

class CFMessage;

// A service of the network front: hears every socket event, in the order services were
// added. Main thread.
class CFNetworkDelegate {
 public:
  virtual void onConnecting() = 0;
  virtual void onConnected(const char* host, uint16_t port) = 0;
  virtual void onConnectError() = 0;
  // code -1: lost; 0: closed by a disconnect.
  virtual void onClosed(int code) = 0;
  // A received body (at least one byte), positioned on its first byte; autoreleased.
  virtual void onMessage(CFMessage* message) = 0;
  virtual void onNetworkReserved() = 0;
  // A received frame with an empty body, which carries no message.
  virtual void onEmptyFrame() {}
  // A message with this id was not sent: the socket's outbox was full.
  virtual void onSendRefused(int16_t /*msgId*/) {}
  // The server closed the connection inside a frame; `msgId` is 0 when fewer than two body
  // bytes arrived. Comes just before `onClosed(-1)`.
  virtual void onFrameCut(int16_t /*msgId*/) {}
  virtual ~CFNetworkDelegate() = default;
};

// The socket's one delegate: fans socket events out to its services, turns received bodies
// into messages in its byte order, and frames outgoing messages. Services are not owned.
// Main thread only.
class CFNetwork : public CCSocketDelegate {
 public:
  // Made on first use; it becomes the socket's delegate.
  static CFNetwork* getInstance();
  // Unsets the socket's delegate and forgets the services.
  static void destroyInstance();

  ~CFNetwork() override;

  void addService(CFNetworkDelegate* service);
  // Closes any connection without reporting it, then connects (on the connect thread).
  int connect(const char* host, uint16_t port);
  // Closes the connection without reporting it.
  bool close();
  // Frames and queues the message in the network's byte order. A message that failed
  // while being written, or whose id is 0 or less, is not sent (logged); one the socket
  // refuses because its outbox is full is reported to every service (onSendRefused).
  void send(CFMessage* message);

  virtual bool getByteOrder() const { return _bigEndian; }
  virtual void setByteOrder(bool bigEndian) { _bigEndian = bigEndian; }

  void onSocketConnecting(CCSocket* socket) override;
  void onSocketConnected(CCSocket* socket, const char* host, uint16_t port) override;
  void onSocketConnectError(CCSocket* socket) override;
  void onSocketClosed(CCSocket* socket, int code) override;
  void onSocketClosed(CCSocket* socket) override;
  void onSocketData(CCSocket* socket, CFData* body) override;
  void onSocketFrameCut(CCSocket* socket, CFData* partialBody) override;
  void onSocketReserved1(CCSocket* socket) override;
  void onSocketReserved2(CCSocket* socket) override;

  // What became of a received frame that was not a whole message.
  enum class BadFrameOutcome {
    kDropped,           // nothing was delivered
    kReadAsZeroValues,  // delivered: its handlers read zero values past the end of the body
  };
  // Logs a received frame that was not a whole message, for the reason `kind` (the
  // services' drop reasons, such as "empty body"), `detail` being its own log line: the first
  // of a kind at once, then at most one line a second per kind, giving the count since the
  // kind's last line, what became of those frames, and the latest one's detail. A close logs
  // the counts not logged yet.
  void logBadFrame(const std::string& kind, BadFrameOutcome outcome, std::string detail);

 private:
  CFNetwork();

  // Logs the counts of bad frames not logged yet, and starts every kind afresh.
  void flushBadFrameLog();

  std::vector<CFNetworkDelegate*> _services;
  bool _bigEndian = false;
  std::map<std::string, kite::ThrottledLog> _badFrames;
};
