// The camera objects of Jv29 and Jv30 as the catalogue builds them: factory
// values, the hooks the pipeline helper calls, the camera operations and
// what they send to the emulated camera.
#include "models/cmos/cmos_camera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "models/cmos/cmos_camera_test_support.h"
#include "models/cmos/impl_jv29.h"
#include "models/cmos/impl_jv30.h"
#include "testing/sensor_cmos_live.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

// What the factory must give each model (the model's table row, written out).
struct Expected {
  uint16_t productId;
  const char* code;
  // Minimum, maximum and default, as in gain below; times in microseconds.
  uint32_t exp[3];
  uint16_t gain[3];
  int wb[3];
  unsigned startResolution;
  unsigned short startSpeed;
  int maxSpeed;
  int ratio[3];
};

constexpr double kMatrixK[9] = {1.464067, -0.603282, 0.139215,  -0.285173, 1.233113,
                                0.052060, -0.059892, -0.868386, 1.928278};
constexpr double kMatrixL[9] = {1.605827,  -0.486844, -0.118983, -0.286934, 1.391442,
                                -0.104508, -0.002111, -0.526306, 1.528417};

const Expected kModels[] = {
    {0x6310, "Jv29", {244, 2000000, 94000}, {100, 500, 100}, {115, 100, 122}, 1, 5, 5, {1, 2, 3}},
    {0x6510, "Jv30", {294, 2000000, 70000}, {100, 300, 100}, {334, 256, 353}, 1, 6, 6, {1, 2, 4}},
    {0x6512, "Jv30", {294, 2000000, 70000}, {100, 300, 100}, {334, 256, 353}, 1, 6, 6, {1, 2, 4}},
};

// The fourth character of the code decides: the '9' of Jv29 takes kMatrixK, and the '0' of both
// Jv30 rows takes kMatrixL.
const double* MatrixOf(const Expected& e) { return e.code[3] == '9' ? kMatrixK : kMatrixL; }

// Image events of a pull-mode start.
struct ImageEvents {
  std::mutex lock;  // guards images
  std::condition_variable changed;
  unsigned images = 0;
  static void OnEvent(uint32_t event, void* ctx) {
    auto* e = static_cast<ImageEvents*>(ctx);
    if (event != PYLVEX_EVENT_IMAGE) return;
    std::lock_guard<std::mutex> l(e->lock);
    ++e->images;
    e->changed.notify_all();
  }
  // Waits until n images in total have been counted, not n more; a caller who wants new ones adds
  // the count already seen. False when 120 seconds pass without them.
  bool WaitFor(unsigned n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(120), [&] { return images >= n; });
  }
};

class CmosCameraObject : public testing::CmosCameraRig {};

TEST_F(CmosCameraObject, FactoryGivesTheModelsRangesDefaultsAndMatrices) {
  for (const Expected& e : kModels) {
    SCOPED_TRACE(e.productId);
    Attach(e.productId, e.code);
    ASSERT_NE(Open(), nullptr);
    unsigned t[3] = {};
    EXPECT_EQ(handle->get_ExpTimeRange(&t[0], &t[1], &t[2]), S_OK);
    EXPECT_EQ(std::vector<unsigned>(t, t + 3), std::vector<unsigned>(e.exp, e.exp + 3));
    EXPECT_EQ(handle->get_ExpTimeRange(nullptr, nullptr, nullptr), S_OK);
    unsigned short g[3] = {};
    EXPECT_EQ(handle->get_ExpoAGainRange(&g[0], &g[1], &g[2]), S_OK);
    EXPECT_EQ(std::vector<unsigned short>(g, g + 3), std::vector<unsigned short>(e.gain, e.gain + 3));
    int wb[3] = {};
    EXPECT_EQ(handle->get_DefWBGain(wb), S_OK);
    EXPECT_EQ(std::vector<int>(wb, wb + 3), std::vector<int>(e.wb, e.wb + 3));
    double m[9] = {};
    EXPECT_EQ(handle->get_DefColorMatrix(m), S_OK);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(m[i], MatrixOf(e)[i]) << i;

    // The helper starts where the model says.
    const PLHlperBase& h = *Helper();
    // Starts at an index none of these models opens with, so a call that leaves it alone fails the
    // comparison. The comma expression makes the call first and then yields the index.
    unsigned index = 9;
    EXPECT_EQ((handle->get_eSize(&index), index), e.startResolution);
    unsigned short speed = 0;
    EXPECT_EQ((handle->get_Speed(&speed), speed), e.startSpeed);
    EXPECT_EQ(handle->get_MaxSpeed(), e.maxSpeed);
    EXPECT_EQ(std::vector<int32_t>(h.initGain, h.initGain + 3), std::vector<int32_t>(e.wb, e.wb + 3));
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(h.colorMatrix[i], MatrixOf(e)[i]) << i;
    EXPECT_EQ(h.timeDef, e.exp[2]);
    EXPECT_EQ(h.videoModeTime, e.exp[2]);
    EXPECT_EQ(h.triggerModeTime, 2000000u);
    EXPECT_EQ(h.aeMaxTime, 350000u);
    EXPECT_EQ(h.aeMaxGain, e.gain[1]);
    EXPECT_EQ(h.aeMinTime, 10000u);
    EXPECT_EQ(h.aeMinGain, 100);
    EXPECT_EQ(h.bayer, 0) << "GBRG";
    EXPECT_EQ(h.blackLevel, 3);
    EXPECT_NE(h.linear8, nullptr);
    EXPECT_EQ(h.skip, e.code[3] == '0' ? 1 : 0) << "bin/skip models start in skip mode";
    for (unsigned i = 0; i < 3; ++i) {
      int num = 0, den = 0;
      EXPECT_EQ(handle->get_ResolutionRatio(i, &num, &den), S_OK);
      EXPECT_EQ(num, e.ratio[i]);
      EXPECT_EQ(den, 1);
    }
    // The device part has the model's transfer set-up and was opened by the factory.
    EXPECT_EQ(Device()->blockLength, defaults->bulkBlock);
    EXPECT_EQ(Device()->endpoint, 2);
    EXPECT_EQ(Device()->hrUsb, S_OK);
    // Ends this row's camera before the next pass attaches another; GoogleTest calls TearDown once
    // more after the body, so a second call has to be harmless.
    TearDown();
  }
}

// Jv30 behind product 0x6510 has other optics: its start installs their
// matrix; behind 0x6512 the default one stays.
TEST_F(CmosCameraObject, Jv30StartInstallsTheMatrixOfItsProduct) {
  constexpr double k6510[9] = {2.05365, -1.15287, 0.099221, -0.420908, 1.83723, -0.41632, -0.180996, -1.2638, 2.4448};
  for (uint16_t product : {uint16_t{0x6510}, uint16_t{0x6512}}) {
    SCOPED_TRACE(product);
    Attach(product, "Jv30");
    ASSERT_NE(Open(), nullptr);
    // Needed before the check: after Open alone 0x6510 still has kMatrixL, as the factory test
    // shows.
    ASSERT_EQ(Impl()->StartVideo(1), S_OK);
    const double* want = product == 0x6510 ? k6510 : kMatrixL;
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(Helper()->colorMatrix[i], want[i]) << i;
    double m[9] = {};
    EXPECT_EQ(handle->get_DefColorMatrix(m), S_OK);
    EXPECT_DOUBLE_EQ(m[0], kMatrixL[0]) << "the default answer stays the model's";
    TearDown();
  }
}

// What the models lack answers "not implemented" and sends nothing.
TEST_F(CmosCameraObject, MissingOperationsAnswerNotImplementedAndSendNothing) {
  // Jv29 suits the put_Mode case because it has no bin and skip switch; Jv30 accepts that call in
  // its sequence test.
  Attach(0x6310, "Jv29");
  ASSERT_NE(Open(), nullptr);
  // The device has to be open for these answers: on a closed one PLHlperSetHwUsm returns S_FALSE
  // instead of E_NOTIMPL.
  ASSERT_EQ(Impl()->StartVideo(1), S_OK);
  PLHlperBase& h = *Helper();
  IPylvexVersion* version = nullptr;
  ASSERT_EQ(handle->QueryInterface(IID_IPylvexVersion, reinterpret_cast<void**>(&version)), S_OK);
  char text[16];
  short temperature = 0;
  int32_t mode = 0;
  const PylvexRect rect{0, 0, 8, 8};
  const uint16_t low[4] = {}, high[4] = {255, 255, 255, 255}, offsets[3] = {4, 5, 6};
  IPylvexInternalInternal* internal = nullptr;
  ASSERT_EQ(handle->QueryInterface(IID_IPylvexInternalInternal, reinterpret_cast<void**>(&internal)), S_OK);
  // The calls are kept as functions and run later, so that each gets its own mark. The lambdas
  // hold references to the locals above, which outlive the loop.
  const std::pair<const char*, std::function<HRESULT()>> cases[] = {
      {"get_Temperature", [&] { return handle->get_Temperature(&temperature); }},
      {"put_Mode", [&] { return handle->put_Mode(0); }},
      {"put_FanSpeed", [&] { return handle->put_FanSpeed(1); }},
      {"put_Tec", [&] { return handle->put_Tec(1); }},
      {"put_TecTarget", [&] { return handle->put_TecTarget(100); }},
      {"get_FpgaVersion", [&] { return version->get_FpgaVersion(text); }},
      {"PLHlperSetBlackLevel", [&] { return h.PLHlperSetBlackLevel(4); }},
      {"PLHlperSetCG", [&] { return h.PLHlperSetCG(1); }},
      {"PLHlperApplyLowNoise", [&] { return h.PLHlperApplyLowNoise(); }},
      {"PLHlperSetFanSpeed", [&] { return h.PLHlperSetFanSpeed(1); }},
      {"PLHlperSetTecEnable", [&] { return h.PLHlperSetTecEnable(1); }},
      {"PLHlperSetTecTarget", [&] { return h.PLHlperSetTecTarget(100); }},
      {"PLHlperSetHwDenoise", [&] { return h.PLHlperSetHwDenoise(2); }},
      {"PLHlperSetHwUsm", [&] { return h.PLHlperSetHwUsm(100, 2, 0); }},
      {"PLHlperSetHeat", [&] { return h.PLHlperSetHeat(1); }},
      {"PLHlperSetLevelRangeV2", [&] { return h.PLHlperSetLevelRangeV2(1, &rect, low, high); }},
      {"PLHlperGetGlobalResetMode", [&] { return h.PLHlperGetGlobalResetMode(&mode); }},
      {"PLHlperSetGlobalResetMode", [&] { return h.PLHlperSetGlobalResetMode(1); }},
      {"PLHlperIspSetBB", [&] { return h.PLHlperIspSetBB(offsets); }},
      {"PLHlperIspSetABBRect", [&] { return h.PLHlperIspSetABBRect(0, 8, 0, 8); }},
      {"put_DeviceEvent", [&] { return internal->put_DeviceEvent(3); }},
      {"SetDeviceFlag", [&] { return internal->SetDeviceFlag(-4); }},
      {"ClearDeviceFlag", [&] { return internal->ClearDeviceFlag(-4); }},
  };
  for (const auto& [name, call] : cases) {
    Mark();
    EXPECT_EQ(call(), E_NOTIMPL) << name;
    EXPECT_TRUE(Since().empty()) << name;
  }
  // Both hooks answer false without asking the camera while the device class keeps the default of
  // CUsb for the query.
  EXPECT_FALSE(h.PLHlperHasHwUsm());
  EXPECT_FALSE(h.PLHlperHasHwDenoise());
  EXPECT_EQ(h.PLHlperGetHeatMax(), 0u);
}

// The generic answers of the hook template on a catalogue model.
TEST_F(CmosCameraObject, GenericHookAnswers) {
  Attach(0x6310, "Jv29");
  ASSERT_NE(Open(), nullptr);
  PLHlperBase& h = *Helper();
  // The value is clamped to 1 through 100 and stored even though the hook answers E_NOTIMPL: 0
  // becomes 1 and 250 becomes 100.
  EXPECT_EQ(h.PLHlperSetBandwidth(0, 0), E_NOTIMPL);
  EXPECT_EQ(h.bandwidth, 1);
  EXPECT_EQ(h.PLHlperSetBandwidth(250, 0), E_NOTIMPL);
  EXPECT_EQ(h.bandwidth, 100);
  EXPECT_EQ(h.PLHlperGetMinPreciseFrameRate(), 1u);
  EXPECT_EQ(h.PLHlperGetMaxPreciseFrameRate(), 2u) << "no maximum: the minimum plus 1";
  EXPECT_FALSE(h.PLHlperIsUsb3());
  EXPECT_FALSE(h.PLHlperIsTriggerMode());

  // Output size of a region with binning 3.
  Device()->PutRoi(RoiRect{0, 0, 1000, 750});
  h.PLHlperSetBinning(3);
  int32_t w = 0, ht = 0;
  // 1000 / 3 is 333, brought down to the even 332; 750 / 3 is 250 and already even.
  h.PLHlperGetOutputSize(&w, &ht);
  EXPECT_EQ(w, 332);
  EXPECT_EQ(ht, 250);
  EXPECT_EQ(Device()->binning, 3) << "the binning byte is the device's";

  // The factory preset of the model.
  PresetRecord r{};
  // Pixel format 3 sits in bits 16 to 19 and must be cleared, while the 5 in the low bits must
  // survive.
  r.settings.flags = 0x00030005;
  r.fanSpeed = 2;
  r.tecTarget = 50;
  r.blackLevel = 9;
  h.PLHlperInitDefaults(&r);
  EXPECT_EQ(r.speed, 5);
  EXPECT_EQ(r.fanSpeed, 0);
  EXPECT_EQ(r.settings.flags, 0x00000005u);
  EXPECT_EQ(r.triggerModeTime, 5000000u);
  EXPECT_EQ(r.videoModeTime, 94000u);
  EXPECT_EQ(r.tecTarget, 0);
  EXPECT_EQ(r.blackLevel, 9) << "Jv29 has no black level";
}

// The open hook opens once; a failed open is tried again by the next call
// (the start), not kept for good.
TEST_F(CmosCameraObject, OpenOnceAndAFailedOpenIsRetried) {
  Attach(0x6310, "Jv29");
  ASSERT_NE(Open(), nullptr);
  Mark();
  // hrUsb holds S_OK, so the hook neither closes the device nor resets the result, and no request
  // goes out.
  EXPECT_EQ(Helper()->PLHlperOpenDevice(), S_OK);
  EXPECT_TRUE(Since().empty()) << "already open";
  TearDown();

  Attach(0x6310, "Jv29");
  bus->FailOpen(-3);  // access denied
  ASSERT_NE(Open(), nullptr) << "a camera that fails to open still gives an object";
  EXPECT_LT(Device()->hrUsb, 0);
  EXPECT_FALSE(Device()->IsOpen());
  bus->FailOpen(0);
  Mark();
  // The stored error is a failure other than E_UNEXPECTED, so the hook closes the device, puts
  // E_UNEXPECTED back and opens anew; without the reset OpenDeviceOnce would return the old error.
  EXPECT_EQ(Helper()->PLHlperOpenDevice(), S_OK);
  EXPECT_TRUE(Device()->IsOpen());
  // The failed attempt lies before the mark, so these three requests belong to the retry alone.
  EXPECT_EQ(Since(), (Seq{"req 1 out 1/15", "req 1 out 0/15", "req 1 out 1/15"}));
}

// A start after a failed open opens the camera and streams; while the open
// still fails the start answers the failure.
TEST_F(CmosCameraObject, StartAfterAFailedOpenOpensAgain) {
  Attach(0x6310, "Jv29", false);
  cam->SetSensorObserver(std::make_shared<testing::LiveCmosSensor>(testing::CmosSensorModel::ForProduct(0x6310), 512));
  bus->FailOpen(-6);  // busy: another program has it
  ASSERT_NE(Open("$"), nullptr);
  ImageEvents events;
  // CmosCamera::Start tries the open again first; as that fails too, the start answers the stored
  // error instead of starting a stream.
  const HRESULT failed = handle->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::OnEvent, &events, 0);
  EXPECT_LT(failed, 0);
  EXPECT_EQ(failed, Device()->hrUsb);
  bus->FailOpen(0);
  ASSERT_EQ(handle->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::OnEvent, &events, 0), S_OK);
  EXPECT_TRUE(events.WaitFor(1));
  EXPECT_EQ(handle->Stop(), S_OK);
}

// The level is read by the stream's exposure step under the device lock,
// stored by put_Speed under it and read by get_Speed on its own: an
// application thread changing it while another reads it and sets the
// exposure races with nothing (ThreadSanitizer checks).
TEST_F(CmosCameraObject, SpeedChangesWhileOtherThreadsReadItAndSetTheExposure) {
  Attach(0x6310, "Jv29", false);
  cam->SetSensorObserver(std::make_shared<testing::LiveCmosSensor>(testing::CmosSensorModel::ForProduct(0x6310), 512));
  ASSERT_NE(Open("$"), nullptr);
  ImageEvents events;
  ASSERT_EQ(handle->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::OnEvent, &events, 0), S_OK);
  // The stream must be running before the threads compete, so that its exposure step takes part in
  // the contest for the level.
  ASSERT_TRUE(events.WaitFor(1));
  std::atomic<bool> done{false};
  std::atomic<unsigned> outOfRange{0};
  std::thread reader([&] {
    // Alternates 1000 and 20000 microseconds, so that successive calls ask for a different
    // exposure.
    for (uint32_t t = 1000; !done.load(); t = t == 1000 ? 20000 : 1000) {
      unsigned short level = 0;
      // Levels 0 to 5 are valid for this model; a bad one is only counted here and checked after
      // the join.
      if (handle->get_Speed(&level) != S_OK || level > 5) outOfRange.fetch_add(1);
      handle->put_ExpoTime(t);
    }
  });
  // Goes through levels 0 to 5 twice and ends on 11 % 6 = 5, which the check after the join
  // expects.
  for (unsigned short level = 0; level < 12; ++level) EXPECT_EQ(handle->put_Speed(level % 6), S_OK);
  // Must come before the join, or the reader would loop for ever.
  done.store(true);
  reader.join();
  EXPECT_EQ(outOfRange.load(), 0u);
  unsigned short level = 0;
  EXPECT_EQ(handle->get_Speed(&level), S_OK);
  EXPECT_EQ(level, 5);
  // The stream goes on: once the waiting images are pulled, new ones come.
  std::vector<uint8_t> image(2048 * 1536 * 3 + 4 * 1536);
  PylvexFrameInfoV2 info{};
  unsigned seen = 0;
  {
    std::lock_guard<std::mutex> l(events.lock);
    seen = events.images;
  }
  while (handle->PullImageWithRowPitchV2(image.data(), 24, 0, &info) == S_OK) {
  }
  EXPECT_TRUE(events.WaitFor(seen + 1));
  EXPECT_EQ(handle->Stop(), S_OK);
}

// The sequences of the camera object's operations, as the emulated camera
// receives them.
TEST_F(CmosCameraObject, Jv29SequencesThroughTheCameraObject) {
  Attach(0x6310, "Jv29");
  ASSERT_NE(Open(), nullptr);
  // Start at the start resolution (1) and speed (5): init table, window, clocking, exposure.
  const Seq init = {W(10, 0x8000), W(13, 1), P(10),         W(13, 0),    P(10),   W(1, 0x15),
                    W(2, 0x21),    W(32, 0), W(30, 0x8040), W(78, 0x30), W(73, 0)};
  // Resolution 1 is 1024 x 768 read from twice as many rows and columns: 2 x 768 - 1 = 1535 and 2
  // x 1024 - 1 = 2047. The offsets 20 and 32 are those of a region at 0, 0.
  const Seq window1 = {W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 17), W(35, 17)};
  Mark();
  ASSERT_EQ(Impl()->StartVideo(1), S_OK);
  // SensorWrites drops the pauses that init contains, so the two writes to register 13 stand side
  // by side here. The last value is the default time: 94000 x 48 / 2068 rounds to 2182 lines.
  EXPECT_EQ(
      SensorWrites(),
      Cat({{W(10, 0x8000), W(13, 1), W(13, 0), W(1, 0x15), W(2, 0x21), W(32, 0), W(30, 0x8040), W(78, 0x30), W(73, 0)},
           window1,
           {W(10, 0x8000), W(5, 349), W(6, 150), W(9, 2182)}}));
  const Seq all = Since();
  ASSERT_GE(all.size(), init.size());
  EXPECT_EQ(Seq(all.begin(), all.begin() + 11), init) << "with its pauses";

  // Exposure: line 349 + 1024 + 695 = 2068 at divider 1; gain 200: 256 + 30.
  ASSERT_EQ(handle->put_AutoExpoEnable(0), S_OK);
  Mark();
  ASSERT_EQ(handle->put_ExpoTime(10000), S_OK);
  // 10000 x 48 / 2068 is 232 lines. Only register 9 is written, because speed and line length stay
  // as they are.
  EXPECT_EQ(SensorWrites(), (Seq{W(9, 232)}));
  Mark();
  ASSERT_EQ(handle->put_ExpoAGain(200), S_OK);
  EXPECT_EQ(SensorWrites(), (Seq{W(43, 286), W(44, 286), W(45, 286), W(46, 286)}));

  // A speed change waits for the grabber's next region step.
  Mark();
  ASSERT_EQ(handle->put_Speed(0), S_OK);
  EXPECT_TRUE(Since().empty());
  FrameNode node;
  // ApplyPendingRoi finds the mark left by the speed change and rewrites the window, and the
  // clocking goes out with it; the region itself is unchanged, so window1 is expected again.
  EXPECT_EQ(Helper()->PLHlperSetRoi(&node), 0);
  // line 2068 at divider 4: (10000 x 48 + 4136) / 8272
  EXPECT_EQ(SensorWrites(), Cat({window1, {W(10, 0x8002), W(5, 349), W(6, 150), W(9, 58)}}));
  Mark();
  // The first step consumed the mark, so this one returns 0 without a write.
  EXPECT_EQ(Helper()->PLHlperSetRoi(&node), 0);
  EXPECT_TRUE(Since().empty());

  // A region: the node gets the region and its aligned hardware window.
  ASSERT_EQ(handle->put_Roi(6, 4, 100, 60), S_OK);
  Mark();
  Helper()->PLHlperSetRoi(&node);
  const RoiRect requested = Device()->GetRoi();
  const RoiRect aligned = Device()->AlignRoi(requested);
  EXPECT_EQ(node.roi.left, requested.left);
  EXPECT_EQ(node.roi.right, requested.right);
  EXPECT_EQ(node.deviceRoi.left, aligned.left);
  EXPECT_EQ(node.deviceRoi.right, aligned.right);
  EXPECT_EQ(aligned.left % 2 + aligned.right % 2, 0) << "binned 2: even columns";
  const int w = aligned.right - aligned.left, ht = aligned.bottom - aligned.top;
  const Seq s = SensorWrites();
  ASSERT_GE(s.size(), 6u);
  // An aligned region of 100 x 60 at left 6, top 4 would give 28, 44, 119 and 199: offsets doubled
  // on top of 20 and 32, sizes doubled less 1.
  EXPECT_EQ(Seq(s.begin(), s.begin() + 6), (Seq{W(1, 2 * aligned.top + 20), W(2, 2 * aligned.left + 32),
                                                W(3, 2 * ht - 1), W(4, 2 * w - 1), W(34, 17), W(35, 17)}));

  // Still at resolution 0 and back; stop holds the sensor in reset.
  ASSERT_EQ(handle->put_Roi(0, 0, 0, 0), S_OK);
  Helper()->PLHlperSetRoi(&node);
  Mark();
  Impl()->SetResolution(0, 1);
  // Registers 1 to 4 match window1, since 2048 x 1536 unbinned covers the same sensor area; 34 and
  // 35 change from 17 to 0. Speed 0 stays in force (0x8002), and the still switch ends with
  // register 11.
  EXPECT_EQ(SensorWrites(), (Seq{W(1, 0x14), W(2, 0x20), W(3, 0x5FF), W(4, 0x7FF), W(34, 0), W(35, 0), W(10, 0x8002),
                                 W(5, 899), W(6, 100), W(9, 36), W(11, 1)}));
  Mark();
  Impl()->SetResolution(1, 0);
  // The region step runs inside the same mark, so the list covers the change and whatever it left
  // pending.
  Helper()->PLHlperSetRoi(&node);
  EXPECT_EQ(SensorWrites(), Cat({window1, {W(10, 0x8002), W(5, 349), W(6, 150), W(9, 58)}}));
  Mark();
  Impl()->StopVideo();
  // One write only: register 13 stays at 1 until the next start writes 1 and then 0 to it.
  EXPECT_EQ(SensorWrites(), (Seq{W(13, 1)}));
}

TEST_F(CmosCameraObject, Jv30SequencesThroughTheCameraObject) {
  Attach(0x6512, "Jv30");
  ASSERT_NE(Open(), nullptr);
  Mark();
  ASSERT_EQ(Impl()->StartVideo(1), S_OK);
  const Seq pll6 = {W(16, 0x51), W(17, 0x1C01), W(18, 7), W(16, 0x53)};
  // Skip mode at resolution 1, speed 6: clock 42, line 1280 + 2 x 640: 70000 us gives 1148 rows.
  EXPECT_EQ(SensorWrites(), Cat({{W(13, 1), W(13, 0), W(16, 0x51), W(17, 0x1001), W(18, 3), W(16, 0x53), W(73, 0),
                                  W(1, 66), W(2, 32), W(3, 1919), W(4, 2559), W(34, 1), W(35, 1), W(5, 640)},
                                 pll6,
                                 {W(8, 0), W(9, 1148)}}));
  // The speed is written at once.
  ASSERT_EQ(handle->put_AutoExpoEnable(0), S_OK);
  Mark();
  // Jv30 does not wait for the region step as Jv29 does. The exposure follows because the clock
  // changed: 546.9 rounds to 547 rows.
  ASSERT_EQ(handle->put_Speed(2), S_OK);
  // clock 20: 70000 x 20 / 2560
  EXPECT_EQ(SensorWrites(), (Seq{W(16, 0x51), W(17, 0x1401), W(18, 11), W(16, 0x53), W(8, 0), W(9, 547)}));
  // Bin mode: address mode 17, blanking 1860; line 1280 + 3720.
  Mark();
  ASSERT_EQ(handle->put_Mode(0), S_OK);
  // The longer line, 5000 instead of 2560, needs fewer rows for the same 70000 microseconds: 70000
  // x 20 / 5000 = 280.
  EXPECT_EQ(SensorWrites(), (Seq{W(34, 17), W(35, 17), W(5, 1860), W(8, 0), W(9, 280)}));
  // Gain 200: 256 + 24 to 43 and 46, of 282 to 44, of 284 to 45.
  Mark();
  ASSERT_EQ(handle->put_ExpoAGain(200), S_OK);
  // The values agree with 12 steps per 100 percent, rounded down: 282 gives 33.8 and so 256 + 33 =
  // 289, while 284 gives 34.1 and so 290.
  EXPECT_EQ(SensorWrites(), (Seq{W(43, 280), W(44, 289), W(45, 290), W(46, 280)}));
  Mark();
  Impl()->StopVideo();
  // Compared with Since rather than SensorWrites to include the pause between setting and
  // releasing the reset; Jv29 leaves its reset set.
  EXPECT_EQ(Since(), (Seq{W(13, 1), P(10), W(13, 0)}));
}

// The frame hook reads a frame of the programmed geometry into the node.
TEST_F(CmosCameraObject, FrameHookReadsTheProgrammedFrame) {
  Attach(0x6310, "Jv29");
  auto sensor = std::make_shared<testing::LiveCmosSensor>(testing::CmosSensorModel::ForProduct(0x6310), 512);
  // Set before the open, so the sensor sees the traffic from the first request on.
  cam->SetSensorObserver(sensor);
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(Impl()->StartVideo(1), S_OK);
  // Register and value arrive XORed with the key, so width and height below mean nothing unless
  // the sensor has the right one.
  ASSERT_EQ(sensor->Key(), key) << "the sensor found the session key";
  EXPECT_EQ(sensor->Width(), 1024u);
  EXPECT_EQ(sensor->Height(), 768u);
  std::vector<uint8_t> buffer(defaults->frameBuffer);
  FrameNode node;
  node.image = buffer.data();
  // A zero here would make the hook return -2 before any transfer.
  std::atomic<int32_t> running{1};
  for (int i = 0; i < 2; ++i) {
    // The number must be read before the frame is, because the expected bytes are derived from it.
    const uint32_t frame = cam->FrameCounter();
    // StartVideo was called without Start. When the camera's running byte is clear, the hook
    // passes the transfer a flag of its own that stays 1, so the read is not cut short.
    ASSERT_EQ(Helper()->PLHlperReadFrame(&node, 1024, 768, nullptr, &running, 1), 1);
    const auto expected = testing::CameraEmulator::ExpectedFrame(frame, 1024 * 768);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin())) << i;
  }
  // A region of 100 x 50 at resolution 1.
  ASSERT_EQ(handle->put_Roi(10, 20, 100, 50), S_OK);
  // Fills node.deviceRoi, which the read below takes as its region.
  Helper()->PLHlperSetRoi(&node);
  const uint32_t frame = cam->FrameCounter();
  ASSERT_EQ(Helper()->PLHlperReadFrame(&node, 1024, 768, &node.deviceRoi, &running, 1), 1);
  // 100 x 50 makes 5000 bytes, packed at the front of the buffer without gaps for the rest of the
  // resolution.
  const auto expected = testing::CameraEmulator::ExpectedFrame(frame, 100 * 50);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
}

// Pylvex_Open, a pull-mode start and the stop through the catalogue's
// factory, as the emulated camera receives them (auto exposure off: "$").
TEST_F(CmosCameraObject, OpenStartStopSequences) {
  const Seq open = {"req 1 out 1/15", "req 1 out 0/15", "req 1 out 1/15", "req 32 in 0/0"};
  const Seq stop = {"req 1 out 0/15", "req 23 out 0/0"};
  struct Case {
    uint16_t productId;
    const char* code;
    Seq start;
    Seq stopWrites;
  };
  // Up to the first exposure value the writes are those of StartVideo alone. Start then writes the
  // exposure again and adds the gain at 100 percent: 256 + 15 = 271 on Jv29, and on Jv30 256 + 12
  // = 268 for registers 43 and 46.
  const Case cases[] = {
      {0x6310,
       "Jv29",
       {W(10, 0x8000), W(13, 1),  W(13, 0),   W(1, 0x15), W(2, 0x21), W(32, 0),   W(30, 0x8040), W(78, 0x30),
        W(73, 0),      W(1, 20),  W(2, 32),   W(3, 1535), W(4, 2047), W(34, 17),  W(35, 17),     W(10, 0x8000),
        W(5, 349),     W(6, 150), W(9, 2182), W(9, 2182), W(43, 271), W(44, 271), W(45, 271),    W(46, 271)},
       {W(13, 1)}},
      {0x6510,
       "Jv30",
       {W(13, 1),    W(13, 0),      W(16, 0x51), W(17, 0x1001), W(18, 3),  W(16, 0x53), W(73, 0),
        W(1, 66),    W(2, 32),      W(3, 1919),  W(4, 2559),    W(34, 1),  W(35, 1),    W(5, 640),
        W(16, 0x51), W(17, 0x1C01), W(18, 7),    W(16, 0x53),   W(8, 0),   W(9, 1148),  W(8, 0),
        W(9, 1148),  W(43, 268),    W(44, 272),  W(45, 273),    W(46, 268)},
       {W(13, 1), W(13, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Attach(c.productId, c.code, false);
    auto sensor = std::make_shared<testing::LiveCmosSensor>(testing::CmosSensorModel::ForProduct(c.productId), 512);
    cam->SetSensorObserver(sensor);
    ASSERT_NE(Open("$"), nullptr);
    EXPECT_EQ(Since(), open);
    Mark();
    ImageEvents events;
    ASSERT_EQ(handle->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::OnEvent, &events, 0), S_OK);
    ASSERT_TRUE(events.WaitFor(2)) << "frames of the programmed window arrive";
    // Two frames have been delivered by now; the exact match shows that they add no control
    // request.
    EXPECT_EQ(Since(), Cat({c.start, {"req 32 in 0/0", "req 1 out 3/15"}}));
    Mark();
    ASSERT_EQ(handle->Stop(), S_OK);
    EXPECT_EQ(Since(), Cat({c.stopWrites, stop}));
    TearDown();
  }
}

// The factory settings while streaming: the region goes, the stream goes on
// at the opened resolution, from a region at that resolution and from another
// resolution.
TEST_F(CmosCameraObject, FactorySettingsWhileStreamingKeepFramesComing) {
  struct Case {
    uint16_t productId;
    const char* code;
    int resolution;  // -1: the opened one
    bool region;
  };
  // The cases cover a region at the opened resolution, another resolution without a region, and
  // both together.
  const Case cases[] = {
      {0x6310, "Jv29", -1, true}, {0x6510, "Jv30", -1, true}, {0x6310, "Jv29", 0, false}, {0x6510, "Jv30", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code << " resolution " << c.resolution);
    Attach(c.productId, c.code, false);
    auto sensor = std::make_shared<testing::LiveCmosSensor>(testing::CmosSensorModel::ForProduct(c.productId), 512);
    cam->SetSensorObserver(sensor);
    ASSERT_NE(Open("$"), nullptr);
    // Taken before put_eSize, because the factory settings must lead back to this resolution.
    unsigned opened = 0;
    ASSERT_EQ(handle->get_eSize(&opened), S_OK);
    if (c.resolution >= 0) {
      ASSERT_EQ(handle->put_eSize(static_cast<unsigned>(c.resolution)), S_OK);
    }
    if (c.region) {
      ASSERT_EQ(handle->put_Roi(64, 32, 320, 240), S_OK);
    }
    ImageEvents events;
    ASSERT_EQ(handle->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &ImageEvents::OnEvent, &events, 0), S_OK);
    ASSERT_TRUE(events.WaitFor(2));
    ASSERT_EQ(handle->put_Option(PYLVEX_OPTION_FACTORY, 0), S_OK);
    // x, y and now start with wrong values, so a call that leaves them alone fails the checks.
    unsigned x = 1, y = 1, w = 0, h = 0, now = 99;
    EXPECT_EQ(handle->get_Roi(&x, &y, &w, &h), S_OK);
    EXPECT_EQ(x + y, 0u) << "the region is gone";
    EXPECT_EQ(handle->get_eSize(&now), S_OK);
    EXPECT_EQ(now, opened);
    unsigned seen;
    {
      std::lock_guard<std::mutex> l(events.lock);
      seen = events.images;
    }
    std::vector<uint8_t> image(size_t{8} << 20);
    PylvexFrameInfoV2 info{};
    while (handle->PullImageWithRowPitchV2(image.data(), 24, -1, &info) == S_OK) {
    }
    EXPECT_TRUE(events.WaitFor(seen + 3)) << "frames keep coming after the factory settings";
    int rw = 0, rh = 0;
    ASSERT_EQ(handle->get_Resolution(opened, &rw, &rh), S_OK);
    // Pulls what is waiting; info then describes the last image, which must have the full size of
    // the opened resolution, not that of the region or of the other resolution.
    while (handle->PullImageWithRowPitchV2(image.data(), 24, -1, &info) == S_OK) {
    }
    EXPECT_EQ(info.width, static_cast<uint32_t>(rw));
    EXPECT_EQ(info.height, static_cast<uint32_t>(rh));
    handle->Stop();
    TearDown();
  }
}

}  // namespace
}  // namespace brivo
