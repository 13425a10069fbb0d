/*
 * Checks base64Decode and base64Encode, which answer a length and hand back a buffer through an
 * out parameter that MallocBuffer then holds. The cases cover padding, line breaks, spaces, NUL
 * and other stray bytes, a round trip of every byte value, and a wrapped base64 text of a gzip
 * fixture that must decode and inflate to the plain fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec/CodecFixtures.h"
#include "kite/base/ZipUtils.h"
#include "kite/base/base64.h"

namespace {

using test::Bytes;
using test::MallocBuffer;

// Decodes `text` into `bytes` and answers the length base64Decode gave.
int decode(const std::string& text, Bytes* bytes) {
  // Primed with a non-null marker, so the check below proves the decoder set out to null rather
  // than leaving it.
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  int length = kite::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                  unsigned(text.size()), &out);
  MallocBuffer owned(out);
  // A zero length must come with a null buffer, and any other length with a real one.
  EXPECT_EQ(length == 0, out == nullptr) << text;
  // A negative length is taken as no bytes.
  bytes->assign(out, out + (length > 0 ? length : 0));
  return length;
}

std::string encode(const std::string& data) {
  char* out = reinterpret_cast<char*>(1);
  int length = kite::base64Encode(reinterpret_cast<const unsigned char*>(data.data()),
                                  unsigned(data.size()), &out);
  MallocBuffer owned(reinterpret_cast<unsigned char*>(out));
  if (length == 0) {
    EXPECT_EQ(out, nullptr);
    return "";
  }
  // The encoded text is NUL-terminated right after its length characters.
  EXPECT_EQ(out[length], '\0');
  return std::string(out, size_t(length));
}

// Stray characters are skipped, so "QU\nJD" and " Q U J D " both decode to "ABC". In "QUJDQUI" the
// trailing unfinished group "QUI" has no "=" and is dropped, leaving "ABC".
TEST(Base64, DecodesTextAroundPaddingAndNoise) {
  struct Case {
    std::string text;
    std::string bytes;  // empty: decodes to nothing (0 and a null buffer)
  } cases[] = {
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"Q===", ""},  // one pending character is an error
      {"QQ", ""},    // an unfinished group without "=" is dropped
      {"QUJDQUI", "ABC"},
      {"QU\nJD", "ABC"},
      {"QUJD\r\nQQ==\r\n", "ABCA"},
      {" Q U J D ", "ABC"},
      {std::string("QU\0JD", 5), "ABC"},
      {"QQ==QUJD", "A"},  // the first "=" ends the text
      {"=QUJD", ""},
      {"", ""},
      {"!!!!", ""},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYg==", "foob"},
      {"/+/+", "\xff\xef\xfe"},
  };
  for (const Case& c : cases) {
    Bytes bytes;
    int length = decode(c.text, &bytes);
    EXPECT_EQ(length, int(c.bytes.size())) << c.text;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.text;
  }
}

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryByte) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foob"), "Zm9vYg==");
  EXPECT_EQ(encode("ABC"), "QUJD");

  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(char(i));
  // Lengths 1, 2 and 3 cover both padding forms and none; 255 and 256 cover long inputs.
  for (size_t length : {1u, 2u, 3u, 255u, 256u}) {
    std::string data = all.substr(0, length);
    Bytes back;
    decode(encode(data), &back);
    EXPECT_EQ(std::string(back.begin(), back.end()), data) << length;
  }
}

TEST(Base64, ToolWrappedGzipTextDecodesAndInflates) {
  Bytes text = test::readCodecFixture("text.txt.gz.b64");
  // The fixture is wrapped over several lines, which the decoder must skip.
  ASSERT_NE(std::string(text.begin(), text.end()).find('\n'), std::string::npos);
  Bytes gz;
  decode(std::string(text.begin(), text.end()), &gz);
  EXPECT_EQ(gz, test::readCodecFixture("text.txt.gz"));

  unsigned char* out = nullptr;
  // inflateMemory hands back a buffer through out, and its answer is used as that buffer's length.
  ssize_t length = kite::ZipUtils::inflateMemory(gz.data(), ssize_t(gz.size()), &out);
  MallocBuffer owned(out);
  EXPECT_EQ(Bytes(out, out + length), test::readCodecFixture("text.txt"));
}

}  // namespace
