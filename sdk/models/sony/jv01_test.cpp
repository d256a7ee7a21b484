// Jv01 (registered for tests only) against the emulated camera: the chip
// check, the sensor start, exposure, gain, window, alignment, temperature and
// the bit-depth switch.
#include <gtest/gtest.h>

#include "models/sony/jv01.h"
#include "models/sony/sony_test_support.h"

namespace brivo::testing {
namespace {

// The exposure is fixed at 1000 us because each forced speed change writes it again, which puts
// exposure registers into the expected sequences.
class Jv01Test : public SonyRig<CJv01> {
 protected:
  Jv01Test() : SonyRig<CJv01>(0x116E) {}
  void SetUp() override {
    SonyRig<CJv01>::SetUp();
    helper.exposure = 1000;
  }
  // Builds the writes expected from one SetExpoTime call: shutter s in three parts, then frame
  // length v as high word and low word, all inside the hold. Sequences are compared in order, so
  // the hold must come first and last.
  static Seq Expo(uint32_t s, uint32_t v) {
    return {F(0x1002, 0x0801),
            F(0x1002, 0x8D00 + (s & 0xFF)),
            F(0x1002, 0x8E00 + ((s >> 8) & 0xFF)),
            F(0x1002, 0x8F00 + ((s >> 16) & 0xF)),
            F(0x4000, v >> 16),
            F(0x5000, v & 0xFFFF),
            F(0x1002, 0x0800)};
  }
};

TEST_F(Jv01Test, ChipCheckThenTheSensorStart) {
  ASSERT_EQ(dev->OpenDevice(), S_OK);
  const Seq open = Since();
  // Compares just the tail of the open: an extra read after the second look at 0xFFFF would shift
  // these four entries and fail.
  EXPECT_EQ(Seq(open.end() - 4, open.end()), (Seq{P(100), R(0xFFFF), P(1), R(0xFFFF)})) << "no version read";
  Mark();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // The sensor takes 720 + 16 = 736 (0x2E0) and 540 + 8 = 548 (0x224), split into low and high
  // bytes, while the FPGA takes 720 / 4 = 180 and the plain height.
  const Seq window{F(0x1005, 0x1000),
                   F(0x1005, 0x1100),
                   F(0x1005, 0x1200),
                   F(0x1005, 0x1300),
                   F(0x1005, 0x1400 + (736 & 0xFF)),
                   F(0x1005, 0x1502),
                   F(0x1005, 0x1600 + (548 & 0xFF)),
                   F(0x1005, 0x1702),
                   F(0xA200, 180),
                   F(0xA400, 540),
                   F(0xA600, 2),
                   F(0xA800, 12)};
  // Speed 2 on the USB3 entry, 8-bit: line 246; 1000 us: 301 lines.
  const Seq expected = Cat({{P(100), F(0x0200, 0)},
                            Table('F', jv01::kClockTable),
                            {F(0x1002, 0x0C02), F(0x1002, 0x0D28), F(0x1002, 0x104A), F(0x1002, 0x1102),
                             F(0x1002, 0x1602), F(0x1002, 0xAF0D), F(0x1003, 0x8201), F(0x1004, 0x1A00),
                             F(0x1002, 0x0521), F(0x1002, 0x0C02), F(0x1002, 0x1602)},
                            Table('F', jv01::kSetupTable),
                            window,
                            {F(0x8000, 246)},
                            Expo(285, 586),
                            {F(0x1002, 0x0000), P(25), F(0x0A00, 0), F(0x0A00, 0xFFFF)}});
  // The whole start is matched, so a missing, extra or reordered write fails. Exposure 285, 586 is
  // the frame 540 + 46 and that frame less 301 lines.
  EXPECT_EQ(Since(), expected);
  EXPECT_TRUE(device->Streaming());
  EXPECT_EQ(device->Width(), 720u);
  EXPECT_EQ(device->TrailerLength(), 4u);
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{F(0x0A00, 0), F(0x0A00, 0), F(0x1002, 0x0001)}));
}

TEST_F(Jv01Test, AChipThatNeverIdentifiesFailsWithinTwoSeconds) {
  // Any value other than kIdentity keeps the ready check from succeeding, so the open has to run
  // into its time limit.
  cam->Fpga().Set(0xFFFF, 0x1111);
  const uint32_t start = MonotonicMs();
  EXPECT_EQ(dev->OpenDevice(), kSensorNotReady);
  EXPECT_LE(MonotonicMs() - start, 2200u);
}

TEST_F(Jv01Test, ExposureGainAlignmentAndBitDepth) {
  ASSERT_EQ(dev->OpenDevice(), S_OK);
  Mark();
  dev->SetExpoTime(1000000);
  // One second is 300813 lines of 246, far more than the window needs, so the shutter stays at 15
  // and the frame grows to 300813 + 15.
  EXPECT_EQ(Since(), Expo(15, 300828));
  EXPECT_EQ(jv01::GainCode(100), 0);
  // log10(50) * 200 is 339.79, cut to 339.
  EXPECT_EQ(jv01::GainCode(5000), 0x153);
  Mark();
  dev->SetExpoAGain(5000);
  EXPECT_EQ(Since(), (Seq{F(0x1002, 0x0801), F(0x1004, 0x0453), F(0x1004, 0x0501), F(0x1002, 0x0800)}));
  const RoiRect a = dev->AlignRoi({2, 3, 10, 11});
  EXPECT_EQ((std::vector<int32_t>{a.left, a.top, a.right, a.bottom}), (std::vector<int32_t>{0, 0, 260, 32}));
  // Rounding moves the right and bottom edges to 720 and 540, which leaves no room there, so the
  // rectangle grows left and up.
  const RoiRect b = dev->AlignRoi({700, 520, 718, 538});
  EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<int32_t>{460, 508, 720, 540}));
  // The depth is switched here because SetBitDepth ignores its argument and asks HighBitDepth().
  port.high = true;
  Mark();
  dev->SetBitDepth(1);
  const Seq s = Since();
  EXPECT_EQ(s.front(), "req 1 out 0/15");
  EXPECT_NE(std::find(s.begin(), s.end(), F(0x8000, 396)), s.end()) << "speed 2, USB3, high bit depth";
  EXPECT_EQ(s.back(), "req 1 out 3/15");
  EXPECT_EQ(device->BytesPerSample(), 2u);
}

TEST_F(Jv01Test, TemperatureFromTheSensorRegisters) {
  ASSERT_EQ(dev->OpenDevice(), S_OK);
  cam->Fpga().Set(0x321E, 0x0034);
  cam->Fpga().Set(0x321F, 0x0003);  // raw 0x334 = 820: 246.312 - 249.28 = -2.968 degrees
  int16_t t = 0;
  EXPECT_EQ(dev->GetTemperature(&t), S_OK);
  // -29.68 tenths is cut toward zero, so -29 and not -30.
  EXPECT_EQ(t, -29);
}

}  // namespace
}  // namespace brivo::testing
