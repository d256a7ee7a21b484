// The CCD engine against the device side of a CCD camera on the emulator:
// control writes and their status byte, both timing layouts, the table loader
// with its run-time markers, the exposure split, and the field handlers on
// the field streams every geometry of the family sends.
#include "models/ccd/ccd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "models/ccd/ccd_camera.h"
#include "testing/emulated_bus.h"
#include "testing/sensor_ccd.h"
#include "testing/virtual_clock.h"

namespace brivo {
namespace {

using testing::CameraEmulator;
using testing::CcdFamilyDevice;

class TestCcd final : public CCcd {
 public:
  TestCcd(const uint8_t* res, uint32_t block, const PylvexModel* m, const char* id) : CCcd(res, block, 2, m, id, 4, 0) {
    BRIVO_DEVICE_CLASS(TestCcd);
  }
};

class CcdEngine : public ::testing::Test {
 protected:
  void Start(uint16_t productId, uint32_t blockLength = 131072) {
    usb::SetBackend(&bus);
    const auto* product = testing::FindEmulatedProduct(productId);
    ASSERT_NE(product, nullptr);
    cam = std::make_shared<CameraEmulator>(testing::IdentityOf(*product), testing::SensorRouteOf(*product));
    device = std::static_pointer_cast<CcdFamilyDevice>(testing::MakeFamilyDevice(*product));
    ASSERT_NE(device, nullptr);
    device->Attach(*cam);
    device->SetSceneFrames(false);
    bus.Attach(cam);
    const std::string id = "hv-1-2-1351-" + std::to_string(productId);
    dev = std::make_unique<TestCcd>(&resolution, blockLength, &model, id.c_str());
    dev->maskWord = 0x1234;
    ASSERT_EQ(dev->bOpenDevice(false), S_OK);
  }
  void TearDown() override {
    dev.reset();
    usb::SetBackend(nullptr);
  }

  testing::ScopedVirtualClock clock;
  testing::EmulatedBus bus;
  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<CcdFamilyDevice> device;
  uint8_t resolution = 0;
  PylvexModel model{};
  std::unique_ptr<TestCcd> dev;
};

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(CcdEngine, ControlWriteSucceedsOnlyOnStatusEightWithoutRetry) {
  Start(0x8500);
  device->ScriptStatus({8, 3});
  EXPECT_EQ(dev->bWriteFPGA(8, 2), S_OK);
  EXPECT_EQ(dev->bWriteFPGA(12, 1), static_cast<HRESULT>(0x80004005));
  using C = std::vector<std::pair<uint16_t, uint16_t>>;
  EXPECT_EQ(device->ControlWrites(), (C{{8, 2}, {12, 1}}));
  cam->Disconnect();
  EXPECT_LT(dev->bWriteFPGA(8, 0), 0);
}

TEST_F(CcdEngine, MaskedTimingWritesArriveInBothLayouts) {
  Start(0x8500);
  // The device learns the key from the bank select that opens a first-form table.
  EXPECT_GE(dev->WriteFpgaMasked(127, 0), 0);
  EXPECT_GE(dev->WriteFpgaMasked(0x25, 0x123456), 0);
  dev->fpgaV2 = true;
  EXPECT_GE(dev->WriteFpgaMasked(2432, 0xFFFFFFF), 0);
  EXPECT_GE(dev->WriteFpgaMaskedV2(1024, (2288u << 13) + 3), 0);
  EXPECT_EQ(device->TimingWrites(), (Writes{{127, 0}, {0x25, 0x123456}, {2432, 0xFFFFFFF}, {1024, (2288u << 13) + 3}}));
  EXPECT_EQ(device->TimingForms(), (std::vector<uint8_t>{1, 1, 2, 2}));
  // What travels is scrambled: no setup word carries the plain register.
  std::vector<uint16_t> indexes;
  for (const auto& r : cam->Log())
    if (r.setup.request == 8 && r.setup.length == 0) indexes.push_back(r.setup.index);
  ASSERT_EQ(indexes.size(), 2u);
  EXPECT_NE(indexes[1], 0x2556);
}

TEST_F(CcdEngine, LoaderComputesMarkersAndStopsAtTheFirstFailingWrite) {
  Start(0x8500);
  constexpr TimingEntry kTable[] = {
      {127, 0},
      {16, 1},
      {timing::kPause, 0},
      {timing::kSpeed48, 7},
      {timing::kGain1, 3},
      {timing::kShutter98, 9},
      {0x1FF, 5},  // a first-form table sends the register's low 8 bits
      {19, 1},
      {timing::kPause, 48},
      {19, 0},
      {21, 1},
  };
  TimingRun run;
  run.speed = 0;
  const uint64_t before = clock->NowMs();
  ASSERT_EQ(dev->LoadTimingTable(kTable, false, run), S_OK);
  EXPECT_EQ(clock->NowMs() - before, 48u);
  EXPECT_EQ(clock->Yields(), 1u);  // the pause of 0 only gives up the processor
  EXPECT_EQ(device->TimingWrites(),
            (Writes{{127, 0}, {16, 1}, {48, 1}, {1, 3}, {98, 9}, {0xFF, 5}, {19, 1}, {19, 0}, {21, 1}}));

  device->ClearWrites();
  run.speed = 1;
  run.useTableValues = false;
  run.gainCode = 0x44;
  run.wholeFrames = 2;
  run.shutterLine = 0x123;
  ASSERT_EQ(dev->LoadTimingTable(kTable, false, run), S_OK);
  EXPECT_EQ(
      device->TimingWrites(),
      (Writes{
          {127, 0}, {16, 1}, {48, 0}, {1, 0x44}, {98, 2}, {99, 0x123u << 12}, {0xFF, 5}, {19, 1}, {19, 0}, {21, 1}}));

  // Second form: plain 48 and 55 are the speed markers, 0xFF05/0xFF63 the gain and shutter.
  constexpr TimingEntry kV2[] = {{16, 1}, {48, 9}, {55, 9}, {timing::kGain5, 1}, {timing::kShutter99, 4}, {17, 1}};
  device->ClearWrites();
  run.plain48IsSpeed = run.plain55IsSpeed = true;
  run.value55Fast = 40;
  ASSERT_EQ(dev->LoadTimingTable(kV2, true, run), S_OK);
  EXPECT_EQ(device->TimingWrites(),
            (Writes{{16, 1}, {48, 0}, {55, 40}, {5, 0x44}, {99, 2 + 4096}, {100, 0x123u << 12}, {17, 1}}));

  device->ClearWrites();
  device->FailTimingWriteAfter(2);
  EXPECT_LT(dev->LoadTimingTable(kV2, true, run), 0);
  EXPECT_EQ(device->TimingWrites().size(), 2u);
}

TEST_F(CcdEngine, ModeLoaderWritesTheControlRegistersAndEndsWithTheFieldCount) {
  Start(0x8316);
  constexpr TimingEntry kTable[] = {{16, 1}, {timing::kPause, 16}, {144, 6}, {145, 6}, {17, 1}};
  constexpr uint16_t kControl[8] = {818, 0, 260, 2308, 50, 818, 260, 2308};
  device->ScriptStatus({3});  // a stopped camera refuses the stop: ignored
  ASSERT_EQ(dev->LoadModeTable(kTable, 5, TimingRun{}, 2, kControl), S_OK);
  using C = std::vector<std::pair<uint16_t, uint16_t>>;
  EXPECT_EQ(device->ControlWrites(), (C{{8, 0},
                                        {0, 818},
                                        {1, 0},
                                        {2, 260},
                                        {3, 2308},
                                        {4, 50},
                                        {5, 818},
                                        {6, 260},
                                        {7, 2308},
                                        {9, 1},
                                        {9, 0},
                                        {8, 2}}));
  EXPECT_EQ(device->TimingWrites().size(), 4u);

  // A failing table write ends the load before the control registers.
  device->ClearWrites();
  device->FailTimingWriteAfter(1);
  EXPECT_LT(dev->LoadModeTable(kTable, 5, TimingRun{}, 2, kControl), 0);
  EXPECT_EQ(device->ControlWrites(), (C{{8, 0}}));
  // The final mode write's status is the result.
  device->ClearWrites();
  device->ScriptStatus({8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 5});
  EXPECT_EQ(dev->LoadModeTable(kTable, 5, TimingRun{}, 2, kControl), static_cast<HRESULT>(0x80004005));
  // So is a refused geometry write, although the mode write that follows is taken.
  device->ClearWrites();
  device->ScriptStatus({3, 8, 3});
  EXPECT_EQ(dev->LoadModeTable(kTable, 5, TimingRun{}, 2, kControl), static_cast<HRESULT>(0x80004005));
  EXPECT_EQ(device->ControlWrites().size(), 12u);
}

TEST(CcdExpoLines, WorkedExamples) {
  struct Case {
    ExpoSplit method;
    uint32_t us;
    uint8_t speed;
    bool v2;
    uint8_t res;
    ExpoLines want;
  };
  // x = us x 28.6364 MHz (14.3182 at speed 0), cut toward zero.
  const Case cases[] = {
      {ExpoSplit::kJv39, 53, 1, false, 0, {0, 1531}},  // x = 1517, at or below 1530
      {ExpoSplit::kJv39, 53, 1, true, 0, {0, 1}},
      {ExpoSplit::kJv39, 105, 1, false, 0, {1, 112}},    // x = 3006 = 2894 + 112
      {ExpoSplit::kJv39, 105, 1, true, 0, {0, 1476}},    // 3006 - 1530
      {ExpoSplit::kJv38, 40, 1, true, 0, {0, 0}},        // x = 1145, below the offset
      {ExpoSplit::kJv38, 44, 1, false, 0, {0, 0}},       // x = 1260
      {ExpoSplit::kJv38, 1000, 1, false, 1, {10, 933}},  // 28636 - 1463 = 10 x 2624 + 933
      {ExpoSplit::kJv38, 1000, 1, true, 0, {11, 2217}},  // 28636 - 1251 = 11 x 2288 + 2217
      {ExpoSplit::kJv10, 1000, 1, false, 0, {15, 986}},  // 27836 = 15 x 1790 + 986
      {ExpoSplit::kJv10, 1000, 1, true, 0, {15, 896}},   // 27836 = 15 x 1796 + 896
      {ExpoSplit::kJv12, 1000, 0, false, 0, {7, 848}},   // 14318 - 800 = 7 x 1810 + 848
      {ExpoSplit::kJv37, 20, 1, false, 0, {0, 1}},
      {ExpoSplit::kJv37, 1000, 1, true, 0, {14, 656}},  // 28636 - 1100 = 14 x 1920 + 656
  };
  for (const Case& c : cases) {
    const ExpoLines got = CalcExpoLines(c.method, c.us, c.speed, c.v2, c.res);
    EXPECT_EQ(got, c.want) << static_cast<int>(c.method) << " " << c.us << " us v2 " << c.v2 << ": " << got.lines
                           << ", " << got.clocks;
  }
}

// One readout mode of a field-interlaced model as its read hook describes it.
struct FieldCase {
  const char* name;
  uint16_t productId;
  uint8_t mode;
  FieldLayout layout;
  uint32_t block, blocks, rowBytes, rows;
  InterlaceGeometry g1;
  InterlaceGeometryV2 g2;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

const FieldCase kFieldCases[] = {
    {"Jv38Full",
     0x8311,
     0,
     FieldLayout::kTwoFields,
     131072,
     26,
     2048,
     1536,
     {0, 0, 83968, 0, 1536, 0, 13, 2048, 1618},
     {}},
    {"Jv38Binned", 0x8311, 1, FieldLayout::kTwoFields, 131072, 4, 2048, 240, {0, 0, 0, 0, 240, 1, 0, 2048, 240}, {}},
    {"Jv39Full",
     0x8500,
     0,
     FieldLayout::kTwoFields,
     81920,
     62,
     2560,
     1920,
     {0, 0, 66560, 0, 1920, 0, 31, 2560, 1972},
     {}},
    {"Jv39Binned", 0x8500, 1, FieldLayout::kTwoFields, 81920, 31, 2560, 960, {0, 0, 0, 0, 960, 1, 0, 2560, 960}, {}},
    {"Jv40Full",
     0x8510,
     0,
     FieldLayout::kThreeFields,
     82944,
     63,
     2592,
     1944,
     {1, 0, 57024, 0, 1944, 0, 21, 2592, 2010},
     {}},
    {"Jv40Binned", 0x8510, 1, FieldLayout::kThreeFields, 71680, 7, 2240, 210, {0, 0, 0, 0, 210, 1, 0, 2240, 210}, {}},
    {"Jv38V2Full", 0x8316, 0, FieldLayout::kTwoFieldsV2, 131072, 25, 2048, 1536, {}, {0, 1, 0, 2048, 1536}},
    {"Jv38V2Binned", 0x8316, 1, FieldLayout::kTwoFieldsV2, 65536, 8, 2048, 240, {}, {1, 0, 0, 2048, 240}},
    {"Jv39V2Full", 0x8506, 0, FieldLayout::kTwoFieldsV2, 81920, 61, 2560, 1920, {}, {0, 1, 0, 2560, 1920}},
    {"Jv39V2Binned", 0x8506, 1, FieldLayout::kTwoFieldsV2, 81920, 31, 2560, 960, {}, {1, 0, 0, 2560, 960}},
    {"Jv40V2Full", 0x8516, 0, FieldLayout::kThreeFieldsV2, 82944, 61, 2592, 1944, {}, {0, 2, 0, 2592, 1944}},
    {"Jv40V2Binned", 0x8516, 1, FieldLayout::kThreeFieldsV2, 71680, 7, 2240, 210, {}, {1, 0, 0, 2240, 210}},
};

class CcdFields : public CcdEngine, public ::testing::WithParamInterface<FieldCase> {
 protected:
  int32_t Grab(std::vector<uint8_t>* out) {
    const FieldCase& c = GetParam();
    InterlaceGeometry g1 = c.g1;
    InterlaceGeometryV2 g2 = c.g2;
    const bool v2 = c.layout == FieldLayout::kTwoFieldsV2 || c.layout == FieldLayout::kThreeFieldsV2;
    const uint32_t total = v2 ? c.rowBytes * c.rows : c.g1.rowBytes * c.g1.rowsSent;
    out->assign(static_cast<size_t>(c.rowBytes) * c.rows, 0);
    return dev->UsbGrabFrame(out->data(), &running, c.block, total, 2000, c.blocks,
                             v2 ? static_cast<void*>(&g2) : static_cast<void*>(&g1));
  }
  std::atomic<uint8_t> running{1};
};

TEST_P(CcdFields, RowsOfEveryFieldComeOutInImageOrder) {
  const FieldCase& c = GetParam();
  Start(c.productId, c.block);
  dev->layout = c.layout;
  device->SetMode(c.mode);
  std::vector<uint8_t> frame;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Grab(&frame), 1) << i;
    const std::vector<uint8_t> want = device->LastImage();
    ASSERT_EQ(want.size(), frame.size());
    EXPECT_TRUE(frame == want) << "frame " << i << " combed or shifted";
  }
  EXPECT_EQ(dev->RefusedBlocks(), 0u);
}

TEST_P(CcdFields, AShortBlockDropsTheFrameAndTheNextOneIsWhole) {
  const FieldCase& c = GetParam();
  Start(c.productId, c.block);
  dev->layout = c.layout;
  device->SetMode(c.mode);
  cam->ScheduleFault({cam->FrameCounter(), c.blocks / 2, testing::BulkFault::kWrongLength, -512});
  std::vector<uint8_t> frame;
  const int32_t r = Grab(&frame);
  EXPECT_EQ(dev->RefusedBlocks(), 1u);
  // Either the restart gives a whole later frame, or nothing: never rows of two frames.
  if (r == 1) {
    EXPECT_TRUE(frame == device->LastImage());
  }
  ASSERT_EQ(Grab(&frame), 1);
  EXPECT_TRUE(frame == device->LastImage());
}

INSTANTIATE_TEST_SUITE_P(Geometries, CcdFields, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); });

TEST(CcdFieldBlocks, Jv39FieldEndsMustHaveTheirOwnLengths) {
  // Blocks 31 and 62 end the two fields: 66560 and 66561 bytes.
  InterlaceGeometry g{0, 0, 66560, 0, 1920, 0, 31, 2560, 1972};
  std::vector<uint8_t> block(81920, 1), image(2560u * 1920u);
  for (uint32_t n = 0; n < 30; ++n) ASSERT_TRUE(TakeFieldBlock(g, 2, n, 81920, 62, block.data(), 81920, image.data()));
  EXPECT_FALSE(TakeFieldBlock(g, 2, 30, 81920, 62, block.data(), 81920, image.data()));
  EXPECT_EQ(g.row, 0u);
  EXPECT_EQ(g.skipped, 0u);
  g = {0, 0, 66560, 0, 1920, 0, 31, 2560, 1972};
  for (uint32_t n = 0; n < 30; ++n) TakeFieldBlock(g, 2, n, 81920, 62, block.data(), 81920, image.data());
  ASSERT_TRUE(TakeFieldBlock(g, 2, 30, 81920, 62, block.data(), 66560, image.data()));
  EXPECT_EQ(g.row, 1u);  // the second field starts with row 1
  for (uint32_t n = 31; n < 61; ++n) TakeFieldBlock(g, 2, n, 81920, 62, block.data(), 81920, image.data());
  EXPECT_FALSE(TakeFieldBlock(g, 2, 61, 81920, 62, block.data(), 66560, image.data()));
  EXPECT_EQ(g.row, 0u);
}

// The still switch of the two-resolution models: worked values of the frame
// stretch (second revisions) and of the direct exposure and gain writes of
// the first FPGA generation's full mode, after the mode's timing.
struct StillCase {
  const char* name;
  uint16_t productId;
  const char* code;
  uint32_t index;
  bool still;
  uint16_t speed;
  uint32_t us;
  uint16_t gain;
  std::vector<std::pair<uint16_t, uint16_t>> control;  // the control writes after the loader's
  Writes timing;                                       // the timing writes after the table's
};

const StillCase kStillCases[] = {
    // 30 s at 400 %: 60 s of frame, gain 200 %; L = 587212 lines.
    {"Jv39V2 30 s x 400",
     0x8506,
     "Jv39V2",
     0,
     true,
     1,
     30000000,
     400,
     {{0, 62925}, {1, 8}, {9, 1}, {9, 0}},
     {{100, 4096}, {5, 396}}},
    {"Jv39V2 20 s x 100",
     0x8506,
     "Jv39V2",
     0,
     true,
     1,
     20000000,
     100,
     {{0, 64666}, {1, 2}, {9, 1}, {9, 0}},
     {{100, 4096}, {5, 224}}},
    // Jv38V2 halves the time in the binned mode: 62 lines, under the 252-line frame.
    {"Jv38V2 binned short",
     0x8316,
     "Jv38V2",
     1,
     true,
     1,
     10000,
     100,
     {{0, 252}, {1, 0}, {9, 1}, {9, 0}},
     {{100, 190u << 12}, {5, 224}}},
    {"Jv38V2 full doubled",
     0x8316,
     "Jv38V2",
     0,
     true,
     1,
     20000000,
     100,
     {{0, 41885}, {1, 7}, {9, 1}, {9, 0}},
     {{100, 4096}, {5, 224}}},
    {"Jv41V2 slow clock",
     0x8526,
     "Jv41V2",
     1,
     true,
     0,
     1000000,
     100,
     {{0, 4393}, {1, 0}, {9, 1}, {9, 0}},
     {{100, 4096}, {5, 410}}},  // gain base 1050
    // First generation, full mode: one frame of Jv40 at unit gain, then twice the gain.
    {"Jv40 one frame", 0x8510, "Jv40", 0, true, 1, 77503, 100, {}, {{99, 2u << 12}, {1, 224}}},
    {"Jv40 gain beyond", 0x8510, "Jv40", 0, false, 1, 77503, 200, {}, {{99, 0x2000}, {1, 396}}},
    {"Jv38 longest", 0x8311, "Jv38", 0, false, 1, 38688, 100, {}, {{99, 1u << 12}, {1, 224}}},
};

void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }

class CcdStill : public CcdEngine, public ::testing::WithParamInterface<StillCase> {};

TEST_P(CcdStill, WritesTheExposureOfTheModeAfterItsTiming) {
  const StillCase& c = GetParam();
  Start(c.productId);
  const CcdModelData* m = FindCcdModel(c.code);
  ASSERT_NE(m, nullptr);
  dev->fpgaV2 = m->v2;
  device->ClearWrites();
  const CcdModeSwitch r = CcdSwitchMode(*dev, *m, c.index, c.still, c.speed, c.us, c.gain, 0);
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_FALSE(r.reapply);
  const auto control = device->ControlWrites();
  ASSERT_GE(control.size(), c.control.size());
  EXPECT_EQ(std::vector(control.end() - static_cast<long>(c.control.size()), control.end()), c.control);
  const auto timing = device->TimingWrites();
  ASSERT_GE(timing.size(), c.timing.size());
  EXPECT_EQ(Writes(timing.end() - static_cast<long>(c.timing.size()), timing.end()), c.timing);
}

INSTANTIATE_TEST_SUITE_P(Models, CcdStill, ::testing::ValuesIn(kStillCases),
                         [](const ::testing::TestParamInfo<StillCase>& i) {
                           std::string n = i.param.name;
                           std::replace_if(
                               n.begin(), n.end(),
                               [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return n;
                         });

TEST_F(CcdEngine, Jv15FullModeCarriesFramesShutterAndGainInItsTable) {
  Start(0x9520, 78336);
  const CcdModelData* m = FindCcdModel("Jv15");
  ASSERT_NE(m, nullptr);
  // 300 ms at fast readout: one frame of 229909 us, the rest 628 lines short of line 2059.
  const CcdModeSwitch r = CcdSwitchMode(*dev, *m, 0, true, 1, 300000, 100, 0);
  EXPECT_EQ(r.hr, S_OK);
  const auto timing = device->TimingWrites();
  auto at = [&](uint32_t reg) {
    return std::count_if(timing.begin(), timing.end(), [&](const auto& w) { return w.first == reg; });
  };
  EXPECT_NE(std::find(timing.begin(), timing.end(), std::pair<uint32_t, uint32_t>{98, 1}), timing.end());
  EXPECT_NE(std::find(timing.begin(), timing.end(), std::pair<uint32_t, uint32_t>{99, 1431u << 12}), timing.end());
  EXPECT_NE(std::find(timing.begin(), timing.end(), std::pair<uint32_t, uint32_t>{1, 410}), timing.end());
  EXPECT_EQ(at(99), 1);
}

TEST_F(CcdEngine, AStillModeWhoseTableFailsReportsIt) {
  Start(0x8506);
  const CcdModelData* m = FindCcdModel("Jv39V2");
  ASSERT_NE(m, nullptr);
  device->FailTimingWriteAfter(10);
  EXPECT_LT(CcdSwitchMode(*dev, *m, 1, true, 1, 1000, 100, 0).hr, 0);
  // The preview switch leaves the exposure to the helper.
  const CcdModeSwitch back = CcdSwitchMode(*dev, *m, 0, false, 1, 1000, 100, 0);
  EXPECT_EQ(back.hr, S_OK);
  EXPECT_TRUE(back.reapply);
}

}  // namespace
}  // namespace brivo
