// Jv21 as the camera receives its programming, and its temperature.
#include "models/cmos/jv21.h"

#include <gtest/gtest.h>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

// One fixture for both links: the product id 0x3018 runs the tests on USB3 and 0x4018 on USB2.
template <uint16_t Id>
class Jv21Rig : public testing::CmosRig<CJv21> {
 protected:
  Jv21Rig() : CmosRig(Id, "Jv21") {}
  void SetUp() override {
    CmosRig::SetUp();
    // InitSensor compares all 16 bits of this id, so each test that starts the sensor needs it.
    cam->Sensor().Set(0, 0x0050);
    cam->Sensor().Set(0x3064, 0x2805);  // bit 13: the sensor runs on the halved clock
  }
};
using Jv21 = Jv21Rig<0x3018>;
using Jv21OnUsb2 = Jv21Rig<0x4018>;

// Pins the complete start sequence in order. The sizes follow from 4912 x 3684: output 4916 x
// 3686, frame length 3684 + 500 = 4184, FPGA width 4916 / 4 - 3 = 1226. The read of 12388 is
// register 0x3064 in decimal, which has to come before the clock writes because its bit 13 decides
// the dividers.
TEST_F(Jv21, OpenAtFullResolution) {
  Open();
  helper.resolution = 0;
  helper.speed = 3;
  helper.exposure = 85000;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  EXPECT_TRUE(dev->HalfClock());
  // L = 9000 at 210 MHz: 85000 x 210 / 9000 + 0.5 = 1983 lines.
  EXPECT_EQ(Since(), Cat({{"req 10 in 0/0", "req 10 in 0/12388"},
                          {W(0x100, 0), W(0x104, 0x100), W(0x304, 8), W(0x306, 70), W(0x302, 1), W(0x30A, 1),
                           W(0x300, 4), W(0x308, 12), W(0x104, 0), P(30)},
                          {W(0x100, 0), W(0x31BE, 0xB), W(0x31AE, 0x304), W(0x31C6, 0x8002), W(0x31C0, 0x6DB),
                           W(0x112, 0xC0C), W(0x3F3C, 1), W(0x3ED2, 0x449D), W(0x31E0, 0x741), W(0x31E6, 0x1000),
                           W(0x3EDE, 0x40E0), W(0x30B4, 1), W(0x30B4, 0x11)},
                          {"fpga " + W(0, 1226), "fpga " + W(1, 3684), W(0x104, 0x100), W(0x344, 8), W(0x348, 4923),
                           W(0x346, 8), W(0x34A, 3693), W(0x400, 0), W(0x404, 16), W(0x34C, 4916), W(0x34E, 3686),
                           W(0x3040, 65), W(0x340, 4184), W(0x104, 0)},
                          {W(0x301A, 0x10), W(0x301E, 0), W(0x301A, 0x1E), P(30)},
                          {W(0x104, 0x100), W(0x342, 9000), W(0x104, 0), W(0x3012, 1983)}}));
  EXPECT_EQ(dev->GetMaxFrameRate(0), 7u);
  // Index 2 and anything above it share the last entry of the frame rate table.
  EXPECT_EQ(dev->GetMaxFrameRate(2), 60u);

  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(0x100, 0), P(20), "req 1 out 0/15", P(10)}));
}

// Checks that the clock and the line length change together, then that a count above 16 bits
// lengthens the line.
TEST_F(Jv21, ExposureOnEitherClock) {
  Open();
  helper.resolution = 0;
  ASSERT_EQ(dev->InitSensor(), S_OK);
  dev->ApplySpeed(3);
  Mark();
  ASSERT_EQ(dev->SetExpoTime(85000), S_OK);
  EXPECT_EQ(Since(), Seq{W(0x3012, 1983)});
  // The full clock doubles the line: the same count.
  cam->Sensor().Set(0x3064, 0x0805);
  // The clock flag is read only in InitSensor, so changing the register has no effect until it
  // runs again; ApplySpeed then rebuilds the line from the new flag.
  ASSERT_EQ(dev->InitSensor(), S_OK);
  dev->ApplySpeed(3);
  // Level 3 at index 0 is 9000 in the table and is doubled on the full clock.
  EXPECT_EQ(dev->BaseLine(), 18000u);
  Mark();
  ASSERT_EQ(dev->SetExpoTime(85000), S_OK);
  EXPECT_EQ(Since(), Seq{W(0x3012, 1983)});

  // Index 2 on the halved clock: 91304 lines over 4600 become 45652 over 9200.
  cam->Sensor().Set(0x3064, 0x2805);
  helper.resolution = 2;
  ASSERT_EQ(dev->InitSensor(), S_OK);
  dev->ApplySpeed(3);
  Mark();
  ASSERT_EQ(dev->SetExpoTime(2000000), S_OK);
  // The longer line has to go out before the line count that was calculated for it.
  EXPECT_EQ(Since(), (Seq{W(0x300C, 9200), W(0x3012, 45652)}));
}

// SetExpoAGain passes on only whether the index is 0, so indexes 1 and 2 have to give the same
// code for the same gain.
TEST_F(Jv21, GainByResolution) {
  Open();
  struct Case {
    uint8_t index;
    uint16_t gain;
    unsigned code;
  };
  for (const Case& c : {Case{0, 100, 0x2C89}, Case{1, 100, 0x1609}, Case{2, 100, 0x1609}, Case{0, 500, 0x2E7A}}) {
    // Changing the helper is enough, with no sensor restart, because the index is asked for at
    // each gain call.
    helper.resolution = c.index;
    Mark();
    ASSERT_EQ(dev->SetExpoAGain(c.gain), S_OK);
    EXPECT_EQ(Since(), (Seq{W(0x104, 0x100), W(0x305E, c.code), W(0x104, 0)})) << c.gain << " at " << +c.index;
  }
}

TEST_F(Jv21, TemperatureReadings) {
  Open();
  struct Case {
    uint16_t raw;
    HRESULT result;
    int16_t tenths;
  };
  // Readings outside -150.0..150.0 degrees fail and write nothing, instead of
  // wrapping in 16 bits (0xFFFF would be 5317.9 degrees).
  for (const Case& c : {Case{332, S_OK, 0}, Case{400, S_OK, 555}, Case{0, E_FAIL, 1}, Case{0xFFFF, E_FAIL, 1}}) {
    cam->Sensor().Set(0x30B2, c.raw);
    Mark();
    // Preset to 1, a value no successful case returns, so the failing cases show that the output
    // was left alone.
    int16_t t = 1;
    EXPECT_EQ(dev->GetTemperature(&t), c.result) << c.raw;
    EXPECT_EQ(t, c.tenths) << c.raw;
    // The same trace is expected in all four cases: the range is judged after the read, not before
    // it. 12466 is register 0x30B2 in decimal.
    EXPECT_EQ(Since(), (Seq{W(0x30B4, 0x11), "req 10 in 0/12466"}));
  }
  cam->ScriptWriteStatus({0});
  int16_t t = 7;
  // 0x80004005 is the value of E_FAIL.
  EXPECT_EQ(dev->GetTemperature(&t), static_cast<HRESULT>(0x80004005));
  EXPECT_EQ(t, 7) << "a failed control write leaves the output alone";
}

TEST_F(Jv21, PreviewSwitchRestartsTheSensor) {
  Open();
  helper.resolution = 0;
  helper.speed = 3;
  // From index 0 to 1 as a preview, so the stored level 3 is used: 5000 from the table, undoubled
  // on the halved clock.
  dev->SetResolution(1, false);
  const Seq s = Since();
  ASSERT_GE(s.size(), 5u);
  // The reset has to come before the chip id is read again; the 10 ms pause precedes both.
  EXPECT_EQ(Seq(s.begin(), s.begin() + 4), (Seq{P(10), W(0x103, 0x100), P(30), "req 10 in 0/0"}));
  EXPECT_EQ(s.back(), P(200));
  EXPECT_NE(std::find(s.begin(), s.end(), W(0x342, 5000)), s.end());
  EXPECT_EQ(helper.calls.back(), "ReapplyExpo");
  // A mode change at index 1 only re-times.
  Mark();
  // Puts the helper in skip mode, so that asking for bin is a change; 10435 is the bin read mode
  // of index 1.
  helper.mode = 1;
  dev->SetMode(0);
  const Seq m = Since();
  EXPECT_NE(std::find(m.begin(), m.end(), W(0x3040, 10435)), m.end());
  // No line length in the trace: it stays as the last speed change left it.
  EXPECT_EQ(std::find(m.begin(), m.end(), W(0x342, 5000)), m.end());
}

TEST_F(Jv21OnUsb2, LongerLinesAndDividedClock) {
  Open();
  // Clears bit 13. With the halved clock of the fixture both dividers would stay at 1, even on
  // USB2.
  cam->Sensor().Set(0x3064, 0x0805);
  helper.resolution = 0;
  ASSERT_EQ(dev->InitSensor(), S_OK);
  const Seq s = Since();
  EXPECT_NE(std::find(s.begin(), s.end(), W(0x302, 2)), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), W(0x30A, 2)), s.end());
  dev->ApplySpeed(0);
  // 18000 x 32 / 10 = 57600. The full clock does not double it, as the USB2 rule is applied first.
  EXPECT_EQ(dev->BaseLine(), 57600u);
  helper.resolution = 2;
  dev->ApplySpeed(3);
  // 4600 x 14 / 10 = 6440: the factor depends on the index as well as on the link.
  EXPECT_EQ(dev->BaseLine(), 6440u);
}

TEST_F(Jv21, ChipIdThatNeverAnswers) {
  Open();
  // Only the lowest bit differs from the right id, which shows that the low byte counts on this
  // model.
  cam->Sensor().Set(0, 0x0051);
  EXPECT_EQ(dev->OpenCamera(0), E_GEN_FAILURE);
}

}  // namespace
}  // namespace brivo
