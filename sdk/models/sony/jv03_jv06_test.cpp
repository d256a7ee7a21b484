// Jv03 and Jv06 against the emulated camera: golden request sequences of open,
// stop and resolution change, and the exposure, gain, timing and window rules
// with the worked examples.
#include <gtest/gtest.h>

#include "models/sony/jv03.h"
#include "models/sony/jv06.h"
#include "models/sony/sony_test_support.h"

namespace brivo::testing {
namespace {

class Jv03Test : public SonyRig<CJv03> {
 protected:
  Jv03Test() : SonyRig<CJv03>(0x11C0) {}
  void SetUp() override {
    SonyRig<CJv03>::SetUp();
    helper.exposure = 5000;
  }
  static Seq Expo(uint32_t s, uint32_t v) {
    return {S(0x0201, 1),
            S(0x0220, s & 0xFF),
            S(0x0221, (s >> 8) & 0xFF),
            S(0x0222, (s >> 16) & 1),
            F(0x4000, v >> 16),
            F(0x5000, v & 0xFFFF),
            S(0x0201, 0)};
  }
};

TEST_F(Jv03Test, OpenWithTheFullWindow) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // Speed 2, USB3: line 260; 5000 us: 713 lines on the 1120-line frame.
  const Seq expected = Cat(
      {{P(100), S(0x0203, 1), P(10)},
       Table('S', jv03::kTableASpi),
       {F(0x0200, 0), S(0x0238, 8), S(0x0239, 0), S(0x023A, 0x40), S(0x023B, 4), S(0x023C, 0), S(0x023D, 0),
        S(0x023E, 0xA0), S(0x023F, 7), F(0xA200, 240), F(0xA400, 1080), F(0xA600, 2), F(0xA800, 21), F(0x8000, 260)},
       Expo(1120 - 713, 1120),
       Table('S', jv03::kTableBSpi),
       {F(0x0A00, 0), F(0x0A00, 0xFFFF), F(0xF200, 1), F(0xFA00, 1), F(0xF400, 8), F(0xF600, 2), F(0xEE00, 1)}});
  EXPECT_EQ(Since(), expected);
  EXPECT_TRUE(device->Streaming());
  EXPECT_EQ(device->Width(), 1920u);
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{F(0x0A00, 0), F(0x0A00, 0), S(0x0203, 1), P(10)}));
}

TEST_F(Jv03Test, ARefusedIspWriteEndsTheOpen) {
  Open();
  cam->SetExtraRequestHandler([](uint8_t req, bool in, uint16_t, uint16_t index, uint8_t* data, uint16_t, int* r) {
    if (req != 11 || !in || index != 0xF400) return false;
    data[0] = 7;
    *r = 1;
    return true;
  });
  EXPECT_EQ(dev->OpenCamera(0), E_FAIL);
  EXPECT_EQ(Since().back(), F(0xF400, 8));
}

TEST_F(Jv03Test, FrameLengthWindowGainAndTiming) {
  Open();
  dev->lineLength = 371;
  Mark();
  dev->SetExpoTime(10003);  // 10003 x 37.092 / 371 + 0.5 = 1000.6: 1000 lines
  EXPECT_EQ(Since(), Expo(120, 1120));
  Mark();
  dev->SetExpoTime(11133);  // 1113 lines: beyond F - 7
  EXPECT_EQ(Since(), Expo(8, 1121));
  // A window of height 200 at the top of the sensor starts 880 rows up.
  Mark();
  dev->WriteSensorRoi({0, 0, 400, 200});
  const Seq s = Since();
  EXPECT_EQ(Seq(s.begin(), s.begin() + 2), (Seq{S(0x0238, 888 & 0xFF), S(0x0239, 888 >> 8)}));
  EXPECT_EQ(dev->windowHeight, 200);
  EXPECT_EQ(device->Height(), 200u);
  EXPECT_EQ(device->Width(), 400u);
  EXPECT_EQ(jv03::GainCode(100), 12);
  EXPECT_EQ(jv03::GainCode(5000), 351);
  Mark();
  dev->SetExpoAGain(5000);
  EXPECT_EQ(Since(), (Seq{S(0x0201, 1), S(0x0214, 0x5F), S(0x0215, 1), S(0x0201, 0)}));
  EXPECT_EQ(jv03::LineLength(1, true, true), 5760u);
  const RoiRect a = dev->AlignRoi({0, 0, 0, 0});
  EXPECT_EQ((std::vector<int32_t>{a.left, a.top, a.right, a.bottom}), (std::vector<int32_t>{0, 0, 1920, 1080}));
  const RoiRect b = dev->AlignRoi({1900, 1000, 1910, 1010});
  EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<int32_t>{1512, 706, 1912, 1010}));
}

TEST_F(Jv03Test, TemperatureInTenths) {
  Open();
  cam->SetTemperatureWord(0xFF, 0xE0);
  int16_t t = 0;
  EXPECT_EQ(dev->GetTemperature(&t), S_OK);
  EXPECT_EQ(t, -1);
}

class Jv06Test : public SonyRig<CJv06> {
 protected:
  Jv06Test() : SonyRig<CJv06>(0x1134) {}
  void SetUp() override {
    SonyRig<CJv06>::SetUp();
    helper.exposure = 10000;
  }
  static Seq Expo(uint32_t s, uint32_t v) {
    return {S(0x000B, s & 0xFF), S(0x000C, (s >> 8) & 0xFF), F(0x4000, v >> 16), F(0x5000, v & 0xFFFF)};
  }
};

TEST_F(Jv06Test, OpenAtFullResolution) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // Speed 2, USB3: line 660; 10000 us: 636 lines.
  const Seq expected =
      Cat({{P(50)},
           Table('F', jv06::kWindows[0]),
           {P(10), F(0x8000, 660)},
           Expo(3120 - 636, 3120),
           {P(10), F(0x0200, 0), S(0x0012, 0), S(0x0003, 0), S(0x0004, 0), S(0x0005, 7), S(0x00B6, 0x47), S(0x0045, 0),
            S(0x0352, 60), S(0x0353, 0), S(0x0356, 59), S(0x0357, 0)},
           Table('S', jv06::kInit1),
           Table('S', jv06::kInit2.data(), jv06::kInit2.size()),
           {S(0x001A, 1), S(0x0000, 6), P(10), S(0x0000, 4), P(30), S(0x0001, 0x11), F(0x0A00, 0), P(10),
            F(0x0A00, 0xFFFF), F(0xF200, 1), F(0xFA00, 1), F(0xF400, 4), F(0xF600, 4), F(0xEE00, 1)}});
  EXPECT_EQ(Since(), expected);
  EXPECT_TRUE(device->Streaming());
  EXPECT_EQ(device->Width(), 4000u);
  EXPECT_EQ(device->Height(), 3000u);
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{F(0x0A00, 0), P(10), F(0x0A00, 0), S(0x0000, 3)}));
}

TEST_F(Jv06Test, ResolutionChange) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  dev->SetResolution(0, false);
  EXPECT_TRUE(Since().empty());
  dev->SetResolution(1, false);
  // Binned, speed 2: line 460; 10000 us: 913 lines on the 2275-line frame.
  const Seq expected = Cat({{F(0x0A00, 0), P(10), F(0x0A00, 0)},
                            Table('F', jv06::kWindows[1]),
                            {P(10), F(0x8000, 460)},
                            Expo(2275 - 913, 2275),
                            {P(10), F(0x0200, 0), S(0x0003, 0x33), S(0x0004, 0x89), S(0x0005, 0x4D), S(0x00B6, 0x67),
                             F(0x0A00, 0), P(10), F(0x0A00, 0xFFFF), P(100)}});
  EXPECT_EQ(Since(), expected);
  EXPECT_EQ(device->Width(), 2048u);
  EXPECT_EQ(device->Height(), 1080u);
}

TEST_F(Jv06Test, ExposureAndGainWorkedExamples) {
  Open();
  dev->lineLength = 1260;
  Mark();
  dev->SetExpoTime(10000);
  EXPECT_EQ(Since(), Expo(2787, 3120));
  Mark();
  dev->SetExpoTime(1000000);  // 33333 lines: beyond F - 10
  EXPECT_EQ(Since(), Expo(10, 33343));
  dev->lineLength = 0;
  Mark();
  dev->SetExpoTime(1000);
  EXPECT_EQ(Since(), Expo(3119, 3120));
  EXPECT_EQ(jv06::GainCode(300), 1366);
  EXPECT_EQ(jv06::GainCode(100), 0);
  Mark();
  dev->SetExpoAGain(300);
  EXPECT_EQ(Since(), (Seq{S(0x0009, 0x56), S(0x000A, 0x05)}));
  EXPECT_EQ(jv06::LineLength(0, 1, true, true), 4800u);
  EXPECT_EQ(jv06::LineLength(9, 0, true, true), 1760u);
}

}  // namespace
}  // namespace brivo::testing

namespace brivo::testing {
namespace {

TEST_F(Jv03Test, BitDepthWritesTheHelpersStateAndRetimesTheLine) {
  Open();
  port.high = true;
  dev->SetBitDepth(0);
  const Seq s = Since();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(Seq(s.begin(), s.begin() + 2), (Seq{F(0x0200, 1), F(0x8000, 520)}));
}

TEST_F(Jv06Test, BitDepthWritesItsFlagAndRetimesTheLine) {
  Open();
  port.high = true;
  dev->SetBitDepth(1);
  const Seq s = Since();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(Seq(s.begin(), s.begin() + 2), (Seq{F(0x0200, 1), F(0x8000, 1320)}));
}

}  // namespace
}  // namespace brivo::testing
