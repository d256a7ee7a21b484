// Jv02 and Jv04 against the emulated camera: golden request sequences of
// open, stop and resolution change, and the exposure, gain, timing and window
// rules with the worked examples.
#include <gtest/gtest.h>

#include "models/sony/jv02_jv04.h"
#include "models/sony/sony_test_support.h"

namespace brivo::testing {
namespace {

Seq Line02(uint32_t l) { return {I(0x3007, 1), I(0x302F, l & 0xFF), I(0x3030, l >> 8), I(0x3007, 0)}; }
Seq Expo02(uint32_t s, uint32_t v) {
  return {I(0x3007, 1),        I(0x302C, v & 0xFF),        I(0x302D, (v >> 8) & 0xFF), I(0x302E, (v >> 16) & 1),
          I(0x3034, s & 0xFF), I(0x3035, (s >> 8) & 0xFF), I(0x3036, (s >> 16) & 1),   I(0x3007, 0)};
}
Seq Expo04(uint32_t s, uint32_t v) {
  return {I(0x3007, 1), I(0x3034, s & 0xFF), I(0x3035, (s >> 8) & 0xFF), I(0x3036, (s >> 16) & 1),
          I(0x3007, 0), F(0x4000, v >> 16),  F(0x5000, v & 0xFFFF)};
}
Seq Readout02(bool binned) {
  return {I(0x3004, 1), I(0x300D, binned ? 5 : 2), I(0x3059, 0x12), I(0x300E, binned ? 0x23 : 0),
          I(0x300F, 2), I(0x3010, binned ? 1 : 0), I(0x3066, 6),    I(0x3101, binned ? 0x31 : 0x30)};
}

class Jv02Test : public SonyRig<CJv02> {
 protected:
  Jv02Test() : SonyRig<CJv02>(0x4000) {}
  void SetUp() override {
    SonyRig<CJv02>::SetUp();
    helper.exposure = 94000;
  }
};

TEST_F(Jv02Test, OpenWaitsForTheSensorAndStartsItThroughItsOwnRegisters) {
  Open();
  EXPECT_EQ(Since(), Seq{}) << "no ready check, no version read";
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // Speed 2 on USB3: line 1680; 94000 us: 94000 x 31.2 / (1680 x 8 / 14) = 3055 lines, beyond the frame.
  const Seq expected = Cat({{"req 37 out 0/0", P(30), "req 39 in 0/12343"},
                            Table('I', sony3k::kTableA),
                            Table('I', sony3k::kTableB),
                            {I(0x3007, 1), F(0x2000, 0)},
                            Table('I', jv02::kModeTables[0]),
                            {F(0x0200, 0)},
                            Readout02(false),
                            Table('I', jv02::kTableC),
                            Line02(1680),
                            Expo02(8, 3063),
                            Table('I', jv02::kTableD)});
  EXPECT_EQ(Since(), expected);
  // The device side recovered the session key from the writes alone.
  EXPECT_TRUE(device->Streaming());
  EXPECT_EQ(device->Width(), 3072u);
  EXPECT_EQ(device->Height(), 2048u);
  EXPECT_EQ(device->TrailerLength(), 4u);
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), Table('I', sony3k::kTableA));
  EXPECT_FALSE(device->Streaming());
}

TEST_F(Jv02Test, FpgaVersionIsReadOnEveryCall) {
  Open();
  uint16_t v = 0;
  ASSERT_EQ(dev->GetFpgaVersion(&v), S_OK);
  EXPECT_EQ(v, 0x0101);
  device->SetFpgaVersion(*cam, 0x0123);
  ASSERT_EQ(dev->GetFpgaVersion(&v), S_OK);
  EXPECT_EQ(v, 0x0123);
  const Seq s = Since();
  EXPECT_EQ(std::count(s.begin(), s.end(), R(0xFEFF)), 4);
}

TEST_F(Jv02Test, ASensorThatNeverReportsReadyEndsTheOpen) {
  Open();
  cam->SetExtraRequestHandler([](uint8_t req, bool, uint16_t, uint16_t, uint8_t* data, uint16_t, int* result) {
    if (req != 39) return false;
    data[0] = 0;
    data[1] = 8;
    *result = 2;
    return true;
  });
  const uint32_t start = MonotonicMs();
  EXPECT_EQ(dev->OpenCamera(0), kSensorNotReady);
  EXPECT_LE(MonotonicMs() - start, 2200u);
}

TEST_F(Jv02Test, ResolutionChangeAndTheStillAtSpeedZero) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  dev->SetResolution(0, false);
  EXPECT_TRUE(Since().empty());
  helper.speed = 2;
  port.exposure = 50000;
  dev->SetResolution(1, true);
  // Still: speed 0 timing at index 1 (1680), 5 ms, the exposure of the current time.
  // 50000 x 31.2 / (1680 x 8 x 2 / 14) = 812 lines, doubled: 1624 below 2520 - 7.
  const Seq expected = Cat({{I(0x3007, 1), F(0x2000, 1)},
                            Table('I', jv02::kModeTables[1]),
                            {F(0x0200, 0)},
                            Readout02(true),
                            Table('I', jv02::kTableCHoldOff),
                            Line02(1680),
                            {P(5)},
                            Expo02(2520 - 1624, 2520),
                            {I(0x305E, 10), I(0x3000, 6), P(3), I(0x3000, 0), P(25), I(0x3008, 0)}});
  EXPECT_EQ(Since(), expected);
  EXPECT_EQ(helper.speed, 2) << "the stored speed level stays";
  EXPECT_EQ(device->Width(), 1536u);
}

TEST_F(Jv02Test, ExposureEdgesAndGainCodes) {
  Open();
  helper.resolution = 1;
  dev->lineLength = 1680;
  Mark();
  dev->SetExpoTime(62);  // 62 x 31.2 / 1920 = 1.0075: one line, doubled
  EXPECT_EQ(Since(), Expo02(2518, 2520));
  helper.resolution = 0;
  Mark();
  dev->SetExpoTime(0);
  EXPECT_EQ(Since(), Expo02(2144, 2145)) << "no lines count as one";
  Mark();
  dev->SetExpoTime(100000000);
  EXPECT_EQ(Since(), Expo02(8, 0x1FFFF));
  EXPECT_EQ(sony3k::GainCode(100), 0);
  EXPECT_EQ(sony3k::GainCode(5000), 340);
  Mark();
  dev->SetExpoAGain(5000);
  EXPECT_EQ(Since(), (Seq{I(0x3007, 1), I(0x301F, 0x54), I(0x3020, 1), I(0x3007, 0)}));
  EXPECT_EQ(jv02::LineLength(0, 0, true, true), 23520u);
  EXPECT_EQ(jv02::LineLength(0, 0, false, true), 4200u);
  EXPECT_EQ(jv02::LineLength(7, 1, true, true), 7500u);
}

class Jv04Test : public SonyRig<CJv04> {
 protected:
  Jv04Test() : SonyRig<CJv04>(0x111A) {}
  void SetUp() override {
    SonyRig<CJv04>::SetUp();
    helper.exposure = 10000;
  }
  static Seq FullWindow(uint32_t v) {
    return {I(0x31A5, 1),      I(0x31A4, 1),    I(0x319C, 0),    I(0x319D, 0),    I(0x31A0, v & 0xFF),
            I(0x31A1, v >> 8), I(0x319E, 0x10), I(0x319F, 0x0C), I(0x31A2, 0x10), I(0x31A3, 0x08),
            F(0xA200, 384),    F(0xA400, 2048), F(0xA600, 2),    F(0xA800, 24)};
  }
};

TEST_F(Jv04Test, OpenAtFullResolution) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // Speed 2, USB3: line 480; 10000 us: 643 lines on the 2128-line frame.
  const Seq expected =
      Cat({{P(30), I(0x3009, 1), P(20)},
           Table('I', sony3k::kJv04Init.data(), sony3k::kJv04Init.size()),
           {F(0x0200, 0)},
           Table('I', jv04::kTableE),
           {F(0x2000, 0)},
           Table('I', jv04::kReadout[0]),
           FullWindow(4088),
           {F(0x8000, 480)},
           Expo04(2128 - 643, 2128),
           {I(0x3007, 0), I(0x3000, 6), P(3), I(0x3000, 0), P(25), F(0x0A00, 0), F(0x0A00, 0xFFFF), F(0xF200, 1),
            F(0xFA00, 1), F(0xF400, 4), F(0xF600, 2), F(0xF400, 4), F(0xF600, 2), F(0xEE00, 1)}});
  EXPECT_EQ(Since(), expected);
  EXPECT_TRUE(device->Streaming());
  EXPECT_EQ(device->Width(), 3072u);
  EXPECT_EQ(device->TrailerLength(), 60u);
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{F(0x0A00, 0), F(0x0A00, 0), I(0x3009, 1), P(20)}));
}

TEST_F(Jv04Test, ResolutionChangeKeepsTheStreamAndReappliesTheGain) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  dev->SetResolution(1, false);
  const Seq s = Since();
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(Seq(s.begin(), s.begin() + 4), (Seq{F(0xF400, 2), F(0xF600, 4), F(0xF400, 4), F(0xF600, 2)}));
  EXPECT_EQ(std::count(s.begin(), s.end(), F(0x0A00, 0)), 1) << "only the restart's own switch";
  EXPECT_EQ(s.back(), F(0x0A00, 0xFFFF));
  EXPECT_EQ(port.gainReapplied, 1);
  EXPECT_EQ(device->Width(), 1536u);
  EXPECT_EQ(device->Height(), 1024u);
}

TEST_F(Jv04Test, FrameLengthWindowAndAlignment) {
  Open();
  helper.resolution = 0;
  dev->lineLength = 480;
  Mark();
  dev->SetExpoTime(10);  // 0.64 + 0.5: one line on the full window's 2128 lines
  EXPECT_EQ(Since(), Expo04(2127, 2128));
  Mark();
  dev->SetExpoTime(0);
  EXPECT_EQ(Since(), Expo04(2127, 2128)) << "no lines: S = F - 1";
  // The vertical start: y + 8 on old firmware with the full height, else 4088 - y.
  dev->featureLevel = 49;
  Mark();
  dev->WriteSensorWindow(3072, 2048, 0, 100);
  EXPECT_EQ(Since()[4], I(0x31A0, 108 & 0xFF));
  Mark();
  dev->WriteSensorWindow(3072, 2000, 0, 100);
  EXPECT_EQ(Since()[4], I(0x31A0, (4088 - 100) & 0xFF));
  EXPECT_EQ(dev->fullWindow.height, 2000);
  dev->lineLength = 480;
  Mark();
  dev->SetExpoTime(10);
  EXPECT_EQ(Since(), Expo04(2079, 2080)) << "the frame follows the window height";
  const RoiRect a = dev->AlignRoi({3000, 0, 3050, 100});
  EXPECT_EQ((std::vector<int32_t>{a.left, a.top, a.right, a.bottom}), (std::vector<int32_t>{2696, 0, 3056, 320}));
  helper.resolution = 1;
  const RoiRect b = dev->AlignRoi({3, 3, 13, 13});
  EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<int32_t>{0, 2, 16, 14}));
  EXPECT_EQ(jv04::LineLength(0, 0, true, true), 11520u);
  EXPECT_EQ(jv04::LineLength(1, 1, false, true), 480u);
}

}  // namespace
}  // namespace brivo::testing

namespace brivo::testing {
namespace {

TEST_F(Jv02Test, BitDepthGoesThroughTheSonyWriteAndRetimesTheLine) {
  Open();
  port.high = true;
  dev->SetBitDepth(1);
  const Seq s = Since();
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(Seq(s.begin(), s.begin() + 5), Cat({{F(0x0200, 1)}, Line02(2520)}));  // speed 2, USB3, high
  cam->SetWriteStatus(7);
  EXPECT_EQ(dev->bWriteSonyBitdepth(1), E_FAIL);
}

TEST_F(Jv04Test, BitDepthWritesTheHelpersStateAndRetimesTheLine) {
  Open();
  port.high = true;
  dev->SetBitDepth(0);  // the argument is not used
  const Seq s = Since();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(Seq(s.begin(), s.begin() + 2), (Seq{F(0x0200, 1), F(0x8000, 600)}));
}

}  // namespace
}  // namespace brivo::testing
