// Server message bodies: DataDecoder over an arbitrary body, read in an order the input
// chooses, and values written by DataEncoder read back unchanged.
//
// Input: one byte n, n bytes of field kinds, then the body.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/net/CFData.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"
#include "support/FuzzSupport.h"

namespace {

// Each kind byte picks a field by modulo kFieldCount, so byte 10 gives kShort (10 % 8 = 2);
// kRewind is used only when reading a body, and roundTrip writes nothing for it.
enum Field { kByte, kShort, kInt, kBool, kLong, kFloat, kString, kRewind, kFieldCount };

// Reads the body in the order of `kinds`, checking the read position after each field.
void readBody(std::string_view kinds, std::string_view body) {
  CFData* data = CFData::create(body.data(), int(body.size()));
  CFMessage* message = CFMessage::createWithData(data);
  // The check requires createWithData to give null exactly when the body is empty.
  FUZZ_CHECK((message == nullptr) == body.empty());
  if (message == nullptr) return;
  message->seek(0);
  DataDecoder* decoder = DataDecoder::create(message);
  const int length = int(body.size());
  for (char kind : kinds) {
    // Taken before each field so that the width check below compares against where this read
    // began.
    const int before = message->getReadPosition();
    int width = 0;
    switch (uint8_t(kind) % kFieldCount) {
      case kByte:
        decoder->getByte();
        width = 1;
        break;
      case kShort:
        decoder->getShort();
        width = 2;
        break;
      case kInt:
        decoder->getInt();
        width = 4;
        break;
      case kBool:
        decoder->getBool();
        width = 1;
        break;
      case kLong: {
        const std::string text = decoder->getLong();
        // A 64-bit value in decimal takes at most 20 characters, as in "-9223372036854775808".
        FUZZ_CHECK(!text.empty() && text.size() <= 20);
        width = 8;
        break;
      }
      case kFloat:
        decoder->getFloat();
        width = 4;
        break;
      case kString: {
        const std::string text = decoder->getString();
        FUZZ_CHECK(text.find('\0') == std::string::npos);
        // A string cannot be longer than the bytes left after its starting position.
        FUZZ_CHECK(int(text.size()) <= length - before);
        // Strings have no fixed width, so only the general position bounds apply to them.
        width = -1;
        break;
      }
      case kRewind:
        decoder->rewind();
        FUZZ_CHECK(message->getReadPosition() == 0);
        // Skips the position checks, since a rewind moves the position back and after >= before
        // would fail.
        continue;
    }
    const int after = message->getReadPosition();
    FUZZ_CHECK(after >= before && after <= length);
    // The read position plus what remains must always add up to the body length.
    FUZZ_CHECK(after + message->getRemaining() == length);
    if (width > 0) {
      // A whole field is taken, or nothing.
      FUZZ_CHECK(after == before + width || (after == before && length - before < width));
    }
  }
}

// Writes fields of the kinds chosen with values taken from `values`, then reads them back.
void roundTrip(std::string_view kinds, std::string_view values) {
  fuzz::InputReader in(reinterpret_cast<const uint8_t*>(values.data()), values.size());
  DataEncoder* encoder = DataEncoder::create();
  struct Written {
    int kind;
    int64_t number;
    uint32_t floatBits;
    std::string text;
  };
  std::vector<Written> written;
  for (char k : kinds) {
    const int kind = uint8_t(k) % kFieldCount;
    Written field{kind, 0, 0, {}};
    switch (kind) {
      case kByte:
        // The int8_t cast sign-extends, so input byte 0xFF is expected back from getByte as -1.
        field.number = int8_t(in.byte());
        encoder->putByte(int(field.number));
        break;
      case kShort:
        field.number = int16_t(in.u16());
        encoder->putShort(int(field.number));
        break;
      case kInt:
        field.number = int32_t(in.u32());
        encoder->putInt(int32_t(field.number));
        break;
      case kBool:
        field.number = in.byte() & 1;
        encoder->putBool(field.number != 0);
        break;
      case kLong: {
        // Two 32-bit reads, the first giving the high half, make up the 64-bit value.
        field.number = int64_t(uint64_t(in.u32()) << 32 | in.u32());
        encoder->putLong(std::to_string(field.number).c_str());
        break;
      }
      case kFloat: {
        // The float is kept as its bit pattern so that the read-back can be compared exactly.
        field.floatBits = in.u32();
        float value;
        std::memcpy(&value, &field.floatBits, 4);
        encoder->putFloat(value);
        break;
      }
      case kString:
        field.text = std::string(in.piece(300));
        encoder->putString(field.text);
        break;
      default:
        continue;
    }
    written.push_back(std::move(field));
  }
  CFMessage* message = encoder->getData();
  // With no field written there is nothing to decode.
  if (written.empty()) return;
  DataDecoder* decoder = DataDecoder::create(message);
  // The encoder leaves its position at the end, so decoding must start again from 0.
  decoder->rewind();
  for (const Written& field : written) {
    switch (field.kind) {
      case kByte:
        FUZZ_CHECK(decoder->getByte() == field.number);
        break;
      case kShort:
        FUZZ_CHECK(decoder->getShort() == field.number);
        break;
      case kInt:
        FUZZ_CHECK(decoder->getInt() == field.number);
        break;
      case kBool:
        FUZZ_CHECK(decoder->getBool() == (field.number != 0));
        break;
      case kLong:
        FUZZ_CHECK(decoder->getLong() == std::to_string(field.number));
        break;
      case kFloat: {
        const float value = decoder->getFloat();
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        float expected;
        std::memcpy(&expected, &field.floatBits, 4);
        // NaNs match as any NaN, since their payload bits need not survive the round trip.
        FUZZ_CHECK(bits == field.floatBits || (std::isnan(value) && std::isnan(expected)));
        break;
      }
      case kString:
        // The decoder stops at the first zero byte, so the expectation is cut there; find gives
        // npos when there is none, and substr keeps the whole text.
        FUZZ_CHECK(decoder->getString() == field.text.substr(0, field.text.find('\0')));
        break;
    }
  }
  // Every written byte must be consumed, with no read having run short.
  FUZZ_CHECK(message->getRemaining() == 0 && !message->hasShortRead());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  {
    fuzz::AllocationBudget budget(size, 64 * 1024);
    fuzz::InputReader in(data, size);
    // The first byte modulo 64 gives 0 to 63 kind bytes; the same kinds drive both passes, and the
    // body also supplies the written values.
    const std::string_view kinds = in.take(in.byte() % 64);
    const std::string_view body = in.rest();
    readBody(kinds, body);
    roundTrip(kinds, body);
    fuzz::drainAutoreleasePool();
  }
  return 0;
}
