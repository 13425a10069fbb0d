/*
 * Writes typed fields big-endian into a message it creates and owns. Write results are dropped,
 * but a failed write leaves the message failed, and CFNetwork::send then refuses to send it.
 */
#include "game/net/DataEncoder.h"

#include <cstdlib>

#include "game/net/CFMessage.h"

DataEncoder* DataEncoder::create() {
  auto* encoder = new DataEncoder();
  encoder->autorelease();
  return encoder;
}

DataEncoder::DataEncoder() : _message(new CFMessage()) {
  _message->init();
  _message->setByteOrder(true);
}

DataEncoder::~DataEncoder() { _message->release(); }

void DataEncoder::putByte(int value) { _message->writeByte(value); }

void DataEncoder::putShort(int value) { _message->writeShort(value); }

void DataEncoder::putInt(int32_t value) { _message->writeInt(value); }

void DataEncoder::putBool(bool value) { _message->writeByte(value ? 1 : 0); }

void DataEncoder::putLong(const char* text) {
  // A null text writes 0.
  _message->writeLong(text != nullptr ? std::strtoll(text, nullptr, 10) : 0);
}

void DataEncoder::putFloat(float value) { _message->writeFloat(value); }

void DataEncoder::putString(std::string_view text) { _message->writeString(text); }
