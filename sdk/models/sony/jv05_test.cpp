// Jv05 against the emulated camera: golden request sequences of open, stop,
// resolution change, speed, exposure, gain, bit depth and conversion gain.
#include <gtest/gtest.h>

#include "models/sony/jv05.h"
#include "models/sony/sony_test_support.h"

namespace brivo::testing {
namespace {

// The tests set the helper's and the port's stored state directly where a case needs it, then
// compare the requests recorded since Open or the last Mark with a golden sequence, whole or in
// part.
class Jv05Test : public SonyRig<CJv05> {
 protected:
  Jv05Test() : SonyRig<CJv05>(0x12CB) {}
  void SetUp() override {
    SonyRig<CJv05>::SetUp();
    // Set after the base SetUp; the Expo(6, 6343, 890) in the open sequence follows from this
    // value.
    helper.exposure = 94000;
  }
  // The exposure writes of S, V and the line length H.
  static Seq Expo(uint32_t s, uint32_t v, uint32_t h) {
    // The group starts with 0x3001 at 1 and ends with it at 0. s and v go out low byte first in 20
    // bits, the top four in the third register, and h in 16 bits, so a count of 0x100000 lines no
    // longer fits.
    return {I(0x3001, 1),
            I(0x3050, s & 0xFF),
            I(0x3051, (s >> 8) & 0xFF),
            I(0x3052, (s >> 16) & 0xF),
            I(0x3024, v & 0xFF),
            I(0x3025, (v >> 8) & 0xFF),
            I(0x3026, (v >> 16) & 0xF),
            I(0x3028, h & 0xFF),
            I(0x3029, h >> 8),
            I(0x3001, 0)};
  }
  static Seq Line(uint32_t h) { return {I(0x3001, 1), I(0x3028, h & 0xFF), I(0x3029, h >> 8), I(0x3001, 0)}; }
};

TEST_F(Jv05Test, OpenAtFullResolutionOnTheNewFpga) {
  Open();
  ASSERT_EQ(dev->fpgaVersion, 0x0510);
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // 94000 us at line length 890 with 60 clocks per us: 6337 lines, beyond the 2244-line frame.
  const Seq expected =
      Cat({{P(100), F(0x2000, 0), P(10)},
           Table('I', jv05::kModeTable[0]),
           Table('I', jv05::kAnalogTable),
           {F(0x0200, 0), I(0x30DC, 0), F(0x2000, 0)},
           Table('I', jv05::kReadoutFull),
           {I(0x303C, 0), I(0x303D, 0), I(0x303E, 0x30), I(0x303F, 0x0F), I(0x3044, 0), I(0x3045, 0), I(0x3046, 0xA0),
            I(0x3047, 0x08), F(0xA200, 960), F(0xA400, 2160), F(0xA600, 8), F(0xA800, 10)},
           Line(890),
           Expo(6, 6343, 890),
           {I(0x3000, 0), P(20), I(0x3002, 0), F(0xF200, 1), F(0xFA00, 1), F(0xF400, 2), F(0xF600, 2), F(0xEE00, 1)}});
  // Comparing the whole sequence fixes the order and the pauses as well as the values, so moving a
  // write within the open fails here.
  EXPECT_EQ(Since(), expected);
  EXPECT_EQ(helper.calls.front(), "InitPipeLineStep1 0 3840x2160");
  EXPECT_EQ(port.gainReapplied, 1) << "the new FPGA re-applies the gain after each speed timing";
  EXPECT_TRUE(device->Streaming());
  EXPECT_EQ(device->Width(), 3840u);
  EXPECT_EQ(device->Height(), 2160u);
}

TEST_F(Jv05Test, ARefusedStepEndsTheOpenWithItsCode) {
  Open();
  // The FPGA refuses the ISP enable: the open stops there.
  cam->SetExtraRequestHandler([](uint8_t req, bool in, uint16_t, uint16_t index, uint8_t* data, uint16_t, int* result) {
    // Returning false leaves the other requests to the emulated camera; just the write to 0xF200
    // gets the refusing status 7.
    if (req != 11 || !in || index != 0xF200) return false;
    data[0] = 7;
    *result = 1;
    return true;
  });
  EXPECT_EQ(dev->OpenCamera(0), E_FAIL);
  const Seq s = Since();
  // The refused write is itself recorded as the last one, so the 0xFA00 write that follows it in a
  // full open was not sent.
  EXPECT_EQ(s.back(), F(0xF200, 1));
}

TEST_F(Jv05Test, StopAndResolutionChange) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  dev->SetResolution(0, false);
  EXPECT_TRUE(Since().empty()) << "the current index writes nothing";
  dev->SetResolution(1, false);
  const Seq s = Since();
  ASSERT_GE(s.size(), 8u);
  // A change starts with the same three steps as StopCamera and switches 0x2000 to the new mode
  // only after them.
  EXPECT_EQ(Seq(s.begin(), s.begin() + 4), (Seq{I(0x3002, 1), I(0x3000, 1), P(20), F(0x2000, 1)}));
  // The restart releases the two registers in the reverse order of the stop: 0x3000 first, then
  // 0x3002 after 20 ms.
  const Seq tail{P(25), I(0x3000, 0), P(20), I(0x3002, 0)};
  EXPECT_EQ(Seq(s.end() - 4, s.end()), tail);
  // The binned window and the binned line length (speed 2, new FPGA: 664).
  const Seq window{F(0xA200, 480), F(0xA400, 1080), F(0xA600, 1), F(0xA800, 4)};
  // The search wants one unbroken run but accepts it at any position, so the order of the window
  // against the line length is not fixed here.
  EXPECT_NE(std::search(s.begin(), s.end(), window.begin(), window.end()), s.end());
  const Seq line = Line(664);
  EXPECT_NE(std::search(s.begin(), s.end(), line.begin(), line.end()), s.end());
  EXPECT_EQ(device->Width(), 1920u);
  EXPECT_EQ(device->Height(), 1080u);
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{I(0x3002, 1), I(0x3000, 1), P(20)}));
  EXPECT_FALSE(device->Streaming());
}

// Within the frame v stays at 2244 + 6 = 2250 and s is v minus the lines: 1106 * 60 / 664 rounds
// to 100, giving 2150. A count that rounds to 0 becomes one line, 2249. Beyond the frame s stays
// at 6 and v is the count plus 6.
TEST_F(Jv05Test, ExposureLinesFrameLengthAndTheLongerLine) {
  Open();
  struct Case {
    uint8_t index;
    uint32_t line, us;
    Seq writes;
  };
  const Case cases[] = {
      // Index 1: 100 lines on the 2244-line frame.
      {1, 664, 1106, Expo(2150, 2250, 664)},
      // Index 0, full window: F = 2244 as at index 1.
      {0, 890, 1, Expo(2249, 2250, 890)},
      // 0x100000 lines: the written line doubles once, the count halves.
      {0, 890, 15553878, Expo(6, 0x80006, 1780)},
  };
  for (const Case& c : cases) {
    // Setting the index and line length by hand avoids the writes of SetResolution and SetSpeed,
    // so the mark covers the exposure alone.
    helper.resolution = c.index;
    dev->lineLength = c.line;
    Mark();
    dev->SetExpoTime(c.us);
    EXPECT_EQ(Since(), c.writes) << c.us;
    // The next exposure is computed from the stored length; if the doubled 1780 stayed there, its
    // line count would come out halved.
    EXPECT_EQ(dev->lineLength, c.line) << "the stored line length keeps its value";
  }
  // The old FPGA's clock: 69.518 per us.
  dev->fpgaVersion = 0x0400;
  helper.resolution = 1;
  dev->lineLength = 1012;
  Mark();
  dev->SetExpoTime(1000);  // 69.2 lines -> 69
  EXPECT_EQ(Since(), Expo(2250 - 69, 2250, 1012));
}

TEST_F(Jv05Test, SpeedTimingFollowsFpgaLinkAndBitDepth) {
  Open();
  struct Case {
    uint16_t version;
    uint8_t index;
    uint16_t speed;
    bool high;
    uint32_t line;
  };
  const Case cases[] = {
      {0x0510, 0, 0, false, 2660}, {0x0510, 0, 0, true, 5320}, {0x0510, 1, 4, true, 442},
      {0x0400, 0, 1, false, 1500}, {0x0400, 1, 3, false, 616}, {0x0400, 0, 9, true, 500},
  };
  for (const Case& c : cases) {
    dev->fpgaVersion = c.version;
    helper.resolution = c.index;
    port.high = c.high;
    port.gainReapplied = 0;
    Mark();
    dev->WriteSensorTiming(c.speed);
    EXPECT_EQ(dev->lineLength, c.line) << c.speed;
    EXPECT_EQ(Since(), Line(c.line));
    // 0x0510 is 1296 and 0x0400 is 1024, so the cases lie on both sides of the 1280 limit.
    EXPECT_EQ(port.gainReapplied, c.version >= 1280 ? 1 : 0);
  }
  // The result, 53200, still fits the 16 bits of the line length registers.
  EXPECT_EQ(jv05::LineLength(true, 0, 0, true, true), 2 * 26600u) << "USB2 doubles in high bit depth";
  // Level 9 has no entry of its own and falls back to 500 on the old FPGA, doubled just for USB2
  // in high bit depth.
  EXPECT_EQ(jv05::LineLength(false, 9, 0, true, true), 1000u);
}

TEST_F(Jv05Test, SpeedHookSkipsTheCurrentLevelUnlessForced) {
  Open();
  helper.speed = 2;
  Mark();
  dev->SetSpeed(2, false);
  EXPECT_TRUE(Since().empty());
  dev->SetSpeed(3, false);
  EXPECT_EQ(helper.speed, 3);
  const Seq s = Since();
  // Without this guard the iterator range below could run past the end of a short sequence.
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(Seq(s.begin(), s.begin() + 4), Line(666));
}

// A gain of 200 percent is 6.02 dB, or 20 steps of 0.3 dB; 5000 percent is 33.98 dB, or 113 steps,
// with the fraction dropped.
TEST_F(Jv05Test, GainInThreeTenthsOfADecibel) {
  Open();
  EXPECT_EQ(jv05::GainCode(100), 0);
  EXPECT_EQ(jv05::GainCode(200), 20);
  EXPECT_EQ(jv05::GainCode(5000), 113);
  Mark();
  dev->SetExpoAGain(5000);
  EXPECT_EQ(Since(), (Seq{I(0x3001, 1), I(0x3084, 113), I(0x3085, 0), I(0x3001, 0)}));
}

TEST_F(Jv05Test, BitDepthAndConversionGain) {
  EXPECT_EQ(dev->SetCG(1), S_FALSE) << "closed: nothing written";
  Open();
  // The line length follows port.high, so it is set before the call; the 890 of speed 2 then
  // doubles to 1780.
  port.high = true;
  dev->SetBitDepth(1);
  const Seq s = Since();
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(s[0], F(0x0200, 1));
  EXPECT_EQ(Seq(s.begin() + 1, s.begin() + 5), Line(1780));  // speed 2, index 0, high bit depth
  Mark();
  EXPECT_EQ(dev->SetCG(2), S_OK);
  EXPECT_EQ(dev->SetCG(0), S_OK);
  EXPECT_EQ(Since(), (Seq{I(0x3034, 1), I(0x3034, 0)}));
}

TEST_F(Jv05Test, RegionAlignmentAndTheWindowFromTheRightEdge) {
  Open();
  struct Case {
    uint8_t index;
    RoiRect in, out;
  };
  // An empty region means the full picture. At index 0 a small one grows to 312 x 372, to the left
  // and upwards when it lies near the far corner: 3816 - 312 = 3504 and 2152 - 372 = 1780. The
  // same input at index 1 stays at 96 x 104.
  const Case cases[] = {
      {0, {0, 0, 0, 0}, {0, 0, 3840, 2160}},
      {0, {25, 3, 100, 101}, {24, 0, 336, 372}},
      {0, {3800, 2100, 3810, 2150}, {3504, 1780, 3816, 2152}},
      {1, {25, 3, 100, 101}, {24, 0, 120, 104}},
  };
  for (const Case& c : cases) {
    helper.resolution = c.index;
    const RoiRect a = dev->AlignRoi(c.in);
    // Vectors of the four edges let a mismatch print all the values.
    EXPECT_EQ((std::vector<int32_t>{a.left, a.top, a.right, a.bottom}),
              (std::vector<int32_t>{c.out.left, c.out.top, c.out.right, c.out.bottom}));
  }
  helper.resolution = 0;
  Mark();
  dev->WriteSensorRoi({24, 0, 3840, 372});
  const Seq s = Since();
  // The horizontal start is counted from the right edge: 3840 - 3840 = 0, although the region's
  // left is 24.
  EXPECT_EQ(Seq(s.begin(), s.begin() + 2), (Seq{I(0x303C, 0), I(0x303D, 0)}));
  EXPECT_EQ(dev->windowHeight, 372u);
  EXPECT_EQ(device->Width(), 3816u);
  EXPECT_EQ(device->Height(), 372u);
}

}  // namespace
}  // namespace brivo::testing
