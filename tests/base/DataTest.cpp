/*
 * Checks how kite::Data owns byte blocks: copy duplicates the bytes, copies and moves own or hand
 * over their block, and fastSet adopts a block without copying.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kite/base/Data.h"

namespace {

using kite::Data;

const unsigned char kBytes[] = {1, 2, 3, 4, 5};

TEST(Data, CopyWithNoBytesStaysEmpty) {
  // Zero and negative sizes both leave the object null, with no block.
  for (ssize_t size : {ssize_t(0), ssize_t(-3)}) {
    Data data;
    data.copy(kBytes, size);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getBytes(), nullptr);
    EXPECT_EQ(data.getSize(), 0);
  }
}

TEST(Data, CopiesOwnTheirBytes) {
  Data source;
  source.copy(kBytes, sizeof kBytes);
  Data copy(source);
  ASSERT_EQ(copy.getSize(), 5);
  // The copy gets its own block, so clearing it leaves the source's bytes intact.
  EXPECT_NE(copy.getBytes(), source.getBytes());
  EXPECT_EQ(std::memcmp(copy.getBytes(), kBytes, 5), 0);
  copy.clear();
  EXPECT_TRUE(copy.isNull());
  EXPECT_EQ(std::memcmp(source.getBytes(), kBytes, 5), 0);
}

TEST(Data, MovesHandOverTheSameBlock) {
  Data source;
  source.copy(kBytes, sizeof kBytes);
  const unsigned char* block = source.getBytes();
  Data moved(std::move(source));
  EXPECT_TRUE(source.isNull());
  EXPECT_EQ(moved.getBytes(), block);

  Data filled;
  filled.copy(kBytes, 2);
  filled = std::move(moved);  // the old two-byte block is freed, not leaked
  EXPECT_EQ(filled.getBytes(), block);
  EXPECT_EQ(filled.getSize(), 5);
  EXPECT_TRUE(moved.isNull());
}

TEST(Data, FastSetTakesOwnershipAndZeroSizeIsNull) {
  auto* block = static_cast<unsigned char*>(std::malloc(3));
  Data data;
  // With size 0 the adopted block is kept, yet isNull is true.
  data.fastSet(block, 0);
  EXPECT_EQ(data.getBytes(), block);
  EXPECT_TRUE(data.isNull());
  EXPECT_TRUE(Data::Null.isNull());
}

}  // namespace
