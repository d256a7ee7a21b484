// Jv23, the direct twin of Jv23V2: golden open, window, still and speed
// sequences with the worked numbers, the bounded id poll, and the 16-bit
// shutter that never wraps.
#include "models/c2630/jv23.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "models/cmos/usb2_8mp_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::Mp8ClockSetUp;
using testing::Mp8Window;
using testing::P;
using testing::Seq;
using testing::W;

class Jv23 : public testing::CmosRig<CJv23> {
 protected:
  Jv23() : CmosRig(0x1188, "Jv23") {}
  void SetUp() override {
    CmosRig::SetUp();
    cam->Sensor().Set(0, 0x2C03);
    helper.exposure = 300000;
  }
};

TEST_F(Jv23, OpenWaitsForTheIdThenWritesTablesWindowAndExposure) {
  Open();
  helper.speed = 0;
  cam->Sensor().ScriptReads(0, {0x1100, 0x0000});  // not up yet twice
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // 300000 us at 72 MHz over the line 10168: 2124 lines.
  EXPECT_EQ(Since(), Cat({{"req 10 in 0/0", P(30), "req 10 in 0/0", P(30), "req 10 in 0/0"},
                          Mp8ClockSetUp(0x30),
                          Mp8Window(72, 3655, 8, 2755, 65, 289, 3584, 2748, 2891, 10168),
                          {W(0x3012, 2124)}}));
  EXPECT_EQ(helper.calls.front(), "InitPipeLineStep1 0 3584x2748");
  Mark();
  dev->StopCamera();
  EXPECT_TRUE(Since().empty()) << "the stop leaves the sensor alone";
  EXPECT_EQ(dev->GetMaxFrameRate(0), 3u);
  EXPECT_EQ(dev->GetMaxFrameRate(1), 12u);
  EXPECT_EQ(dev->GetMaxFrameRate(2), 30u);
}

TEST_F(Jv23, ASilentSensorFailsAfterTwoSecondsWithoutAWrite) {
  cam->Sensor().Set(0, 0x1600);
  Open();
  const uint32_t before = MonotonicMs();
  EXPECT_EQ(dev->OpenCamera(0), static_cast<HRESULT>(0x8007001F));
  const uint32_t spent = MonotonicMs() - before;
  EXPECT_GT(spent, 2000u);
  EXPECT_LE(spent, 2030u);
  const Seq s = Since();
  ASSERT_GE(s.size(), 10u);
  EXPECT_EQ(Seq(s.begin(), s.begin() + 10), (Seq{"req 10 in 0/0", P(30), "req 10 in 0/0", P(30), "req 10 in 0/0", P(30),
                                                 "req 10 in 0/0", P(30), "req 10 in 0/0", P(30)}));
  for (const std::string& line : s) EXPECT_EQ(line.find('='), std::string::npos) << "no write: " << line;
}

TEST_F(Jv23, LineLengthAndExposureByIndexSpeedAndMode) {
  Open();
  struct Case {
    uint8_t index;
    uint16_t speed;
    uint8_t skip;
    unsigned line, lines;
  };
  const Case cases[] = {
      {0, 5, 1, 7608, 2839},   // 2W + 440
      {2, 5, 1, 2096, 10305},  // the width floor W/2 + 1648 wins over 2W + 208
      {2, 5, 0, 2080, 5192},   // bin: W/2 + 1632, the exposure over twice the line
      {1, 0, 0, 5584, 1934},   // bin: 2W + 2000, converted over 11168
  };
  for (const Case& c : cases) {
    helper.resolution = c.index;
    helper.speed = c.speed;
    helper.mode = c.skip;
    Mark();
    dev->WriteSensorRoi(RoiRect{});
    const Seq s = Since();
    ASSERT_EQ(s.size(), 15u);
    EXPECT_EQ(s[12], W(0x300C, c.line)) << int(c.index) << "/" << c.speed << "/" << int(c.skip);
    EXPECT_EQ(s[14], W(0x3012, c.lines)) << int(c.index) << "/" << c.speed << "/" << int(c.skip);
  }
}

// A narrow window at the fastest level makes the shortest line: 2 s would
// need 87379 lines. The line doubles instead of the count wrapping, and the
// next window write brings the window's line back.
TEST_F(Jv23, LongExposureOnANarrowWindowDoublesTheLine) {
  Open();
  helper.speed = 5;
  helper.resolution = 0;
  helper.exposure = 10000;
  dev->WriteSensorRoi(RoiRect{0, 0, 16, 64});
  ASSERT_EQ(dev->LineLengthMember(), 1648);
  Mark();
  ASSERT_EQ(dev->SetExpoTime(2000000), S_OK);
  EXPECT_EQ(Since(), (Seq{W(0x300C, 3296), W(0x3012, 43689)}));
  Mark();
  ASSERT_EQ(dev->SetExpoTime(10000), S_OK);
  EXPECT_EQ(Since(), (Seq{W(0x3012, 218)})) << "the doubled line stays in force";
  Mark();
  dev->WriteSensorRoi(RoiRect{0, 0, 16, 64});
  const Seq s = Since();
  ASSERT_EQ(s.size(), 15u);
  EXPECT_EQ(s[12], W(0x300C, 1648));
  EXPECT_EQ(s[14], W(0x3012, 437));
}

TEST_F(Jv23, GainCodesAreJv23V2s) {
  Open();
  // 1.15 x 100 truncates to 114 (the exact product lies just below 115).
  ASSERT_EQ(dev->SetExpoAGain(100), S_OK);
  EXPECT_EQ(Since(), (Seq{W(0x0104, 0x100), W(0x3056, 0x1069), W(0x3058, 0x1077), W(0x305A, 0x10D2), W(0x305C, 0x1069),
                          W(0x0104, 0)}));
}

TEST_F(Jv23, StillAtOnceThenThePreviewWindowWithTheNextFrame) {
  Open();
  helper.speed = 5;
  helper.resolution = 2;
  Mark();
  dev->SetResolution(0, true);
  EXPECT_EQ(Since(), Cat({{P(10), W(0x0104, 0x100), W(0x0344, 72), W(0x0348, 3655), W(0x0346, 8), W(0x034A, 2755),
                           W(0x3040, 65), W(0x3016, 289), W(0x0400, 0), W(0x0404, 16), W(0x034C, 3584), W(0x034E, 2748),
                           W(0x300C, 10168), W(0x300A, 2891), W(0x0104, 0), P(5), W(0x3012, 2124)},
                          {P(30), W(0x301A, 0x10DE)}}));
  Mark();
  dev->SetResolution(2, false);
  EXPECT_EQ(Since(), (Seq{P(10), P(30), W(0x301A, 0x10DE)})) << "no window until the next frame";
  Mark();
  dev->SetSpeed(3, false);
  EXPECT_TRUE(Since().empty());
  dev->ApplyPendingRoi(nullptr, nullptr);
  // Index 2 at speed 3, skipped: 2W + 600 = 2392 over the floor 2096.
  EXPECT_EQ(Since(), Cat({Mp8Window(80, 3657, 12, 2741, 455, 289, 896, 684, 900, 2392), {W(0x3012, 9030)}}));
}

}  // namespace
}  // namespace brivo
