// Jv16 as the camera receives its programming.
#include "models/cmos/jv16.h"

#include <gtest/gtest.h>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

// One fixture class is generated per product id, so the same expected sequences serve the USB3
// device 0x3310 and the USB2 device 0x4310. W is a register write and P a pause in the recorded
// traffic.
template <uint16_t Id>
class Jv16Rig : public testing::CmosRig<CJv16> {
 protected:
  Jv16Rig() : CmosRig(Id, "Jv16") {}
  // The kTablePause pairs of kStartTable turn up here as pauses. The table leaves 147 in
  // multiplier register 0x3030, the level 2 value, so any lower level depends on the Speed
  // sequence sent after it.
  static Seq StartTable() {
    return {W(0x301A, 0xD8),   P(100),           W(0x3021, 0x100),  P(30),
            W(0x301A, 0x10D8), W(0x30B0, 0),     W(0x3064, 0x1902), W(0x31AC, 0xC0C),
            W(0x3082, 9),      W(0x30BA, 0x6EC), W(0x3064, 0x1802), W(0x31AE, 0x301),
            W(0x301A, 0x10D0), P(100),           W(0x301E, 0),      W(0x302A, 6),
            W(0x302E, 10),     W(0x3030, 147),   W(0x302C, 1),      P(100)};
  }
  static Seq Timing(uint8_t index) {
    return index == 0 ? Seq{W(0x30A2, 1),    W(0x30A6, 1),    W(0x3004, 134), W(0x3008, 2181),   W(0x3002, 6),
                            W(0x3006, 1539), W(0x300A, 1560), W(0x3040, 0),   W(0x301A, 0x10DE), P(10)}
                      : Seq{W(0x30A2, 3),    W(0x30A6, 3),   W(0x3004, 134), W(0x3008, 2179),   W(0x3002, 6),
                            W(0x3006, 1543), W(0x300A, 800), W(0x3040, 0),   W(0x301A, 0x10DE), P(10)};
  }
  static Seq Speed(uint16_t multiplier) {
    return {W(0x301A, 0x10D8), P(100), W(0x3030, multiplier), P(100), W(0x301A, 0x10DC)};
  }
};
using Jv16 = Jv16Rig<0x3310>;
using Jv16OnUsb2 = Jv16Rig<0x4310>;

TEST_F(Jv16, OpenStopAndRestart) {
  Open();
  helper.speed = 2;
  helper.exposure = 94000;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // (94000 x 98 + 1150) / 2300 = 4005 lines; the line length is already 2300.
  EXPECT_EQ(Since(), Cat({StartTable(), Timing(0), {W(0x300C, 1150)}, Speed(147), {W(0x3012, 4005)}}));
  EXPECT_TRUE(dev->Trailer()) << "revision 5 sends the trailer byte";
  EXPECT_EQ(dev->GetMaxFrameRate(0), 28u);
  EXPECT_EQ(dev->GetMaxFrameRate(1), 60u);

  // A failed frame read restarts the table only; window and line length stay.
  helper.reapplyGain = [this] { dev->SetExpoAGain(helper.gain); };
  Mark();
  // The event code is unsigned, so -4 arrives as 0xFFFFFFFC and stays distinct from the 4 sent
  // below.
  dev->OnEvent(static_cast<uint32_t>(-4));
  // The closing gain write comes from the reapplyGain hook set above. The stored speed and
  // exposure have to be sent again as well, because the start table overwrites the multiplier.
  EXPECT_EQ(Since(), Cat({{P(50)}, StartTable(), Speed(147), {W(0x3012, 4005), W(0x3060, 6)}}));
  Mark();
  dev->OnEvent(4);
  EXPECT_TRUE(Since().empty()) << "only event -4 restarts";

  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{"req 1 out 0/15", P(10), W(0x301A, 0x10C8), P(20)}));
}

TEST_F(Jv16, ExposureDoublesTheLineAndComesBack) {
  Open();
  // 2000000 us at 80 MHz: 69565 lines do not fit, the line doubles to 4600.
  EXPECT_EQ(dev->CalcExpoLines(2000000, 0), 34782u);
  EXPECT_EQ(Since(), Seq{W(0x300C, 2300)});
  Mark();
  // The conversion starts from the base of 2300 rather than the doubled 4600: (10000 x 80 + 1150)
  // / 2300 = 348 fits, so the register returns to half the base.
  EXPECT_EQ(dev->CalcExpoLines(10000, 0), 348u);
  EXPECT_EQ(Since(), Seq{W(0x300C, 1150)});
  // Counts beyond 32 bits clamp and the line stays within its register.
  const FittedLines f = FitLines(jv16::RawLines(UINT64_MAX / 128, 98, 2300), 2300, jv16::kMaxLine);
  // The division by 128 keeps the product with 98 inside 64 bits, so RawLines reaches its 32-bit
  // clamp instead of wrapping.
  EXPECT_EQ(f.lines, 0xFFFFu);
  EXPECT_LE(f.line, jv16::kMaxLine);
}

TEST_F(Jv16, GainCodes) {
  Open();
  // The pairs sit on both sides of a bound, since a bound belongs to the lower code: 103 still
  // gives 6 and 104 gives 7. 173 checks the place where codes start to step by two, and 289 the
  // code past the last bound.
  const std::pair<uint16_t, uint16_t> cases[] = {{100, 6},  {103, 6},  {104, 7},  {152, 14}, {153, 15},
                                                 {173, 18}, {288, 28}, {289, 30}, {300, 30}};
  for (auto [gain, code] : cases) {
    Mark();
    ASSERT_EQ(dev->SetExpoAGain(gain), S_OK);
    EXPECT_EQ(Since(), Seq{W(0x3060, code)}) << gain;
  }
}

TEST_F(Jv16, StillSwitchKeepsTheStoredSpeed) {
  Open();
  helper.resolution = 0;
  helper.speed = 2;
  helper.exposure = 10000;
  dev->SetResolution(0, true);
  EXPECT_TRUE(Since().empty()) << "the current index";
  dev->SetResolution(1, true);
  // (10000 x 80 + 1150) / 2300 = 348 at level 0.
  EXPECT_EQ(Since(), Cat({{P(10), W(0x300C, 1150)}, Speed(120), {P(5), W(0x3012, 348)}, Timing(1), {P(20)}}));
  // The still ran at level 0 without storing it, which is why the switch back below programs
  // multiplier 147 again.
  EXPECT_EQ(helper.speed, 2);
  Mark();
  dev->SetResolution(0, false);
  // (10000 x 98 + 1150) / 2300 = 426 at the stored level.
  EXPECT_EQ(Since(), Cat({{P(10), W(0x300C, 1150)}, Speed(147), {W(0x3012, 426)}, Timing(0), {P(20)}}));
}

TEST_F(Jv16OnUsb2, LongerLinesPerResolution) {
  Open();
  helper.resolution = 0;
  dev->InitLineLength();
  EXPECT_EQ(Since(), Seq{W(0x300C, 3000)});
  EXPECT_EQ(dev->BaseLine(), 6000u);
  Mark();
  dev->SetResolution(1, true);
  EXPECT_EQ(dev->BaseLine(), 3000u);
  // Entry 0 is the pause that opens a resolution change; the line length follows it.
  EXPECT_EQ(Since().at(1), W(0x300C, 1500));
}

}  // namespace
}  // namespace brivo
