/*
 * Builds the actions that pass between the network layer and Lua. A received LuaAction holds its
 * decoder and an outgoing one holds its encoder, each retained until destruction. LuaEvent takes
 * its id from a bundle's "event_id".
 */
#include "game/dispatch/LuaAction.h"

#include <climits>

#include "game/dispatch/DataBundle.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"

LuaAction::LuaAction(int16_t msgId, DataDecoder* decoder) : _msgId(msgId), _decoder(decoder) {
  if (_decoder == nullptr) return;
  _decoder->retain();
  _decoder->setMsgId(static_cast<int16_t>(_decoder->getShort()));
}

LuaAction::LuaAction(DataEncoder* encoder) : _encoder(encoder) {
  if (_encoder == nullptr) return;
  _encoder->retain();
  CFMessage* message = _encoder->getData();
  // The id is peeked at, and the read position is returned to 0 for whoever reads the message
  // next.
  message->seek(0);
  _msgId = message->readShort();
  message->seek(0);
}

LuaAction::~LuaAction() {
  if (_encoder != nullptr) _encoder->release();
  if (_decoder != nullptr) _decoder->release();
}

void LuaAction::encode() {
  if (_encoder == nullptr) return;
  _encoder->putShort(_msgId);
  onEncode(_encoder);
}

void LuaAction::decode() {
  if (_decoder != nullptr) onDecode(_decoder);
}

std::string LuaAction::toString() const { return "LuaAction:" + std::to_string(_msgId); }

IAction* ActionFactory::createAction(int16_t msgId, DataDecoder* decoder) {
  auto found = _creators.find(msgId);
  // A registered creator takes precedence; without one, every id still gets a LuaAction.
  if (found != _creators.end()) return found->second(decoder);
  return new LuaAction(msgId, decoder);
}

namespace {

// Toward zero, within the range of int (NaN gives 0).
int truncatedId(double number) {
  // The negated comparison is what catches NaN. Worked: -3e9 gives INT_MIN, 3e9 gives INT_MAX, and
  // -2.7 gives -2.
  if (!(number > INT_MIN - 1.0)) return number < 0 ? INT_MIN : 0;
  if (number >= INT_MAX + 1.0) return INT_MAX;
  return static_cast<int>(number);
}

}  // namespace

LuaEvent::LuaEvent(DataBundle* bundle)
    : _eventId(bundle != nullptr ? truncatedId(bundle->getNumber("event_id", 0)) : 0),
      _bundle(bundle) {}

std::string LuaEvent::toString() const { return "CppAction:" + std::to_string(_eventId); }
