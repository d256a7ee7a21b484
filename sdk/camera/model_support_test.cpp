/*
 * Runs the Jv02, Jv03 and Jv05 routines against a simulated USB camera and checks the register
 * writes, the stored line state and the calls they make on the helper. The fixture opens a
 * SonyDevice on the fake camera and clears its log, so a test sees only what the routine under
 * test sends. Writes() turns that log into an ordered list which is compared as a whole, so a
 * missing, extra or swapped write fails. Helper records the speed hook instead of programming it.
 * The window hook and GMCY tests need no open device and compare plain results.
 */
#include "camera/model_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "usb/usb_test_support.h"
#include "testing/fake_helper.h"

namespace brivo {
namespace {

constexpr uint8_t kFpga = 11;  // FPGA register write
constexpr uint8_t kI2C = 38;   // Sony sensor register write

// One register write. Equality covers the request too, so the right value sent to the right
// address through the other request still counts as a mismatch.
struct Write {
  uint8_t request;
  uint16_t reg;
  uint16_t value;
  bool operator==(const Write&) const = default;
};
// gtest prints a mismatch through this operator, which it finds because it sits in the namespace
// of Write. The request is spelled out as a word since a uint8_t would print as a character.
std::ostream& operator<<(std::ostream& os, const Write& w) {
  return os << (w.request == kI2C ? "I2C " : "FPGA ") << std::hex << w.reg << " = " << w.value;
}
Write F(uint16_t reg, uint16_t value) { return {kFpga, reg, value}; }
Write S(uint16_t reg, uint16_t value) { return {kI2C, reg, value}; }

// A Sony model's device part: the FPGA version word is the model's.
class SonyDevice : public CUsb {
 public:
  SonyDevice(const uint8_t* resolution, const PylvexModel* record)
      : CUsb(resolution, 0, 2, record, testing::kCameraId, 4, 0) {}
  // Leaves *v untouched when the version is unknown, so the caller has only the failure code to go
  // by.
  HRESULT GetFpgaVersion(uint16_t* v) override {
    if (!fpgaKnown) return E_NOTIMPL;
    *v = fpga;
    return S_OK;
  }
  // Lies below 0x0500, so a test that does not raise it gets the older FPGA's line lengths and no
  // gain write.
  uint16_t fpga = 0x0400;
  bool fpgaKnown = true;
};

// The model's speed hook, recorded.
class Helper : public pltest::FakeDevice {
 public:
  // Sends nothing to the device, so the writes logged after a window call are the window's own,
  // without a line length behind them.
  HRESULT PLHlperSetSpeed(uint16_t s, bool force) override {
    speedCalls.emplace_back(s, force);
    return S_OK;
  }
  // Changes the model flag and the format in force together. The flag word is replaced as a whole,
  // not or-ed, so earlier flags do not survive the call.
  void SetHighBitDepth(bool on) {
    flags = on ? PYLVEX_FLAG_RAW12 : 0;
    format = on ? kFormatRaw12 : kFormatRaw8;
  }
  std::vector<std::pair<uint16_t, bool>> speedCalls;
};

class ModelSupport : public testing::UsbFixture {
 protected:
  // The USB3 record gets its flag before StartCamera receives the pointer. Starting the camera may
  // already apply gains; they are dropped so that tests count only those of the routine they call.
  void SetUp() override {
    UsbFixture::SetUp();
    usb3Model.flag = 0x40;
    store = pltest::MakeStore();
    pltest::StartCamera(helper, &usb3Model, store.get());
    helper.gains.clear();
  }

  // The camera is given the device's mask key before the handle is opened, and the log is cleared
  // last so that the requests of the opening stay out of Writes(). Loops call this once per case
  // and so begin each one with an empty log.
  std::unique_ptr<SonyDevice> Open(bool usb3) {
    auto dev = std::make_unique<SonyDevice>(&resolution, usb3 ? &usb3Model : &usb2Model);
    dev->maskWord = 0x1234;
    cam->SetMaskKey(dev->MaskKey());
    EXPECT_EQ(dev->OpenInternalHandle(), S_OK);
    cam->ClearLog();
    return dev;
  }

  // The register writes the device saw, in order.
  std::vector<Write> Writes() const {
    std::vector<Write> out;
    // The register address travels in the request's index and the data in its value. Other
    // requests are skipped, so a read between two writes does not disturb a comparison.
    for (const testing::LoggedRequest& r : cam->Log()) {
      if (r.setup.request == kFpga || r.setup.request == kI2C) out.push_back({r.setup.request, r.index, r.value});
    }
    return out;
  }

  PylvexModel usb3Model{};
  PylvexModel usb2Model{};
  std::unique_ptr<ConfigStore> store;
  Helper helper;
};

// ---------------------------------------------------------------------------
// Jv03

TEST_F(ModelSupport, Jv03LineLengthOfEverySpeedLinkAndDepth) {
  struct Case {
    uint32_t speed;
    bool high, usb3;
    int32_t want;
  };
  // On USB3 the high depth doubles speeds 0 to 2, as 520 to 1040 at speed 0, while speed 3 stays
  // at 1080. Speed 9 has no column and reads like speed 3. The USB2 rows are eight times the USB3
  // value: 520 x 8 = 4160, 720 x 8 = 5760.
  const Case cases[] = {
      {0, false, true, 520}, {1, false, true, 360},   {2, false, true, 260},  {3, false, true, 1080},
      {0, true, true, 1040}, {1, true, true, 720},    {2, true, true, 520},   {3, true, true, 1080},
      {9, true, true, 1080}, {0, false, false, 4160}, {1, true, false, 5760}, {3, true, false, 8640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " high " << c.high << " usb3 " << c.usb3);
    auto dev = Open(c.usb3);
    helper.SetHighBitDepth(c.high);
    // A new state for each case, so the length checked below cannot be left over from the case
    // before.
    SonyLineState st;
    EXPECT_EQ(SetLineLengthJv03(*dev, helper, st, c.speed), S_OK);
    EXPECT_EQ(st.lineLength, c.want);
    EXPECT_EQ(Writes(), (std::vector<Write>{F(0x8000, static_cast<uint16_t>(c.want))}));
  }
}

TEST_F(ModelSupport, Jv03WindowProgramsTheSensorThroughTheFpgaThenReappliesTheSpeed) {
  auto dev = Open(true);
  // The value expected again in speedCalls, which shows that the hook receives the helper's
  // current speed.
  helper.speed = 2;
  SonyLineState st;
  // y 400 + 8 = 0x198, h 600 + 8 = 0x260, x 104, w 1000 + 32 = 0x408.
  EXPECT_EQ(SetWindowJv03(*dev, helper, st, 1000, 600, 104, 400), S_OK);
  // Each 0x1002 write carries a sensor address in its high byte, 0x38 to 0x3F, and one data byte
  // in its low byte, with the low half of a value first: 0x198 goes out as 0x3898, then 0x3901.
  // 0xA200 takes an eighth of the width, 1000 / 8 = 125.
  EXPECT_EQ(Writes(), (std::vector<Write>{F(0x1002, 0x3898), F(0x1002, 0x3901), F(0x1002, 0x3A60), F(0x1002, 0x3B02),
                                          F(0x1002, 0x3C68), F(0x1002, 0x3D00), F(0x1002, 0x3E08), F(0x1002, 0x3F04),
                                          F(0xA200, 125), F(0xA400, 600), F(0xA600, 2), F(0xA800, 21)}));
  EXPECT_EQ(st.frameHeight, 600);
  EXPECT_EQ(helper.speedCalls, (std::vector<std::pair<uint16_t, bool>>{{2, true}}));
}

TEST_F(ModelSupport, Jv03WindowHookArguments) {
  EXPECT_EQ(WindowFromRoiJv03({0, 0, 0, 0}), (SonyWindow{1920, 1080, 0, 0}));
  // The rectangle runs from (104, 80) to (1104, 680), so its lower edge lies 1080 - 680 = 400
  // lines above the bottom of the sensor.
  EXPECT_EQ(WindowFromRoiJv03({104, 80, 1104, 680}), (SonyWindow{1000, 600, 104, 400}));
}

TEST_F(ModelSupport, AFailedWindowWriteKeepsTheStateAndSkipsTheSpeedHook) {
  auto dev = Open(true);
  SonyLineState st;
  // Differs from the 600 lines requested below, so a height stored too early would show.
  st.frameHeight = 1080;
  // Every write fails from here on. Both routines share the state and the helper, so the two
  // checks at the end cover them together.
  cam->Disconnect();
  EXPECT_LT(SetWindowJv03(*dev, helper, st, 1000, 600, 104, 400), 0);
  EXPECT_LT(SetWindowJv05(*dev, helper, st, 1000, 600, 104, 400), 0);
  EXPECT_EQ(st.frameHeight, 1080);
  EXPECT_TRUE(helper.speedCalls.empty());
}

// ---------------------------------------------------------------------------
// Jv05

TEST_F(ModelSupport, Jv05LineLengthOfEveryColumn) {
  struct Case {
    uint16_t fpga;
    bool usb3;
    uint8_t mode;
    bool high;
    uint32_t speed;
    int32_t want;
  };
  // 0x04FF and 0x0500 sit on either side of the version limit. The high depth doubles mode 0, as
  // 1500 to 3000 on the older FPGA and 2660 to 5320 on the newer one, but on USB3 it leaves mode 1
  // at 616.
  const Case cases[] = {
      // FPGA below 0x0500, USB2: mode 1 / mode 0, doubled at high bit depth.
      {0x0400, false, 1, false, 0, 12000},
      {0x0400, false, 1, true, 0, 24000},
      {0x0400, false, 0, false, 2, 10120},
      {0x0400, false, 0, true, 4, 13600},
      // FPGA below 0x0500, USB3: mode 1 / mode 0 / mode 0 at high bit depth.
      {0x04FF, true, 1, false, 3, 616},
      {0x04FF, true, 1, true, 3, 616},
      {0x04FF, true, 0, false, 1, 1500},
      {0x04FF, true, 0, true, 1, 3000},
      // FPGA 0x0500 or above.
      {0x0500, false, 1, false, 4, 1556},
      {0x0500, false, 0, false, 1, 13300},
      {0x0500, false, 0, true, 3, 13320},
      {0x0600, true, 1, false, 2, 664},
      {0x0600, true, 0, false, 0, 2660},
      {0x0600, true, 0, true, 0, 5320},
      // Any other speed.
      {0x0400, true, 0, true, 5, 500},
      {0x0500, false, 1, true, 7, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fpga " << std::hex << c.fpga << std::dec << " usb3 " << c.usb3 << " mode "
                                      << int{c.mode} << " high " << c.high << " speed " << c.speed);
    auto dev = Open(c.usb3);
    dev->fpga = c.fpga;
    helper.SetHighBitDepth(c.high);
    // The helper outlives the loop's cases, so without this the gain count below would add up over
    // them.
    helper.gains.clear();
    SonyLineState st;
    st.mode = c.mode;
    EXPECT_EQ(SetLineLengthJv05(*dev, helper, st, c.speed), S_OK);
    EXPECT_EQ(st.lineLength, c.want);
    const auto v = static_cast<uint16_t>(c.want);
    // The length goes out low byte first, between setting and releasing 0x3001, so that the sensor
    // does not run on half of a new value: 12000 = 0x2EE0 is sent as 0xE0, then 0x2E.
    EXPECT_EQ(Writes(), (std::vector<Write>{S(0x3001, 1), S(0x3028, v & 0xFF), S(0x3029, v >> 8), S(0x3001, 0)}));
    EXPECT_EQ(helper.gains.size(), c.fpga >= 0x0500 ? 1u : 0u) << "gain re-applied on the newer FPGA only";
  }
}

TEST_F(ModelSupport, Jv05UnreadableFpgaVersionCountsAsTheOlderFpga) {
  auto dev = Open(true);
  dev->fpgaKnown = false;
  SonyLineState st;
  EXPECT_EQ(SetLineLengthJv05(*dev, helper, st, 0), S_OK);
  // The newer FPGA's column would give 2660 for the same speed, link and depth, so 3000 proves
  // which table was used.
  EXPECT_EQ(st.lineLength, 3000);
  EXPECT_TRUE(helper.gains.empty());
}

TEST_F(ModelSupport, Jv05LineLengthFailureReleasesTheHoldAndKeepsTheOldLength) {
  auto dev = Open(true);
  dev->fpga = 0x0500;
  SonyLineState st;
  // Matches no expected line length, so finding it again at the end shows that the state was not
  // written.
  st.lineLength = 1234;
  cam->ScriptWriteStatus({8, 0});  // the low byte is refused
  EXPECT_EQ(SetLineLengthJv05(*dev, helper, st, 0), E_FAIL);
  // After the refused low byte the high byte 0x3029 is no longer sent, but the release of 0x3001
  // is. Without that last write the sensor would stay held after the error.
  EXPECT_EQ(Writes(), (std::vector<Write>{S(0x3001, 1), S(0x3028, 2660 & 0xFF), S(0x3001, 0)}));
  EXPECT_EQ(st.lineLength, 1234);
  EXPECT_TRUE(helper.gains.empty());
}

TEST_F(ModelSupport, Jv05WindowInModeZeroProgramsSensorAndFpgaByRevision) {
  for (uint16_t revision : {uint16_t{1}, uint16_t{2}}) {
    SCOPED_TRACE(revision);
    auto dev = Open(true);
    dev->revision = revision;
    helper.speed = 3;
    // The helper serves both revisions, so the calls of the first pass must go before the second
    // one is checked.
    helper.speedCalls.clear();
    SonyLineState st;
    // x 300 = 0x12C, w + 48 = 0x418, y 40, h + 48 = 0x224.
    EXPECT_EQ(SetWindowJv05(*dev, helper, st, 1000, 500, 300, 40), S_OK);
    // These two FPGA values are the only ones that depend on the revision; the sensor writes are
    // the same for both.
    const uint16_t a6 = revision < 2 ? 1 : 8;
    const uint16_t a8 = revision < 2 ? 12 : 10;
    // Each window value fills two neighbouring registers, low byte first: x 300 = 0x12C becomes
    // 0x2C and 0x01. The FPGA takes a quarter of the width here, 1000 / 4 = 250, where Jv03 sends
    // an eighth.
    EXPECT_EQ(Writes(), (std::vector<Write>{S(0x303C, 0x2C), S(0x303D, 0x01), S(0x303E, 0x18), S(0x303F, 0x04),
                                            S(0x3044, 40), S(0x3045, 0), S(0x3046, 0x24), S(0x3047, 0x02),
                                            F(0xA200, 250), F(0xA400, 500), F(0xA600, a6), F(0xA800, a8)}));
    EXPECT_EQ(st.frameHeight, 500);
    EXPECT_EQ(helper.speedCalls, (std::vector<std::pair<uint16_t, bool>>{{3, true}}));
  }
}

TEST_F(ModelSupport, Jv05WindowInModeOneSetsOnlyTheFpgaCrop) {
  auto dev = Open(true);
  SonyLineState st;
  st.mode = 1;
  EXPECT_EQ(SetWindowJv05(*dev, helper, st, 1920, 1080, 100, 50), S_OK);
  // Not one sensor register is written. The position x 100, y 50 reaches the hardware through
  // 0xA600 and 0xA800 alone, whereas in mode 0 those two follow the revision.
  EXPECT_EQ(Writes(), (std::vector<Write>{F(0xA200, 480), F(0xA400, 1080), F(0xA600, 26), F(0xA800, 54)}));
  EXPECT_EQ(st.frameHeight, 1080);
  EXPECT_EQ(helper.speedCalls.size(), 1u);
}

TEST_F(ModelSupport, Jv05WindowHookArguments) {
  EXPECT_EQ(WindowFromRoiJv05({0, 0, 0, 0}, true, 3840, 2160), (SonyWindow{3840, 2160, 0, 0}));
  EXPECT_EQ(WindowFromRoiJv05({0, 0, 0, 0}, false, 1920, 1080), (SonyWindow{1920, 1080, 0, 0}));
  // The right edge of the rectangle is 1104, so x becomes 3840 - 1104 = 2736. Below full
  // resolution, as in the last check, x stays the left edge, 96.
  EXPECT_EQ(WindowFromRoiJv05({96, 40, 1104, 540}, true, 3840, 2160), (SonyWindow{1008, 500, 2736, 40}))
      << "x from the right edge at full resolution";
  EXPECT_EQ(WindowFromRoiJv05({96, 40, 1104, 540}, false, 1920, 1080), (SonyWindow{1008, 500, 96, 40}));
}

// ---------------------------------------------------------------------------
// Jv02

TEST_F(ModelSupport, Jv02ShutterFrameLengthAndShutterLines) {
  // Line length 3360 in mode 0: one line is 1920 / 31.2 us, so lines = t x 0.01625.
  struct Case {
    uint8_t mode;
    int32_t lineLength;
    uint32_t exposure;
    uint32_t vmax, shs;
  };
  // The shutter value is the frame length less the exposed lines: 6154 us is 100 lines and 2145 -
  // 100 = 2045. It stops at 8, so from 2138 lines on the frame grows instead, 2138 + 8 = 2146, up
  // to 0x1FFFF. A line lasts twice as long in mode 1, where 6154 us gives 50 lines, counted double
  // against a frame of 2520.
  const Case cases[] = {
      {0, 3360, 6154, 2145, 2045},                                     // 100 lines
      {0, 3360, 0, 2145, 2144},                                        // no line counts as one
      {0, 3360, 131508, 2145, 8},                                      // 2137 = L - 8 lines
      {0, 3360, 131570, 2146, 8},                                      // 2138 = L - 7 lines
      {0, 3360, 8065354, 0x1FFFE, 8},                                  // 0x1FFF6 lines
      {0, 3360, 8065416, 0x1FFFF, 8},                                  // 0x1FFF7 lines
      {0, 3360, 0xFFFFFFFF, 0x1FFFF, 8}, {1, 3360, 6154, 2520, 2420},  // 50 lines, doubled
      {1, 3360, 3077, 2520, 2470},                                     // 25 lines, doubled
      {0, 0, 1000, 0x1FFFF, 8},                                        // no line length: saturated, never infinite
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int{c.mode} << " t " << c.exposure);
    auto dev = Open(false);
    SonyLineState st;
    st.mode = c.mode;
    st.lineLength = c.lineLength;
    EXPECT_EQ(SetShutterJv02(*dev, st, c.exposure), S_OK);
    // Cuts one register's share out of a 17-bit value: two full bytes, then the single top bit.
    // 0x1FFFF becomes 0xFF, 0xFF and 1.
    auto b = [](uint32_t v, int shift, uint32_t mask) { return static_cast<uint16_t>((v >> shift) & mask); };
    EXPECT_EQ(Writes(), (std::vector<Write>{S(0x3007, 1), S(0x302C, b(c.vmax, 0, 0xFF)), S(0x302D, b(c.vmax, 8, 0xFF)),
                                            S(0x302E, b(c.vmax, 16, 1)), S(0x3034, b(c.shs, 0, 0xFF)),
                                            S(0x3035, b(c.shs, 8, 0xFF)), S(0x3036, b(c.shs, 16, 1)), S(0x3007, 0)}));
  }
}

// ---------------------------------------------------------------------------
// GMCY

TEST(GmcyToRgb, CombinesAndClampsToTheDepth) {
  struct Case {
    int32_t luma, d1, d2;
    int depth;
    int32_t out1, out2, out3;
  };
  // The third row traces the rounding: 100 - 6 - 2 = 92, 200 - 3 + 3 = 200 and 100 + 2 + 6 = 108.
  // In the 12-bit row both 4200 and 7900 clamp to 4095, while 4000 - 50 = 3950 passes.
  const Case cases[] = {
      {100, 100, 0, 8, 255, 100, 50},  // 300 clamps to 255
      {0, 10, 0, 8, 20, 0, 0},         // -10 and -5 clamp to 0
      {100, -3, -3, 8, 92, 200, 108},  // halving shifts: -3 >> 1 is -2
      {50, 7, 9, 8, 68, 102, 29},     {4000, 100, 0, 12, 4095, 4095, 3950}, {1000, 0, 0, 12, 1000, 2000, 1000},
  };
  for (const Case& c : cases) {
    // The clamp cannot yield -1, so an output that was never assigned fails its check.
    int32_t a = -1, b = -1, d = -1;
    GmcyToRgb(c.luma, c.d1, c.d2, a, b, d, c.depth);
    EXPECT_EQ(a, c.out1) << c.luma << " " << c.d1 << " " << c.d2;
    EXPECT_EQ(b, c.out2) << c.luma << " " << c.d1 << " " << c.d2;
    EXPECT_EQ(d, c.out3) << c.luma << " " << c.d1 << " " << c.d2;
  }
}

}  // namespace
}  // namespace brivo
