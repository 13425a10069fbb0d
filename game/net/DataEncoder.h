#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kite/base/Ref.h"

class CFMessage;

// Builds one server message body field by field, most significant byte first. The first
// field written is the message id (`putShort`). Holds a reference on its message for its
// whole life. Scripts create one with `new` (autoreleased). Main thread only.
class DataEncoder : public kite::Ref {
 public:
  static DataEncoder* create();
  ~DataEncoder() override;

  // The low 8 bits.
  void putByte(int value);
  // The low 16 bits.
  void putShort(int value);
  void putInt(int32_t value);
  // 1 for true, 0 for false.
  void putBool(bool value);
  // Decimal text, read like strtoll: leading spaces and a sign, digits up to the first other
  // character; no number gives 0, values beyond 64 bits the nearest limit.
  void putLong(const char* text);
  void putFloat(float value);
  void putString(std::string_view text);

  CFMessage* getData() const { return _message; }

 private:
  DataEncoder();

  CFMessage* _message;
};
