// Jv18 and Jv19 as the camera receives their programming.
#include "models/cmos/jv18.h"

#include <gtest/gtest.h>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

// Spelled out as literals instead of being built from kStartTable, so an altered table entry fails
// the open test. The multiplier 0x306 is left at 64 here.
Seq StartTable() {
  return {W(0x100, 0),       W(0x104, 0x100),   W(0x300, 4),       W(0x302, 1),       W(0x308, 8),
          W(0x30A, 1),       W(0x304, 4),       W(0x306, 64),      W(0x104, 0),       W(0x316C, 0x429),
          W(0x3174, 0x8000), W(0x3E40, 0xDC05), W(0x3E42, 0x6E22), W(0x3E44, 0xDC22), W(0x3E46, 0xFF00),
          W(0x3ED4, 0xF998), W(0x3ED6, 0x9789), W(0x3EDE, 0xE424), W(0x3EE0, 0xA43F), W(0x3EE2, 0xA4B7),
          W(0x3EEC, 0x1C21), W(0x31AE, 0x301),  W(0x301A, 0x10),   W(0x3064, 0x805),  W(0x301E, 0xA8)};
}
// The arguments run in the order of the window table, columns then rows, with both ends of an axis
// written together. The register addresses themselves are not in ascending order.
Seq Window(unsigned c0, unsigned c1, unsigned r0, unsigned r1, unsigned w, unsigned h, unsigned mode, unsigned frame) {
  return {W(0x104, 0x100), W(0x344, c0), W(0x348, c1),    W(0x346, r0),     W(0x34A, r1),   W(0x400, 0), W(0x404, 16),
          W(0x34C, w),     W(0x34E, h),  W(0x3040, mode), W(0x300A, frame), W(0x3170, 113), W(0x104, 0)};
}
Seq Speed(unsigned multiplier) { return {W(0x100, 0), W(0x306, multiplier), P(20), W(0x100, 0x100), P(30)}; }

// A string literal cannot be a template argument, so the model code is passed as a pointer to one
// of the named arrays below.
template <class Dev, uint16_t Id, const char* Code>
class Rig : public testing::CmosRig<Dev> {
 protected:
  Rig() : testing::CmosRig<Dev>(Id, Code) {}
};
constexpr char kJv18[] = "Jv18", kJv19[] = "Jv19";
using Jv18 = Rig<CJv18, 0x3850, kJv18>;
using Jv18OnUsb2 = Rig<CJv18, 0x4850, kJv18>;
using Jv19 = Rig<CJv19, 0x3010, kJv19>;

TEST_F(Jv18, OpenStillAndStop) {
  Open();
  helper.resolution = 0;
  helper.speed = 3;
  helper.exposure = 150000;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // (150000 x 80 - 1010) / 3470 = 3457 lines; the first conversion writes the line length.
  EXPECT_EQ(Since(), Cat({{W(0x103, 0x100), P(30)},
                          StartTable(),
                          Window(72, 3399, 8, 2555, 3328, 2548, 577, 2800),
                          {W(0x300C, 3470), W(0x301A, 0x50DC)},
                          Speed(64),
                          {W(0x300C, 3470), W(0x3012, 3457)}}));
  EXPECT_TRUE(dev->Trailer());

  Mark();
  helper.mode = 1;
  // Register 0x300C is expected twice. InitLineLength writes the new base, then the conversion
  // writes it again because the remembered current line is still 3470 from the open.
  dev->SetResolution(1, true);
  // The skipped line of 2040 at level 0: (150000 x 50 - 1010) / 2040 = 3675.
  EXPECT_EQ(Since(), Cat({{P(10), W(0x300C, 2040)},
                          Speed(40),
                          {W(0x300C, 2040), W(0x3012, 3675)},
                          Window(72, 3397, 8, 2549, 1664, 1272, 707, 1500),
                          {P(30), W(0x301A, 0x10DE)}}));
  // The still's level 0 reached the sensor only; the user's level is intact.
  EXPECT_EQ(helper.speed, 3);

  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{"req 1 out 0/15", P(10), W(0x103, 0x100), P(30), P(20)}));
}

TEST_F(Jv18, ExposureAndGain) {
  Open();
  helper.resolution = 0;
  dev->InitLineLength();
  // Settles the remembered line at 3470. Without this call the next conversion would compare with
  // the initial 14880 and write the register, and the empty check would fail.
  dev->CalcExpoLines(1000, 0);
  Mark();
  // (2000000 x 50 - 1010) / 3470 = 28818, below the 65535 limit.
  EXPECT_EQ(dev->CalcExpoLines(2000000, 0), 28818u);
  EXPECT_TRUE(Since().empty()) << "fits without doubling";
  struct Case {
    uint16_t gain;
    unsigned green, blue, red;
  };
  // A gain of 100 asks for 100 on both greens, 114 on blue and 158 on red, after truncation.
  for (const Case& c : {Case{100, 0x1069, 0x1077, 0x10D2}, Case{300, 0x11CE, 0x11DA, 0x11FC}}) {
    Mark();
    ASSERT_EQ(dev->SetExpoAGain(c.gain), S_OK);
    EXPECT_EQ(Since(), (Seq{W(0x104, 0x100), W(0x3056, c.green), W(0x3058, c.blue), W(0x305A, c.red),
                            W(0x305C, c.green), W(0x104, 0)}))
        << c.gain;
  }
}

// Two things differ from USB3: the windows end later to output 2 or 4 more rows, and the base
// lines grow to 7800 and 4000.
TEST_F(Jv18OnUsb2, ExtraRowsAndLongerLines) {
  Open();
  for (uint8_t index : {uint8_t{0}, uint8_t{1}}) {
    helper.resolution = index;
    Mark();
    dev->WriteSensorTiming();
    dev->InitLineLength();
    // The mode is not set in this test, and 707 is the skip entry, so the rig starts out skipping.
    const Seq window = index == 0 ? Window(72, 3399, 8, 2557, 3328, 2550, 577, 2800)
                                  : Window(72, 3397, 8, 2557, 1664, 1276, 707, 1500);
    EXPECT_EQ(Since(), Cat({window, {W(0x300C, index == 0 ? 7800 : 4000)}}));
  }
}

TEST_F(Jv19, DoubledLineBecomesTheBase) {
  Open();
  helper.resolution = 2;
  helper.mode = 1;
  dev->InitLineLength();
  EXPECT_EQ(dev->BaseLine(), 1200u);
  Mark();
  // 133332 lines at 80 MHz over 1200 do not fit, nor do 66666 over 2400:
  // 33333 over 4800, kept as the base.
  EXPECT_EQ(dev->CalcExpoLines(2000000, 3), 33333u);
  EXPECT_EQ(Since(), Seq{W(0x300C, 4800)});
  EXPECT_EQ(dev->BaseLine(), 4800u);
  Mark();
  // (1000 x 80 - 1010) / 4800 = 16. Over the original 1200 it would be 65, so the result shows
  // that the doubled base is still in use.
  EXPECT_EQ(dev->CalcExpoLines(1000, 3), 16u);
  EXPECT_TRUE(Since().empty());
  EXPECT_EQ(dev->GetMaxFrameRate(2), 70u);
}

TEST_F(Jv19, ModeChangeRetimesBelowFullResolution) {
  Open();
  helper.resolution = 0;
  helper.mode = 1;
  dev->SetMode(0);
  EXPECT_TRUE(Since().empty()) << "at full resolution the mode is only stored";
  EXPECT_EQ(helper.mode, 0);
  helper.resolution = 1;
  helper.exposure = 1000;
  dev->InitLineLength();  // the bin line 3400
  // This exposure is 23 lines over 3400 and needs no doubling, so the base stays at the binned
  // length.
  dev->CalcExpoLines(1000, 3);
  Mark();
  // The line length is written once here, unlike on Jv18: this model compares with the base that
  // InitLineLength has just stored.
  dev->SetMode(1);
  // Skipped at level 3 over 2040: (1000 x 80 - 1010) / 2040 = 38.
  EXPECT_EQ(Since(), Cat({{W(0x100, 0), W(0x104, 0x100)},
                          Window(72, 3653, 8, 2749, 1792, 1372, 707, 1600),
                          {W(0x300C, 2040), W(0x104, 0), W(0x100, 0x100), W(0x3012, 38)}}));
  // The helper's last recorded call shows that its fault points were chosen again after the mode
  // change.
  EXPECT_EQ(helper.calls.back(), "SelectFaultPointsForSize");
}

}  // namespace
}  // namespace brivo
