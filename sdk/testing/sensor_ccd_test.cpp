// The CCD device side's field streams: the block lengths each firmware form
// sends, where its dummy and extra bytes go, the cooler and the trigger count.
#include "testing/sensor_ccd.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace brivo::testing {
namespace {

CcdFieldPlan PlanOf(const char* code, int mode) {
  const CcdProfile* p = FindCcdProfile(code);
  EXPECT_NE(p, nullptr) << code;
  CcdFieldPlan plan = p->modes[mode].plan;
  plan.rowBytes = p->modes[mode].width;
  plan.rows = p->modes[mode].height;
  return plan;
}

TEST(CcdFieldStream, FirstRevisionsEndEachFieldWithItsOwnBlock) {
  // Jv39: 31 blocks per field, the fields' last blocks 66560 and 66561 bytes.
  const CcdBlocks b39 = MakeCcdBlocks(PlanOf("Jv39", 0), nullptr);
  ASSERT_EQ(b39.lengths.size(), 62u);
  EXPECT_EQ(b39.lengths[30], 66560u);
  EXPECT_EQ(b39.lengths[61], 66561u);
  // Jv40: three fields of 21 blocks ending d, d + 1, d + 2 with d = 77760.
  const CcdBlocks b40 = MakeCcdBlocks(PlanOf("Jv40", 0), nullptr);
  ASSERT_EQ(b40.lengths.size(), 63u);
  EXPECT_EQ(b40.lengths[20], 77760u);
  EXPECT_EQ(b40.lengths[41], 77761u);
  EXPECT_EQ(b40.lengths[62], 77762u);
  // A progressive first-revision frame runs one byte long: Jv39 binned ends with a 1-byte block.
  const CcdBlocks p39 = MakeCcdBlocks(PlanOf("Jv39", 1), nullptr);
  ASSERT_EQ(p39.lengths.size(), 31u);
  EXPECT_EQ(p39.lengths.back(), 1u);
}

TEST(CcdFieldStream, SecondRevisionsSendWholeRowsAndMayEndEmpty) {
  const CcdBlocks full = MakeCcdBlocks(PlanOf("Jv38V2", 0), nullptr);
  ASSERT_EQ(full.lengths.size(), 25u);  // 24 blocks of 131072 and a zero-length packet
  EXPECT_EQ(full.lengths.back(), 0u);
  const CcdBlocks v40 = MakeCcdBlocks(PlanOf("Jv40V2", 0), nullptr);
  ASSERT_EQ(v40.lengths.size(), 61u);
  EXPECT_EQ(v40.lengths.back(), 62208u);
}

TEST(CcdFieldStream, FieldsCarryTheirRowsAfterTheDummyBytes) {
  // A small two-field plan: 4 rows of 3 bytes, 2 dummy bytes before each field, odd rows first.
  CcdFieldPlan plan;
  plan.rowBytes = 3;
  plan.rows = 4;
  plan.blockBytes = 4;
  plan.fields = 2;
  plan.firstField = 1;
  plan.fieldBlocks = true;
  plan.leadBytes = 2;
  plan.extraBytes[1] = 1;
  const std::vector<uint8_t> image = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  const CcdBlocks b = MakeCcdBlocks(plan, image.data());
  const std::vector<uint8_t> want = {
      kCcdDummyByte, kCcdDummyByte, 1, 1, 1, 3, 3, 3, kCcdDummyByte, kCcdDummyByte, 0, 0, 0, 2, 2, 2, kCcdExtraByte};
  EXPECT_EQ(b.bytes, want);
  EXPECT_EQ(b.lengths, (std::vector<uint32_t>{4, 4, 4, 4, 1}));
  EXPECT_EQ(std::accumulate(b.lengths.begin(), b.lengths.end(), 0u), b.bytes.size());
}

TEST(CcdCooler, TemperatureApproachesTheTargetWithoutOvershoot) {
  const EmulatedProduct* p = FindEmulatedProduct(0x9520);  // Jv15, cooled
  ASSERT_NE(p, nullptr);
  CcdFamilyDevice dev(*p, *FindCcdProfile("Jv15"));
  dev.SetCoolerTarget(-100);
  int16_t last = dev.Temperature();
  for (int i = 0; i < 20; ++i) {
    dev.AdvanceCooler(1.0);
    EXPECT_LT(dev.Temperature(), last + 1);
    EXPECT_GE(dev.Temperature(), -100);
    last = dev.Temperature();
  }
  EXPECT_LT(last, 0);
  for (int i = 0; i < 200; ++i) dev.AdvanceCooler(1.0);
  EXPECT_EQ(dev.Temperature(), -100);
}

TEST(CcdTrigger, TheCountRegisterSendsThatManyFramesThenHolds) {
  const EmulatedProduct* p = FindEmulatedProduct(0x8309);  // Jv08V4, count in register 10
  ASSERT_NE(p, nullptr);
  CcdFamilyDevice dev(*p, *FindCcdProfile("Jv08V4"));
  auto write = [&](uint16_t value) {
    uint8_t status = 0;
    int r = 0;
    ASSERT_TRUE(dev.Handle(13, true, value, 10, &status, 1, &r));
    EXPECT_EQ(status, 8);
  };
  auto frameSent = [&] {
    if (dev.FrameStart({}).frameLength == 0) return false;
    dev.FrameContent(0);
    return true;
  };
  EXPECT_TRUE(frameSent());  // runs freely until the host first writes a count
  write(0);
  EXPECT_FALSE(frameSent());
  write(3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frameSent()) << i;
  EXPECT_FALSE(frameSent());
  EXPECT_FALSE(frameSent());
  write(0xFFFF);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(frameSent()) << i;
}

}  // namespace
}  // namespace brivo::testing
