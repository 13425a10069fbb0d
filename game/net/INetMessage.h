#pragma once

#include <cstdint>
#include <string>

// The interfaces through which the network service reaches the rest of the game core:
// message objects, the factory that makes them from received bodies, and the handle that
// hears about connection changes and received messages. All on the main thread.

class DataDecoder;
class DataEncoder;
class IAction;

// One message with an id: an outgoing one has an encoder, a received one a decoder.
class INetMessage {
 public:
  virtual int16_t getMsgId() const = 0;
  // Writes the id into the encoder, then the message's own fields.
  virtual void encode() = 0;
  virtual DataEncoder* getEncoder() const = 0;
  // Reads the message's own fields from the decoder.
  virtual void decode() = 0;
  virtual DataDecoder* getDecoder() const = 0;
  virtual ~INetMessage() = default;
  virtual std::string toString() const = 0;
};

class INetMessageFactory {
 public:
  // A new action for a received body; the decoder is borrowed for the action's life.
  virtual IAction* createAction(int16_t msgId, DataDecoder* decoder) = 0;
  // Deletes an action made by createAction.
  virtual void destroyAction(IAction* action) = 0;
  virtual ~INetMessageFactory() = default;
};

class INetHandle {
 public:
  virtual void onActionReceived(IAction* action) = 0;
  virtual void onNetReserved() = 0;
  virtual void onConnected() = 0;
  virtual void onConnectError() = 0;
  // An established connection ended without the scripts asking for it.
  virtual void onClosed() = 0;
  // A malformed body (too short for an id, a field cut short, a frame cut by the server's
  // close), or a message to the server refused because too much waits to be sent. `msgId`
  // is 0 when the body has no id.
  virtual void onMessageDropped(int16_t msgId, const std::string& reason) = 0;
  virtual ~INetHandle() = default;
};
