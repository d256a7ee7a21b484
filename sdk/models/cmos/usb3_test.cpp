// The USB3 models as the camera receives their programming.
#include "models/cmos/usb3.h"

#include <gtest/gtest.h>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

// The product id is a template parameter because InitSensor branches on it: the same fixture
// covers the primary id and one from kAlternateIds.
template <uint16_t Id>
class Jv17Rig : public testing::CmosRig<CJv17> {
 protected:
  Jv17Rig() : CmosRig(Id, "Jv17") {}
  // The full request list of InitSensor, with its pauses as P entries. Tests compare it whole, so
  // a reordered write or a changed delay fails them.
  static Seq Start(bool primary) {
    Seq s = {W(0x0D, 1), P(30), W(0x0D, 0),    P(30), W(0x10, 0x51), W(0x11, 0x4001),
             W(0x12, 7), P(30), W(0x10, 0x53), P(10), W(0x49, 0)};
    if (primary) s.push_back(W(0x0A, 0x8000));
    s.push_back(W(0x20, 0x4040));
    return s;
  }
};
using Jv17 = Jv17Rig<0x3510>;
using Jv17Alternate = Jv17Rig<0x3511>;

// Follows OpenCamera from reset to shutter. The speed block is expected although level 6 is
// already stored, which pins the forced SetSpeed, and the exposure must come after it because its
// line count uses the new clock.
TEST_F(Jv17, StartWindowSpeedAndExposure) {
  Open();
  helper.resolution = 1;
  helper.speed = 6;
  helper.mode = 1;
  helper.exposure = 70000;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  // 70000 x 96 / 2520 + 0.5 = 2667 lines.
  EXPECT_EQ(Since(), Cat({Start(true),
                          {W(0x04, 2559), W(0x03, 1919), W(0x22, 1), W(0x23, 1), W(0x05, 620), W(0x06, 34)},
                          {W(0x10, 0x51), W(0x11, 64 * 256 + 1), W(0x12, 7), P(30), W(0x10, 0x53)},
                          {W(0x08, 0), W(0x09, 2667)}}));
  EXPECT_TRUE(dev->Trailer()) << "revision 5 sends the trailer byte";
  // Starts a new record, so the comparison below sees the stop requests alone.
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{"req 1 out 0/15", P(10), W(0x0D, 1), P(30), W(0x0D, 0)}));
}

TEST_F(Jv17Alternate, SkipsTheReadModeWrite) {
  Open();
  // 0x3511 is the first alternate id, so the expected list has no write to 0x0A.
  ASSERT_EQ(dev->InitSensor(), S_OK);
  EXPECT_EQ(Since(), Start(false));
}

TEST_F(Jv17, ShutterAndGainCodes) {
  Open();
  helper.resolution = 2;
  helper.mode = 1;
  // Index 2 skipped on USB3 at level 6: 104348 lines over the two registers.
  ASSERT_EQ(dev->CalcExpoLines(2000000, 6), S_OK);
  // 2000000 x 96 / 1840 + 0.5 truncates to 104348, which is 1 x 65536 + 38812.
  EXPECT_EQ(Since(), (Seq{W(0x08, 1), W(0x09, 38812)}));
  // The limit is compared in floating point before the cast, since converting a value too large
  // for 32 bits is undefined.
  EXPECT_EQ(jv17::ShutterLines(UINT32_MAX, 96, 1), jv17::kMaxShutter) << "clamped, not 0";
  struct Case {
    uint16_t gain;
    Seq writes;
  };
  // At 60 % the outer gains compute 12 x 60 / 100 = 7, below the smallest code 8, and fall back to
  // 0x10C. The middle two scale to about 85 % first and reach 10, hence 0x10A.
  const Case cases[] = {
      {100, {W(0x2B, 0x10C), W(0x2C, 0x110), W(0x2D, 0x110), W(0x2E, 0x10C)}},
      {300, {W(0x2B, 0x124), W(0x2C, 0x132), W(0x2D, 0x133), W(0x2E, 0x124)}},
      {60, {W(0x2B, 0x10C), W(0x2C, 0x10A), W(0x2D, 0x10A), W(0x2E, 0x10C)}},
  };
  for (const Case& c : cases) {
    Mark();
    ASSERT_EQ(dev->SetExpoAGain(c.gain), S_OK);
    EXPECT_EQ(Since(), c.writes) << c.gain;
  }
}

TEST_F(Jv17, StillLeavesTheStoredSpeedAndModeWaitsAtFullResolution) {
  Open();
  helper.resolution = 1;
  helper.speed = 6;
  helper.exposure = 10000;
  // EnterResolution returns before its 10 ms pause when the index is unchanged, so not even a P
  // entry is recorded.
  dev->SetResolution(1, true);
  EXPECT_TRUE(Since().empty()) << "the current index";
  dev->SetResolution(0, true);
  EXPECT_EQ(Since(),
            Cat({{P(10), W(0x10, 0x51), W(0x11, 54 * 256 + 1), W(0x12, 7), P(30), W(0x10, 0x53)},
                 // 10000 x 78 / 3460 + 0.5 = 225.9
                 {W(0x08, 0), W(0x09, 225)},
                 {W(0x04, 2559), W(0x03, 1921), W(0x22, 0), W(0x23, 0), W(0x05, 450), W(0x06, 34), W(0x0B, 1)}}));
  // The still ran at multiplier 54 (level 0), yet the stored level must remain for the switch back
  // to live frames.
  EXPECT_EQ(helper.speed, 6);
  Mark();
  // The switch above left the index at 0, where ChangeMode returns before re-timing; both modes
  // share one window and row time there.
  dev->SetMode(0);
  EXPECT_TRUE(Since().empty()) << "at resolution 0 the mode is only stored";
  EXPECT_EQ(helper.mode, 0);
}

TEST_F(Jv17, RecoveryEventRestartsTheSensorWhateverTheStartAnswers) {
  // Routes the helper's gain request back to the device, so the gain writes show up in the record.
  helper.reapplyGain = [this] { dev->SetExpoAGain(helper.gain); };
  // The device is not open yet, so the handler returns before its 50 ms pause.
  dev->OnEvent(static_cast<uint32_t>(-4));
  EXPECT_TRUE(Since().empty()) << "closed";
  Open();
  helper.resolution = 1;
  helper.speed = 6;
  helper.exposure = 70000;
  dev->OnEvent(7);
  EXPECT_TRUE(Since().empty()) << "another event";
  // Then the pipeline's gain (100 %) again.
  const Seq speedAndExposure = {W(0x10, 0x51), W(0x11, 64 * 256 + 1), W(0x12, 7),     P(30),          W(0x10, 0x53),
                                W(0x08, 0),    W(0x09, 2667),         W(0x2B, 0x10C), W(0x2C, 0x110), W(0x2D, 0x110),
                                W(0x2E, 0x10C)};
  dev->OnEvent(static_cast<uint32_t>(-4));
  // The window written before stays: no 0x03/0x04 writes.
  EXPECT_EQ(Since(), Cat({{P(50)}, Start(true), speedAndExposure}));
  EXPECT_EQ(helper.calls.back(), "ReapplyExpoAGain");
  Mark();
  helper.calls.clear();
  cam->ScriptWriteStatus({0});  // the reset write fails
  dev->OnEvent(static_cast<uint32_t>(-4));
  // InitSensor gives up after its first write, but the handler ignores that result and still sends
  // speed, exposure and gain.
  EXPECT_EQ(Since(), Cat({{P(50), W(0x0D, 1)}, speedAndExposure}));
  EXPECT_EQ(helper.calls.back(), "ReapplyExpoAGain");
}

}  // namespace
}  // namespace brivo
