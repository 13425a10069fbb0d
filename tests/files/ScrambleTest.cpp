/*
 * Checks the resource scrambling in FileUtils. encodeResourceData puts a 7-byte header in front of
 * the data and XORs both with a key chosen by the file's size class; decodeResourceData and
 * getDataFromFile take it off again. The fixture sets the scramble key before each test. The
 * expected stored bytes are built by hand, so the format itself is pinned down. Files whose header
 * does not match the current key and size come back unchanged. The last tests fix the order in
 * which scrambling and encipherData's layer come off, and show that the use-code flag and the
 * folder list are only stored.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "FileTestSupport.h"
#include "kite/base/BuildSettings.h"

namespace {

using kite::FileUtils;
using test::toString;

using test::bytesOf;

// Returns the stored form of plain. The buffer from encodeResourceData is copied into the string
// and released with std::free. size receives the stored length, which is the input length plus the
// 7-byte header.
std::string scramble(const std::string& plain) {
  ssize_t size = 0;
  unsigned char* out = FileUtils::encodeResourceData(bytesOf(plain), ssize_t(plain.size()), &size);
  std::string result(reinterpret_cast<char*>(out), std::size_t(size));
  std::free(out);
  return result;
}

// Builds a deterministic, non-constant pattern: byte i is (i*131+7)%251, so bytes 0, 1 and 2 are
// 7, 138 and 18. Unlike a repeated character, any misplaced key byte changes the output.
std::string plainOfLength(std::size_t length) {
  std::string plain(length, '\0');
  for (std::size_t i = 0; i < length; ++i) plain[i] = char((i * 131 + 7) % 251);
  return plain;
}

class ScrambleTest : public test::FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    // Runs after the base SetUp, so every test here scrambles with kKey. The small size class uses
    // this key with a suffix appended, as the next test builds it.
    FileUtils::setResourceCodeKey(kKey);
  }
  static constexpr const char* kKey = "Rk3vP0qWz";
};

// The stored form worked out by hand from the format: a 7-byte header and the body, both
// XORed with the key of the file's size class.
TEST_F(ScrambleTest, SizeClassBoundaryAt4103And4104Bytes) {
  const std::string& smallHeader = kite::build::resourceSmallHeader();
  const std::string& largeHeader = kite::build::resourceLargeHeader();
  ASSERT_EQ(smallHeader.size(), 7u);
  ASSERT_EQ(largeHeader.size(), 7u);

  // 4096 plain bytes fall in the small class. The key is kKey followed by "4096", 13 bytes in all.
  // Header byte i uses key byte i, and body byte i uses key byte i % 13.
  std::string small = plainOfLength(4096);  // 4,103 bytes stored
  std::string smallKey = std::string(kKey) + "4096";
  std::string expectedSmall(4103, '\0');
  for (std::size_t i = 0; i < 7; ++i) expectedSmall[i] = char(smallHeader[i] ^ smallKey[i]);
  for (std::size_t i = 0; i < 4096; ++i) {
    expectedSmall[7 + i] = char(small[i] ^ smallKey[i % smallKey.size()]);
  }
  EXPECT_EQ(scramble(small), expectedSmall);

  // One more byte moves the file to the large class, which is keyed by a single byte. 4097 =
  // 16*255 + 17, so 17 + 1 = 18 is XORed into every header and body byte.
  std::string large = plainOfLength(4097);  // 4,104 bytes stored: 4097 mod 255 + 1 = 18
  std::string expectedLarge(4104, '\0');
  for (std::size_t i = 0; i < 7; ++i) expectedLarge[i] = char(largeHeader[i] ^ 18);
  for (std::size_t i = 0; i < 4097; ++i) expectedLarge[7 + i] = char(large[i] ^ 18);
  EXPECT_EQ(scramble(large), expectedLarge);

  // Both hand-built stored forms, written into the bundle, must be decoded by getDataFromFile back
  // to the plain text they came from.
  for (const std::string* stored : {&expectedSmall, &expectedLarge}) {
    std::string path = writeFile("bundle/Image/boundary.bin", *stored);
    kite::Data data = _files->getDataFromFile("Image/boundary.bin");
    EXPECT_EQ(toString(data), stored == &expectedSmall ? small : large);
    EXPECT_EQ(data.getBytes()[data.getSize()], 0) << "a zero byte follows the result";
  }
}

TEST_F(ScrambleTest, RoundTripsAcrossSizes) {
  // Covers empty input, lengths around the 9-byte key, and both sides of the 4096/4097 class
  // boundary. Every stored size must be the plain size plus the 7-byte header.
  for (std::size_t length : {0u, 1u, 9u, 10u, 100u, 4095u, 4096u, 4097u, 4098u, 20000u}) {
    std::string plain = plainOfLength(length);
    std::string stored = scramble(plain);
    ASSERT_EQ(stored.size(), length + 7);
    ssize_t size = 0;
    // decodeResourceData takes a writable pointer, so the stored bytes are first copied into a
    // malloc'd buffer. The pointer it returns is the one freed afterwards.
    auto* buffer = static_cast<unsigned char*>(std::malloc(stored.size()));
    std::memcpy(buffer, stored.data(), stored.size());
    unsigned char* plainBytes =
        FileUtils::decodeResourceData(buffer, ssize_t(stored.size()), &size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plainBytes), std::size_t(size)), plain) << length;
    std::free(plainBytes);
  }
}

TEST_F(ScrambleTest, UnmatchedHeadersPassThroughByteForByte) {
  std::string stored = scramble(plainOfLength(500));
  // Flipping one bit in the first, middle or last header byte must make the reader hand back the
  // file's bytes unchanged, with nothing decoded.
  for (std::size_t i : {0u, 3u, 6u}) {
    std::string changed = stored;
    changed[i] = char(changed[i] ^ 1);
    writeFile("bundle/changed.bin", changed);
    EXPECT_EQ(toString(_files->getDataFromFile("changed.bin")), changed) << "byte " << i;
  }
  // Under another key, or at another size, the header does not match.
  FileUtils::setResourceCodeKey("other-key");
  writeFile("bundle/other.bin", stored);
  EXPECT_EQ(toString(_files->getDataFromFile("other.bin")), stored);
  // Restores the fixture key so that the cut-file check below is keyed like the rest of the test.
  FileUtils::setResourceCodeKey(kKey);
  // A large file cut to the small size class carries the wrong class's header.
  std::string cut = scramble(plainOfLength(4097)).substr(0, 4103);
  writeFile("bundle/cut.bin", cut);
  EXPECT_EQ(toString(_files->getDataFromFile("cut.bin")), cut);
  // Shorter than a header.
  writeFile("bundle/tiny.bin", "abcdef");
  EXPECT_EQ(toString(_files->getDataFromFile("tiny.bin")), "abcdef");
}

TEST_F(ScrambleTest, LayersComeOffInOrder) {
  const std::string key = "C1pherKey0";
  // Sets a 10-byte key and a 16-byte sign for encipherData and the deciphering readers. path is a
  // full bundle path, used both to encipher and to read back.
  _files->setXXTEAKeyAndSign(key.data(), 10, "TAVRIN-GAME-SIGN", 16);
  std::string plain = "local config = { version = 3 }\n";
  std::string path = bundlePath("Config/Config.lua");

  // Scrambled, then enciphered: both layers come off.
  std::string scrambled = scramble(plain);
  // getStringFromFile deciphers first and then descrambles the result, so this order yields the
  // plain text.
  writeFile(path,
            toString(_files->encipherData(bytesOf(scrambled), ssize_t(scrambled.size()), path)));
  EXPECT_EQ(_files->getStringFromFile("Config/Config.lua"), plain);

  // Enciphered, then scrambled: only the scrambling comes off; nothing is deciphered after it.
  std::string enciphered =
      toString(_files->encipherData(bytesOf(plain), ssize_t(plain.size()), path));
  // Only the outer scramble comes off; the enciphered bytes beneath are returned as they are.
  writeFile(path, scramble(enciphered));
  EXPECT_EQ(toString(_files->getDataFromFile(path)), enciphered);

  // The raw reader never undoes a layer.
  ssize_t size = 0;
  unsigned char* raw = _files->getFileData(path, "rb", &size);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), std::size_t(size)), scramble(enciphered));
  std::free(raw);
}

TEST_F(ScrambleTest, UseCodeFlagAndFoldersAreStoredOnly) {
  // The flag reads false at the start. Turning it back off before the read shows that the
  // descrambling below does not depend on it.
  EXPECT_FALSE(FileUtils::isUseResourceCode());
  FileUtils::setUseResourceCode(true);
  EXPECT_TRUE(FileUtils::isUseResourceCode());
  FileUtils::setUseResourceCode(false);
  std::string plain = plainOfLength(64);
  writeFile("bundle/coded.bin", scramble(plain));
  EXPECT_EQ(toString(_files->getDataFromFile("coded.bin")), plain) << "descrambled regardless";

  // Counted against the size beforehand, so the check holds whatever the list already holds.
  // Additions go to the end in call order.
  std::size_t before = FileUtils::getResourceCodeFolders().size();
  FileUtils::addResourceCodeFolder("Config/");
  FileUtils::addResourceCodeFolder("LuaScript/");
  ASSERT_EQ(FileUtils::getResourceCodeFolders().size(), before + 2);
  EXPECT_EQ(FileUtils::getResourceCodeFolders().back(), "LuaScript/");
}

}  // namespace
