/*
 * CFMessage wraps a CFData body. Writers append values in `_bigEndian` order, and readers take
 * them back through a cursor. `init` and `initWithData` leave nothing to read until `seek` sets
 * the cursor. A read that runs past the end returns zero, and the first such read's position and
 * width are recorded. A write that would make the body longer than kMaxBodyLength is refused and
 * sets `_failed`, after which `toFrame` returns null instead of a length-prefixed frame.
 */
#include "game/net/CFMessage.h"

#include <bit>

#include "kite/base/Log.h"

CFMessage* CFMessage::create() {
  auto* message = new CFMessage();
  // init always succeeds, so this branch stays unused as long as init does not change.
  if (!message->init()) {
    delete message;
    return nullptr;
  }
  message->autorelease();
  return message;
}

CFMessage* CFMessage::createWithData(CFData* data) {
  auto* message = new CFMessage();
  if (!message->initWithData(data)) {
    delete message;
    return nullptr;
  }
  message->autorelease();
  return message;
}

CFMessage::~CFMessage() {
  if (_data != nullptr) _data->release();
}

bool CFMessage::init() {
  if (_data != nullptr) _data->release();
  // The message holds this buffer from `new` and releases it in the destructor.
  _data = new CFData();
  _position = 0;
  _remaining = 0;
  return true;
}

bool CFMessage::initWithData(CFData* data) {
  if (data == nullptr || data->getLength() <= 0) return false;
  // Retaining before releasing the old buffer means passing the buffer already held does not free
  // it.
  data->retain();
  if (_data != nullptr) _data->release();
  _data = data;
  _position = 0;
  _remaining = 0;
  return true;
}

bool CFMessage::initWithBytes(const void* bytes, int length) {
  if (bytes == nullptr || length <= 0) return false;
  // The temporary buffer is autoreleased, and initWithData retains it for the message.
  return initWithData(CFData::create(bytes, length));
}

void CFMessage::seek(int pos) {
  // A position outside 0 to length is ignored and leaves the cursor unchanged. With a 10-byte
  // body, seek(4) leaves 6 bytes to read.
  if (pos < 0 || pos > _data->getLength()) return;
  _position = pos;
  _remaining = _data->getLength() - pos;
}

const unsigned char* CFMessage::take(int width) {
  if (_remaining < width) {
    // On failure the cursor does not move. With 3 bytes left, readInt fails but a following
    // readByte still succeeds.
    if (!hasShortRead()) _shortRead = {_position, width};
    return nullptr;
  }
  const unsigned char* at = _data->getBytes() + _position;
  _position += width;
  _remaining -= width;
  return at;
}

int8_t CFMessage::readByte() {
  const unsigned char* at = take(1);
  return at ? static_cast<int8_t>(*at) : 0;
}

uint16_t CFMessage::readUShort() {
  const unsigned char* at = take(2);
  return at ? CFData::toUShort(at, _bigEndian) : 0;
}

int16_t CFMessage::readShort() {
  const unsigned char* at = take(2);
  return at ? CFData::toShort(at, _bigEndian) : 0;
}

int32_t CFMessage::readInt() {
  const unsigned char* at = take(4);
  return at ? CFData::toInt(at, _bigEndian) : 0;
}

int64_t CFMessage::readLong() {
  const unsigned char* at = take(8);
  return at ? CFData::toLong(at, _bigEndian) : 0;
}

float CFMessage::readFloat() {
  const unsigned char* at = take(4);
  return at ? CFData::toFloat(at, _bigEndian) : 0.0f;
}

std::string_view CFMessage::readText() {
  // If the length prefix cannot be read, the length is 0 and an empty view comes back. If the
  // prefix is read but the text is short, the two prefix bytes stay consumed.
  const int length = readUShort();
  const unsigned char* at = take(length);
  if (at == nullptr) return {};
  // The view points into the message's own buffer, so it lasts only as long as that buffer is
  // unchanged.
  return {reinterpret_cast<const char*>(at), static_cast<size_t>(length)};
}

kite::__String* CFMessage::readString() {
  const std::string_view text = readText();
  return kite::__String::createWithData(reinterpret_cast<const unsigned char*>(text.data()),
                                        text.size());
}

bool CFMessage::reserveWrite(int width, const char* field) {
  // The refused bytes are never written. `_failed` keeps the whole message from becoming a frame,
  // even if later smaller writes fit.
  if (_data->getLength() + width <= kMaxBodyLength) return true;
  kite::log(
      "CFMessage: a %s of %d bytes would make the body %d bytes (at most %d); the message "
      "will not be sent",
      field, width, _data->getLength() + width, kMaxBodyLength);
  _failed = true;
  return false;
}

bool CFMessage::writeByte(int value) {
  if (!reserveWrite(1, "byte")) return false;
  _data->appendInteger(static_cast<uint64_t>(value), 1, _bigEndian);
  return true;
}

bool CFMessage::writeShort(int value) {
  if (!reserveWrite(2, "short")) return false;
  _data->appendInteger(static_cast<uint64_t>(value), 2, _bigEndian);
  return true;
}

bool CFMessage::writeUShort(int value) {
  if (!reserveWrite(2, "short")) return false;
  // Only the low two bytes are written, so writeUShort(70000) writes 0x1170.
  _data->appendInteger(static_cast<uint64_t>(value), 2, _bigEndian);
  return true;
}

bool CFMessage::writeInt(int32_t value) {
  if (!reserveWrite(4, "int")) return false;
  _data->appendInteger(static_cast<uint32_t>(value), 4, _bigEndian);
  return true;
}

bool CFMessage::writeLong(int64_t value) {
  if (!reserveWrite(8, "long")) return false;
  _data->appendInteger(static_cast<uint64_t>(value), 8, _bigEndian);
  return true;
}

bool CFMessage::writeFloat(float value) {
  if (!reserveWrite(4, "float")) return false;
  _data->appendInteger(std::bit_cast<uint32_t>(value), 4, _bigEndian);
  return true;
}

bool CFMessage::writeString(std::string_view text) {
  // The size is checked before the cast to int, so an oversized view cannot wrap the length.
  if (text.size() > static_cast<size_t>(kMaxStringLength)) {
    kite::log("CFMessage: a string of %zu bytes is longer than %d; the message will not be sent",
              text.size(), kMaxStringLength);
    _failed = true;
    return false;
  }
  const int length = static_cast<int>(text.size());
  // The prefix and the text are reserved together, so a string is either written whole or not at
  // all. "abc" becomes 00 03 61 62 63 in big-endian order.
  if (!reserveWrite(2 + length, "string")) return false;
  _data->appendInteger(static_cast<uint64_t>(length), 2, _bigEndian);
  _data->append(text.data(), length);
  return true;
}

CFData* CFMessage::toFrame() const {
  if (_failed) return nullptr;
  CFData* frame = CFData::create();
  // The body length is written in the message's own byte order. A 5-byte big-endian body gets the
  // prefix 00 05, then a copy of the body.
  frame->appendInteger(static_cast<uint64_t>(_data->getLength()), 2, _bigEndian);
  frame->append(_data);
  return frame;
}
