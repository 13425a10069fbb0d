/*
 * Tests the message codec: DataEncoder writes typed fields into a CFMessage over a CFData buffer,
 * and DataDecoder reads them back in the same order from a positioned message. Tests compare exact
 * bytes through hex. On input that runs out, a fixed-width read yields zero, consumes nothing and
 * sets hasShortRead. Other tests cover buffer edits, seeking, the little-endian mode and the
 * 65535-byte body limit, past which toFrame gives null.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/net/CFData.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"
#include "netcore/NetTestSupport.h"

namespace {

using test::Bytes;
using test::bytesOf;
using test::hex;

using test::kFixtureBody;

class MessageCoderTest : public test::PooledTest {};

DataDecoder* decoderOver(const Bytes& body) {
  CFMessage* message = CFMessage::createWithData(CFData::create(body.data(), body.size()));
  // True is big-endian, as ByteOrderFlagTurnsEveryField shows; the seek is needed because a
  // message reads nothing until positioned.
  message->setByteOrder(true);
  message->seek(0);
  return DataDecoder::create(message);
}

TEST_F(MessageCoderTest, FixtureEncodesToTheKnownBytes) {
  DataEncoder* encoder = DataEncoder::create();
  encoder->putShort(1001);
  encoder->putInt(7);
  encoder->putString("abc");
  encoder->putBool(true);
  encoder->putLong("-2");
  EXPECT_EQ(hex(bytesOf(encoder->getData()->getData())), hex(kFixtureBody));

  // The length prefix is the body size: 2 + 4 + (2 + 3) + 1 + 8 = 20 = 0x14.
  Bytes frame = {0x00, 0x14};
  frame.insert(frame.end(), kFixtureBody.begin(), kFixtureBody.end());
  EXPECT_EQ(hex(bytesOf(encoder->getData()->toFrame())), hex(frame));
}

TEST_F(MessageCoderTest, FixtureDecodesFieldByField) {
  DataDecoder* decoder = decoderOver(kFixtureBody);
  EXPECT_EQ(decoder->getShort(), 1001);
  EXPECT_EQ(decoder->getInt(), 7);
  EXPECT_EQ(decoder->getString(), "abc");
  EXPECT_TRUE(decoder->getBool());
  EXPECT_EQ(decoder->getLong(), "-2");
  EXPECT_FALSE(decoder->getMessage()->hasShortRead());
  // Past the end a read gives 0 and flags the short read; rewind then returns to the first byte.
  EXPECT_EQ(decoder->getShort(), 0);
  EXPECT_TRUE(decoder->getMessage()->hasShortRead());
  decoder->rewind();
  EXPECT_EQ(decoder->getShort(), 1001);
}

// Every field type written and read back, at its limits.
TEST_F(MessageCoderTest, EveryFieldTypeRoundTrips) {
  // Subtracts every other field and this string's own 2-byte length (26 bytes in all), so the body
  // is exactly 65535 bytes, the largest allowed.
  const std::string longText(65535 - 2 - 2 - 1 - 2 - 4 - 8 - 4 - 1 - 2, 'x');
  DataEncoder* encoder = DataEncoder::create();
  encoder->putShort(-32768);
  encoder->putByte(-128);
  encoder->putShort(32767);
  encoder->putInt(std::numeric_limits<int32_t>::min());
  encoder->putLong("-9223372036854775808");
  encoder->putFloat(-0.15625f);
  encoder->putBool(false);
  encoder->putString("");
  encoder->putString(longText);
  CFMessage* message = encoder->getData();
  ASSERT_FALSE(message->isFailed());
  EXPECT_EQ(message->getData()->getLength(), 65535);

  DataDecoder* decoder = DataDecoder::create(message);
  decoder->rewind();
  EXPECT_EQ(decoder->getShort(), -32768);
  EXPECT_EQ(decoder->getByte(), -128);
  EXPECT_EQ(decoder->getShort(), 32767);
  EXPECT_EQ(decoder->getInt(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(decoder->getLong(), "-9223372036854775808");
  EXPECT_EQ(decoder->getFloat(), -0.15625f);
  EXPECT_FALSE(decoder->getBool());
  EXPECT_EQ(decoder->getString(), "");
  EXPECT_EQ(decoder->getString(), longText);
  EXPECT_EQ(message->getRemaining(), 0);
  EXPECT_FALSE(message->hasShortRead());
}

// One encoder call and the exact bytes it must produce.
struct EncodeCase {
  const char* name;
  std::function<void(DataEncoder*)> write;
  Bytes bytes;
};

TEST_F(MessageCoderTest, EncodingEdgeCases) {
  // Values wrap to the field width: 300 - 256 = 44 = 0x2C, 70000 - 65536 = 4464 = 0x1170, and
  // 40000 keeps its 16 bits. Longs parse leading digits after spaces, so " 42x" gives 42 and
  // "1e+15" gives 1; text or null gives 0; overflow clamps to the signed 64-bit limits. Strings
  // carry a byte count, with an embedded zero or UTF-8 bytes written whole.
  const std::vector<EncodeCase> cases = {
      {"byte 300", [](DataEncoder* e) { e->putByte(300); }, {0x2C}},
      {"byte -1", [](DataEncoder* e) { e->putByte(-1); }, {0xFF}},
      {"short 70000", [](DataEncoder* e) { e->putShort(70000); }, {0x11, 0x70}},
      {"short 40000", [](DataEncoder* e) { e->putShort(40000); }, {0x9C, 0x40}},
      {"bool", [](DataEncoder* e) { e->putBool(true); }, {0x01}},
      {"float 1.5", [](DataEncoder* e) { e->putFloat(1.5f); }, {0x3F, 0xC0, 0x00, 0x00}},
      {"long abc", [](DataEncoder* e) { e->putLong("abc"); }, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"long ' 42x'", [](DataEncoder* e) { e->putLong(" 42x"); }, {0, 0, 0, 0, 0, 0, 0, 42}},
      {"long 1e+15", [](DataEncoder* e) { e->putLong("1e+15"); }, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"long twenty nines",
       [](DataEncoder* e) { e->putLong("99999999999999999999"); },
       {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"long minus twenty nines",
       [](DataEncoder* e) { e->putLong("-99999999999999999999"); },
       {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"long null", [](DataEncoder* e) { e->putLong(nullptr); }, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"string with zero",
       [](DataEncoder* e) { e->putString(std::string("a\0b", 3)); },
       {0x00, 0x03, 0x61, 0x00, 0x62}},
      {"utf-8 string",
       [](DataEncoder* e) { e->putString("\xE4\xBD\xA0"); },
       {0x00, 0x03, 0xE4, 0xBD, 0xA0}},
  };
  for (const EncodeCase& c : cases) {
    // A fresh encoder per case keeps earlier cases' bytes out of the comparison.
    DataEncoder* encoder = DataEncoder::create();
    c.write(encoder);
    EXPECT_EQ(hex(bytesOf(encoder->getData()->getData())), hex(c.bytes)) << c.name;
  }
}

// remainingAfter is how many body bytes are still unread after the one read.
struct DecodeCase {
  const char* name;
  Bytes body;
  std::function<std::string(DataDecoder*)> read;
  std::string value;
  int remainingAfter;
};

TEST_F(MessageCoderTest, DecodingEdgeCases) {
  // Results are compared as text; the float case formats num(0.0f) the same way, so the strings
  // match.
  auto num = [](auto value) { return std::to_string(value); };
  // Bools expect true for 0x01 and 0x7F, false for 0x80 and 0xFF. Cut-short fixed-width reads
  // leave every byte unread. A string whose body is cut short still consumes its 2-byte length:
  // {00 05 61 62} leaves 2. A zero byte ends the string, so "a\0b" reads as "a".
  const std::vector<DecodeCase> cases = {
      {"byte FF", {0xFF}, [&](DataDecoder* d) { return num(d->getByte()); }, "-1", 0},
      {"short FF FE", {0xFF, 0xFE}, [&](DataDecoder* d) { return num(d->getShort()); }, "-2", 0},
      {"int -1",
       {0xFF, 0xFF, 0xFF, 0xFF},
       [&](DataDecoder* d) { return num(d->getInt()); },
       "-1",
       0},
      {"bool 01", {0x01}, [&](DataDecoder* d) { return num(d->getBool()); }, "1", 0},
      {"bool 7F", {0x7F}, [&](DataDecoder* d) { return num(d->getBool()); }, "1", 0},
      {"bool 00", {0x00}, [&](DataDecoder* d) { return num(d->getBool()); }, "0", 0},
      {"bool 80", {0x80}, [&](DataDecoder* d) { return num(d->getBool()); }, "0", 0},
      {"bool FF", {0xFF}, [&](DataDecoder* d) { return num(d->getBool()); }, "0", 0},
      {"long with 7 bytes",
       {1, 2, 3, 4, 5, 6, 7},
       [](DataDecoder* d) { return d->getLong(); },
       "0",
       7},
      {"long max",
       {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       [](DataDecoder* d) { return d->getLong(); },
       "9223372036854775807",
       0},
      {"int with 3 bytes", {1, 2, 3}, [&](DataDecoder* d) { return num(d->getInt()); }, "0", 3},
      {"float with 2 bytes",
       {0x3F, 0xC0},
       [&](DataDecoder* d) { return num(d->getFloat()); },
       num(0.0f),
       2},
      {"string cut short",
       {0x00, 0x05, 0x61, 0x62},
       [](DataDecoder* d) { return d->getString(); },
       "",
       2},
      {"string length cut", {0x00}, [](DataDecoder* d) { return d->getString(); }, "", 1},
      {"string with zero",
       {0x00, 0x03, 0x61, 0x00, 0x62},
       [](DataDecoder* d) { return d->getString(); },
       "a",
       0},
      {"string FFFF in 3 bytes",
       {0xFF, 0xFF, 0x61},
       [](DataDecoder* d) { return d->getString(); },
       "",
       1},
      {"empty string", {0x00, 0x00, 0x61}, [](DataDecoder* d) { return d->getString(); }, "", 1},
  };
  for (const DecodeCase& c : cases) {
    DataDecoder* decoder = decoderOver(c.body);
    EXPECT_EQ(c.read(decoder), c.value) << c.name;
    EXPECT_EQ(decoder->getMessage()->getRemaining(), c.remainingAfter) << c.name;
  }
}

TEST_F(MessageCoderTest, BufferBasics) {
  CFData* data = CFData::create("abc", 3);
  // A null source, a zero count and a negative count all append nothing, leaving length 3.
  data->append(nullptr, 5);
  data->append("x", 0);
  data->append("x", -1);
  EXPECT_EQ(data->getLength(), 3);
  data->resize(2);
  EXPECT_EQ(hex(bytesOf(data)), "61 62");
  // Growing keeps the old bytes; the added byte's value is not checked, so only the first two are
  // compared.
  data->resize(4);
  EXPECT_EQ(data->getLength(), 4);
  EXPECT_EQ(hex(bytesOf(data)).substr(0, 5), "61 62");
  data->resize(0);
  EXPECT_EQ(data->getLength(), 0);
  data->append(CFData::create("de", 2));
  EXPECT_EQ(hex(bytesOf(data)), "64 65");

  // An empty buffer, a null buffer or a null message gives no object.
  EXPECT_EQ(CFMessage::createWithData(CFData::create()), nullptr);
  EXPECT_EQ(CFMessage::createWithData(nullptr), nullptr);
  EXPECT_EQ(DataDecoder::create(nullptr), nullptr);
}

TEST_F(MessageCoderTest, ReadPositionAndSeek) {
  CFMessage* message = CFMessage::create();
  message->setByteOrder(true);
  message->writeShort(5);
  message->writeByte(0xFF);
  // Written but not yet positioned: nothing to read.
  EXPECT_EQ(message->readShort(), 0);
  EXPECT_EQ(message->getRemaining(), 0);

  message->seek(0);
  EXPECT_EQ(message->readShort(), 5);
  // 0xFF reads back signed as -1; the next read is past the end and gives 0.
  EXPECT_EQ(message->readByte(), -1);
  EXPECT_EQ(message->readByte(), 0);
  EXPECT_EQ(message->getRemaining(), 0);

  message->seek(1);
  message->seek(4);
  // Seeking to 4 or to -1 on this 3-byte message is ignored, so the position stays 1 and 3 - 1 = 2
  // bytes remain.
  message->seek(-1);
  EXPECT_EQ(message->getReadPosition(), 1);
  EXPECT_EQ(message->getRemaining(), 2);
  // A seek to exactly the length is accepted and leaves nothing to read.
  message->seek(3);
  EXPECT_EQ(message->getRemaining(), 0);
}

TEST_F(MessageCoderTest, ByteOrderFlagTurnsEveryField) {
  CFMessage* message = CFMessage::create();
  // False is little-endian: each field's bytes reverse, and the string's length becomes "01 00".
  message->setByteOrder(false);
  message->writeShort(0x0102);
  message->writeInt(0x03040506);
  message->writeLong(0x0708090A0B0C0D0E);
  message->writeFloat(1.5f);
  message->writeString("a");
  EXPECT_EQ(hex(bytesOf(message->getData())),
            "02 01 06 05 04 03 0E 0D 0C 0B 0A 09 08 07 00 00 C0 3F 01 00 61");
  // The frame prefix is also little-endian: 2 + 4 + 8 + 4 + (2 + 1) = 21 = 0x15.
  EXPECT_EQ(hex(bytesOf(message->toFrame())).substr(0, 5), "15 00");

  message->seek(0);
  EXPECT_EQ(message->readShort(), 0x0102);
  EXPECT_EQ(message->readInt(), 0x03040506);
  EXPECT_EQ(message->readLong(), 0x0708090A0B0C0D0E);
  EXPECT_EQ(message->readFloat(), 1.5f);
  EXPECT_STREQ(message->readString()->getCString(), "a");

  EXPECT_EQ(hex(bytesOf(CFData::fromShort(0x1234, true))), "12 34");
  EXPECT_EQ(hex(bytesOf(CFData::fromInt(-2, false))), "FE FF FF FF");
  EXPECT_EQ(hex(bytesOf(CFData::fromLong(1, true))), "00 00 00 00 00 00 00 01");
  EXPECT_EQ(hex(bytesOf(CFData::fromFloat(true, 1.5f))), "3F C0 00 00");
  const Bytes bytes = {0xFF, 0xFE};
  EXPECT_EQ(CFData::toShort(bytes.data(), true), -2);
  EXPECT_EQ(CFData::toUShort(bytes.data(), true), 0xFFFE);
  // Read little-endian, FF FE is 0xFEFF, which as a signed short is -257.
  EXPECT_EQ(CFData::toShort(bytes.data(), false), -257);
}

// Lengths cannot wrap: a string or body beyond 65535 bytes is refused whole and the message
// is never framed.
TEST_F(MessageCoderTest, OversizedFieldsAreRefused) {
  DataEncoder* encoder = DataEncoder::create();
  encoder->putShort(1001);
  // The refusal is logged to stdout, so the log is captured to check the line.
  testing::internal::CaptureStdout();
  encoder->putString(std::string(70000, 'y'));
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_NE(logged.find("string of 70000 bytes"), std::string::npos) << logged;
  CFMessage* message = encoder->getData();
  EXPECT_TRUE(message->isFailed());
  // The refused string writes no bytes, leaving only the 2-byte id.
  EXPECT_EQ(message->getData()->getLength(), 2);
  EXPECT_EQ(message->toFrame(), nullptr);

  DataEncoder* full = DataEncoder::create();
  full->putShort(1001);
  // 2 + 2 + 65531 = 65535, exactly the limit; its frame adds the 2-byte length for 65537.
  full->putString(std::string(65531, 'z'));
  EXPECT_FALSE(full->getData()->isFailed());
  EXPECT_EQ(full->getData()->getData()->getLength(), 65535);
  EXPECT_EQ(bytesOf(full->getData()->toFrame()).size(), 65537u);
  testing::internal::CaptureStdout();
  // One more byte would make 65536; the write is refused, the message fails and its length stays
  // 65535.
  full->putByte(1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("65536"), std::string::npos);
  EXPECT_TRUE(full->getData()->isFailed());
  EXPECT_EQ(full->getData()->getData()->getLength(), 65535);
  EXPECT_EQ(full->getData()->toFrame(), nullptr);
}

}  // namespace
