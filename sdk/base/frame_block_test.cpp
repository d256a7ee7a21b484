/*
 * Checks what the frame allocator promises: zeroed, page-aligned blocks, and null for sizes that
 * cannot be had.
 */
#include "base/frame_block.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brivo {
namespace {

TEST(FrameBlock, BlocksOfAnySizeAreZeroedPageAlignedAndWritableToTheirEnd) {
  // 4095, 4096 and 4097 lie around the step to a second page.
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{18101248}}) {
    auto* p = static_cast<uint8_t*>(AllocFrameBlock(bytes));
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u) << bytes;
    const size_t n = bytes == 0 ? 1 : bytes;
    EXPECT_EQ(p[0], 0) << bytes;
    EXPECT_EQ(p[n - 1], 0) << bytes;
    p[0] = p[n - 1] = 0xA5;
    FreeFrameBlock(p);
  }
  FreeFrameBlock(nullptr);
}

TEST(FrameBlock, ASizeThatCannotBeHadGivesNothing) {
  EXPECT_EQ(AllocFrameBlock(SIZE_MAX), nullptr);
  // Rounding this up to whole pages would pass SIZE_MAX, so it has to be refused.
  EXPECT_EQ(AllocFrameBlock(SIZE_MAX - 100), nullptr);
}

}  // namespace
}  // namespace brivo
