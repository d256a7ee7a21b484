// Jv31, Jv32 and Jv33 as the camera receives their programming: one body,
// three number sets.
#include "models/cmos/usb2_8mp.h"

#include <gtest/gtest.h>

#include "models/cmos/usb2_8mp_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::Mp8ClockSetUp;
using testing::Mp8Window;
using testing::P;
using testing::Seq;
using testing::W;

// The still values of one index of a model.
struct StillRow {
  unsigned c0, c1, r0, r1, w, h, line, frame;
};

template <class Dev>
class Mp8Rig : public testing::CmosRig<Dev> {
 protected:
  Mp8Rig(uint16_t id, const char* code) : testing::CmosRig<Dev>(id, code) {}
  void SetUp() override {
    testing::CmosRig<Dev>::SetUp();
    this->cam->Sensor().Set(0, 0x2C01);
  }
  // The still switch writes the whole field of the index at the slowest line.
  void CheckStills(const StillRow (&rows)[3]) {
    for (uint8_t index = 0; index < 3; ++index) {
      this->helper.resolution = index == 0 ? 2 : 0;
      this->helper.mode = 1;
      this->Mark();
      this->dev->SetResolution(index, true);
      const StillRow& r = rows[index];
      const unsigned mode = index == 0 ? 0x41 : index == 1 ? 0xC3 : 0x1C7;
      const Seq s = this->Since();
      const Seq window = {W(0x0104, 0x100), W(0x0344, r.c0),   W(0x0348, r.c1),    W(0x0346, r.r0), W(0x034A, r.r1),
                          W(0x3040, mode),  W(0x3016, 0x121),  W(0x0400, 0),       W(0x0404, 16),   W(0x034C, r.w),
                          W(0x034E, r.h),   W(0x300C, r.line), W(0x300A, r.frame), W(0x0104, 0)};
      ASSERT_GE(s.size(), window.size() + 5);
      EXPECT_EQ(s.front(), P(10));
      EXPECT_EQ(Seq(s.begin() + 1, s.begin() + 15), window) << int(index);
      EXPECT_EQ(s[15], P(5));
      EXPECT_EQ(Seq(s.end() - 2, s.end()), (Seq{P(30), W(0x301A, 0x10DE)}));
    }
  }
};

class Jv31 : public Mp8Rig<CJv31> {
 protected:
  Jv31() : Mp8Rig(0x6801, "Jv31") {}
};
class Jv32 : public Mp8Rig<CJv32> {
 protected:
  Jv32() : Mp8Rig(0x6901, "Jv32") {}
};
class Jv33 : public Mp8Rig<CJv33> {
 protected:
  Jv33() : Mp8Rig(0x6010, "Jv33") {}
};

TEST_F(Jv31, StartAtFullResolutionPollsTheChipAndWritesWindowAndExposure) {
  Open();
  helper.speed = 5;
  helper.resolution = 0;
  helper.exposure = 6400;
  cam->Sensor().ScriptReads(0, {0x1100, 0x0000});  // not up yet twice
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  EXPECT_EQ(Since(), Cat({{"req 10 in 0/0", P(30), "req 10 in 0/0", P(30), "req 10 in 0/0", W(0x0103, 0x100), P(100)},
                          Mp8ClockSetUp(32),
                          Mp8Window(232, 3495, 158, 2605, 0x41, 0x121, 3264, 2448, 2591, 6968),
                          {W(0x3012, 44)}}));
  EXPECT_EQ(dev->LineLengthMember(), 6968);
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(0x0103, 0x100), P(100)}));
}

TEST_F(Jv31, ASensorThatNeverAnswersItsIdFailsWithinTwoSeconds) {
  cam->Sensor().Set(0, 0x2B00);
  Open();
  const uint32_t before = MonotonicMs();
  EXPECT_EQ(dev->OpenCamera(2), E_GEN_FAILURE);
  EXPECT_GE(MonotonicMs() - before, 2000u);
  EXPECT_LE(MonotonicMs() - before, 2030u);
  for (const std::string& s : Since()) EXPECT_EQ(s.find('='), std::string::npos) << "no write: " << s;
}

TEST_F(Jv31, IndexTwoRunsTheFastClock) {
  Open();
  helper.speed = 5;
  helper.resolution = 2;
  helper.exposure = 6400;
  ASSERT_EQ(dev->OpenCamera(2), S_OK);
  const Seq all = Since();
  EXPECT_EQ(Seq(all.begin() + 3, all.begin() + 17), Mp8ClockSetUp(40));
  // 800 x 600 skipped: line max(1600 + 450, 1134, 400 + 1648) = 2050; (60 x 6400 + 1025) / 2050 = 187.
  EXPECT_EQ(Seq(all.end() - 15, all.end()),
            Cat({Mp8Window(96, 3289, 54, 2447, 0x1C7, 0x121, 800, 600, 816, 2050), {W(0x3012, 187)}}));
}

TEST_F(Jv31, LineLengthFloorsAndTheBinModeExposure) {
  Open();
  helper.exposure = 6400;
  struct Case {
    uint8_t index;
    uint16_t speed;
    uint8_t skip;
    unsigned line, lines;
  };
  // A region 400 x 300 wide: the floors of each index and mode.
  const Case cases[] = {
      {0, 5, 1, 1648, 186},  // floor 1648
      {1, 5, 1, 1848, 166},  // W/2 + 1648
      {0, 0, 1, 3800, 81},   // 2W + 3000
      {1, 5, 0, 1832, 84},   // bin: W/2 + 1632, the exposure over twice the line
  };
  for (const Case& c : cases) {
    helper.resolution = c.index;
    helper.speed = c.speed;
    helper.mode = c.skip;
    Mark();
    dev->WriteSensorRoi(RoiRect{0, 0, 400, 300});
    const Seq s = Since();
    ASSERT_EQ(s.size(), 15u);
    EXPECT_EQ(s[12], W(0x300C, c.line)) << int(c.index) << "/" << c.speed;
    EXPECT_EQ(s[14], W(0x3012, c.lines)) << int(c.index) << "/" << c.speed;
  }
}

TEST_F(Jv31, SpeedAndModeChangesWaitForTheNextFrame) {
  Open();
  helper.resolution = 1;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  Mark();
  dev->SetSpeed(0, false);
  dev->SetSpeed(3, false);
  dev->SetMode(0);
  EXPECT_EQ(helper.calls.back(), "SelectFaultPointsForSize");
  EXPECT_TRUE(Since().empty());
  RoiRect applied{}, hardware{};
  dev->ApplyPendingRoi(&applied, &hardware);
  // Only the last level: 2 x 1600 + 1200; bin mode at index 1.
  const Seq s = Since();
  ASSERT_EQ(s.size(), 15u);
  EXPECT_EQ(s[5], W(0x3040, 0x4C3));
  EXPECT_EQ(s[6], W(0x3016, 0x222));
  EXPECT_EQ(s[12], W(0x300C, 4400));
}

TEST_F(Jv31, GainWordsWithTheChannelMultiples) {
  Open();
  ASSERT_EQ(dev->SetExpoAGain(100), S_OK);
  EXPECT_EQ(Since(), (Seq{W(0x0104, 0x100), W(0x3056, 0x1069), W(0x3058, 0x1078), W(0x305A, 0x10D2), W(0x305C, 0x1069),
                          W(0x0104, 0)}));
}

TEST_F(Jv31, StillWindows) {
  Open();
  CheckStills({{232, 3495, 158, 2605, 3264, 2448, 9528, 2891},
               {156, 3353, 104, 2501, 1600, 1200, 5200, 1600},
               {96, 3289, 54, 2447, 800, 600, 2800, 900}});
  Mark();
  dev->SetResolution(2, true);
  EXPECT_TRUE(Since().empty()) << "the current index does nothing, also for a still";
}
TEST_F(Jv32, StillWindows) {
  Open();
  CheckStills({{120, 3607, 74, 2689, 3488, 2616, 9976, 2891},
               {84, 3569, 48, 2661, 1744, 1308, 5488, 1600},
               {60, 3541, 28, 2637, 872, 654, 2944, 900}});
}
TEST_F(Jv33, StillWindows) {
  Open();
  CheckStills({{72, 3655, 8, 2755, 3584, 2748, 10168, 2891},
               {80, 3661, 16, 2761, 1792, 1374, 5584, 1600},
               {80, 3657, 12, 2741, 896, 684, 2992, 900}});
}

}  // namespace
}  // namespace brivo
