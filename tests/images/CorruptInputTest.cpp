// Damaged images from downloads and updates: every fixture cut short at several offsets
// and with bytes flipped, and headers claiming absurd sizes. Loads must fail or give a
// consistent image, never read or write out of bounds (the sanitizer build checks) and
// never allocate more than the image limits allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "images/ImageFixtures.h"
#include "kite/platform/Image.h"
#include "kite/platform/image/ImageLimits.h"
#include "support/SourcePath.h"

// In the sanitizer build, any allocation above 512 MiB aborts this test program: the
// readers must refuse an oversized image before asking for its memory.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "max_allocation_size_mb=512:allocator_may_return_null=0";
}

namespace {

using kite::Image;
using test::Bytes;

std::vector<std::string> fixtureNames(const std::string& folder = "") {
  std::vector<std::string> names;
  const std::string root = test::sourcePath("tests/fixtures/images/");
  for (const auto& entry : std::filesystem::directory_iterator(root + folder)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") {
      names.push_back(folder + entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Loads the bytes with log lines silenced; when the load succeeds the image must describe
// its own buffer.
bool loadAndCheck(const Bytes& bytes) {
  Image* image = new Image();
  ::testing::internal::CaptureStdout();
  const bool ok = image->initWithImageData(bytes.data(), ssize_t(bytes.size()));
  ::testing::internal::GetCapturedStdout();
  if (ok) {
    EXPECT_NE(image->getData(), nullptr);
    EXPECT_GT(image->getWidth(), 0);
    EXPECT_GT(image->getHeight(), 0);
    const int bitsPerPixel = image->getBitPerPixel();
    if (image->getNumberOfMipmaps() == 0) {
      if (bitsPerPixel > 0) {
        EXPECT_EQ(image->getDataLen(),
                  ssize_t(image->getWidth()) * image->getHeight() * bitsPerPixel / 8);
      }
    }
    const unsigned char* end = image->getData() + image->getDataLen();
    int width = image->getWidth(), height = image->getHeight();
    for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
      const Image::MipmapInfo& level = image->getMipmaps()[i];
      EXPECT_GE(level.address, image->getData());
      EXPECT_LE(level.address + level.len, end);
      if (bitsPerPixel > 0 && !image->isCompressed()) {
        EXPECT_EQ(level.len, width * height * bitsPerPixel / 8) << "level " << i;
      }
      width = std::max(width / 2, 1);
      height = std::max(height / 2, 1);
    }
  } else {
    EXPECT_EQ(image->getData(), nullptr);
  }
  image->release();
  return ok;
}

TEST(CorruptImages, EveryFixtureLoadsWhole) {
  for (const std::string& name : fixtureNames()) {
    SCOPED_TRACE(name);
    // The PVRTC fixtures need a GPU that samples PVRTC.
    EXPECT_EQ(loadAndCheck(test::readImageFixture(name)), name.find("pvrtc") == std::string::npos);
  }
}

TEST(CorruptImages, CutShortAtSeveralOffsets) {
  for (const std::string& name : fixtureNames()) {
    const Bytes file = test::readImageFixture(name);
    std::set<size_t> cuts = {1,
                             2,
                             4,
                             8,
                             9,
                             12,
                             16,
                             17,
                             18,
                             44,
                             52,
                             64,
                             128,
                             file.size() / 4,
                             file.size() / 2,
                             file.size() * 3 / 4,
                             file.size() - 4,
                             file.size() - 1};
    for (size_t keep : cuts) {
      if (keep == 0 || keep >= file.size()) continue;
      SCOPED_TRACE(name + " cut to " + std::to_string(keep) + " bytes");
      const bool ok = loadAndCheck(Bytes(file.begin(), file.begin() + keep));
      // Half of any fixture misses pixel data.
      if (keep <= file.size() / 2) {
        EXPECT_FALSE(ok);
      }
    }
  }
}

TEST(CorruptImages, FlippedBytes) {
  for (const std::string& name : fixtureNames()) {
    const Bytes file = test::readImageFixture(name);
    for (size_t step = 0; step < 24; ++step) {
      const size_t at = step < 16 ? file.size() * step / 16 : step - 16;  // spread, and the head
      for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
        SCOPED_TRACE(name + " byte " + std::to_string(at) + " ^ " + std::to_string(mask));
        Bytes bytes = file;
        bytes[at] ^= mask;
        loadAndCheck(bytes);
      }
    }
  }
}

TEST(CorruptImages, RandomBodiesBehindRealHeaders) {
  std::mt19937 random(7);
  for (const std::string& name : fixtureNames()) {
    const Bytes file = test::readImageFixture(name);
    for (size_t header : {size_t(16), size_t(64), size_t(128)}) {
      if (header >= file.size()) continue;
      SCOPED_TRACE(name + " random after " + std::to_string(header) + " bytes");
      Bytes bytes(file.begin(), file.begin() + header);
      for (size_t i = header; i < file.size(); ++i) bytes.push_back(uint8_t(random()));
      loadAndCheck(bytes);
    }
  }
}

TEST(CorruptImages, AbsurdSizesAreRefusedBeforeAllocating) {
  const std::vector<std::string> names = fixtureNames("huge/");
  EXPECT_EQ(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(loadAndCheck(test::readImageFixture(name)));
  }
  static_assert(kite::isImageSizeAllowed(8192, 8192, 32));
  static_assert(!kite::isImageSizeAllowed(8192, 8193, 32));
  static_assert(!kite::isImageSizeAllowed(16385, 1, 8));
  static_assert(!kite::isImageSizeAllowed(0, 1, 8));
}

}  // namespace
