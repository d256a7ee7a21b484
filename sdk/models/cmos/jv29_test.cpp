/*
 * Drives CJv29 against an emulated camera and compares the requests, register writes and pauses it
 * causes with lists written out by hand. Mark() and Since() bracket the traffic of one step, while
 * the helper holds the speed level, resolution and exposure that the device works from. A new
 * level or region goes out only with ApplyPendingRoi, so the tests call it themselves in place of
 * the grabber. The frame test also reads whole images and checks their size against the programmed
 * registers.
 */
#include "models/cmos/jv29.h"

#include <gtest/gtest.h>

#include <vector>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

class Jv29 : public testing::CmosRig<CJv29> {
 protected:
  // The same product id goes to ForProduct in the frame test, so the sensor model there interprets
  // this camera's registers.
  Jv29() : CmosRig(0x6310, "Jv29") {}

  // The initialisation table as the camera receives it.
  static Seq InitTable() {
    // Registers are decimal here and hexadecimal in kInitTable: 30 is 0x1E, 73 is 0x49. The list
    // has nine writes and two pauses, and the failure tests depend on that count.
    return {W(10, 0x8000), W(13, 1), P(10),         W(13, 0),    P(10),   W(1, 0x15),
            W(2, 0x21),    W(32, 0), W(30, 0x8040), W(78, 0x30), W(73, 0)};
  }
};

TEST_F(Jv29, OpenSendsTheStartUpRequestsOnce) {
  ASSERT_EQ(dev->OpenDevice(), S_OK);
  EXPECT_EQ(Since(), (Seq{"req 1 out 1/15", "req 1 out 0/15", "req 1 out 1/15"}));
  Mark();
  EXPECT_EQ(dev->OpenDevice(), S_OK);
  EXPECT_TRUE(Since().empty());
}

// Start at each resolution and speed: the init table, then the window and
// clocking of the region re-application, then the exposure for that timing.
TEST_F(Jv29, StartProgramsWindowClockingAndExposure) {
  Open();
  struct Case {
    uint8_t res;
    uint16_t speed;
    Seq window;
    Seq clocking;
    unsigned rows;
  };
  // The row counts agree with an exposure of 94000 microseconds. At resolution 2, speed 5 the line
  // is 349 + 680 + 1013 = 2042 clocks with divider 1, and 94000 x 48 / 2042 rounds to 2210.
  // Binning leaves the window in sensor units: 3 x 510 - 1 = 1529 rows for register 3.
  const Case cases[] = {
      {0,
       0,
       {W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 0), W(35, 0)},
       {W(10, 0x8002), W(5, 899), W(6, 100)},
       340},
      {1,
       0,
       {W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 17), W(35, 17)},
       {W(10, 0x8002), W(5, 349), W(6, 150)},
       545},
      {1,
       5,
       {W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 17), W(35, 17)},
       {W(10, 0x8000), W(5, 349), W(6, 150)},
       2182},
      {2,
       5,
       {W(1, 22), W(2, 36), W(3, 1529), W(4, 2039), W(34, 34), W(35, 34)},
       {W(10, 0x8000), W(5, 349), W(6, 150)},
       2210},
      {2,
       3,
       {W(1, 22), W(2, 36), W(3, 1529), W(4, 2039), W(34, 34), W(35, 34)},
       {W(10, 0x8000), W(5, 549), W(6, 250)},
       2012},
  };
  for (const Case& c : cases) {
    // The level has to be in place before the start, because the clocking written after the window
    // is taken from it.
    helper.speed = c.speed;
    helper.calls.clear();
    Mark();
    ASSERT_EQ(dev->OpenCamera(c.res), S_OK);
    EXPECT_EQ(Since(), Cat({InitTable(), c.window, c.clocking, {W(9, c.rows)}})) << int(c.res) << "/" << c.speed;
    EXPECT_EQ(helper.calls, (std::vector<std::string>{"InitPipeLineStep1 " + std::to_string(c.res) + " " +
                                                      std::to_string(jv29::kResolutions[c.res].width) + "x" +
                                                      std::to_string(jv29::kResolutions[c.res].height)}));
  }
}

TEST_F(Jv29, StartStopsAtAFailingInitWrite) {
  Open();
  // Status 8 lets a write pass and 0 fails it. The failing write still shows in the traffic, but
  // the pause that follows it in the table does not.
  cam->ScriptWriteStatus({8, 0});
  EXPECT_EQ(dev->OpenCamera(0), E_FAIL);
  EXPECT_EQ(Since(), (Seq{W(10, 0x8000), W(13, 1)}));
}

// The window after the start-up table: every write goes out and the first
// failure is the start's answer.
TEST_F(Jv29, StartAnswersAFailingWindowWrite) {
  Open();
  // Pauses use up no status, so nine successes cover the table and the tenth status falls on the
  // first window write.
  std::vector<uint8_t> statuses(9, 8);  // the start-up table
  statuses.push_back(0);
  cam->ScriptWriteStatus(statuses);
  EXPECT_EQ(dev->OpenCamera(0), E_FAIL);
  const Seq sent = Since();
  // This has to be an assertion: the iterator range and the index below are valid only if that
  // many entries were sent.
  ASSERT_GT(sent.size(), InitTable().size() + 1);
  EXPECT_EQ(Seq(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(InitTable().size())), InitTable());
  EXPECT_EQ(sent[InitTable().size()], W(1, 20)) << "the failing window write";
  // Nine is six window writes plus three clocking writes.
  EXPECT_GE(sent.size(), InitTable().size() + 9) << "the window and clocking still all go out";
}

// A speed change writes nothing itself; the next region step after a frame
// writes window and clocking for the new level, then the exposure.
TEST_F(Jv29, SpeedChangeIsWrittenByTheNextRegionStep) {
  Open();
  helper.speed = 0;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  const Seq window = {W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 0), W(35, 0)};
  struct Case {
    uint16_t speed;
    unsigned clock, hblank, vblank, rows;
  };
  // Each level differs from the one before it, since an unforced call with the current level does
  // nothing. Level 0 comes last so that the unchanged case below starts from it. At level 1 the
  // line is 1299 + 2048 + 369 = 3716 pixel clocks, or 7432 master clocks, which gives 607 rows.
  const Case cases[] = {{1, 0x8001, 1299, 150, 607},  {2, 0x8001, 899, 100, 680},  {3, 0x8000, 1299, 200, 1214},
                        {4, 0x8000, 1099, 150, 1283}, {5, 0x8000, 899, 100, 1361}, {0, 0x8002, 899, 100, 340}};
  for (const Case& c : cases) {
    Mark();
    dev->SetSpeed(c.speed, false);
    EXPECT_TRUE(Since().empty());
    EXPECT_EQ(helper.speed, c.speed);
    RoiRect applied{}, hardware{};
    EXPECT_EQ(dev->ApplyPendingRoi(&applied, &hardware), 0);
    EXPECT_EQ(Since(), Cat({window, {W(10, c.clock), W(5, c.hblank), W(6, c.vblank), W(9, c.rows)}})) << c.speed;
    Mark();
    // The step also answers 0 when nothing is pending, so only the empty traffic shows that the
    // change was used up.
    EXPECT_EQ(dev->ApplyPendingRoi(&applied, &hardware), 0);
    EXPECT_TRUE(Since().empty()) << "written once";
  }
  Mark();
  dev->SetSpeed(0, false);  // unchanged, not forced
  dev->ApplyPendingRoi(nullptr, nullptr);
  EXPECT_TRUE(Since().empty());
  dev->SetSpeed(0, true);
  dev->ApplyPendingRoi(nullptr, nullptr);
  // Forcing the same level repeats the whole step: six window writes, three for the clocking and
  // one for the exposure.
  EXPECT_EQ(Since().size(), 10u);
}

TEST_F(Jv29, ExposureRowsFollowResolutionSpeedAndLine) {
  Open();
  struct Case {
    uint8_t res;
    uint16_t speed;
    uint32_t us;
    unsigned rows;
  };
  // The 244 microsecond case checks the rounding at the short end: (244 x 48 + 6632) / 13264 is
  // 1.38, cut to 1 row.
  const Case cases[] = {
      {0, 0, 94000, 340},  // line 3316, L 13264: (94000 x 48 + 6632) / 13264
      {0, 0, 244, 1},     {0, 5, 2000000, 28951}, {1, 2, 94000, 1091}, {2, 4, 94000, 2106},
  };
  for (const Case& c : cases) {
    helper.speed = c.speed;
    ASSERT_EQ(dev->OpenCamera(c.res), S_OK);
    Mark();
    EXPECT_EQ(dev->SetExpoTime(c.us), S_OK);
    // Register 5 is absent because these counts fit 16 bits and the blanking from the start still
    // holds.
    EXPECT_EQ(Since(), (Seq{W(9, c.rows)})) << int(c.res) << "/" << c.speed << "/" << c.us;
  }
}

// A narrow region makes the line short: a long exposure's row count passes 16
// bits. The line is doubled (through the horizontal blanking) until it fits,
// and the blanking returns when a shorter exposure fits again.
TEST_F(Jv29, LongExposureOnANarrowRegionDoublesTheLine) {
  Open();
  helper.speed = 5;
  helper.exposure = 94000;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  // The region is 16 columns wide, so the line shrinks from 3316 to 1284 clocks, just under the
  // 1305 to 3316 of the larger windows' lines but above the minimum of 647.
  dev->PutRoi(RoiRect{100, 100, 116, 200});
  dev->ApplyPendingRoi(nullptr, nullptr);
  EXPECT_EQ(dev->WindowWidth(), 16);
  Mark();
  // line 899 + 16 + 369 = 1284 gives 74766 rows; 2568 gives 37383 with blanking 2183.
  EXPECT_EQ(dev->SetExpoTime(2000000), S_OK);
  EXPECT_EQ(Since(), (Seq{W(5, 2183), W(9, 37383)}));
  Mark();
  EXPECT_EQ(dev->SetExpoTime(1900000), S_OK);
  // 1900000 microseconds would take 71028 rows of the short line, so the doubled line is still
  // needed and register 5 already holds 2183.
  EXPECT_EQ(Since(), (Seq{W(9, 35514)})) << "blanking already in place";
  Mark();
  EXPECT_EQ(dev->SetExpoTime(94000), S_OK);
  EXPECT_EQ(Since(), (Seq{W(5, 899), W(9, 3514)}));
  for (uint32_t us : {244u, 10000u, 500000u, 1000000u, 1500000u, 2000000u}) {
    const jv29::ExposurePlan p = jv29::PlanExposure(us, 0, 5, 899, 16);
    const double actual = p.rows * static_cast<double>(p.horizontalBlank + 16 + 369) / 48.0;
    // Rounding to whole rows errs by up to half a line: 642 clocks or about 13 microseconds, and
    // about 27 when the line is doubled. The constant 30 covers both.
    EXPECT_NEAR(actual, us, 0.01 * us + 30) << us;  // never a wrapped, short exposure
  }
}

TEST_F(Jv29, GainCodeGoesToTheFourChannels) {
  Open();
  // 426 and 427 sit on either side of the change of formula: 426 gives 256 + 63 = 319, while 427
  // gives 64 / 2 + 320 = 352.
  for (auto [gain, code] : {std::pair<uint16_t, unsigned>{100, 271}, {426, 319}, {427, 352}, {500, 357}}) {
    Mark();
    EXPECT_EQ(dev->SetExpoAGain(gain), S_OK);
    EXPECT_EQ(Since(), (Seq{W(43, code), W(44, code), W(45, code), W(46, code)})) << gain;
  }
  cam->ScriptWriteStatus({8, 7});
  Mark();
  EXPECT_EQ(dev->SetExpoAGain(100), E_FAIL);
  EXPECT_EQ(Since().size(), 2u) << "stops at the failing write";
}

// Still at resolution 0 from the preview at resolution 1, and back.
TEST_F(Jv29, StillSwitchAndBack) {
  Open();
  helper.speed = 5;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  Mark();
  dev->SetResolution(0, true);
  // The still table runs at divider 4, so the exposure is counted for level 0: 340 rows, where the
  // stored level 5 would give 1361.
  EXPECT_EQ(Since(), (Seq{P(10), W(1, 0x14), W(2, 0x20), W(3, 0x5FF), W(4, 0x7FF), W(34, 0), W(35, 0), W(10, 0x8002),
                          W(5, 899), W(6, 100), P(5), W(9, 340), W(11, 1), P(20)}));
  EXPECT_EQ(helper.resolution, 0);
  EXPECT_EQ(helper.speed, 5) << "the stored level stays";

  Mark();
  dev->SetResolution(1, false);
  // Going back writes no window by itself; it waits for the region step below.
  EXPECT_EQ(Since(), (Seq{P(10), P(20)}));
  dev->ApplyPendingRoi(nullptr, nullptr);
  // There was no Mark() in between, so the two pauses from the switch appear again at the front.
  EXPECT_EQ(Since(), (Seq{P(10), P(20), W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 17), W(35, 17), W(10, 0x8000),
                          W(5, 349), W(6, 150), W(9, 2182)}));

  Mark();
  dev->SetResolution(1, false);
  dev->SetResolution(1, true);
  EXPECT_TRUE(Since().empty()) << "the current index changes nothing";

  // Without an exposure from the helper, the restart in register 11 follows the pause directly and
  // register 9 is left alone.
  helper.hasPipeline8 = false;
  Mark();
  dev->SetResolution(2, true);
  EXPECT_EQ(Since(), (Seq{P(10), W(1, 0x16), W(2, 0x24), W(3, 0x5F9), W(4, 0x7F7), W(34, 0x22), W(35, 0x22),
                          W(10, 0x8002), W(5, 349), W(6, 150), P(5), W(11, 1), P(20)}));
}

TEST_F(Jv29, StopHoldsTheSensorInReset) {
  Open();
  dev->StopCamera();
  // A single write, with no second one to release the reset.
  EXPECT_EQ(Since(), (Seq{W(13, 1)}));
}

TEST_F(Jv29, RegionAlignmentPerResolution) {
  struct Case {
    uint8_t res;
    RoiRect in, out;
  };
  // Left rounds down and right rounds up to the alignment of 1, 2 or 6 columns: at resolution 2, 7
  // becomes 6 and 101 becomes 102. Top and bottom pass through unchanged.
  const Case cases[] = {
      {0, {3, 5, 101, 77}, {3, 5, 101, 77}}, {1, {3, 5, 101, 77}, {2, 5, 102, 77}},
      {2, {7, 5, 101, 77}, {6, 5, 102, 77}}, {2, {0, 0, 680, 510}, {0, 0, 680, 510}},  // 684 would leave the sensor
      {2, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Alignment depends only on the stored index, so the camera need not be started.
    helper.resolution = c.res;
    const RoiRect a = dev->AlignRoi(c.in);
    EXPECT_EQ(a.left, c.out.left);
    EXPECT_EQ(a.top, c.out.top);
    EXPECT_EQ(a.right, c.out.right);
    EXPECT_EQ(a.bottom, c.out.bottom);
  }
  EXPECT_EQ(dev->GetMaxFrameRate(0), 11u);
  EXPECT_EQ(dev->GetMaxFrameRate(1), 30u);
  EXPECT_EQ(dev->GetMaxFrameRate(2), 43u);
}

// The hook template answers "not implemented" for operations a model keeps.
TEST_F(Jv29, ReportsWhichDeviceOperationsItReplaces) {
  // False means that CJv29 overrides the operation; the two that answer true are left to the base.
  EXPECT_FALSE(dev->IsDefault(DeviceOp::k_AlignRoi));
  EXPECT_FALSE(dev->IsDefault(DeviceOp::k_GetMaxFrameRate));
  EXPECT_FALSE(dev->IsDefault(DeviceOp::k_WriteSensorRoi));
  EXPECT_TRUE(dev->IsDefault(DeviceOp::k_GetTemperature));
  EXPECT_TRUE(dev->IsDefault(DeviceOp::k_OnEvent));
}

TEST_F(Jv29, RegionWindowScalesWithTheBinning) {
  Open();
  helper.speed = 5;
  ASSERT_EQ(dev->OpenCamera(2), S_OK);
  dev->PutRoi(RoiRect{7, 10, 101, 60});  // aligned to 6, 10, 102, 60
  Mark();
  RoiRect applied{}, hardware{};
  EXPECT_EQ(dev->ApplyPendingRoi(&applied, &hardware), 0);
  EXPECT_EQ(hardware.left, 6);
  EXPECT_EQ(hardware.right, 102);
  const Seq s = Since();
  ASSERT_GE(s.size(), 6u);
  // With scale 3 and origin 22, 36 the region starts at row 3 x 10 + 22 = 52 and column 3 x 6 + 36
  // = 54. Its size is 3 x 50 - 1 = 149 by 3 x 96 - 1 = 287.
  EXPECT_EQ(Seq(s.begin(), s.begin() + 6), (Seq{W(1, 52), W(2, 54), W(3, 149), W(4, 287), W(34, 34), W(35, 34)}));
}

// Frames of each resolution and of a region stream with the size the
// programmed registers give, as the camera's sensor derives it.
TEST_F(Jv29, FramesHaveTheGeometryTheRegistersImply) {
  Open();
  auto sensor = testing::CmosSensorModel::ForProduct(0x6310);
  std::vector<uint8_t> buffer(defaults->frameBuffer);
  std::atomic<uint8_t> running{1};
  // A failed assertion in here leaves only the lambda, and the test goes on with the next grab.
  auto grab = [&](uint32_t w, uint32_t h, const RoiRect* roi, uint32_t bytes) {
    sensor.Sync(*cam);
    ASSERT_EQ(sensor.FrameBytes(), bytes);
    // The counter is read before the grab because the expected bytes depend on the frame's number.
    const uint32_t frame = cam->FrameCounter();
    ASSERT_EQ(dev->ReadFrame(buffer.data(), w, h, roi, &running, 5000), 1);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + bytes,
                           testing::CameraEmulator::ExpectedFrame(frame, bytes).begin()));
  };
  for (uint8_t res = 0; res < 3; ++res) {
    ASSERT_EQ(dev->OpenCamera(res), S_OK);
    const auto [w, h] = jv29::kResolutions[res];
    sensor.Sync(*cam);
    EXPECT_EQ(sensor.Width(), w);
    EXPECT_EQ(sensor.Height(), h);
    grab(w, h, nullptr, uint32_t{w} * h);
    grab(w, h, nullptr, uint32_t{w} * h);
  }
  // 6 and 606 are multiples of 6, so alignment keeps the region at 600 x 300.
  dev->PutRoi(RoiRect{6, 4, 606, 304});
  RoiRect applied{}, hardware{};
  dev->ApplyPendingRoi(&applied, &hardware);
  grab(680, 510, &hardware, 600 * 300);
  // The still table switches the window at once.
  dev->SetResolution(0, true);
  grab(2048, 1536, nullptr, 2048 * 1536);
  dev->StopCamera();
  sensor.Sync(*cam);
  EXPECT_EQ(sensor.FrameBytes(), 0u) << "no frames in reset";
}

}  // namespace
}  // namespace brivo
