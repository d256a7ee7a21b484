// The 2630 block plan and the block handler: the plan kinds, the short last
// block the chip may send (up to 32 bytes short, the rest following as a block
// of its own), bad blocks and the three restarts a frame gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "models/c2630/c2630_test_support.h"

namespace brivo::testing {
namespace {

constexpr uint32_t kBlock = 524288;

struct Plan {
  uint32_t kind, count, last;
};
Plan PlanOf(uint32_t total, uint32_t block = kBlock) {
  GrabContext ctx;
  ctx.totalLength = total;
  ctx.blockLength = block;
  ctx.schemeCounter = 77;
  Calc2630(&ctx);
  EXPECT_EQ(ctx.schemeCounter, 0u);
  return {ctx.schemeKind, ctx.blockCount, ctx.lastLength};
}

TEST(Calc2630, PlanKindsByTheRemainder) {
  struct Case {
    uint32_t total;
    Plan want;
  } cases[] = {
      {3 * kBlock, {1, 4, 0}},              // the fourth transfer comes back empty
      {3 * kBlock + 16384, {2, 4, 16384}},  // the remainder is the last transfer
      {3 * kBlock + 1000, {4, 5, 1000}},    // remainder, then an empty transfer
      {5 * 16384, {2, 1, 5 * 16384}},       // one block, shorter than a full one
      {100, {4, 2, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const Plan p = PlanOf(c.total);
    EXPECT_EQ(p.kind, c.want.kind);
    EXPECT_EQ(p.count, c.want.count);
    EXPECT_EQ(p.last, c.want.last);
  }
}

// A family device whose sensor steps do nothing: the block handler alone.
class BlockDevice final : public C2630 {
 public:
  BlockDevice() : C2630(nullptr, 64, 1, nullptr, "", 1, m2630::kJv24V2Steps) {}
  bool Feed(GrabContext* ctx, const std::vector<uint8_t>& bytes) {
    slot_ = bytes;
    slot_.resize(std::max<size_t>(bytes.size(), 1));
    blocks[0] = slot_.data();
    int32_t n = static_cast<int32_t>(bytes.size());
    ctx->slotLengths = &n;
    const bool ok = OnGrabPacket(ctx, 0, nullptr);
    ctx->slotLengths = nullptr;
    blocks[0] = nullptr;
    return ok;
  }

 protected:
  HRESULT WriteSensorTables() override { return S_OK; }
  void WriteSensorTiming(uint16_t, uint16_t, uint16_t, uint16_t) override {}

 private:
  std::vector<uint8_t> slot_;
};

// Blocks of a 64-byte block length over a frame of total bytes; each call
// feeds the next block of the given length (bytes continue the frame's count).
class OnGrabPacketTest : public ::testing::Test {
 protected:
  void Begin(uint32_t total, uint32_t block = 64) {
    frame_.assign(total, 0);
    ctx_.buffer = frame_.data();
    ctx_.totalLength = total;
    ctx_.blockLength = block;
    ctx_.blocksRead.store(0);
    Calc2630(&ctx_);
    sent_ = 0;
  }
  bool Send(uint32_t length) {
    std::vector<uint8_t> b(length);
    for (uint32_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(sent_ + i);
    const bool ok = dev_.Feed(&ctx_, b);
    if (ok) sent_ += length;
    return ok;
  }
  bool Whole() const {
    if (ctx_.blocksRead.load() != ctx_.blockCount || ctx_.schemeCounter != ctx_.totalLength) return false;
    for (uint32_t i = 0; i < frame_.size(); ++i)
      if (frame_[i] != static_cast<uint8_t>(i)) return false;
    return true;
  }

  BlockDevice dev_;
  GrabContext ctx_;
  std::vector<uint8_t> frame_;
  uint32_t sent_ = 0;
};

TEST_F(OnGrabPacketTest, EachPlanKindTakesItsBlocksInOrder) {
  Begin(3 * 64);  // kind 1: three blocks and an empty transfer
  for (uint32_t len : {64u, 64u, 64u, 0u}) EXPECT_TRUE(Send(len));
  EXPECT_TRUE(Whole());

  Begin(3 * 64 + 20);  // kind 4: the remainder, then an empty transfer
  EXPECT_EQ(ctx_.schemeKind, 4u);
  for (uint32_t len : {64u, 64u, 64u, 20u, 0u}) EXPECT_TRUE(Send(len));
  EXPECT_TRUE(Whole());
}

TEST_F(OnGrabPacketTest, ShortLastBlockUpTo32BytesIsCompletedByTheNextBlock) {
  // Kind 4 (3 x 64 + 40): the 40-byte block arrives 32 bytes short.
  Begin(3 * 64 + 40);
  for (uint32_t len : {64u, 64u, 64u}) ASSERT_TRUE(Send(len));
  ASSERT_TRUE(Send(8));
  EXPECT_EQ(ctx_.schemeKind, 4u + 8u);
  EXPECT_EQ(ctx_.blockCount, 6u);
  EXPECT_EQ(ctx_.lastLength, 32u);
  ASSERT_TRUE(Send(32));
  ASSERT_TRUE(Send(0));
  EXPECT_TRUE(Whole());
}

TEST_F(OnGrabPacketTest, ShortLastBlockOfKind2AddsTwoBlocks) {
  // Kind 2: the remainder is one whole 16 KiB page.
  Begin(3 * 16384, 2 * 16384);
  ASSERT_EQ(ctx_.schemeKind, 2u);
  ASSERT_EQ(ctx_.blockCount, 2u);
  ASSERT_TRUE(Send(2 * 16384));
  ASSERT_TRUE(Send(16384 - 32)) << "32 bytes short: accepted";
  EXPECT_EQ(ctx_.blockCount, 4u);
  EXPECT_EQ(ctx_.lastLength, 32u);
  ASSERT_TRUE(Send(32));
  ASSERT_TRUE(Send(0));
  EXPECT_TRUE(Whole());

  Begin(3 * 16384, 2 * 16384);
  ASSERT_TRUE(Send(2 * 16384));
  EXPECT_FALSE(Send(16384 - 33)) << "33 bytes short: a bad block";
}

TEST_F(OnGrabPacketTest, BadBlocksAreRefused) {
  Begin(3 * 64 + 40);
  EXPECT_FALSE(Send(63)) << "a full block short in the middle";
  ASSERT_TRUE(Send(64));
  EXPECT_FALSE(Send(65)) << "longer than a block";
  ASSERT_TRUE(Send(64));
  ASSERT_TRUE(Send(64));
  EXPECT_FALSE(Send(40 - 33)) << "33 bytes short";
  EXPECT_FALSE(Send(48)) << "more than the remainder";
  ASSERT_TRUE(Send(40));
  EXPECT_FALSE(Send(1)) << "the end must be empty";
  EXPECT_TRUE(Send(0));
  EXPECT_TRUE(Whole());
}

}  // namespace
}  // namespace brivo::testing
