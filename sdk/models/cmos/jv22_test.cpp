// Jv22 as the camera receives its programming: sensor writes (request 13) as
// "reg=value", FPGA writes (request 11) as "fpga reg=value", other requests
// and pauses in order.
#include "models/cmos/jv22.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "models/cmos/cmos_camera_test_support.h"
#include "models/cmos/cmos_test_support.h"
#include "testing/family_device.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

std::string F(unsigned reg, unsigned value) { return "fpga " + W(reg, value); }

// Rig for one product id, with a fake camera that already answers what open and start ask for; a
// failure test spoils one of these values. Id 0x1142 is exercised as the USB3 camera and 0x1143 as
// the USB2 one.
template <uint16_t Id>
class Jv22Rig : public testing::CmosRig<CJv22> {
 protected:
  Jv22Rig() : CmosRig(Id, "Jv22") {}
  void SetUp() override {
    CmosRig::SetUp();
    cam->SetSensorRequests(12, 13);
    cam->Fpga().Set(jv22::kFpgaReady, jv22::kReadyWord);
    cam->Fpga().Set(jv22::kFpgaVersion, 0x0107);
    // The start goes no further unless register 0x0000 identifies the sensor; the failure tests
    // put 0x1234 or 0 here instead.
    cam->Sensor().Set(0x0000, 0x0050);
    cam->Sensor().Set(0x3064, 0x2000);  // revision bit set
    helper.speed = 3;
    helper.exposure = 10000;
    // Gain writes after a restart come through this callback, so the expected lists below can end
    // with the sensor's gain registers.
    helper.reapplyGain = [this] { dev->SetExpoAGain(helper.gain); };
  }

  Seq Requests() const {
    Seq out;
    for (const std::string& s : Since()) out.push_back(s);
    // Since() shows every masked write as reg=value; tell the FPGA's apart.
    const auto log = cam->Log();
    // Here i counts log entries, and a pause has none: in a list of P(100) and "req 12 in 0/0" the
    // request is log[0]. Advancing i on a pause would label the later requests from the wrong
    // entries. The log has to begin at the same mark as Since().
    size_t i = 0;
    for (std::string& s : out) {
      if (s.rfind("pause", 0) == 0) continue;
      if (log[i].setup.request == 11) s = "fpga " + s;
      // Replaces the whole text, because the register read matters here: a poll of kFpgaReady
      // becomes "fpga read 65535".
      if (log[i].setup.request == 10) s = "fpga read " + std::to_string(log[i].index);
      ++i;
    }
    return out;
  }

  // The links differ in register 0x0304 alone, 24 against 6, the same factor of four by which
  // LineClock lowers the clock on USB2.
  static Seq Clocks(bool usb2) {
    return {W(0x0100, 0),   W(0x0104, 0x100), W(0x0304, usb2 ? 24 : 6),
            W(0x0306, 100), W(0x0302, 1),     W(0x0300, 6),
            W(0x030A, 1),   W(0x0308, 12),    W(0x0104, 0),
            P(30)};
  }
  // Order matters in this list: 0x30B4 is written twice, first 0x0001 and then 0x0011, and the
  // second value has to be the one that stays.
  static Seq MainTable() {
    return {W(0x0100, 0),      W(0x31BE, 0x000B), W(0x31AE, 0x0304), W(0x31C6, 0x8002), W(0x31C0, 0x06DB),
            W(0x0112, 0x0C0C), W(0x3F3C, 0x0001), W(0x3ED2, 0x449D), W(0x31E0, 0x0741), W(0x31E6, 0x1000),
            W(0x3EDE, 0x40E0), W(0x30B4, 0x0001), W(0x30B4, 0x0011)};
  }
  // Window registers for a sensor window from (c0, r0) to (c1, r1) around a w x h image.
  static Seq Window(unsigned c0, unsigned c1, unsigned r0, unsigned r1, unsigned w, unsigned h) {
    // The far edges are inclusive, so a full frame 4912 wide ends at column 4912 + 4 - 1 = 4915
    // and one 3684 high at row 3684 + 8 - 1 = 3691. The sensor's output size carries the 4 and 8
    // extra pixels, while the FPGA gets the bare image, its width in units of 4 (4912 becomes
    // 1228).
    return {W(0x0104, 0x100), W(0x0344, c0),    W(0x0348, c1),    W(0x0346, r0), W(0x034A, r1), W(0x0104, 0),
            W(0x034C, w + 4), W(0x034E, h + 8), F(0xA200, w / 4), F(0xA400, h),  F(0xA600, 0),  F(0xA800, 2)};
  }
  static Seq Line(unsigned l) { return {W(0x0104, 0x100), W(0x0342, l), W(0x0104, 0)}; }
  // The frame length is the image height plus 100 in the cases below: 3784 for 3684 rows, 1022 for
  // 922. This form fits exposures that keep the line length; a change of line puts a 0x300C write
  // between the two.
  static Seq Expo(unsigned frame, unsigned lines) { return {W(0x0340, frame), W(0x3012, lines)}; }
  static Seq Gain(unsigned code) { return {W(0x0104, 0x100), W(0x305E, code), W(0x0104, 0)}; }
};
using Jv22 = Jv22Rig<0x1142>;
using Jv22Usb2 = Jv22Rig<0x1143>;

// One poll is a 100 ms pause and two reads 1 ms apart. The two scripted zeros use up the first
// poll, and the second finds kReadyWord, after which request 16 fetches the status kept as
// featureLevel.
TEST_F(Jv22, OpenWaitsForTheFpgaAndKeepsTheFirmwareRevision) {
  cam->Fpga().ScriptReads(jv22::kFpgaReady, {0, 0});  // the first read of the poll is not ready yet
  cam->SetDeviceStatus(61);
  ASSERT_EQ(dev->OpenDevice(), S_OK);
  EXPECT_EQ(Requests(), (Seq{P(50), "req 1 out 3/15", P(30), P(100), "fpga read 65535", P(1), "fpga read 65535", P(100),
                             "fpga read 65535", P(1), "fpga read 65535", "req 16 in 0/0"}));
  EXPECT_EQ(dev->featureLevel, 61);
  uint16_t version = 0;
  ASSERT_EQ(dev->GetFpgaVersion(&version), S_OK);
  EXPECT_EQ(version, 0x0107);
}

TEST_F(Jv22, AnFpgaThatNeverAnswersFailsTheOpenAfterTwoSeconds) {
  cam->Fpga().Set(jv22::kFpgaReady, 0x1234);
  EXPECT_EQ(dev->OpenDevice(), E_GEN_FAILURE);
  EXPECT_EQ(dev->hrUsb, E_GEN_FAILURE);
  // A poll is 100 ms and two reads 1 ms apart: it gives up on the first poll past 2000 ms.
  EXPECT_EQ(clock.NowNs() - 1000000000ull, (50 + 30 + 20 * 101) * 1000000ull);
}

// Checks the whole order of a start: identity and revision are read before anything is written,
// and streaming begins (0x301A = 0x1E) after clocks, table, window and exposure are in place. The
// FPGA's last four switches follow the 300 ms settle. Exposure lines are 267 x 10000 / 5400 =
// 494.4, rounded to 494.
TEST_F(Jv22, StartAtFullResolutionOnUsb3) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // Revision bit set, level 3, 8-bit: line 5400; 10000 us give 494 lines, the start's 1000 us 49.
  EXPECT_EQ(Requests(),
            Cat({{P(100), "req 12 in 0/0", "req 12 in 0/12388"},
                 Clocks(false),
                 {F(0x0200, 0)},
                 MainTable(),
                 {F(0x2000, 0)},
                 Window(0, 4915, 0, 3691, 4912, 3684),
                 Line(5400),
                 Expo(3784, 494),
                 {W(0x3040, 0x4041), W(0x301A, 0x10), W(0x301E, 0)},
                 Expo(3784, 49),
                 {P(10), W(0x301A, 0x1E), P(300), F(0xF200, 1), F(0xFA00, 1), F(0xF400, 4), F(0xF600, 4)}}));
  // Index 12388 in the list above is register 0x3064, where the rig set this bit. Were it clear,
  // the line would be 10800 instead of 5400.
  EXPECT_TRUE(dev->RevisionBit());
  Mark();
  // The sensor stops streaming first and gets 20 ms before request 1 goes out.
  dev->StopCamera();
  EXPECT_EQ(Requests(), (Seq{W(0x0100, 0), P(20), "req 1 out 0/15", P(10)}));
}

TEST_F(Jv22Usb2, StartOnUsb2UsesItsClockLinesAndLongerSettle) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  const Seq got = Requests();
  const Seq clocks = Clocks(true);
  // Skips the three entries before the clocks: a pause, the identity read and the revision read.
  EXPECT_EQ(Seq(got.begin() + 3, got.begin() + 3 + static_cast<long>(clocks.size())), clocks);
  // Line 20000 at a quarter of the clock: 10000 us give 33 lines.
  const Seq line = Cat({Line(20000), Expo(3784, 33)});
  EXPECT_NE(std::search(got.begin(), got.end(), line.begin(), line.end()), got.end());
  // USB2 adds 500 ms to the 300 ms that USB3 waits. The search accepts this run of requests at any
  // position in the start.
  const Seq settle = {P(10), W(0x301A, 0x1E), P(300), P(500)};
  EXPECT_NE(std::search(got.begin(), got.end(), settle.begin(), settle.end()), got.end());
}

TEST_F(Jv22, ASensorThatNeverIdentifiesFailsTheStartWithNothingWritten) {
  cam->Sensor().Set(0x0000, 0x1234);
  Open();
  EXPECT_EQ(dev->OpenCamera(0), E_GEN_FAILURE);
  // A retry is a pause and another identity read, so anything else in the list means that the
  // start wrote to a sensor it had not recognised.
  for (const std::string& s : Requests()) EXPECT_TRUE(s == "req 12 in 0/0" || s == P(100)) << s;
}

TEST_F(Jv22, LineLengthAndExposureLines) {
  struct Case {
    bool usb2, revision, high;
    uint16_t level;
    uint8_t index;
    uint32_t microseconds, line, lines, lineAfter;
  };
  // A clear revision bit doubles the line and the clock together, so 10000 us stays at 494 lines:
  // 534 x 10000 / 10800. Level 4 is outside the tables and takes kOtherLine, 9000, doubled here to
  // 18000; 296.7 lines round to 297.
  const Case cases[] = {
      {false, true, false, 3, 0, 10000, 5400, 494, 5400},
      {true, true, false, 3, 0, 10000, 20000, 33, 20000},
      // 98889 lines do not fit: halved once with the line doubled.
      {false, true, false, 3, 0, 2000000, 5400, 49444, 10800},
      {false, false, false, 3, 0, 10000, 10800, 494, 10800},
      {false, true, true, 3, 0, 10000, 7000, 381, 7000},
      {false, false, false, 4, 0, 10000, 18000, 297, 18000},
      {true, true, true, 0, 0, 10000, 65000, 10, 65000},
      {false, true, false, 2, 2, 10000, 6000, 445, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.microseconds) + " us at level " + std::to_string(c.level));
    const uint32_t line = jv22::LineLength(c.usb2, c.revision, c.high, c.level, c.index);
    EXPECT_EQ(line, c.line);
    const jv22::ExposureLines x = jv22::Exposure(c.microseconds, jv22::LineClock(c.usb2, c.revision), line);
    EXPECT_EQ(x.lines, c.lines);
    EXPECT_EQ(x.line, c.lineAfter);
  }
  // A count beyond 32 bits, or one the longest line cannot hold, clamps instead of wrapping to 0.
  const jv22::ExposureLines huge = jv22::Exposure(UINT64_MAX / 1024, 534, 9000);
  // The count is first capped at 0xFFFFFFFF. The line can double twice, from 9000 to 36000, as
  // 72000 would not fit 16 bits; the count is then 0x3FFFFFFF, still too large, and clamps to
  // 0xFFFF.
  EXPECT_EQ(huge.lines, 0xFFFFu);
  EXPECT_LE(huge.line, 0xFFFFu);
}

TEST_F(Jv22, LongExposureWritesTheDoubledLineOnceAndShortOneTakesItBack) {
  Open();
  // Programs the base line of 5400 from which the exposures below are planned; the mark after it
  // leaves their writes alone in the list.
  ASSERT_EQ(dev->WriteSensorTiming(3), S_OK);
  Mark();
  ASSERT_EQ(dev->SetExpoTime(2000000), S_OK);
  // This exposure also needs a line of 10800, so 0x300C is not written again. The next one is
  // planned from the base line, not from the doubled one, and therefore puts 5400 back before its
  // line count.
  ASSERT_EQ(dev->SetExpoTime(1900000), S_OK);
  ASSERT_EQ(dev->SetExpoTime(10000), S_OK);
  // 1900000 us: 93944 lines, halved to 46972 at the same doubled line.
  EXPECT_EQ(Requests(), (Seq{W(0x0340, 3784), W(0x300C, 10800), W(0x3012, 49444), W(0x0340, 3784), W(0x3012, 46972),
                             W(0x0340, 3784), W(0x300C, 5400), W(0x3012, 494)}));
}

TEST_F(Jv22, RegionsAlignGrowToTheMinimumAndCountColumnsFromTheRight) {
  struct Case {
    RoiRect in, out;
  };
  // A region below 360 x 320 grows to that size; at the far corner it grows left and up, since
  // 4912 - 360 = 4552 and 3684 - 320 = 3364. Edges move outward, 1 to 0 and 1001 to 1004 for
  // columns, 3 to 2 and 999 to 1000 for rows. An empty region means the full frame.
  const Case cases[] = {
      {{0, 0, 100, 100}, {0, 0, 360, 320}},
      {{4812, 3584, 4912, 3684}, {4552, 3364, 4912, 3684}},
      {{1, 3, 1001, 999}, {0, 2, 1004, 1000}},
      {{0, 0, 0, 0}, {0, 0, 4912, 3684}},
  };
  for (const Case& c : cases) {
    const RoiRect a = dev->AlignRoi(c.in);
    EXPECT_EQ((std::vector<int32_t>{a.left, a.top, a.right, a.bottom}),
              (std::vector<int32_t>{c.out.left, c.out.top, c.out.right, c.out.bottom}));
  }
  Open();
  ASSERT_EQ(dev->WriteSensorRoi(RoiRect{1000, 500, 2000, 1000}), S_OK);
  const Seq got = Requests();
  // Columns count from the right edge: 4912 - 2000 = 2912, and the window ends at 2912 + 1000 + 3
  // = 3915. Rows count from the top, 500 to 500 + 500 + 7 = 1007.
  const Seq window = Window(2912, 3915, 500, 1007, 1000, 500);
  EXPECT_EQ(Seq(got.begin(), got.begin() + static_cast<long>(window.size())), window);
  // Back to the full frame; the frame length follows the image height.
  Mark();
  ASSERT_EQ(dev->WriteSensorRoi(RoiRect{}), S_OK);
  EXPECT_EQ(dev->ImageHeight(), 3684);
  // The line count depends on exposure and line length, not on image height, so it is again 494 at
  // level 3.
  EXPECT_EQ(Requests().back(), W(0x3012, 494));
}

TEST_F(Jv22, SpeedModeBitDepthAndGain) {
  Open();
  helper.mode = 0;
  // Level 0 has a line of 19200, and 267 x 10000 / 19200 = 139 lines.
  dev->SetSpeed(0, false);
  EXPECT_EQ(Requests(), Cat({Line(19200), Expo(3784, 139)}));
  EXPECT_EQ(helper.speed, 0);
  Mark();
  dev->SetSpeed(0, false);
  EXPECT_TRUE(Requests().empty()) << "the same level";
  dev->SetMode(1);
  EXPECT_TRUE(Requests().empty()) << "at index 0 the mode is only stored";
  EXPECT_EQ(helper.mode, 1);
  helper.resolution = 1;
  // Away from index 0 the mode reaches the hardware: index 1 with binning selects 0x68C3 from
  // kReadMode.
  dev->SetMode(0);
  EXPECT_EQ(Requests(), (Seq{F(0x2000, 1), W(0x3040, 0x68C3)}));
  EXPECT_EQ(helper.calls.back(), "SelectFaultPointsForSize");
  helper.resolution = 0;
  // Returns to level 3, where high bit depth has its own line of 7000 at index 0; at the other
  // levels the line would not change with the depth.
  dev->SetSpeed(3, true);
  Mark();
  // High() asks the helper for the depth, so the flag is set before the call.
  helper.highBitDepth = true;
  dev->SetBitDepth(true);
  EXPECT_EQ(Requests(), Cat({{F(0x0200, 1)}, Line(7000), Expo(3784, 381)}));
  struct GainCase {
    uint8_t index;
    uint16_t percent, code;
  };
  // The code follows the index as well as the percentage: 100 percent is 0x2C89 at index 0 but
  // 0x1609 at 1 and 2. A resolution change therefore has to apply the gain again.
  for (const GainCase& g :
       {GainCase{0, 100, 0x2C89}, GainCase{1, 100, 0x1609}, GainCase{2, 100, 0x1609}, GainCase{0, 500, 0x2E7A}}) {
    helper.resolution = g.index;
    Mark();
    ASSERT_EQ(dev->SetExpoAGain(g.percent), S_OK);
    EXPECT_EQ(Requests(), Gain(g.code)) << g.percent;
  }
}

TEST_F(Jv22, ResolutionChangeRestartsTheSensorAtTheNewIndex) {
  Open();
  helper.mode = 1;
  dev->SetResolution(0, true);
  EXPECT_TRUE(Requests().empty()) << "the current index, still flag or not";
  // The window ends at 4 x 1228 + 9 = 4921 and 4 x 922 + 25 = 3713. The sensor starts streaming
  // with 1000 us, 56 lines, and then gets the stored 10000 us back, followed by the gain code for
  // the new index.
  dev->SetResolution(2, false);
  // Index 2 skipped: window 4 x, line 4800; 10000 us give 556 lines at frame length 1022.
  EXPECT_EQ(Requests(), Cat({{P(10), W(0x0103, 0x100), P(30)},
                             Clocks(false),
                             {F(0x0200, 0)},
                             MainTable(),
                             {F(0x2000, 2)},
                             Window(0, 4921, 0, 3713, 1228, 922),
                             Line(4800),
                             Expo(1022, 556),
                             {W(0x3040, 0x61C7), W(0x301A, 0x10), W(0x301E, 0)},
                             Expo(1022, 56),
                             {P(10), W(0x301A, 0x1E)},
                             Expo(1022, 556),
                             Gain(0x1609),
                             {P(200)}}));
  EXPECT_EQ(helper.resolution, 2);
  EXPECT_EQ(helper.calls.back(), "ReapplyExpoAGain");
}

TEST_F(Jv22, RecoveryRestartsOnlyOnEventMinus4WhileOpen) {
  dev->OnEvent(static_cast<uint32_t>(-4));
  EXPECT_TRUE(Requests().empty()) << "closed";
  Open();
  dev->OnEvent(5);
  EXPECT_TRUE(Requests().empty());
  helper.speed = 1;
  dev->OnEvent(static_cast<uint32_t>(-4));
  const Seq got = Requests();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(Seq(got.begin(), got.begin() + 3), (Seq{P(50), P(100), "req 12 in 0/0"}));
  // After the restart's ISP switches: the stored level and the camera's exposure, then the gain.
  const Seq tail = Cat({{F(0xF600, 4)}, Line(10800), Expo(3784, 247), Gain(0x2C89)});
  EXPECT_EQ(Seq(got.end() - static_cast<long>(tail.size()), got.end()), tail);
  EXPECT_EQ(helper.calls.back(), "ReapplyExpoAGain");
  // A sensor that does not come back ends the recovery after its start.
  cam->Sensor().Set(0x0000, 0);
  // Emptied so that the last check can tell that the failed recovery did not get as far as
  // reapplying the gain.
  helper.calls.clear();
  Mark();
  dev->OnEvent(static_cast<uint32_t>(-4));
  for (const std::string& s : Requests()) EXPECT_TRUE(s == "req 12 in 0/0" || s.rfind("pause", 0) == 0) << s;
  EXPECT_TRUE(helper.calls.empty());
}

TEST_F(Jv22, TemperatureOfTheSensorReading) {
  Open();
  struct Case {
    uint16_t raw;
    HRESULT hr;
    int16_t tenths;
  };
  // -270.7 degrees, and readings that would wrap in 16 bits, are outside what the camera reports.
  const Case cases[] = {{332, S_OK, 0}, {400, S_OK, 555}, {0, E_FAIL, 345}, {2400, E_FAIL, 345}, {65535, E_FAIL, 345}};
  for (const Case& c : cases) {
    cam->Sensor().Set(0x30B2, c.raw);
    // A marker value: a refused reading must leave the caller's variable as it was. Of the
    // accepted ones, raw 332 is 0 and 68 counts more are 55.5 degrees, about 0.82 degree a count.
    int16_t t = 345;
    Mark();
    EXPECT_EQ(dev->GetTemperature(&t), c.hr) << c.raw;
    EXPECT_EQ(t, c.tenths) << c.raw;
    // The control register is written before each reading; index 12466 is 0x30B2, the register set
    // above.
    EXPECT_EQ(Requests(), (Seq{W(0x30B4, 0x11), "req 12 in 0/12466"}));
  }
  int16_t tenths = 0;
  cam->ScriptWriteStatus({0});
  EXPECT_EQ(dev->GetTemperature(&tenths), E_FAIL) << "the control write failed";
  EXPECT_EQ(tenths, 0) << "left alone";
}

// Through the camera object: what the query gives the application.
class Jv22Camera : public testing::CmosCameraRig {};

TEST_F(Jv22Camera, TemperatureQueryRefusesReadingsOutsideTheRange) {
  Attach(0x1142, "Jv22");
  auto device = testing::MakeFamilyDevice(*testing::FindEmulatedProduct(0x1142));
  device->Attach(*cam);
  ASSERT_NE(Open(), nullptr);
  struct Case {
    uint16_t raw;
    HRESULT hr;
  };
  // Repeats readings of the device test through the public handle, so a refusal has to reach the
  // application as E_FAIL rather than as a number.
  for (const Case& c : {Case{400, S_OK}, Case{0, E_FAIL}, Case{2400, E_FAIL}, Case{65535, E_FAIL}}) {
    cam->Sensor().Set(0x30B2, c.raw);
    short t = 0;
    EXPECT_EQ(handle->get_Temperature(&t), c.hr) << c.raw;
    if (c.hr == S_OK) {
      EXPECT_EQ(t, 555);
    }
  }
}

}  // namespace
}  // namespace brivo
