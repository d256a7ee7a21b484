// Every CCD model through the library's open path (catalogue entry, factory,
// first start) on its emulated camera: each resolution streams, frames arrive
// whole; the open forms write what they should and fail where they should.
#include "models/ccd/ccd_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/catalogue.h"
#include "camera/base_impl.h"
#include "camera/library_load.h"
#include "camera/open.h"
#include "models/ccd/ccd_model_table.h"
#include "models/ccd/register.h"
#include "testing/emulated_bus.h"
#include "testing/sensor_ccd.h"

namespace brivo {
namespace {

using testing::CameraEmulator;
using testing::CcdFamilyDevice;

struct Frames {
  std::mutex lock;  // guards count, width, height
  std::condition_variable changed;
  int count = 0;
  int width = 0, height = 0;
  static void OnFrame(const void*, const PylvexFrameInfoV2* info, int, void* ctx) {
    auto* f = static_cast<Frames*>(ctx);
    std::lock_guard<std::mutex> l(f->lock);
    ++f->count;
    f->width = static_cast<int>(info->width);
    f->height = static_cast<int>(info->height);
    f->changed.notify_all();
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(120), [&] { return count >= n; });
  }
};

class CcdCameraObject : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    usb::SetBackend(&bus);
    LibraryLoad();
    RegisterCcdModels();
  }
  void TearDown() override {
    if (handle) handle->Close();
    handle = nullptr;
    usb::SetBackend(nullptr);
  }
  const testing::EmulatedProduct* Product(const char* code) {
    for (const auto& p : testing::EmulatedProducts())
      if (std::string(p.modelCode) == code) return &p;
    return nullptr;
  }
  void Attach(const char* code) {
    const testing::EmulatedProduct* p = Product(code);
    ASSERT_NE(p, nullptr) << code;
    productId = p->productId;
    cam = std::make_shared<CameraEmulator>(testing::IdentityOf(*p), testing::SensorRouteOf(*p));
    device = std::static_pointer_cast<CcdFamilyDevice>(testing::MakeFamilyDevice(*p));
    ASSERT_NE(device, nullptr) << code;
    device->Attach(*cam);
    bus.Attach(cam);
  }
  CCcd* Device() const { return static_cast<CCcd*>(static_cast<BaseImpl*>(handle)->device); }
  IPylvex* Open() {
    handle = OpenInternal(("$hv-1-2-1351-" + std::to_string(productId)).c_str());
    return handle;
  }

  testing::EmulatedBus bus;
  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<CcdFamilyDevice> device;
  uint16_t productId = 0;
  IPylvex* handle = nullptr;
};

TEST_P(CcdCameraObject, EveryResolutionStreamsWholeFrames) {
  Attach(GetParam());
  ASSERT_NE(Open(), nullptr);
  const PylvexModel* m = static_cast<BaseImpl*>(handle)->model;
  ASSERT_NE(m, nullptr);
  for (unsigned index = 0; index < m->preview; ++index) {
    SCOPED_TRACE(index);
    ASSERT_GE(handle->put_eSize(index), 0);
    Frames frames;
    ASSERT_EQ(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
    // A stop leaves the camera inside a frame: the next start may refuse its
    // first blocks (the frame is dropped and counted). Once running, none.
    EXPECT_TRUE(frames.WaitFor(2));
    const uint32_t refused = Device()->RefusedBlocks();
    EXPECT_TRUE(frames.WaitFor(4));
    EXPECT_EQ(Device()->RefusedBlocks(), refused);
    handle->Stop();
    EXPECT_EQ(frames.width, static_cast<int>(m->res[index].width));
    EXPECT_EQ(frames.height, static_cast<int>(m->res[index].height));
  }
}

std::vector<const char*> Codes() {
  std::vector<const char*> v;
  for (const auto& m : kCcdModels) v.push_back(m.code);
  return v;
}
INSTANTIATE_TEST_SUITE_P(Catalogue, CcdCameraObject, ::testing::ValuesIn(Codes()),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
}  // namespace brivo

namespace brivo {
namespace {

using C = std::vector<std::pair<uint16_t, uint16_t>>;

class CcdOpenForms : public CcdCameraObject {};

TEST_F(CcdOpenForms, ModeLoaderRunsItsTableThenTheGeometryAndEndsWithTheFieldCount) {
  Attach("Jv39V2");
  ASSERT_NE(Open(), nullptr);
  device->ClearWrites();
  cam->ClearLog();
  Frames frames;
  ASSERT_EQ(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
  EXPECT_TRUE(frames.WaitFor(1));
  handle->Stop();
  const auto timing = device->TimingWrites();
  // 436 entries, five of them pauses: the table's 431 writes open with (16, 1) and end with (17, 1).
  ASSERT_GE(timing.size(), 431u);
  EXPECT_EQ(timing[0], (std::pair<uint32_t, uint32_t>{16, 1}));
  EXPECT_EQ(timing[430], (std::pair<uint32_t, uint32_t>{17, 1}));
  const auto control = device->ControlWrites();
  ASSERT_GE(control.size(), 12u);
  EXPECT_EQ(C(control.begin(), control.begin() + 12), (C{{8, 0},
                                                         {0, 1040},
                                                         {1, 0},
                                                         {2, 366},
                                                         {3, 2926},
                                                         {4, 80},
                                                         {5, 1040},
                                                         {6, 366},
                                                         {7, 2926},
                                                         {9, 1},
                                                         {9, 0},
                                                         {8, 2}}));
}

TEST_F(CcdOpenForms, AFailingTableWriteFailsTheStartBeforeTheSystemStart) {
  Attach("Jv39V2");
  ASSERT_NE(Open(), nullptr);
  device->ClearWrites();
  cam->ClearLog();
  device->FailTimingWriteAfter(100);
  Frames frames;
  EXPECT_LT(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), 0);
  // The table stops at its 101st write (an exposure write may come before it); its end never arrives.
  const auto timing = device->TimingWrites();
  EXPECT_LE(timing.size(), 101u);
  EXPECT_EQ(std::count(timing.begin(), timing.end(), std::pair<uint32_t, uint32_t>{17, 1}), 0);
  EXPECT_EQ(device->ControlWrites(), (C{{8, 0}}));
  const auto inits = cam->SystemInitModes();
  EXPECT_EQ(std::count(inits.begin(), inits.end(), 3), 0);
}

TEST_F(CcdOpenForms, SoftwareTriggerReportsTheDevicesAnswer) {
  Attach("Jv10V3");
  ASSERT_NE(Open(), nullptr);
  CUsb* usb = static_cast<BaseImpl*>(handle)->device;
  device->ClearWrites();
  device->ScriptStatus({8, 3});
  EXPECT_EQ(usb->Trigger(5), static_cast<HRESULT>(0x80004005));
  // A cancel writes register 13 once.
  device->ClearWrites();
  EXPECT_EQ(usb->Trigger(0), S_OK);
  EXPECT_EQ(device->ControlWrites(), (C{{13, 0}}));
}

using T = std::vector<std::pair<uint32_t, uint32_t>>;

bool Has(const T& writes, std::pair<uint32_t, uint32_t> w) {
  return std::find(writes.begin(), writes.end(), w) != writes.end();
}
bool Has(const C& writes, std::pair<uint16_t, uint16_t> w) {
  return std::find(writes.begin(), writes.end(), w) != writes.end();
}

TEST_F(CcdOpenForms, FourLevelSpeedReprogramsTheLineTiming) {
  Attach("Jv10V3");
  ASSERT_NE(Open(), nullptr);
  device->ClearWrites();
  // Level 3 is the stored one: Jv10V3 writes nothing for it.
  EXPECT_EQ(handle->put_Speed(3), S_OK);
  EXPECT_TRUE(device->TimingWrites().empty());
  EXPECT_TRUE(device->ControlWrites().empty());
  // Level 1: line 2034 clocks, active from clock 674, the mark at 592.
  EXPECT_EQ(handle->put_Speed(1), S_OK);
  const T timing = device->TimingWrites();
  // 184 entries less three pauses, then exposure (100) and gain (5) again.
  EXPECT_EQ(timing.size(), 183u);
  for (const auto& w : T{{1104, (2034u << 13) + 3},
                         {1124, (2034u << 13) + 3},
                         {1108, 2034u << 13},
                         {1128, 2034u << 13},
                         {1114, (592u << 13) + 56},
                         {1134, (592u << 13) + 56},
                         {1151, 1054u << 13},
                         {1152, 2034u + 0x3FFE000},
                         {34, (30u << 13) + 674},
                         {48, 1}})
    EXPECT_TRUE(Has(timing, w)) << w.first;
  const C control = device->ControlWrites();
  // Frames stop first (register 13 = 0), then 8 = 0; the readout; frames run freely again at the end.
  ASSERT_GE(control.size(), 2u);
  EXPECT_EQ(control[0], (std::pair<uint16_t, uint16_t>{13, 0}));
  EXPECT_EQ(control[1], (std::pair<uint16_t, uint16_t>{8, 0}));
  for (const auto& w : C{{0, 1054}, {2, 674}, {3, 2034}, {4, 30}, {5, 1054}, {6, 674}, {7, 2034}, {12, 0}, {8, 1}})
    EXPECT_TRUE(Has(control, w)) << w.first;
  EXPECT_EQ(control.back(), (std::pair<uint16_t, uint16_t>{13, 0xFFFF}));
  // The exposure follows the new line: frame length registers after the table.
  EXPECT_TRUE(Has(control, {9, 1}));
}

// put_Speed of a four-level model changes the level and its readout record
// (line clocks, rows) while another thread sets the exposure from them and
// the stream runs: both under the device lock (ThreadSanitizer checks), so an
// exposure never mixes the line clocks of one level with the rows of another.
TEST_F(CcdOpenForms, SpeedChangesWhileAnotherThreadSetsTheExposureAndTheStreamRuns) {
  Attach("Jv10V3");
  ASSERT_NE(Open(), nullptr);
  Frames frames;
  ASSERT_EQ(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
  ASSERT_TRUE(frames.WaitFor(1));
  std::atomic<bool> done{false};
  std::thread exposure([&] {
    for (uint32_t t = 1000; !done.load(); t = t == 1000 ? 20000 : 1000) handle->put_ExpoTime(t);
  });
  for (unsigned short level = 0; level < 8; ++level) {
    EXPECT_EQ(handle->put_Speed(level % 4), S_OK);
    unsigned short now = 9;
    EXPECT_EQ(handle->get_Speed(&now), S_OK);
    EXPECT_EQ(now, level % 4);
  }
  done.store(true);
  exposure.join();
  int seen = 0;
  {
    std::lock_guard<std::mutex> l(frames.lock);
    seen = frames.count;
  }
  EXPECT_TRUE(frames.WaitFor(seen + 2));
  handle->Stop();
}

TEST_F(CcdOpenForms, Jv08V4ReprogramsOnEveryCallAndReadsTwelveBitsAfterTheBitDepthChange) {
  Attach("Jv08V4");
  ASSERT_NE(Open(), nullptr);
  device->ClearWrites();
  EXPECT_EQ(handle->put_Speed(3), S_OK);
  // 368 entries less three pauses, then exposure (100 and 104) and gain (5) again.
  EXPECT_EQ(device->TimingWrites().size(), 368u);
  EXPECT_TRUE(Has(device->TimingWrites(), {1308, 845u << 13}));
  EXPECT_TRUE(Has(device->TimingWrites(), {1331, (505u << 13) + 4095}));
  // 12000 us leaves 799 clocks of the last line; 12025 us only 81, written as 107.
  EXPECT_TRUE(Has(device->TimingWrites(), {104, 799u * 8193 - 18}));
  device->ClearWrites();
  ASSERT_GE(handle->put_ExpoTime(12025), 0);
  EXPECT_TRUE(Has(device->TimingWrites(), {104, 876633}));
  // 12-bit samples: the 12-bit column of the readout and sample width 1.
  device->ClearWrites();
  ASSERT_GE(handle->put_Option(PYLVEX_OPTION_BITDEPTH, 1), 0);
  const C control = device->ControlWrites();
  for (const auto& w : C{{2, 805}, {3, 1445}, {6, 805}, {7, 1445}, {12, 1}}) EXPECT_TRUE(Has(control, w)) << w.first;
  EXPECT_TRUE(Has(device->TimingWrites(), {34, (25u << 13) + 805}));
  // Frames of two bytes a sample arrive whole.
  Frames frames;
  ASSERT_EQ(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
  EXPECT_TRUE(frames.WaitFor(2));
  const uint32_t refused = Device()->RefusedBlocks();
  EXPECT_TRUE(frames.WaitFor(4));
  handle->Stop();
  EXPECT_EQ(Device()->RefusedBlocks(), refused);
  EXPECT_EQ(frames.width, 640);
}

// Jv39 and Jv39V2 have no mosaic until they are opened at a resolution: the
// raw format is then GBRG at full resolution and GRBG binned, 8 bits.
class CcdRawFormat : public CcdCameraObject {};

TEST_P(CcdRawFormat, FollowsTheResolutionTheCameraWasOpenedAt) {
  Attach(GetParam());
  ASSERT_NE(Open(), nullptr);
  uint32_t fourcc = 0, bits = 0;
  EXPECT_EQ(handle->get_RawFormat(&fourcc, &bits), E_UNEXPECTED);
  for (const auto& [index, want] : {std::pair<unsigned, const char*>{0, "GBRG"}, {1, "GRBG"}}) {
    ASSERT_GE(handle->put_eSize(index), 0);
    Frames frames;
    ASSERT_EQ(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
    EXPECT_TRUE(frames.WaitFor(1));
    handle->Stop();
    ASSERT_EQ(handle->get_RawFormat(&fourcc, &bits), S_OK) << index;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fourcc), 4), want) << index;
    EXPECT_EQ(bits, 8u);
  }
}
INSTANTIATE_TEST_SUITE_P(Jv39, CcdRawFormat, ::testing::Values("Jv39", "Jv39V2"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// What the models answer of their own: exposure ranges by FPGA form and
// resolution, default colour matrices and white-balance gains.
struct DefaultsCase {
  const char* code;
  uint8_t status;  // device status at open
  unsigned index;  // preview resolution
  unsigned range[3];
  double matrix0;  // first matrix element
  int wb[3];
};

const DefaultsCase kDefaultsCases[] = {
    {"Jv40", 1, 1, {254, 27649, 27649}, 1.493814, {397, 256, 371}},
    {"Jv40", 1, 0, {212, 77503, 77503}, 1.493814, {397, 256, 371}},
    {"Jv38", 1, 1, {200, 60000000, 50000}, 1.34701, {368, 256, 371}},  // second FPGA form: 60 s either way
    {"Jv38", 0, 1, {184, 23000, 23000}, 1.34701, {368, 256, 371}},
    {"Jv38", 0, 0, {178, 77376, 77376}, 1.34701, {368, 256, 371}},
    {"Jv11", 0, 0, {126, 240000000, 12000}, 1.267239, {317, 256, 384}},  // monochrome with Jv10's matrix
    {"Jv12", 0, 0, {127, 60000000, 110000}, 0, {0, 0, 0}},
    {"Jv41V2", 0, 0, {230, 60000000, 12000}, 1.035416, {78, 50, 87}},
};

// One model's camera on the bus per test; reopened for another device status.
class CcdDefaults : public CcdCameraObject {};

TEST_P(CcdDefaults, FollowFormAndResolution) {
  Attach(GetParam());
  for (const DefaultsCase& c : kDefaultsCases) {
    if (std::string(c.code) != GetParam()) continue;
    SCOPED_TRACE(std::string(c.code) + " status " + std::to_string(c.status) + " index " + std::to_string(c.index));
    cam->SetDeviceStatus(c.status);
    ASSERT_NE(Open(), nullptr);
    ASSERT_GE(handle->put_eSize(c.index), 0);
    unsigned r[3] = {};
    EXPECT_EQ(handle->get_ExpTimeRange(&r[0], &r[1], &r[2]), S_OK);
    EXPECT_EQ(std::vector<unsigned>(r, r + 3), std::vector<unsigned>(c.range, c.range + 3));
    double m[9] = {};
    handle->get_DefColorMatrix(m);
    EXPECT_DOUBLE_EQ(m[0], c.matrix0);
    // A colour model processes with the matrix it answers.
    const BaseImpl* impl = static_cast<BaseImpl*>(handle);
    if (!(impl->model->flag & PYLVEX_FLAG_MONO)) {
      for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(impl->helper->colorMatrix[i], m[i]) << i;
    }
    int wb[3] = {-1, -1, -1};
    handle->get_DefWBGain(wb);
    EXPECT_EQ(std::vector<int>(wb, wb + 3), std::vector<int>(c.wb, c.wb + 3));
    handle->Close();
    handle = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, CcdDefaults, ::testing::Values("Jv40", "Jv38", "Jv11", "Jv12", "Jv41V2"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST_F(CcdOpenForms, Jv41V2StillGrabGivesUpWhenTheRunFlagDropsDuringItsWait) {
  Attach("Jv41V2");
  ASSERT_NE(Open(), nullptr);
  ASSERT_GE(handle->put_Speed(0), 0);  // 450 ms to wait at the slow clock
  std::atomic<uint8_t> run{0};
  GrabPullResult r{};
  std::vector<uint8_t> out(2448u * 2040u * 3);
  static_cast<BaseImpl*>(handle)->GrabPull(&r, out.data(), nullptr, 24, &run, 2448, 2040, 2448, 2040, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.pixelFormat, 12u);
}

// The clock registers of the built-in tables at the two speeds: 48 from the
// level on every model, 54 and 55 only where the model's tables compute them.
struct ClockCase {
  const char* code;
  uint8_t status;                        // device status at open: 1 takes a first-generation model's second table
  int64_t reg48[2], reg54[2], reg55[2];  // written at speed 1, speed 0; -1: not written
};
const ClockCase kClockCases[] = {
    {"Jv11", 0, {0, 1}, {40, 32}, {-1, -1}},   {"Jv10", 0, {0, 1}, {32, 32}, {-1, -1}},  // Jv10's table value
    {"Jv36", 1, {0, 1}, {-1, -1}, {42, 34}},                                             // the second table
    {"Jv08V2", 0, {0, 1}, {-1, -1}, {42, 42}},  // table values of the second generation
    {"Jv08V3", 0, {0, 1}, {-1, -1}, {32, 32}}, {"Jv36V2", 0, {0, 1}, {-1, -1}, {42, 34}},
};

class CcdClocks : public CcdCameraObject {};

int64_t Written(const T& writes, uint32_t reg) {
  int64_t v = -1;
  for (const auto& w : writes)
    if (w.first == reg) v = w.second;
  return v;
}

TEST_P(CcdClocks, FollowTheSpeedWhereTheModelComputesThem) {
  const ClockCase* found = nullptr;
  for (const ClockCase& k : kClockCases)
    if (std::string(k.code) == GetParam()) found = &k;
  ASSERT_NE(found, nullptr);
  const ClockCase& c = *found;
  Attach(c.code);
  cam->SetDeviceStatus(c.status);
  ASSERT_NE(Open(), nullptr);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "speed 1" : "speed 0");
    ASSERT_GE(handle->put_Speed(static_cast<unsigned short>(1 - i)), 0);
    device->ClearWrites();
    Frames frames;
    ASSERT_EQ(handle->Start(nullptr, &Frames::OnFrame, nullptr, nullptr, &frames, nullptr, nullptr, 0), S_OK);
    EXPECT_TRUE(frames.WaitFor(1));
    handle->Stop();
    const T writes = device->TimingWrites();
    EXPECT_EQ(Written(writes, 48), c.reg48[i]);
    EXPECT_EQ(Written(writes, 54), c.reg54[i]);
    EXPECT_EQ(Written(writes, 55), c.reg55[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, CcdClocks, ::testing::Values("Jv11", "Jv10", "Jv36", "Jv08V2", "Jv08V3", "Jv36V2"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
}  // namespace brivo
