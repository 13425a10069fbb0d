#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/net/CFData.h"
#include "kite/base/LegacyString.h"

// One server message body with a read position: typed fields are appended by writes and
// taken in order by reads, multi-byte fields in the message's byte order (true: most
// significant byte first, the wire order). Writes never move the read position; a message
// written and then read is first positioned with `seek`.
//
// A body holds at most kMaxBodyLength bytes (what a frame's length field can say). A write
// that would pass it, or a string longer than kMaxStringLength, writes nothing, logs why and
// marks the message failed; a failed message is never framed for sending.
//
// A read that finds fewer unread bytes than its field returns the zero value of its type
// and consumes nothing; the message remembers the first such read (`hasShortRead`).
// Holds a reference on its data buffer. Main thread only.
class CFMessage : public kite::Ref {
 public:
  static constexpr int kMaxBodyLength = 65535;
  static constexpr int kMaxStringLength = 65535;

  // Autoreleased; null when init fails.
  static CFMessage* create();
  // Reads `data` from its first byte; null when data is null or empty.
  static CFMessage* createWithData(CFData* data);

  ~CFMessage() override;

  // A flag the game core keeps for its callers and never reads itself.
  virtual bool getExtraFlag() const { return _extraFlag; }
  virtual void setExtraFlag(bool flag) { _extraFlag = flag; }
  virtual bool getByteOrder() const { return _bigEndian; }
  virtual void setByteOrder(bool bigEndian) { _bigEndian = bigEndian; }

  // Attaches a new empty buffer.
  virtual bool init();
  // Attaches `data` (retained); false when it is null or empty.
  virtual bool initWithData(CFData* data);
  // Attaches a copy of the bytes; false when they are null or `length` is 0 or less.
  virtual bool initWithBytes(const void* bytes, int length);
  // Called by the network front just before the message is framed for sending.
  virtual void onSend() {}
  virtual void onReceived() {}

  CFData* getData() const { return _data; }
  int getReadPosition() const { return _position; }
  int getRemaining() const { return _remaining; }

  // Moves the read position to byte `pos`; a position beyond the data changes nothing.
  void seek(int pos);

  int8_t readByte();
  uint16_t readUShort();
  int16_t readShort();
  int32_t readInt();
  int64_t readLong();
  float readFloat();
  // Autoreleased text of a 2-byte length and that many bytes, cut at a zero byte; empty when
  // the bytes are not all there (the length bytes then stay consumed).
  kite::__String* readString();
  // The bytes of such a string without a copy; valid until the next write.
  std::string_view readText();

  bool hasShortRead() const { return _shortRead.width != 0; }
  // Where the first short read started and how many bytes it wanted.
  int getShortReadPosition() const { return _shortRead.position; }
  int getShortReadWidth() const { return _shortRead.width; }

  // Each answers whether the field was written.
  bool writeByte(int value);
  bool writeShort(int value);
  bool writeUShort(int value);
  bool writeInt(int32_t value);
  bool writeLong(int64_t value);
  bool writeFloat(float value);
  bool writeString(std::string_view text);

  bool isFailed() const { return _failed; }

  // Autoreleased frame: the body length as 2 bytes in the message's byte order, then the
  // body. Null for a failed message.
  CFData* toFrame() const;

 protected:
  friend class DataEncoder;
  CFMessage() = default;

 private:
  // Room for `width` more bytes; otherwise logs, marks the message failed and answers false.
  bool reserveWrite(int width, const char* field);
  // The read position when `width` bytes remain (and consumes them); otherwise null.
  const unsigned char* take(int width);

  CFData* _data = nullptr;
  int _position = 0;
  int _remaining = 0;
  bool _bigEndian = false;
  bool _extraFlag = false;
  bool _failed = false;
  struct {
    int position = 0;
    int width = 0;
  } _shortRead;
};
