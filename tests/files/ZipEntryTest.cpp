/*
 * Checks reading one entry out of a zip archive through `_files->getFileDataFromZip`. Each test
 * builds its archives with minizip's writer, then may damage them or patch their size fields. It
 * reads entries back through `read`, which records the reader's stdout in `_logged`. The cases
 * cover stored, deflated and empty entries, wrong names and paths, a bad CRC, cut or overwritten
 * archives, and headers that claim sizes the archive cannot hold. For those last headers, an
 * `AllocationProbe` also bounds the largest allocation the reader makes.
 */
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FileTestSupport.h"
#include "support/AllocationProbe.h"

namespace {

struct Entry {
  std::string name;
  std::string bytes;
  // Passed straight to `zipOpenNewFileInZip` as the compression method; 0 stores the bytes
  // verbatim.
  int method;  // 0 stored, Z_DEFLATED
};

// Writes a zip archive with minizip's writer.
bool writeZip(const std::string& path, const std::vector<Entry>& entries) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const Entry& entry : entries) {
    zip_fileinfo info{};
    // Chaining on `ok` skips every later call once one step fails, but the loop still runs to the
    // end.
    ok = ok && zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   entry.method, Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, entry.bytes.data(), unsigned(entry.bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // `zipClose` is evaluated before `ok`, so the handle is closed even after a failed entry.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

class ZipEntryTest : public test::FileLayerTest {
 protected:
  // The entry's bytes, or nullopt-like {false, ""} with the log line.
  std::pair<bool, std::string> read(const std::string& zip, const std::string& name) {
    // Starting at -1 lets the `EXPECT_EQ(size, 0)` below prove that the reader wrote 0 on failure.
    ssize_t size = -1;
    // Each call replaces `_logged`, so a log check only sees the most recent read.
    testing::internal::CaptureStdout();
    unsigned char* bytes = _files->getFileDataFromZip(zip, name, &size);
    _logged = testing::internal::GetCapturedStdout();
    if (!bytes) {
      EXPECT_EQ(size, 0);
      return {false, ""};
    }
    std::string result(reinterpret_cast<char*>(bytes), std::size_t(size));
    // The copy is taken first; the buffer is then released with `free`.
    std::free(bytes);
    return {true, result};
  }
  std::string _logged;
};

TEST_F(ZipEntryTest, ReadsStoredAndDeflatedEntries) {
  std::string text(5000, 'z');
  // Every seventh byte becomes a letter, so the entry is not a single run of 'z'.
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = char('a' + i % 26);
  std::string zip = _root + "pack.zip";
  ASSERT_TRUE(writeZip(zip, {{"Config/a.txt", "stored entry", 0},
                             {"Image/b.bin", text, Z_DEFLATED},
                             {"empty.txt", "", Z_DEFLATED}}));
  EXPECT_EQ(read(zip, "Config/a.txt"), std::make_pair(true, std::string("stored entry")));
  EXPECT_EQ(read(zip, "Image/b.bin"), std::make_pair(true, text));
  EXPECT_EQ(read(zip, "empty.txt"), std::make_pair(true, std::string()));

  EXPECT_FALSE(read(zip, "config/a.txt").first) << "names are case-sensitive";
  EXPECT_NE(_logged.find("config/a.txt"), std::string::npos) << _logged;
  EXPECT_FALSE(read(zip, "missing").first);
  EXPECT_FALSE(read("", "Config/a.txt").first);
  EXPECT_FALSE(read(_root + "nothing.zip", "Config/a.txt").first);
  EXPECT_NE(_logged.find(_root + "nothing.zip"), std::string::npos) << _logged;
}

TEST_F(ZipEntryTest, EntryWithBadCrcFails) {
  std::string zip = _root + "crc.zip";
  const std::string good = "GOOD-ENTRY-CONTENT";
  const std::string bad = "BAD-ENTRY-CONTENT!";
  ASSERT_TRUE(writeZip(zip, {{"good.txt", good, 0}, {"bad.txt", bad, 0}}));
  std::string bytes = readFile(zip);
  std::size_t at = bytes.find(bad);
  ASSERT_NE(at, std::string::npos);
  // The entry is stored, so its text appears verbatim in the file and `find` can locate it.
  // Changing one byte leaves the recorded CRC stale, so only `bad.txt` should fail to read.
  bytes[at + 4] = 'X';  // stored data changed, CRC left as it was
  writeFile(zip, bytes);

  EXPECT_EQ(read(zip, "good.txt"), std::make_pair(true, good));
  EXPECT_FALSE(read(zip, "bad.txt").first);
  EXPECT_NE(_logged.find("bad.txt"), std::string::npos);
  EXPECT_NE(_logged.find("CRC"), std::string::npos) << _logged;
}

TEST_F(ZipEntryTest, DamagedArchivesFail) {
  std::string text(20000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char((i * i) % 251);
  std::string zip = _root + "damaged.zip";
  ASSERT_TRUE(writeZip(zip, {{"data.bin", text, Z_DEFLATED}}));
  std::string bytes = readFile(zip);

  // Cut short: the central directory is gone.
  writeFile(zip, bytes.substr(0, bytes.size() / 2));
  // Halving the file drops the trailing central directory, so the entry cannot be found at all.
  EXPECT_FALSE(read(zip, "data.bin").first);
  // Compressed data overwritten in the middle.
  std::string scribbled = bytes;
  // The range starts past the 38-byte local header (30 fixed bytes plus the 8-byte name), so it
  // damages later bytes rather than the header fields.
  for (std::size_t i = 100; i < 400; ++i) scribbled[i] = char(i);
  writeFile(zip, scribbled);
  EXPECT_FALSE(read(zip, "data.bin").first);
  EXPECT_NE(_logged.find("data.bin"), std::string::npos);
  // Not a zip at all.
  writeFile(zip, "just some text, not an archive");
  EXPECT_FALSE(read(zip, "data.bin").first);
}

// Writes a little-endian 32-bit value into the archive's bytes.
void putZipField(std::string& bytes, std::size_t at, uint32_t value) {
  // Byte `i` takes bits `8i` to `8i+7`; for example, 0x10000000 is written as 00 00 00 10.
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

// Sets the entry sizes of a one-entry archive in its local header (offsets 18 and 22) and
// in its central directory record (20 and 24); 0 keeps a size as it is.
std::string withEntrySizes(std::string bytes, uint32_t compressed, uint32_t uncompressed) {
  // Central-directory fields are offsets from this signature. The fixed offsets 18 and 22 hold
  // only because the single local header starts at byte 0.
  const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  EXPECT_NE(central, std::string::npos);
  if (compressed) {
    putZipField(bytes, 18, compressed);
    putZipField(bytes, central + 20, compressed);
  }
  if (uncompressed) {
    putZipField(bytes, 22, uncompressed);
    putZipField(bytes, central + 24, uncompressed);
  }
  return bytes;
}

// Small archives whose entry headers claim hundreds of MiB: refused from the archive's own
// size before the claimed buffer is allocated.
TEST_F(ZipEntryTest, EntrySizesTheArchiveCannotHoldAreRefusedBeforeAllocating) {
  const std::string stored = _root + "stored.zip";
  ASSERT_TRUE(writeZip(stored, {{"big.bin", "tiny", 0}}));
  const std::string storedBytes = readFile(stored);
  const std::string deflated = _root + "deflated.zip";
  ASSERT_TRUE(writeZip(deflated, {{"big.bin", std::string(300, 'x'), Z_DEFLATED}}));
  const std::string deflatedBytes = readFile(deflated);
  // 256 << 20 = 268,435,456 bytes, i.e. 256 MiB.
  const uint32_t quarterGiB = 256u << 20;

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"stored entry of 256 MiB", withEntrySizes(storedBytes, quarterGiB, quarterGiB),
       "entry data past the end of the archive"},
      {"stored entry with unequal sizes", withEntrySizes(storedBytes, 0, quarterGiB),
       "stored entry of a false size"},
      {"deflated entry inflating to 256 MiB", withEntrySizes(deflatedBytes, 0, quarterGiB),
       "entry size beyond what its data can inflate to"},
      {"deflated entry with compressed bytes past the end",
       withEntrySizes(deflatedBytes, quarterGiB, 0), "entry data past the end of the archive"},
      // Within what the data could inflate to, but more than it does: the read comes up
      // short without the buffer growing past what was read.
      {"deflated entry claiming 1000 bytes", withEntrySizes(deflatedBytes, 0, 1000),
       "truncated or corrupt data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = _root + "lying.zip";
    writeFile(zip, c.bytes);
    // With the whole archive under 200 bytes, no honest entry could need 256 MiB.
    ASSERT_LT(c.bytes.size(), 200u);
    // The probe is created after `writeFile`, so only the failing read's allocations are measured.
    test::AllocationProbe probe;
    EXPECT_FALSE(read(zip, "big.bin").first);
    const std::size_t largest = probe.largest();
    EXPECT_NE(_logged.find(c.reason), std::string::npos) << _logged;
    // The one-MiB bound is asserted only where the probe can measure allocations; the logged
    // reasons are checked in every build.
    if (test::AllocationProbe::available()) {
      EXPECT_LT(largest, std::size_t(1) << 20);
    }
  }
  // The unpatched archives still read correctly, so the failures above come from the patched sizes
  // alone.
  EXPECT_EQ(read(stored, "big.bin"), std::make_pair(true, std::string("tiny")));
  EXPECT_EQ(read(deflated, "big.bin"), std::make_pair(true, std::string(300, 'x')));
  // The skip comes last so every other check in the test has already run.
  if (!test::AllocationProbe::available()) {
    GTEST_SKIP() << "allocation sizes are measured in the sanitizer build only";
  }
}

}  // namespace
