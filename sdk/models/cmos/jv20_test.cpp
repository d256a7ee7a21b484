// Jv20 on both boards as the camera receives its programming.
#include "models/cmos/jv20.h"

#include <gtest/gtest.h>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

// The product id is a template parameter because it alone tells the boards apart: 0x3B14 and
// 0x4B14 are in kVariantIds, 0x3014 is not. Each alias below is therefore the same fixture on
// another board or link.
template <uint16_t Id>
class Jv20Rig : public testing::CmosRig<CJv20> {
 protected:
  Jv20Rig() : CmosRig(Id, "Jv20") {}
  void SetUp() override {
    CmosRig::SetUp();
    // The start succeeds only if the high byte read here is kChipIdHigh, 0x2E; the low byte 01 is
    // arbitrary.
    cam->Sensor().Set(0, 0x2E01);
  }
  // Expected window writes from first to last. The row start, 32, and the scaling pair 0 and 16
  // are the same at each index and so are fixed here. The comparison is ordered, so a register
  // moved outside the two writes to 0x104 fails the test.
  static Seq Window(unsigned c0, unsigned c1, unsigned r1, unsigned w, unsigned h, unsigned mode, unsigned frame) {
    return {W(0x100, 0),  W(0x104, 0x100), W(0x344, c0), W(0x348, c1),    W(0x346, 32),     W(0x34A, r1), W(0x400, 0),
            W(0x404, 16), W(0x34C, w),     W(0x34E, h),  W(0x3040, mode), W(0x300A, frame), W(0x104, 0)};
  }
};
using Jv20 = Jv20Rig<0x3014>;
using Jv20Variant = Jv20Rig<0x3B14>;
using Jv20VariantOnUsb2 = Jv20Rig<0x4B14>;

// Pins the whole start, pauses included: reset, preamble, standard USB3 clocks, window, line
// length, exposure. Level 3 at index 0 gives the 4500 of kLines, and the exposure division drops
// its fraction, 1809.8 becoming 1809.
TEST_F(Jv20, OpenOnTheStandardBoard) {
  Open();
  EXPECT_FALSE(dev->GetBoardVariant());
  helper.resolution = 0;
  helper.speed = 3;
  helper.exposure = 85000;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // L = 4500: (95.83 x 85000 - 1340) / 4500 = 1809 lines.
  EXPECT_EQ(Since(), Cat({{"req 10 in 0/0", W(0x103, 0x100), P(30)},
                          {W(0x112, 0xC0C), W(0x301A, 0x10), W(0x3064, 0x805), W(0x31AE, 0x301)},
                          {W(0x100, 0), W(0x104, 0x100)},
                          {W(0x300, 4), W(0x302, 1), W(0x308, 8), W(0x30A, 1), W(0x304, 6), W(0x306, 115)},
                          {P(5), W(0x104, 0), P(20)},
                          Window(288, 4383, 3317, 4096, 3286, 577, 3432),
                          {W(0x301A, 0x10DE), P(30)},
                          {W(0x300C, 4500), P(20), W(0x3012, 1809)},
                          {W(0x100, 0), P(10), W(0x100, 0x100), P(10)}}));
  EXPECT_FALSE(dev->Trailer()) << "no trailer byte on this model";
  Mark();
  // Two seconds give (191660000 - 1340) / 4500 = 42590 lines, which a 16-bit register still holds,
  // so the line length is not written again.
  EXPECT_EQ(dev->CalcExpoLines(2000000), 42590u);
  EXPECT_TRUE(Since().empty()) << "fits without doubling";
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{"req 1 out 0/15", P(10), W(0x100, 0), P(20)}));
}

// Covers the three places where this board differs at once: its own clock row, the wider output
// and its own line length. The width 1028 is 1024 + 4, and the column end 4379 is the table's 4375
// + 4. Skip mode selects read mode 967 and the last column of kLines, where the variant has 1500
// and the standard board 1800.
TEST_F(Jv20Variant, OpenWidensTheWindowAndDoublesTheLine) {
  Open();
  EXPECT_TRUE(dev->GetBoardVariant());
  helper.resolution = 2;
  helper.mode = 1;
  helper.speed = 3;
  helper.exposure = 85000;
  ASSERT_EQ(dev->OpenCamera(2), S_OK);
  // L = 1500 at 99 MHz: (99 x 85000 - 1340) / 1500 = 5609 lines.
  EXPECT_EQ(Since(), Cat({{"req 1 out 3/15", P(30), "req 10 in 0/0", W(0x103, 0x100), P(30)},
                          {W(0x100, 0), W(0x31C6, 0x8006), W(0x112, 0xC0C), W(0x31C0, 0x6DB), W(0x3140, 0x2214),
                           W(0x304A, 0x10), P(30)},
                          {W(0x100, 0), W(0x104, 0x100)},
                          {W(0x300, 4), W(0x302, 1), W(0x308, 12), W(0x30A, 1), W(0x304, 8), W(0x306, 66)},
                          {P(5), W(0x104, 0), P(20)},
                          {"fpga " + W(0, 254), P(30)},
                          Window(286, 4379, 3313, 1028, 822, 967, 1000),
                          {W(0x301A, 0x1E), P(30)},
                          {W(0x300C, 1500), P(20), W(0x3012, 5609)},
                          {W(0x100, 0), P(10), W(0x100, 0x100), P(10)}}));
  // 131999 lines do not fit: two doublings.
  Mark();
  // 131999 / 4 is 32999 once the fraction is dropped, and the line grows by the same factor, from
  // 1500 to 6000.
  EXPECT_EQ(dev->CalcExpoLines(2000000), 32999u);
  EXPECT_EQ(Since(), Seq{W(0x300C, 6000)});
  // The doubled line counts as the current one only; the base keeps the value of the speed level.
  EXPECT_EQ(dev->BaseLine(), 1500u);
}

// Board and link are chosen separately: the clocks come from the variant row even on USB2, while
// the line length comes from the USB2 half of kLines.
TEST_F(Jv20VariantOnUsb2, VariantClocksWithUsb2Lines) {
  Open();
  helper.resolution = 0;
  ASSERT_EQ(dev->InitSensor(), S_OK);
  const Seq s = Since();
  const Seq clocks = {W(0x300, 4), W(0x302, 1), W(0x308, 12), W(0x30A, 1), W(0x304, 8), W(0x306, 66)};
  // The search wants the six writes next to each other and in this order, so a write slipped in
  // between them fails it.
  EXPECT_NE(std::search(s.begin(), s.end(), clocks.begin(), clocks.end()), s.end());
  Mark();
  dev->ApplySpeed(3);
  // Level 3 at index 0 on USB2 is 11400, against 4500 on USB3.
  EXPECT_EQ(Since(), (Seq{W(0x300C, 11400), P(20)}));
}

// 0x2D00 differs from the expected id in the high byte, the one that is compared. The same id then
// has to stop the restart that an event triggers, not just the first start.
TEST_F(Jv20, ChipIdThatNeverAnswersFailsTheStartAndTheRestart) {
  Open();
  cam->Sensor().Set(0, 0x2D00);
  EXPECT_EQ(dev->OpenCamera(0), E_GEN_FAILURE);
  const Seq s = Since();
  EXPECT_EQ(std::count(s.begin(), s.end(), "req 10 in 0/0"), 62) << "a read every 50 ms for just over 3 s";
  EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const std::string& x) { return x.find('=') != std::string::npos; }), 0)
      << "nothing written to a sensor that did not identify itself";
  Mark();
  // The code parameter is unsigned, so the negative value arrives as 0xFFFFFFFC.
  dev->OnEvent(static_cast<uint32_t>(-4));
  const Seq r = Since();
  EXPECT_EQ(r.back(), "req 10 in 0/0") << "the restart stops at the failed start";
  cam->Sensor().Set(0, 0x2E7F);  // any lower byte
  Mark();
  dev->OnEvent(static_cast<uint32_t>(-4));
  // Reapplying the gain as the last helper call shows that this restart got past the chip id and
  // ran on to its end.
  EXPECT_EQ(helper.calls.back(), "ReapplyExpoAGain");
}

TEST_F(Jv20, GainAndModeChange) {
  Open();
  struct Case {
    uint16_t gain;
    unsigned green, blue, red;
  };
  // Green follows GainCode directly: 100 percent gives 105, or 0x69, under multiplier 1. 300
  // percent gives 315, which is above 253, so it is stored as 315 / 3 = 105 under multiplier 3,
  // hence 0x3069.
  for (const Case& c : {Case{100, 0x1069, 0x1077, 0x2052}, Case{300, 0x3069, 0x3078, 0x407C}}) {
    Mark();
    ASSERT_EQ(dev->SetExpoAGain(c.gain), S_OK);
    EXPECT_EQ(Since(), (Seq{W(0x104, 0x100), W(0x3056, c.green), W(0x3058, c.blue), W(0x305A, c.red),
                            W(0x305C, c.green), W(0x104, 0)}))
        << c.gain;
  }
  helper.resolution = 1;
  // The mode starts at skip so that SetMode(0) below is a real change.
  helper.mode = 1;
  helper.speed = 0;
  helper.exposure = 10000;
  // Sent before the mark, so the trace compared below holds only what the mode change itself
  // writes.
  dev->ApplySpeed(0);
  Mark();
  dev->SetMode(0);
  // Bin at index 1, level 0: L = 3600; (95.83 x 10000 - 1340) / 3600 = 265 lines, twice (speed, then the tail).
  EXPECT_EQ(Since(), Cat({{W(0x100, 0)},
                          Window(288, 4381, 3317, 2048, 1644, 1731, 1844),
                          {W(0x300C, 3600), P(20), W(0x3012, 265), W(0x100, 0x100), W(0x3012, 265)}}));
}

}  // namespace
}  // namespace brivo
