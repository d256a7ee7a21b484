#include "models/cmos/jv30.h"

#include <gtest/gtest.h>

#include <vector>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

class Jv30Rig : public testing::CmosRig<CJv30> {
 protected:
  explicit Jv30Rig(uint16_t productId) : CmosRig(productId, "Jv30") {}
  void SetUp() override {
    CmosRig::SetUp();
    helper.exposure = 70000;
  }
  static Seq Reset() {
    return {W(13, 1), P(30), W(13, 0),    P(30), W(16, 0x51), W(17, 0x1001),
            W(18, 3), P(30), W(16, 0x53), P(10), W(73, 0)};
  }
  static Seq Pll(unsigned config1, unsigned config2) {
    return {W(16, 0x51), W(17, config1), W(18, config2), P(30), W(16, 0x53)};
  }
};

class Jv30 : public Jv30Rig {
 protected:
  Jv30() : Jv30Rig(0x6510) {}
};
class Jv30Second : public Jv30Rig {
 protected:
  Jv30Second() : Jv30Rig(0x6512) {}
};

// Start at each resolution (skip mode, the start speed 6): reset and PLL
// bring-up, the window, the PLL of the speed, the exposure.
TEST_F(Jv30, StartProgramsResetWindowPllAndExposure) {
  Open();
  struct Case {
    uint8_t res;
    Seq window;
    Seq pll;
    unsigned rows;
  };
  const Case cases[] = {
      {0, {W(1, 54), W(2, 16), W(3, 1943), W(4, 2591), W(34, 0), W(35, 0), W(5, 468)}, Pll(0x1401, 7), 595},
      {1, {W(1, 66), W(2, 32), W(3, 1919), W(4, 2559), W(34, 1), W(35, 1), W(5, 640)}, Pll(0x1C01, 7), 1148},
      {2, {W(1, 66), W(2, 32), W(3, 1919), W(4, 2559), W(34, 3), W(35, 3), W(5, 500)}, Pll(0x1E01, 7), 1921},
  };
  for (const Case& c : cases) {
    helper.calls.clear();
    Mark();
    ASSERT_EQ(dev->OpenCamera(c.res), S_OK);
    EXPECT_EQ(Since(), Cat({Reset(), c.window, c.pll, {W(8, 0), W(9, c.rows)}})) << int(c.res);
  }
  EXPECT_DOUBLE_EQ(helper.matrix[0], 2.05365);
  EXPECT_DOUBLE_EQ(helper.matrix[4], 1.83723);
  EXPECT_DOUBLE_EQ(helper.matrix[8], 2.4448);
}

TEST_F(Jv30, FirstOpenAppliesTheInitialWhiteBalanceOnce) {
  Open();
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  EXPECT_EQ(helper.calls,
            (std::vector<std::string>{"InitPipeLineStep1 1 1280x960", "SetColorMatrix", "ApplyWhiteBalanceGain",
                                      "InitPipeLineStep1 1 1280x960", "SetColorMatrix"}));
}

TEST_F(Jv30Second, KeepsItsDefaultColourMatrix) {
  Open();
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  EXPECT_EQ(helper.calls, (std::vector<std::string>{"InitPipeLineStep1 1 1280x960"}));
}

TEST_F(Jv30, StartReturnsTheCheckedWritesFailures) {
  Open();
  cam->ScriptWriteStatus({0});
  EXPECT_EQ(dev->OpenCamera(1), E_FAIL);
  EXPECT_EQ(Since(), (Seq{W(13, 1)}));
  cam->ScriptWriteStatus({8, 8, 8, 8, 8, 8, 0});
  Mark();
  EXPECT_EQ(dev->OpenCamera(1), E_FAIL);
  EXPECT_EQ(Since(), Reset()) << "ends at register 73";
  // The reset's release and each PLL write are checked too.
  for (size_t failing = 1; failing < 6; ++failing) {
    SCOPED_TRACE(failing);
    std::vector<uint8_t> statuses(failing, 8);
    statuses.push_back(0);
    cam->ScriptWriteStatus(statuses);
    Mark();
    EXPECT_EQ(dev->OpenCamera(1), E_FAIL);
    Seq writes;
    for (const std::string& e : Since())
      if (e.rfind("pause", 0) != 0) writes.push_back(e);
    EXPECT_EQ(writes.size(), failing + 1) << "ends at the failing write";
  }
  // And the window after them.
  cam->ScriptWriteStatus({8, 8, 8, 8, 8, 8, 8, 0});
  Mark();
  EXPECT_EQ(dev->OpenCamera(1), E_FAIL);
}

// Each speed level: the PLL at once, then the exposure for its pixel clock.
TEST_F(Jv30, SpeedWritesThePllAtOnce) {
  Open();
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  struct Case {
    uint16_t speed;
    unsigned config1, config2, rows;
  };
  const Case cases[] = {{0, 0x1801, 23, 238}, {1, 0x1C01, 23, 278}, {2, 0x1001, 11, 317}, {3, 0x1201, 11, 357},
                        {4, 0x1501, 11, 417}, {5, 0x1801, 11, 476}, {6, 0x1401, 7, 595}};
  for (const Case& c : cases) {
    Mark();
    dev->SetSpeed(c.speed, false);
    EXPECT_EQ(Since(), Cat({Pll(c.config1, c.config2), {W(8, 0), W(9, c.rows)}})) << c.speed;
    EXPECT_EQ(helper.speed, c.speed);
  }
  Mark();
  dev->SetSpeed(6, false);
  EXPECT_TRUE(Since().empty()) << "unchanged, not forced";
  Mark();
  dev->SetSpeed(9, false);  // beyond the table: the fallback PLL, 48 clocks per microsecond
  EXPECT_EQ(Since(), Cat({Pll(0x1001, 3), {W(8, 0), W(9, 952)}}));
}

TEST_F(Jv30, ExposureAndGainCodes) {
  Open();
  ASSERT_EQ(dev->OpenCamera(1), S_OK);  // skip, speed 6: clock 42, line 1280 + 2 x 640
  Mark();
  EXPECT_EQ(dev->SetExpoTime(70000), S_OK);
  EXPECT_EQ(Since(), (Seq{W(8, 0), W(9, 1148)}));
  struct Gain {
    uint16_t g;
    unsigned c43, c44, c45;
  };
  for (const Gain& g : {Gain{100, 268, 272, 273}, Gain{300, 292, 306, 307}, Gain{150, 274, 281, 281}}) {
    Mark();
    EXPECT_EQ(dev->SetExpoAGain(g.g), S_OK);
    EXPECT_EQ(Since(), (Seq{W(43, g.c43), W(44, g.c44), W(45, g.c45), W(46, g.c43)})) << g.g;
  }
}

// The integration count spans both shutter words: a long exposure on a narrow
// region keeps its length.
TEST_F(Jv30, LongExposureUsesTheUpperShutterWord) {
  Open();
  ASSERT_EQ(dev->OpenCamera(2), S_OK);  // skip, speed 6: clock 45, blanking 500
  dev->PutRoi(RoiRect{0, 0, 8, 100});
  dev->ApplyPendingRoi(nullptr, nullptr);
  Mark();
  EXPECT_EQ(dev->SetExpoTime(2000000), S_OK);  // (2000000 x 45 + 504) / 1008 = 89286 rows
  EXPECT_EQ(Since(), (Seq{W(8, 1), W(9, 23750)}));
}

TEST_F(Jv30, SamplingModeRewritesAddressModeAndBlanking) {
  Open();
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  Mark();
  dev->SetMode(0);
  EXPECT_EQ(Since(), (Seq{W(34, 17), W(35, 17), W(5, 1860), W(8, 0), W(9, 588)}));
  EXPECT_EQ(helper.calls.back(), "SelectFaultPointsForSize");
  Mark();
  dev->SetMode(0);
  EXPECT_TRUE(Since().empty());
  dev->SetMode(1);
  EXPECT_EQ(Since(), (Seq{W(34, 1), W(35, 1), W(5, 640), W(8, 0), W(9, 1148)}));
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  Mark();
  dev->SetMode(0);
  EXPECT_TRUE(Since().empty()) << "nothing more at resolution 0";
  EXPECT_EQ(helper.mode, 0);
  dev->SetMode(1);
  ASSERT_EQ(dev->OpenCamera(2), S_OK);
  Mark();
  dev->SetMode(0);
  EXPECT_EQ(Since(), (Seq{W(34, 51), W(35, 51), W(5, 1680), W(8, 0), W(9, 788)}));
}

TEST_F(Jv30, StillSwitchAndBack) {
  Open();
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  Mark();
  dev->SetResolution(0, true);
  EXPECT_EQ(Since(), Cat({{P(10), W(1, 54), W(2, 16), W(3, 1943), W(4, 2591), W(34, 0), W(35, 0), W(5, 468)},
                          Pll(0x1801, 23),
                          {W(8, 0), W(9, 238), W(11, 1)}}));
  EXPECT_EQ(helper.speed, 6) << "the stored level stays";
  Mark();
  dev->SetResolution(1, false);
  EXPECT_EQ(Since(), Cat({{P(10), W(1, 66), W(2, 32), W(3, 1919), W(4, 2559), W(34, 1), W(35, 1), W(5, 640)},
                          Pll(0x1C01, 7),
                          {W(8, 0), W(9, 1148), W(11, 1)}}));
  Mark();
  dev->SetResolution(1, true);
  EXPECT_TRUE(Since().empty());
}

TEST_F(Jv30, StopPulsesTheReset) {
  Open();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(13, 1), P(10), W(13, 0)}));
}

TEST_F(Jv30, RegionWindowAlignmentAndTheEmptyRegion) {
  Open();
  ASSERT_EQ(dev->OpenCamera(2), S_OK);
  dev->PutRoi(RoiRect{9, 3, 203, 101});  // aligned to 8, 3, 208, 101
  Mark();
  RoiRect applied{}, hardware{};
  dev->ApplyPendingRoi(&applied, &hardware);
  EXPECT_EQ(hardware.left, 8);
  EXPECT_EQ(hardware.right, 208);
  EXPECT_EQ(Since(),
            (Seq{W(1, 78), W(2, 64), W(3, 391), W(4, 799), W(34, 3), W(35, 3), W(5, 500), W(8, 0), W(9, 2625)}));
  // Clearing the region writes the whole resolution, not a window of -1.
  dev->PutRoi(RoiRect{});
  Mark();
  dev->ApplyPendingRoi(&applied, &hardware);
  EXPECT_EQ(Since(),
            (Seq{W(1, 66), W(2, 32), W(3, 1919), W(4, 2559), W(34, 3), W(35, 3), W(5, 500), W(8, 0), W(9, 1921)}));
  for (auto [res, max] : {std::pair<uint8_t, uint32_t>{0, 5}, {1, 18}, {2, 60}})
    EXPECT_EQ(dev->GetMaxFrameRate(res), max);
  helper.resolution = 1;
  const RoiRect a = dev->AlignRoi(RoiRect{5, 7, 1279, 9});
  EXPECT_EQ(a.left, 4);
  EXPECT_EQ(a.right, 1280);
  EXPECT_EQ(a.top, 7);
  EXPECT_EQ(a.bottom, 9);
}

TEST_F(Jv30, FramesHaveTheGeometryTheRegistersImply) {
  Open();
  auto sensor = testing::CmosSensorModel::ForProduct(0x6510);
  std::vector<uint8_t> buffer(defaults->frameBuffer);
  std::atomic<uint8_t> running{1};
  auto grab = [&](uint32_t w, uint32_t h, const RoiRect* roi, uint32_t bytes) {
    sensor.Sync(*cam);
    ASSERT_EQ(sensor.FrameBytes(), bytes);
    const uint32_t frame = cam->FrameCounter();
    ASSERT_EQ(dev->ReadFrame(buffer.data(), w, h, roi, &running, 5000), 1);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + bytes,
                           testing::CameraEmulator::ExpectedFrame(frame, bytes).begin()));
  };
  for (uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
    helper.mode = mode;
    for (uint8_t res = 0; res < 3; ++res) {
      ASSERT_EQ(dev->OpenCamera(res), S_OK);
      const auto [w, h] = jv30::kResolutions[res];
      grab(w, h, nullptr, uint32_t{w} * h);
      EXPECT_EQ(sensor.Width(), w);
      EXPECT_EQ(sensor.Height(), h);
    }
  }
  // A region at full resolution: blocks of the frame width stay within the transfer buffers.
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  dev->PutRoi(RoiRect{100, 50, 1900, 850});
  RoiRect applied{}, hardware{};
  dev->ApplyPendingRoi(&applied, &hardware);
  grab(2592, 1944, &hardware, 1800 * 800);
  dev->StopCamera();
  sensor.Sync(*cam);
  EXPECT_EQ(sensor.Width(), 2592u) << "reset restores the power-on window";
}

}  // namespace
}  // namespace brivo
