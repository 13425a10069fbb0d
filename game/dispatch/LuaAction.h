#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "game/dispatch/IAction.h"

// The one action class: a message id with the encoder it is sent from or the decoder it
// was received in. Holds a reference on either. Main thread only.
class LuaAction : public IAction {
 public:
  // A received message: the decoder is left just after the 2-byte id, which it records.
  LuaAction(int16_t msgId, DataDecoder* decoder);
  // An outgoing message: the id is the body's first two bytes (0 when shorter).
  explicit LuaAction(DataEncoder* encoder);
  ~LuaAction() override;

  int16_t getMsgId() const override { return _msgId; }
  void encode() override;
  DataEncoder* getEncoder() const override { return _encoder; }
  void decode() override;
  DataDecoder* getDecoder() const override { return _decoder; }
  // "LuaAction:<id>".
  std::string toString() const override;

  void onEncode(DataEncoder*) override {}
  void onDecode(DataDecoder*) override {}

 private:
  int16_t _msgId = 0;
  DataEncoder* _encoder = nullptr;
  DataDecoder* _decoder = nullptr;
};

// Makes the actions of received messages: the creator registered for the id, otherwise a
// LuaAction.
class ActionFactory : public INetMessageFactory {
 public:
  using Creator = std::function<IAction*(DataDecoder*)>;

  void registerCreator(int16_t msgId, Creator creator) { _creators[msgId] = std::move(creator); }
  IAction* createAction(int16_t msgId, DataDecoder* decoder) override;
  void destroyAction(IAction* action) override { delete action; }

 private:
  std::map<int16_t, Creator> _creators;
};

// An event over a bundle (not owned); its id is the bundle's "event_id", truncated.
class LuaEvent : public IEvent {
 public:
  explicit LuaEvent(DataBundle* bundle);

  int getEventId() const { return _eventId; }
  // "CppAction:<id>".
  std::string toString() const override;
  DataBundle* getDataBundle() const override { return _bundle; }

 private:
  int _eventId;
  DataBundle* _bundle;
};
