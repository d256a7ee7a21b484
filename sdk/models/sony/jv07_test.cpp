// Jv07 against the emulated camera: golden request sequences of open, stop,
// resolution change, speed, exposure, gain and bit depth.
#include <gtest/gtest.h>

#include "models/sony/jv07.h"
#include "models/sony/sony_test_support.h"

namespace brivo::testing {
namespace {

class Jv07Test : public SonyRig<CJv07> {
 protected:
  Jv07Test() : SonyRig<CJv07>(0x1122) {}
  void SetUp() override {
    SonyRig<CJv07>::SetUp();
    // Exposure time behind the shutter values expected after an open or a resolution change.
    helper.exposure = 10000;
  }
  static Seq Expo(uint32_t s, uint32_t v) {
    // The frame length takes two 16-bit writes, high half first: 184629 goes out as 2 and 0xD135.
    return {S(0x000B, s & 0xFF), S(0x000C, (s >> 8) & 0xFF), F(0x4000, v >> 16), F(0x5000, v & 0xFFFF)};
  }
};

TEST_F(Jv07Test, OpenAtFullResolution) {
  Open();
  ASSERT_EQ(dev->fpgaVersion, 0x0210);
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // 10000 us at line length 850: (480000 - 209) / 850 = 564 lines.
  const Seq expected = Cat(
      {{P(30)},
       Table('S', jv07::kInitSpi),
       {F(0x0200, 0), S(0x0002, 0)},
       Table('S', jv07::kReadoutSpi[0]),
       {F(0xA200, 1360), F(0xA600, 37), F(0xA400, 3648), F(0xA800, 41), F(0x2000, 0), F(0x8000, 850)},
       Expo(3728 - 564, 3728),
       Table('S', jv07::kStartSpi),
       {F(0x0A00, 0), P(10), F(0x0A00, 0xFFFF), F(0xF200, 1), F(0xFA00, 1), F(0xF600, 2), F(0xF400, 8), F(0xEE00, 1)}});
  EXPECT_EQ(Since(), expected);
  EXPECT_TRUE(device->Streaming());
  EXPECT_EQ(device->Width(), 5440u);
  EXPECT_EQ(device->Height(), 3648u);
}

TEST_F(Jv07Test, OldFpgaWindowAndNoTrailerSwitch) {
  // Set before Open, so the whole session runs with the old version.
  device->SetFpgaVersion(*cam, 0x0200);  // 512: below both ranges
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  const Seq s = Since();
  const Seq window{F(0xA200, 544), F(0xA600, 15), F(0xA400, 3648)};
  EXPECT_NE(std::search(s.begin(), s.end(), window.begin(), window.end()), s.end());
  EXPECT_EQ(s.back(), F(0xF400, 8)) << "no 0xEE00 write";
  EXPECT_EQ(device->TrailerLength(), 52u);
}

TEST_F(Jv07Test, ARefusedSensorTableWriteEndsTheOpen) {
  Open();
  // Status 8 accepts a write and 7 refuses it, so the third write of the init table fails.
  cam->ScriptWriteStatus({8, 8, 7});
  EXPECT_EQ(dev->OpenCamera(0), E_FAIL);
  const Seq init = Table('S', jv07::kInitSpi);
  // The refused write is still recorded; nothing after it may appear, not even the bit depth.
  EXPECT_EQ(Since(), Cat({{P(30)}, Seq(init.begin(), init.begin() + 3)}));
}

TEST_F(Jv07Test, StopAndResolutionChange) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  dev->StopCamera();
  // Setting a stream mode writes 0 before the pause and the mode after it; for a stop both are 0.
  EXPECT_EQ(Since(), (Seq{F(0x0A00, 0), P(10), F(0x0A00, 0)}));
  Mark();
  dev->SetResolution(0, false);
  EXPECT_TRUE(Since().empty());
  dev->SetResolution(1, false);
  // Binned by 2, speed 2 on USB3: line 280; 10000 us: (480000 - 157) / 280 = 1713 lines.
  const Seq expected =
      Cat({{F(0x0A00, 0), P(10), F(0x0A00, 0), S(0x0000, 3)},
           Table('S', jv07::kReadoutSpi[1]),
           {F(0xA200, 684), F(0xA600, 16), F(0xA800, 15), F(0xA400, 1824), F(0x2000, 1), F(0x8000, 280)},
           Expo(3713 - 1713, 3713),
           {S(0x0000, 2), P(10), S(0x0000, 0), P(30), S(0x0001, 0x11), F(0x0A00, 0), P(10), F(0x0A00, 0xFFFF)}});
  EXPECT_EQ(Since(), expected);
  // The port counts the gain call, which leaves no request in the sequence above, so it needs its
  // own check.
  EXPECT_EQ(port.gainReapplied, 1);
  EXPECT_EQ(device->Width(), 2736u);
  EXPECT_EQ(device->Height(), 1824u);
}

TEST_F(Jv07Test, ExposureGainTimingAndBitDepth) {
  Open();
  // Index 2 with a computed count of 5 uses its minimum of 8 lines.
  helper.resolution = 2;
  dev->lineLength = 260;
  Mark();
  dev->SetExpoTime(30);  // (1440 - 135) / 260 = 5
  // The raised count of 8 gives shutter 3744 - 8 = 3736 in an unchanged frame.
  EXPECT_EQ(Since(), Expo(3736, 3744));
  Mark();
  dev->SetExpoTime(1000000);  // 184614 lines: beyond the frame
  // The count exceeds 3744 - 15 = 3729, so the shutter stays at 15 and the frame grows instead.
  EXPECT_EQ(Since(), Expo(15, 184614 + 15));
  // (1 - 100 / 300) * 2048 is 1365.33, with the fraction dropped.
  EXPECT_EQ(jv07::GainCode(300), 1365);
  EXPECT_EQ(jv07::GainCode(100), 0);
  Mark();
  dev->SetExpoAGain(300);
  EXPECT_EQ(Since(), (Seq{S(0x0009, 1365 & 0xFF), S(0x000A, 1365 >> 8)}));
  // A USB2 link in high bit depth at speed 0, index 0.
  EXPECT_EQ(jv07::LineLength(0, 0, true, true), 29432u);
  // High bit depth on USB3 has its own value at index 2, 260 against 210, which is not a doubling.
  EXPECT_EQ(jv07::LineLength(2, 2, false, true), 260u);
  // Level 5 lies outside the table: the common 740 doubles for USB2 in high bit depth.
  EXPECT_EQ(jv07::LineLength(5, 0, true, true), 1480u);
  helper.resolution = 0;
  // SetBitDepth passes its argument just to the FPGA, and the line length reads the port's depth,
  // so both must be set to get 1700 instead of 850.
  port.high = true;
  Mark();
  dev->SetBitDepth(1);
  const Seq s = Since();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(Seq(s.begin(), s.begin() + 2), (Seq{F(0x0200, 1), F(0x8000, 1700)}));
  EXPECT_EQ(device->BytesPerSample(), 2u);
}

}  // namespace
}  // namespace brivo::testing
