/*
 * Checks the XXTEA helpers and the file layer's handling of enciphered files. The free functions
 * encrypt and decrypt wrap xxteaEncrypt and xxteaDecrypt as string calls and free the buffers
 * those return. The XXTEA tests fix the format: a trailing length word, output of whole 32-bit
 * words plus one, and a key cut or zero-padded to 16 bytes. FileCipherTest installs a 10-byte key
 * and a 16-byte tag, then stores files through encipherData and reads them back. It checks that a
 * 20-byte marker, the tag enciphered under itself, leads each stored file, that the key depends on
 * the path, and that damaged files read as null with a log line.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "kite/base/BuildSettings.h"
#include "kite/base/XXTEA.h"

namespace {

using test::toString;

// Lower-case hex, two digits per byte, high nibble first: byte 0xAB gives "ab".
std::string hex(const unsigned char* bytes, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

using test::bytesOf;

// A null buffer from xxteaEncrypt becomes an empty string, so an empty return cannot tell failure
// from empty output.
std::string encrypt(const std::string& plain, const std::string& key) {
  std::size_t length = 0;
  unsigned char* out =
      kite::xxteaEncrypt(bytesOf(plain), plain.size(), bytesOf(key), key.size(), &length);
  std::string result = out ? std::string(reinterpret_cast<char*>(out), length) : "";
  std::free(out);
  return result;
}

// Deciphers; nullopt-like "failed" flag through the return pair.
std::pair<bool, std::string> decrypt(const std::string& cipher, const std::string& key) {
  std::size_t length = 0;
  unsigned char* out =
      kite::xxteaDecrypt(bytesOf(cipher), cipher.size(), bytesOf(key), key.size(), &length);
  // A null buffer means the body was rejected; only this path reports false.
  if (!out) return {false, ""};
  // Reads out[length], one byte past the plain text, so the deciphered buffer must hold at least
  // length + 1 bytes.
  EXPECT_EQ(out[length], 0) << "plain bytes are followed by a zero";
  std::string result(reinterpret_cast<char*>(out), length);
  std::free(out);
  return {true, result};
}

// Answers computed with an independent XXTEA implementation using the same length-word
// convention.
TEST(XXTEA, MatchesKnownAnswers) {
  // The tag enciphered with itself as key is the 20-byte marker that FileCipherTest expects at the
  // start of each stored file.
  std::string tag = "TAVRIN-GAME-SIGN";
  std::string marker = encrypt(tag, tag);
  EXPECT_EQ(hex(bytesOf(marker), marker.size()), "df68a2d2f1835c541688fd49d9a894dd96830028");

  std::string body = encrypt("hello world, xxtea check 12345", "k7Qm2xVp9RMain.lua");
  EXPECT_EQ(hex(bytesOf(body), body.size()),
            "add86ad9a397b1d83fc50691014801fb293b52740484f2f038c515e48291c04e32d7eaea");
}

TEST(XXTEA, RoundTripsEveryTailLength) {
  std::string key = "0123456789abcdefIGNORED";
  // The lengths cover every remainder modulo 4, around 4, 8 and 64, and a long input.
  for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 63u, 64u, 65u, 1000u}) {
    std::string plain;
    // The byte values wrap modulo 256; because 37 is odd, the 1000-byte input includes a zero
    // byte.
    for (std::size_t i = 0; i < length; ++i) plain += char(i * 37 + 11);
    std::string cipher = encrypt(plain, key);
    // Whole words plus one length word: 5 bytes gives (5 + 3) / 4 = 2 words, plus 1, so 12 bytes.
    EXPECT_EQ(cipher.size(), 4 * ((length + 3) / 4 + 1)) << length;
    auto [ok, back] = decrypt(cipher, key);
    EXPECT_TRUE(ok) << length;
    EXPECT_EQ(back, plain) << length;
  }
}

TEST(XXTEA, OnlyTheFirstSixteenKeyBytesCount) {
  // This key has 19 bytes, and only the first 16 take part, so both keys below decipher the text.
  std::string cipher = encrypt("some plain text", "0123456789abcdefXYZ");
  EXPECT_TRUE(decrypt(cipher, "0123456789abcdef").first);
  EXPECT_TRUE(decrypt(cipher, "0123456789abcdefOTHER").first);
  // A short key is padded with zero bytes.
  std::string shortKey = encrypt("some plain text", "abc");
  // Succeeds only because "abc" was padded with zeros, which the explicit six-byte key matches.
  EXPECT_EQ(decrypt(shortKey, std::string("abc\0\0\0", 6)).second, "some plain text");
}

TEST(XXTEA, LengthWordMustLieWithinTheLastBodyWord) {
  const std::string key = "length-word-key!";
  // Values outside that range, including 0 and 0xFFFFFFFF, must make decrypt return null.
  const std::size_t n = 4;  // three data words and the length word: 4n - 7 = 9 ... 4n - 4 = 12
  struct Case {
    std::uint32_t lengthWord;
    bool accepted;
  } cases[] = {{8, false}, {9, true}, {12, true}, {13, false}, {0, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    std::uint32_t words[n] = {0x64636261, 0x68676665, 0x6C6B6A69, c.lengthWord};
    // The words are enciphered directly so that any length word can be planted; the check falls to
    // xxteaDecrypt after deciphering.
    kite::xxteaEncipherWords(words, n, bytesOf(key), key.size());
    // The cipher bytes are the words in host memory order.
    std::string cipher(reinterpret_cast<const char*>(words), sizeof words);
    auto [ok, plain] = decrypt(cipher, key);
    EXPECT_EQ(ok, c.accepted) << "length word " << c.lengthWord;
    if (ok) {
      // An accepted length word cuts the plain text to that many data bytes: 9 gives "abcdefghi".
      EXPECT_EQ(plain, std::string("abcdefghijkl").substr(0, c.lengthWord));
    }
  }
}

TEST(XXTEA, RejectsBodiesShorterThanTwoWords) {
  // 0, 3 and 4 bytes are all fewer than two 32-bit words, so none can hold data plus a length
  // word.
  for (std::string body : {std::string(), std::string("abc"), std::string("abcd")}) {
    EXPECT_FALSE(decrypt(body, "key").first) << body.size();
  }
  EXPECT_EQ(encrypt("", "key"), "");
}

class FileCipherTest : public test::FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    // Every test in this fixture starts with the cipher on: a 10-byte key, shorter than 16, and a
    // 16-byte tag.
    _files->setXXTEAKeyAndSign(kKey, 10, kTag, 16);
  }

  // The file enciphered for `keyPath`, stored at `storedAt`.
  std::string storeEnciphered(const std::string& plain, const std::string& keyPath,
                              const std::string& storedAt) {
    // keyPath selects the per-file key, so the file reads back only where storedAt ends like
    // keyPath.
    kite::Data data = _files->encipherData(bytesOf(plain), ssize_t(plain.size()), keyPath);
    return writeFile(storedAt, toString(data));
  }

  static constexpr const char* kKey = "Q9x!k2Lm7Z";
  static constexpr const char* kTag = "TAVRIN-GAME-SIGN";
};

TEST_F(FileCipherTest, EncipheredFilesReadAsPlain) {
  std::string path = bundlePath("LuaScript/Main.lua");
  std::string plain = "print('hello')\n";
  storeEnciphered(plain, path, path);
  std::string stored = readFile(path);
  // For the 15-byte script the body is 4 * ((15 + 3) / 4 + 1) = 20 bytes, so the file holds 40
  // bytes with the marker.
  ASSERT_EQ(stored.size(), 20u + 4 * ((plain.size() + 3) / 4 + 1));
  EXPECT_EQ(stored.substr(0, 20), encrypt(kTag, kTag));

  EXPECT_EQ(toString(_files->getDataFromFile(path)), plain);
  EXPECT_EQ(_files->getStringFromFile("LuaScript/Main.lua"), plain);

  // The raw reader gives the stored bytes.
  ssize_t size = 0;
  // getFileData returns the stored bytes without deciphering them, in a buffer the caller frees.
  unsigned char* raw = _files->getFileData(path, "rb", &size);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), std::size_t(size)), stored);
  std::free(raw);
}

TEST_F(FileCipherTest, PathKeyTakesSixOfTheLastEightCharacters) {
  const std::string plain = "the same text for every path";
  // Enciphered for .../abcdefgh: the key is the base key + "abcdef" (16 bytes).
  std::string cipher =
      toString(_files->encipherData(bytesOf(plain), ssize_t(plain.size()), "/any/folder/abcdefgh"));
  struct Case {
    const char* storedAt;
    bool readable;
  } cases[] = {
      {"x/abcdefgh", true},  {"other/abcdefYZ", true},  // differs only in the last two characters
      {"x/abcdeZgh", false},                            // third from the end
      {"x/Zbcdefgh", false},                            // eighth from the end
      {"x/abcdefg", false},                             // a shorter tail shifts the key
  };
  for (const Case& c : cases) {
    std::string path = writeFile(c.storedAt, cipher);
    // Failures are logged to standard output, which is captured so the test can check that the
    // path appears.
    testing::internal::CaptureStdout();
    kite::Data data = _files->getDataFromFile(path);
    std::string logged = testing::internal::GetCapturedStdout();
    if (c.readable) {
      EXPECT_EQ(toString(data), plain) << c.storedAt;
      EXPECT_EQ(logged, "") << c.storedAt;
    } else {
      EXPECT_TRUE(data.isNull()) << c.storedAt;
      EXPECT_NE(logged.find(path), std::string::npos) << "the log names the file: " << logged;
    }
  }
}

TEST_F(FileCipherTest, DamagedEncipheredFilesFailWithoutCrashing) {
  std::string plain(1000, 'p');
  std::string path = bundlePath("Config/Config.lua");
  std::string good = toString(_files->encipherData(bytesOf(plain), 1000, path));
  // Each damaged variant keeps the marker, so the reader tries to decipher and must fail.
  std::string marker = good.substr(0, 20);

  std::vector<std::pair<const char*, std::string>> damaged = {
      {"marker alone", marker},
      {"marker and one word", marker + "abcd"},
      {"truncated by a word", good.substr(0, good.size() - 4)},
      {"truncated by a byte", good.substr(0, good.size() - 1)},
      {"extended by a word", good + "WXYZ"},
  };
  // Every case overwrites the same path; both readers must return empty and log "cannot decipher"
  // with the path.
  for (const auto& [what, bytes] : damaged) {
    writeFile(path, bytes);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(_files->getDataFromFile(path).isNull()) << what;
    EXPECT_EQ(_files->getStringFromFile(path), "") << what;
    std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("cannot decipher " + path), std::string::npos) << what << ": " << logged;
  }
}

TEST_F(FileCipherTest, MarkerIsComparedInFull) {
  std::string marker = encrypt(kTag, kTag);
  ASSERT_EQ(marker.size(), 20u);
  // Every byte of the marker counts, including those after a zero byte in it.
  for (std::size_t i : {std::size_t(0), std::size_t(17), std::size_t(19)}) {
    std::string notMarked = marker + std::string(40, 'x');
    // XOR with 0x5A changes the byte, so the marker no longer matches and the file is passed
    // through as plain.
    notMarked[i] = char(notMarked[i] ^ 0x5A);
    std::string path = writeFile("plain/file" + std::to_string(i), notMarked);
    EXPECT_EQ(toString(_files->getDataFromFile(path)), notMarked) << "byte " << i;
  }
  // Shorter than the marker, or with the cipher off: passed through.
  std::string path = writeFile("plain/short", marker.substr(0, 19));
  EXPECT_EQ(toString(_files->getDataFromFile(path)), marker.substr(0, 19));
  std::string body = toString(_files->encipherData(bytesOf(std::string("abc")), 3, path));
  writeFile(path, body);
  // A null key of length 0 turns the cipher off, so even a marked body is returned as stored.
  _files->setXXTEAKeyAndSign(nullptr, 0, kTag, 16);
  EXPECT_EQ(toString(_files->getDataFromFile(path)), body);
}

TEST_F(FileCipherTest, TextReadsStopAtTheFirstZeroByte) {
  std::string path = writeFile("bundle/text.txt", std::string("before\0after", 12));
  // The file has a zero at index 6; getStringFromFile stops there, while getDataFromFile returns
  // all 12 bytes.
  EXPECT_EQ(_files->getStringFromFile("text.txt"), "before");
  EXPECT_EQ(toString(_files->getDataFromFile("text.txt")).size(), 12u);
}

TEST_F(FileCipherTest, MissingAndEmptyFilesGiveNull) {
  writeFile("bundle/empty.txt", "");
  EXPECT_TRUE(_files->getDataFromFile("empty.txt").isNull());
  EXPECT_TRUE(_files->getDataFromFile("missing.txt").isNull());
  EXPECT_TRUE(_files->getDataFromFile("").isNull());
  // getFileData starts from -1 to show that it sets size to 0 even when the file is missing.
  ssize_t size = -1;
  unsigned char* raw = _files->getFileData("missing.txt", "rb", &size);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(size, 0);
  raw = _files->getFileData("empty.txt", "rb", &size);
  // An empty file yields a non-null buffer that still needs freeing, unlike getDataFromFile, which
  // gives null.
  EXPECT_NE(raw, nullptr);
  EXPECT_EQ(size, 0);
  std::free(raw);
}

}  // namespace
