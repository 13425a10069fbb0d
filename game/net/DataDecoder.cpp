/*
 * Reads typed fields from a message it retains, giving longs as decimal text and strings cut at
 * their first zero byte.
 */
#include "game/net/DataDecoder.h"

#include <charconv>
#include <string_view>

#include "game/net/CFMessage.h"

DataDecoder* DataDecoder::create(CFMessage* message) {
  if (message == nullptr) return nullptr;
  auto* decoder = new DataDecoder(message);
  decoder->autorelease();
  return decoder;
}

DataDecoder::DataDecoder(CFMessage* message) : _message(message) { _message->retain(); }

DataDecoder::~DataDecoder() { _message->release(); }

int DataDecoder::getByte() { return _message->readByte(); }

int DataDecoder::getShort() { return _message->readShort(); }

int32_t DataDecoder::getInt() { return _message->readInt(); }

// readByte is signed, so a byte of 0xFF reads as -1 and gives false.
bool DataDecoder::getBool() { return _message->readByte() > 0; }

std::string DataDecoder::getLong() {
  // The digits of "%lld", without the cost of a format parse.
  char digits[24];
  // The longest value, -9223372036854775808, is 20 characters and fits in the 24 bytes.
  const auto end = std::to_chars(digits, digits + sizeof(digits), _message->readLong()).ptr;
  return std::string(digits, end);
}

float DataDecoder::getFloat() { return _message->readFloat(); }

std::string DataDecoder::getString() {
  const std::string_view text = _message->readText();
  // With no zero byte, find gives npos, and substr keeps the whole text.
  return std::string(text.substr(0, text.find('\0')));
}

void DataDecoder::rewind() { _message->seek(0); }
