#pragma once

#include <cstdint>
#include <string>

#include "kite/base/Ref.h"

class CFMessage;

// Reads the fields of one message body in order, from the message's current read
// position. A read past the end of the body gives the zero value of its type ("0" for a
// long, the empty text for a string) and consumes nothing. Holds a reference on its
// message. The decoder given to a message handler lives only for that delivery.
// Main thread only.
class DataDecoder : public kite::Ref {
 public:
  // Autoreleased; null for a null message.
  static DataDecoder* create(CFMessage* message);
  ~DataDecoder() override;

  int getByte();
  int getShort();
  int32_t getInt();
  // True for 0x01..0x7F.
  bool getBool();
  // The signed 64-bit value as decimal text.
  std::string getLong();
  float getFloat();
  // The text up to its first zero byte; the whole field is consumed either way.
  std::string getString();

  int16_t getMsgId() const { return _msgId; }
  void setMsgId(int16_t msgId) { _msgId = msgId; }
  // Back to the first byte of the body.
  void rewind();

  CFMessage* getMessage() const { return _message; }

 private:
  explicit DataDecoder(CFMessage* message);

  CFMessage* _message;
  int16_t _msgId = 0;
};
