/*
 * Checks the engine's inflate helpers on zlib, gzip and CCZ input, built by the helpers here or
 * read from the codec fixtures. zlibCompress and zlibOfZeros make streams with the system zlib,
 * and ccz wraps a body in a 16-byte CCZ header. inflated runs inflateMemoryWithHint and hands the
 * malloc'd result to a MallocBuffer. Failures are checked through both the returned length and the
 * output pointer, which starts non-null so that a call leaving it untouched is caught.
 * EncipheredCCZ sets a PVR key for its tests and clears it afterwards.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/CodecFixtures.h"
#include "kite/base/ZipUtils.h"
#include "support/AllocationProbe.h"

namespace {

using kite::ZipUtils;
using test::Bytes;
using test::MallocBuffer;
using test::readCodecFixture;

// compressBound is the most space the compressed data can take; compress2 writes the real length
// back, and out is cut to it.
Bytes zlibCompress(const Bytes& data, int level = 9) {
  uLongf length = compressBound(uLong(data.size()));
  Bytes out(length);
  EXPECT_EQ(compress2(out.data(), &length, data.data(), uLong(data.size()), level), Z_OK);
  out.resize(length);
  return out;
}

// A zlib stream of `count` zero bytes, deflated piece by piece.
Bytes zlibOfZeros(size_t count) {
  // Feeds 1 MiB of zeros per piece, so even kMaxInflatedLength bytes never sit in memory at once.
  // The last piece gets Z_FINISH, and the inner loop drains 64 KiB chunks until a call leaves room
  // in the chunk. With count 0, the single empty piece finishes the stream at once.
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  Bytes zeros(1 << 20, 0);
  Bytes out;
  unsigned char chunk[1 << 16];
  size_t left = count;
  int flush = Z_NO_FLUSH;
  do {
    size_t piece = std::min(left, zeros.size());
    left -= piece;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = zeros.data();
    stream.avail_in = uInt(piece);
    do {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      deflate(&stream, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return out;
}

Bytes ccz(const char* signature, uint16_t type, uint16_t version, uint32_t declared,
          const Bytes& body) {
  // Layout built here: 4 signature bytes, then type and version as 16-bit big-endian values, 4
  // zero bytes and the declared length as a 32-bit big-endian value, 16 bytes in all, then the
  // body. For example, type 0, version 2, declared 300 gives 00 00 00 02 00 00 00 00 00 00 01 2C
  // after the signature.
  Bytes out(signature, signature + 4);
  for (int shift : {8, 0}) out.push_back(uint8_t(type >> shift));
  for (int shift : {8, 0}) out.push_back(uint8_t(version >> shift));
  out.insert(out.end(), 4, 0);
  for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(declared >> shift));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes inflated(const Bytes& input, ssize_t hint = ZipUtils::kDefaultInflateHint) {
  // A non-null value that is never dereferenced, so the check below proves the call itself sets
  // out to null when it yields nothing.
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  ssize_t length = ZipUtils::inflateMemoryWithHint(input.data(), ssize_t(input.size()), &out, hint);
  MallocBuffer owned(out);
  EXPECT_EQ(length == 0, out == nullptr);
  return length > 0 ? Bytes(out, out + length) : Bytes();
}

TEST(ZipUtils, GzipAndZlibOfTheSameTextInflateToIt) {
  Bytes text = readCodecFixture("text.txt");
  ASSERT_FALSE(text.empty());
  for (const char* name : {"text.txt.gz", "text.txt.zlib"}) {
    SCOPED_TRACE(name);
    Bytes packed = readCodecFixture(name);
    unsigned char* out = nullptr;
    ssize_t length = ZipUtils::inflateMemory(packed.data(), ssize_t(packed.size()), &out);
    MallocBuffer owned(out);
    ASSERT_EQ(length, ssize_t(text.size()));
    EXPECT_EQ(Bytes(out, out + length), text);
  }
  Bytes gz = readCodecFixture("text.txt.gz");
  EXPECT_TRUE(ZipUtils::isGZipBuffer(gz.data(), ssize_t(gz.size())));
  Bytes zl = readCodecFixture("text.txt.zlib");
  EXPECT_FALSE(ZipUtils::isGZipBuffer(zl.data(), ssize_t(zl.size())));
}

TEST(ZipUtils, OutputBeyondTheHintGrowsTheBufferToTheExactLength) {
  // One MiB plus 7 bytes, so the output outgrows the hint and the buffer has to grow; hints of 1
  // and 0 take the same path.
  Bytes data = test::codecPattern((1 << 20) + 7);
  Bytes packed = zlibCompress(data);
  EXPECT_EQ(inflated(packed), data);
  EXPECT_EQ(inflated(packed, 1), data);
  EXPECT_EQ(inflated(packed, 0), data);  // no hint: the default
  // A whole stream of nothing hands out no buffer (checked inside `inflated`).
  EXPECT_TRUE(inflated(zlibCompress(Bytes())).empty());
}

TEST(ZipUtils, CorruptOrTruncatedStreamsFail) {
  Bytes gz = readCodecFixture("text.txt.gz");
  Bytes zl = readCodecFixture("text.txt.zlib");
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); };
  auto flipped = [](Bytes b, size_t at) {
    b[at] ^= 0x55;
    return b;
  };
  // The same stream with the preset-dictionary flag and a dictionary id in its header.
  Bytes withDictionary = zl;
  // Keeps the FLEVEL bits of the second header byte, sets FDICT (0x20), then adds the FCHECK that
  // makes the two header bytes, read big-endian, a multiple of 31. With a first byte 0x78 and
  // FLEVEL 0xC0: 0x78E0 is 30944, 30944 % 31 is 6, and adding 25 gives 0x78F9.
  unsigned flags = (withDictionary[1] & 0xC0u) | 0x20u;
  flags |= (31 - (withDictionary[0] * 256u + flags) % 31) % 31;
  withDictionary[1] = uint8_t(flags);
  // With FDICT set, a 4-byte dictionary id follows the header; without that dictionary, inflating
  // must fail.
  withDictionary.insert(withDictionary.begin() + 2, {0, 0, 0, 1});

  // A gzip stream ends in 8 trailer bytes (CRC-32, then length), so size - 6 lands in the CRC. A
  // zlib stream ends in a 4-byte Adler-32, and a gzip header is 10 bytes.
  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"gzip cut in half", cut(gz, gz.size() / 2)},
      {"gzip without its trailer", cut(gz, gz.size() - 8)},
      {"gzip header only", cut(gz, 10)},
      {"zlib cut in half", cut(zl, zl.size() / 2)},
      {"zlib without its checksum", cut(zl, zl.size() - 4)},
      {"gzip with a damaged CRC", flipped(gz, gz.size() - 6)},
      {"zlib with a damaged checksum", flipped(zl, zl.size() - 1)},
      {"zlib with a damaged body", flipped(zl, zl.size() / 2)},
      {"zlib asking for a dictionary", withDictionary},
      {"plain text", readCodecFixture("text.txt")},
      {"a single byte", {0x78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(inflated(c.input).empty());
  }

  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  // A null input or a zero length returns 0 and clears out.
  EXPECT_EQ(ZipUtils::inflateMemory(nullptr, 10, &out), 0);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<unsigned char*>(1);
  EXPECT_EQ(ZipUtils::inflateMemory(gz.data(), 0, &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(ZipUtils, OutputIsCappedAtTheLimit) {
  const size_t limit = size_t(ZipUtils::kMaxInflatedLength);
  unsigned char* out = nullptr;

  // Exactly kMaxInflatedLength zeros inflate in full; one byte more returns 0 with no buffer
  // rather than a truncated result.
  Bytes atLimit = zlibOfZeros(limit);
  ssize_t length = ZipUtils::inflateMemory(atLimit.data(), ssize_t(atLimit.size()), &out);
  MallocBuffer owned(out);
  ASSERT_EQ(length, ssize_t(limit));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[limit - 1], 0);
  owned.reset();

  Bytes bomb = zlibOfZeros(limit + 1);
  out = reinterpret_cast<unsigned char*>(1);
  EXPECT_EQ(ZipUtils::inflateMemory(bomb.data(), ssize_t(bomb.size()), &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(ZipUtils, RecognisesContainersByTheirFirstBytes) {
  const unsigned char gzip[] = {0x1F, 0x8B};
  EXPECT_TRUE(ZipUtils::isGZipBuffer(gzip, 2));
  EXPECT_FALSE(ZipUtils::isGZipBuffer(gzip, 1));
  EXPECT_FALSE(ZipUtils::isGZipBuffer(nullptr, 2));

  Bytes plain = ccz("CCZ!", 0, 0, 1, {});
  Bytes enciphered = ccz("CCZp", 0, 0, 1, {});
  Bytes other = ccz("CCZx", 0, 0, 1, {});
  // The 16 header bytes are required, so 15 are refused; CCZ! and CCZp are recognised, and another
  // fourth byte is not.
  EXPECT_TRUE(ZipUtils::isCCZBuffer(plain.data(), 16));
  EXPECT_TRUE(ZipUtils::isCCZBuffer(enciphered.data(), 16));
  EXPECT_FALSE(ZipUtils::isCCZBuffer(plain.data(), 15));
  EXPECT_FALSE(ZipUtils::isCCZBuffer(other.data(), 16));
}

TEST(ZipUtils, PlainCCZUpToVersion2Inflates) {
  Bytes text = readCodecFixture("text.txt");
  Bytes body = zlibCompress(text);
  for (uint16_t version : {0, 1, 2}) {
    Bytes container = ccz("CCZ!", 0, version, uint32_t(text.size()), body);
    unsigned char* out = nullptr;
    int length = ZipUtils::inflateCCZBuffer(container.data(), ssize_t(container.size()), &out);
    MallocBuffer owned(out);
    ASSERT_EQ(length, int(text.size())) << "version " << version;
    EXPECT_EQ(Bytes(out, out + length), text);
  }
}

TEST(ZipUtils, BadCCZContainersFail) {
  Bytes text = readCodecFixture("text.txt");
  Bytes body = zlibCompress(text);
  uint32_t size = uint32_t(text.size());
  Bytes cutBody(body.begin(), body.begin() + body.size() / 2);
  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"CCZ! version 3", ccz("CCZ!", 0, 3, size, body)},
      {"CCZ! compression type 1", ccz("CCZ!", 1, 0, size, body)},
      {"CCZp version 1", ccz("CCZp", 0, 1, size, body)},
      {"unknown signature", ccz("CCZx", 0, 0, size, body)},
      {"not CC", ccz("XCZ!", 0, 0, size, body)},
      {"header only", ccz("CCZ!", 0, 0, size, {})},
      {"shorter than a header", Bytes(body.begin(), body.begin() + 15)},
      {"truncated body", ccz("CCZ!", 0, 2, size, cutBody)},
      {"body longer than declared", ccz("CCZ!", 0, 2, size - 1, body)},
      {"body shorter than declared", ccz("CCZ!", 0, 2, size + 1, body)},
      {"declared length zero", ccz("CCZ!", 0, 2, 0, body)},
      {"declared length past the limit",
       ccz("CCZ!", 0, 2, uint32_t(ZipUtils::kMaxInflatedLength) + 1, body)},
      {"declared length 4 GiB - 1", ccz("CCZ!", 0, 2, 0xFFFFFFFF, body)},
      {"garbage body", ccz("CCZ!", 0, 2, size, text)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    // Every bad container returns -1 and leaves out null; a declared length off by one either way
    // fails, as do zero and anything past kMaxInflatedLength.
    EXPECT_EQ(ZipUtils::inflateCCZBuffer(c.input.data(), ssize_t(c.input.size()), &out), -1);
    EXPECT_EQ(out, nullptr);
  }
}

// Headers and hints that promise far more than the data holds cost no more memory than
// the data gives: the output grows with what is inflated.
TEST(ZipUtils, LyingLengthsAreNotAllocated) {
  const Bytes text = readCodecFixture("text.txt");
  const Bytes body = zlibCompress(text);
  const Bytes tiny = zlibCompress(Bytes(8, 7));
  const uint32_t quarterGiB = uint32_t(ZipUtils::kMaxInflatedLength);
  struct Case {
    const char* name;
    std::function<ssize_t(unsigned char** out)> run;
    ssize_t expected;
  };
  const Bytes headerOnly = ccz("CCZ!", 0, 2, quarterGiB, {});
  const Bytes tinyBody = ccz("CCZ!", 0, 2, quarterGiB, tiny);
  const Bytes realBody = ccz("CCZ!", 0, 2, quarterGiB, body);
  const Case cases[] = {
      {"16-byte CCZ declaring 256 MiB",
       [&](unsigned char** out) {
         return ssize_t(ZipUtils::inflateCCZBuffer(headerOnly.data(), 16, out));
       },
       -1},
      {"CCZ declaring 256 MiB over 16 bytes of zlib",
       [&](unsigned char** out) {
         return ssize_t(ZipUtils::inflateCCZBuffer(tinyBody.data(), ssize_t(tinyBody.size()), out));
       },
       -1},
      {"CCZ declaring 256 MiB over a real body",
       [&](unsigned char** out) {
         return ssize_t(ZipUtils::inflateCCZBuffer(realBody.data(), ssize_t(realBody.size()), out));
       },
       -1},
      {"a 64 MiB hint for 16 bytes of zlib",
       [&](unsigned char** out) {
         return ZipUtils::inflateMemoryWithHint(tiny.data(), ssize_t(tiny.size()), out,
                                                ssize_t(64) << 20);
       },
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char* out = nullptr;
    // The largest allocation is read before MallocBuffer takes out, and it must stay under 1 MiB
    // although the header or hint asks for far more.
    test::AllocationProbe probe;
    EXPECT_EQ(c.run(&out), c.expected);
    const size_t largest = probe.largest();
    MallocBuffer owned(out);
    EXPECT_EQ(out == nullptr, c.expected < 0);
    if (test::AllocationProbe::available()) {
      EXPECT_LT(largest, size_t(1) << 20);
    }
  }
  // The results are checked in every build; only the size bound needs the probe, so the test is
  // marked skipped afterwards where the probe is unavailable.
  if (!test::AllocationProbe::available()) {
    GTEST_SKIP() << "allocation sizes are measured in the sanitizer build only";
  }
}

class EncipheredCCZ : public ::testing::Test {
 protected:
  // The key parts tools/fixtures/make_codec_fixtures.py enciphered pattern.cczp with.
  void SetUp() override {
    ZipUtils::setPvrEncryptionKey(0x0BADF00D, 0x5EED1234, 0xC0FFEE00, 0x13579BDF);
  }
  // Zeroing the key keeps tests outside this fixture from inflating with it.
  void TearDown() override { ZipUtils::setPvrEncryptionKey(0, 0, 0, 0); }
};

TEST_F(EncipheredCCZ, DeciphersWithTheToolsKeyStreamAndLeavesTheInputAlone) {
  Bytes container = readCodecFixture("pattern.cczp");
  // The container must reach past the header and 512 four-byte words, into the sparse part; the
  // input must also be unchanged by the call.
  ASSERT_GT(container.size(), 16u + 512 * 4) << "the sparse part of the cipher must be reached";
  Bytes before = container;
  unsigned char* out = nullptr;
  int length = ZipUtils::inflateCCZBuffer(container.data(), ssize_t(container.size()), &out);
  MallocBuffer owned(out);
  ASSERT_EQ(length, 8000);
  EXPECT_EQ(Bytes(out, out + length), test::codecPattern(8000));
  EXPECT_EQ(container, before);
}

TEST_F(EncipheredCCZ, AnotherKeyGivesNothing) {
  ZipUtils::setPvrEncryptionKey(1, 2, 3, 4);
  Bytes container = readCodecFixture("pattern.cczp");
  unsigned char* out = nullptr;
  EXPECT_EQ(ZipUtils::inflateCCZBuffer(container.data(), ssize_t(container.size()), &out), -1);
  EXPECT_EQ(out, nullptr);
}

TEST_F(EncipheredCCZ, CipherTouchesTheFirst512WordsThenEvery64th) {
  // 705 zero words: 512 fully touched, then strides of 64, so the sparse words touched are 512,
  // 576, 640 and 704.
  std::vector<unsigned int> words(512 + 64 * 3 + 1, 0);
  ZipUtils::ccDecodeEncodedPvr(words.data(), ssize_t(words.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    bool touched = i < 512 || (i - 512) % 64 == 0;
    if (!touched) {
      EXPECT_EQ(words[i], 0u) << "word " << i;
    }
  }
  EXPECT_NE(words[0], 0u);
  EXPECT_NE(words[576], 0u);
  // A second pass restores every zero, so the same call both enciphers and deciphers.
  ZipUtils::ccDecodeEncodedPvr(words.data(), ssize_t(words.size()));
  EXPECT_EQ(words, std::vector<unsigned int>(words.size(), 0));
}

}  // namespace
