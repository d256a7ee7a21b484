#include "pipeline/helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "testing/fake_helper.h"
#include "pipeline/tables.h"

namespace brivo {
namespace {

using pltest::FakeDevice;
using pltest::MakeModel;
using pltest::MakeStore;
using pltest::StartCamera;
using pltest::Window;

std::string Text(const ConfigStore& s, const char* key) { return s.GetText(key).value_or("<missing>"); }

void PutHue(PLHlperBase& d, int32_t hue) {
  auto pl = d.Pipeline();
  PipeLineSettings s;
  PL_GetSettings(pl.get(), &s);
  s.hue = hue;
  PL_PutSettings(pl.get(), &s);
}

TEST(InitPipeLineStep1, RecordsGeometryAndCarriesSettingsOver) {
  const PylvexModel model = MakeModel(0);
  auto store = MakeStore();
  FakeDevice d;
  StartCamera(d, &model, store.get(), 1000, 500);
  PutHue(d, 44);
  const uint16_t bb[3] = {7, 8, 9};
  d.SetBlackBalance(bb);
  d.Pipeline()->videoMethod = 2;

  const ExposureRange range = {20, 2000000, 30000};
  d.InitPipeLineStep1(1, 640, 480, &range, 2048, 240);
  const auto pl = d.Pipeline8();
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl->outWidth, 640);
  EXPECT_EQ(pl->outHeight, 480);
  EXPECT_EQ(pl->procWidth, 2048);
  EXPECT_EQ(pl->procHeight, 240);
  EXPECT_EQ(pl->resolutionIndex, 1u);
  EXPECT_EQ(pl->timeMin, 20u);
  EXPECT_EQ(pl->timeDef, 30000u);
  // Windows keep their fractions and land on the new processing size.
  EXPECT_EQ(pl->aeRect.left, 819);
  EXPECT_EQ(pl->aeRect.right, 1229);
  EXPECT_EQ(pl->aeRect.top, 96);
  EXPECT_EQ(pl->aeRect.bottom, 144);
  EXPECT_EQ(pl->settings.hue, 44);
  EXPECT_EQ(pl->settings.blackBalance[2], 9);
  EXPECT_EQ(pl->videoMethod, 2);
  EXPECT_EQ(pl->stillMethod, 0);  // 0 leaves the new pipeline's method
  // The old pipeline's black balance went to the store.
  EXPECT_EQ(Text(*store, "BBR0"), "7");
  EXPECT_EQ(Text(*store, "BBB0"), "9");

  // An output of no pixels leaves the helper without a pipeline.
  d.InitPipeLineStep1(0, 0, 480, nullptr, 0, 0);
  EXPECT_FALSE(d.Pipeline());
  EXPECT_EQ(d.SetBlackBalance(bb), E_FAIL);
  EXPECT_EQ(d.SetAutoExpoEnable(1), E_UNEXPECTED);
}

TEST(InitPipeLineStep1, FirstPipelineComesFromTheStore) {
  const PylvexModel model = MakeModel(0);
  auto store = MakeStore("Gamma=150\nExposureAGain=300\n");
  FakeDevice d;
  StartCamera(d, &model, store.get());
  EXPECT_EQ(d.Pipeline()->settings.gamma, 150);
  EXPECT_EQ(d.Pipeline()->settings.aeGain, 300);

  // Without a store the model's defaults, never a zero record.
  FakeDevice bare;
  StartCamera(bare, &model, nullptr);
  const PipeLineSettings s = bare.Pipeline()->SnapshotSettings();
  EXPECT_EQ(s.aeGain, 100);
  EXPECT_EQ(s.exposureTime, 10000u);
  EXPECT_EQ(s.lightFrequency, 2);
  EXPECT_EQ(s.levelHigh[0], 255);
  EXPECT_EQ(bare.Pipeline()->aeRect.right, 600);
}

TEST(InitPipeLineStep1, TriggerModelsTakeTheStoredVideoTimeOnlyWithGod) {
  const PylvexModel model = MakeModel(PYLVEX_FLAG_TRIGGER_SOFTWARE);
  for (bool god : {false, true}) {
    auto store = MakeStore("VideoModeTime=20000000\n", true, god);
    FakeDevice d;
    StartCamera(d, &model, store.get());
    EXPECT_EQ(d.Pipeline()->settings.exposureTime, god ? 15000000u : 10000u) << god;
  }
}

TEST(SwitchPipeline, CrossesBetweenTheTwoInstances) {
  const PylvexModel model = MakeModel(PYLVEX_FLAG_RAW12);
  auto store = MakeStore();
  FakeDevice d;
  StartCamera(d, &model, store.get());
  PutHue(d, 44);
  const uint16_t bb[3] = {10, 20, 30};
  d.SetBlackBalance(bb);
  d.SetAeRectVisible(1);
  d.Pipeline()->stillMethod = 3;
  const auto first = d.Pipeline();

  // Not started: only the format is recorded.
  d.SwitchPipeline(kFormatRaw12, false, false);
  EXPECT_EQ(d.format, kFormatRaw12);
  EXPECT_EQ(d.Pipeline(), first);
  d.format = kFormatRaw8;

  d.SwitchPipeline(kFormatRaw12, false, true);
  EXPECT_FALSE(d.Pipeline8());
  const auto wide = d.Pipeline16();
  ASSERT_TRUE(wide);
  EXPECT_EQ(d.format, kFormatRaw12);
  EXPECT_EQ(wide->sampleBits, 12);
  EXPECT_EQ(wide->settings.hue, 44);
  EXPECT_EQ(wide->stillMethod, 3);
  EXPECT_TRUE(wide->drawAeRect.load());
  EXPECT_EQ(wide->settings.blackBalance[0], 160);
  EXPECT_EQ(wide->settings.blackBalance[2], 480);
  EXPECT_EQ(Text(*store, "PixelFormat"), "2");
  EXPECT_EQ(Text(*store, "BBG0"), "20");  // the old format's black balance
  EXPECT_EQ(Text(*store, "Hue"), "44");   // the old pipeline's settings

  // Wide to wide while started: nothing changes, the format included.
  d.SwitchPipeline(kFormatRaw14, false, true);
  EXPECT_EQ(d.Pipeline16(), wide);
  EXPECT_EQ(d.format, kFormatRaw12);

  d.SwitchPipeline(kFormatRaw8, false, true);
  EXPECT_FALSE(d.Pipeline16());
  ASSERT_TRUE(d.Pipeline8());
  EXPECT_EQ(d.Pipeline8()->settings.blackBalance[0], 10);
  EXPECT_EQ(d.Pipeline8()->settings.blackBalance[2], 30);
  EXPECT_EQ(d.Pipeline8()->settings.hue, 44);

  EXPECT_EQ(Text(*store, "BBB2"), "480");
  // Loading a preset takes the stored black balance of the new format.
  store->PutInt("BBR2", 100);
  store->PutInt("BBG2", 200);
  store->PutInt("BBB2", 5000);
  d.SwitchPipeline(kFormatRaw12, true, true);
  const auto preset = d.Pipeline16();
  ASSERT_TRUE(preset);
  EXPECT_EQ(preset->settings.blackBalance[0], 100);
  EXPECT_EQ(preset->settings.blackBalance[1], 200);
  EXPECT_EQ(preset->settings.blackBalance[2], 4095);
}

TEST(SwitchPipeline, WithinTheEightBitInstanceKeepsTheSettingsInForce) {
  const PylvexModel model = MakeModel(0x20000000ULL);  // RGB frames too
  auto store = MakeStore();
  FakeDevice d;
  StartCamera(d, &model, store.get());
  PutHue(d, -50);
  const uint16_t bb[3] = {1, 2, 3};
  d.SetBlackBalance(bb);
  const auto old = d.Pipeline8();
  d.SwitchPipeline(kFormatPacked24, false, true);
  const auto pl = d.Pipeline8();
  ASSERT_TRUE(pl);
  EXPECT_NE(pl, old);
  EXPECT_EQ(pl->format, kFormatPacked24);
  EXPECT_EQ(pl->settings.hue, -50);
  EXPECT_EQ(pl->settings.blackBalance[1], 2);
}

TEST(ExposureHandOver, SendsToTheDeviceOnlyOnAChange) {
  const PylvexModel model = MakeModel(0);
  FakeDevice d;
  StartCamera(d, &model, nullptr);
  int notified = 0;
  d.SetExpoNotify([](void* ctx) { ++*static_cast<int*>(ctx); }, &notified);

  d.ExpoProcTime(false);
  d.ExpoProcTime(false);
  EXPECT_EQ(d.expoTimes, (std::vector<uint32_t>{10000}));
  d.ExpoProcTime(true);
  EXPECT_EQ(d.expoTimes.size(), 2u);
  EXPECT_EQ(notified, 3);  // every call notifies

  EXPECT_EQ(d.SetExpoTime(5), E_INVALIDARG);
  EXPECT_EQ(d.SetExpoTime(15000001), E_INVALIDARG);
  EXPECT_EQ(d.SetExpoTime(20000), S_OK);
  EXPECT_EQ(d.expoTimes.back(), 20000u);
  EXPECT_EQ(d.videoModeTime, 20000u);
  d.trigger = true;
  EXPECT_EQ(d.SetExpoTime(30000), S_OK);
  EXPECT_EQ(d.triggerModeTime, 30000u);
  EXPECT_EQ(d.videoModeTime, 20000u);
  EXPECT_EQ(d.expoTimes.size(), 4u);

  // Auto exposure's entry: the time is unchanged, the gain is new.
  PLHlperBase::ExpoProcBoth(200, &d);
  EXPECT_EQ(d.expoTimes.size(), 4u);
  EXPECT_EQ(d.gains, (std::vector<uint16_t>{200}));
  PLHlperBase::ExpoProcBoth(200, &d);
  EXPECT_EQ(d.gains.size(), 1u);
  PLHlperBase::ExpoProcBoth(9999, &d);
  EXPECT_EQ(d.gains.back(), 5000);  // limited to the gain range
  d.ExpoProcAGain(5000, false);
  EXPECT_EQ(d.gains.size(), 2u);
  d.ReapplyExpoAGain();  // forced, with the settings gain
  EXPECT_EQ(d.gains.back(), 100);
  PLHlperBase::ExpoProcBoth(5, nullptr);

  uint16_t gain = 0;
  EXPECT_EQ(d.GetExpoAGain(&gain), S_OK);
  EXPECT_EQ(gain, 100);
  EXPECT_EQ(d.GetExpoAGain(nullptr), E_POINTER);
  EXPECT_EQ(d.GetExpoTime(), 30000u);
}

TEST(ExposureHandOver, AnAntiFlickerTimeIsWhatTheDeviceGets) {
  const PylvexModel model = MakeModel(0);
  FakeDevice d;
  StartCamera(d, &model, nullptr);
  EXPECT_EQ(d.SetAutoExpoEnable(0), S_OK);
  EXPECT_EQ(d.SetExpoTime(12000), S_OK);
  d.expoTimes.clear();
  EXPECT_EQ(d.SetLightFrequency(1), S_OK);  // 50 Hz, auto exposure off: re-applied
  EXPECT_EQ(d.expoTimes, (std::vector<uint32_t>{10000}));
  EXPECT_EQ(d.SetLightFrequency(1), S_OK);  // unchanged: nothing sent
  EXPECT_EQ(d.expoTimes.size(), 1u);
  EXPECT_EQ(d.SetExpoTime(26000), S_OK);
  EXPECT_EQ(d.expoTimes.back(), 30000u);
  EXPECT_EQ(d.SetLightFrequency(3), E_INVALIDARG);
}

TEST(ExposureLimits, TimeoutAndAutoExposureCeilings) {
  const PylvexModel model = MakeModel(0);
  FakeDevice d;
  StartCamera(d, &model, nullptr);
  EXPECT_EQ(d.GetFrameTimeout(), 18000u);
  d.trigger = true;
  EXPECT_EQ(d.GetFrameTimeout(), 0xFFFFFFFFu);

  d.SetMaxAutoExpoTimeAGain(0, 0);
  EXPECT_EQ(d.aeMaxTime, 350000u);
  EXPECT_EQ(d.aeMaxGain, 500);
  EXPECT_EQ(d.Pipeline()->aeTimeMax, 350000u);
  d.SetMaxAutoExpoTimeAGain(5, 50);  // below the minimums
  EXPECT_EQ(d.aeMaxTime, 350000u);
  EXPECT_EQ(d.aeMaxGain, 500);
  d.SetMaxAutoExpoTimeAGain(99000000, 5000);
  EXPECT_EQ(d.aeMaxTime, 15000000u);
  EXPECT_EQ(d.aeMaxGain, 5000);

  d.minPrecise = 10;
  d.maxPrecise = 300;
  EXPECT_EQ(d.FixPrecise(0), 270u);
  EXPECT_EQ(d.FixPrecise(5), 10u);
  EXPECT_EQ(d.FixPrecise(999), 300u);
  d.maxPrecise = 0;
  EXPECT_EQ(d.FixPrecise(0), 0u);
}

TEST(DeviceSetters, RangesFeaturesAndTheDefaultHook) {
  {
    const PylvexModel model = MakeModel(PYLVEX_FLAG_RAW12 | PYLVEX_FLAG_BLACKLEVEL);
    FakeDevice d;
    StartCamera(d, &model, nullptr);
    EXPECT_EQ(d.SetBlackLevel(496), S_OK);
    EXPECT_EQ(d.blackLevel, 496);
    EXPECT_EQ(d.blackLevels, (std::vector<uint16_t>{31}));  // 8-bit format: scaled down
    EXPECT_EQ(d.SetBlackLevel(497), E_INVALIDARG);
    uint16_t level = 0;
    EXPECT_EQ(d.GetBlackLevel(&level), S_OK);
    EXPECT_EQ(level, 31);
    d.format = kFormatRaw12;
    EXPECT_EQ(d.SetBlackLevel(496), S_OK);
    EXPECT_EQ(d.blackLevels.back(), 496);
  }
  {
    const PylvexModel model = MakeModel(PYLVEX_FLAG_TEC | PYLVEX_FLAG_TEC_ONOFF | PYLVEX_FLAG_FAN, 3);
    FakeDevice d;
    StartCamera(d, &model, nullptr);
    for (int32_t t : {-300, 300}) EXPECT_EQ(d.SetTecTarget(t), S_OK) << t;
    for (int32_t t : {-301, 301}) EXPECT_EQ(d.SetTecTarget(t), E_INVALIDARG) << t;
    EXPECT_EQ(d.tecTarget, 300);
    EXPECT_EQ(d.SetFanSpeed(4), E_INVALIDARG);
    EXPECT_EQ(d.SetFanSpeed(0), S_OK);  // the fan stopping takes the cooler with it
    EXPECT_EQ(d.fanSpeeds, (std::vector<uint16_t>{0}));
    EXPECT_EQ(d.tecStates, (std::vector<int32_t>{0}));
    EXPECT_EQ(d.SetTecEnable(1), S_OK);  // and the cooler starts the fan first
    EXPECT_EQ(d.fanSpeeds, (std::vector<uint16_t>{0, 3}));
    EXPECT_EQ(d.tecStates, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(d.tecOn, 1);
  }
  {
    const PylvexModel model = MakeModel(0);
    FakeDevice d;
    StartCamera(d, &model, nullptr);
    EXPECT_EQ(d.SetBlackLevel(1), E_NOTIMPL);
    EXPECT_EQ(d.SetTecTarget(0), E_NOTIMPL);
    EXPECT_EQ(d.SetFanSpeed(0), E_NOTIMPL);
    EXPECT_EQ(d.SetHeat(0), E_NOTIMPL);
    EXPECT_EQ(d.SetCG(1), E_NOTIMPL);
    EXPECT_TRUE(d.fanSpeeds.empty());
  }
  {
    // A kept default hook: the value is stored, the caller hears E_NOTIMPL.
    const PylvexModel model = MakeModel(PYLVEX_FLAG_CG | PYLVEX_FLAG_HEAT);
    FakeDevice d;
    StartCamera(d, &model, nullptr);
    EXPECT_EQ(d.GetCG(), 1);  // the default
    EXPECT_EQ(d.SetCG(2), E_NOTIMPL);
    EXPECT_EQ(d.GetCG(), 2);
    EXPECT_EQ(d.SetHeat(1), E_INVALIDARG);  // above the maximum of 0
    EXPECT_EQ(d.SetHeat(-1), E_INVALIDARG);
  }
}

TEST(IspWindows, SentInRegionCoordinatesCountedFromTheBottom) {
  const PylvexModel model = MakeModel(PYLVEX_FLAG_ISP);
  FakeDevice d;
  StartCamera(d, &model, nullptr);  // windows at x 400..600, y 200..300 of 1000 x 500
  EXPECT_EQ(d.ispEnWB, 1);
  EXPECT_EQ(d.ispEnMatrix, 1);

  d.SyncIspRects();
  EXPECT_EQ(d.awb, (std::vector<Window>{{400, 200, 200, 100}}));
  EXPECT_EQ(d.ae, (std::vector<Window>{{400, 200, 200, 100}}));
  EXPECT_EQ(d.abb, (std::vector<Window>{{400, 200, 200, 100}}));

  d.sensorRoi = {100, 50, 900, 450};
  d.SyncIspAeRect();
  EXPECT_EQ(d.ae.back(), (Window{300, 200, 150, 100}));

  d.sensorRoi = {500, 0, 1000, 500};  // the window reaches outside: nothing sent
  d.SyncIspRects();
  EXPECT_EQ(d.ae.size(), 2u);
  EXPECT_EQ(d.awb.size(), 1u);

  d.sensorRoi = {0, 0, 0, 0};
  d.ispRect = false;  // no statistic windows for black balance
  d.SyncIspRects();
  EXPECT_EQ(d.awb.size(), 2u);
  EXPECT_EQ(d.abb.size(), 1u);
}

TEST(BlackBalanceLoad, KeysAndLimitsPerFormat) {
  auto store = MakeStore("BBR0=300\nBBG0=20\nBBB0=x\nBBR2=5000\nBBG2=4095\nBBB2=70000\nBBG4=9\n");
  struct Case {
    uint64_t flags;
    uint8_t format;
    uint16_t r, g, b;
  } cases[] = {
      {0, kFormatRaw8, 255, 20, 0},  // 8-bit ceiling; unreadable text gives 0
      {0, kFormatRaw12, 4095, 4095, 0},
      {PYLVEX_FLAG_MONO, kFormatRaw8, 20, 20, 20},
      {PYLVEX_FLAG_MONO, kFormatRaw16, 9, 9, 9},
      {0, kFormatRaw10, 0, 0, 0},  // nothing stored
  };
  for (const Case& c : cases) {
    const PylvexModel model = MakeModel(c.flags | PYLVEX_FLAG_RAW12 | PYLVEX_FLAG_RAW16);
    FakeDevice d;
    StartCamera(d, &model, store.get());
    uint16_t bb[3] = {1, 1, 1};
    d.LoadBlackBalance(bb, c.format);
    EXPECT_EQ(bb[0], c.r) << int{c.format};
    EXPECT_EQ(bb[1], c.g) << int{c.format};
    EXPECT_EQ(bb[2], c.b) << int{c.format};
  }
}

TEST(PipelineCallbacks, OneShotNotificationsFireOnce) {
  const PylvexModel model = MakeModel(0);
  FakeDevice d;
  StartCamera(d, &model, nullptr);
  struct Seen {
    int init = 0, once = 0, ffc = 0;
    int32_t temp = 0, tint = 0;
  } seen;
  d.SetAwbInitNotify([](const int32_t*, void* c) { ++static_cast<Seen*>(c)->init; }, &seen);
  d.SetAwbOnceNotify(
      [](int32_t t, int32_t n, void* c) {
        auto* s = static_cast<Seen*>(c);
        ++s->once;
        s->temp = t;
        s->tint = n;
      },
      &seen);
  d.SetFfcNotify([](void* c) { ++static_cast<Seen*>(c)->ffc; }, &seen);
  const PipeLineCallbacks cb = d.Pipeline()->cb;
  const int32_t gains[3] = {1, 2, 3};
  cb.awbInitDone(gains, cb.ctx);
  cb.awbInitDone(gains, cb.ctx);
  cb.awbOnceDone(5000, 900, cb.ctx);
  cb.awbOnceDone(5000, 900, cb.ctx);
  cb.ffcDone(cb.ctx);
  cb.ffcDone(cb.ctx);
  cb.dfcDone(nullptr);
  EXPECT_EQ(seen.init, 1);
  EXPECT_EQ(seen.once, 1);
  EXPECT_EQ(seen.temp, 5000);
  EXPECT_EQ(seen.tint, 900);
  EXPECT_EQ(seen.ffc, 2);  // stays installed
}

TEST(PipelinePassThrough, DemosaicMethodsAndFlip) {
  const PylvexModel model = MakeModel(0);
  FakeDevice d;
  StartCamera(d, &model, nullptr);
  d.Pipeline()->videoMethod = 1;
  d.Pipeline()->stillMethod = 3;
  uint8_t m = 0;
  EXPECT_EQ(d.GetDemosaicMethod(0, &m), E_INVALIDARG);
  EXPECT_EQ(d.GetDemosaicMethod(1, &m), S_OK);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d.GetDemosaicMethod(2, &m), S_OK);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d.GetDemosaicMethod(3, &m), E_INVALIDARG);
  EXPECT_EQ(d.GetDemosaicMethod(1, nullptr), E_UNEXPECTED);

  int32_t flip = -1;
  EXPECT_EQ(d.SetFlipState(2), S_OK);
  EXPECT_EQ(d.GetFlip(&flip), S_OK);
  EXPECT_EQ(flip, 2);
  EXPECT_EQ(d.GetProcessFlag(), 0x3F);
}

TEST(InitPipeLineStep2, ResendsTheStoredDeviceState) {
  const PylvexModel model =
      MakeModel(PYLVEX_FLAG_BLACKLEVEL | PYLVEX_FLAG_FAN | PYLVEX_FLAG_TEC | PYLVEX_FLAG_TEC_ONOFF |
                    PYLVEX_FLAG_LEVEL_RANGE_HARDWARE | PYLVEX_FLAG_PRECISE_FRAMERATE,
                3);
  auto store = MakeStore(
      "LevelRange=2\nLevelRangeLow=16909060\nLevelRangeHigh=-1\nGlobalResetMode=7\nUsmStrength=900\n"
      "UsmRadius=0\nUsmThreshold=9\nBandwidth=0\nPreciseB0=0\n");
  FakeDevice d;
  d.hwUsmCapable = true;
  d.globalResetCapable = true;
  d.minPrecise = 10;
  d.maxPrecise = 300;
  StartCamera(d, &model, store.get());
  d.blackLevel = 5;
  d.tecTarget = -100;
  d.InitPipeLineStep2();

  EXPECT_EQ(d.expoTimes, (std::vector<uint32_t>{10000, 10000}));  // precise rate, then the forced re-apply
  EXPECT_EQ(d.gains, (std::vector<uint16_t>{100}));
  EXPECT_EQ(d.blackLevels, (std::vector<uint16_t>{5}));
  EXPECT_EQ(d.tecTargets, (std::vector<int32_t>{-100}));
  EXPECT_EQ(d.fanSpeeds, (std::vector<uint16_t>{3}));
  EXPECT_EQ(d.tecStates, (std::vector<int32_t>{1}));  // on since the camera was created
  EXPECT_EQ(d.levelRangeModes, (std::vector<uint16_t>{2}));
  EXPECT_EQ(d.globalResetModes, (std::vector<int32_t>{1}));
  EXPECT_EQ(d.hwUsm, (std::vector<uint32_t>{500u | (1u << 16) | (9u << 24)}));
  EXPECT_EQ(d.bandwidth, 1);
  EXPECT_EQ(d.precise, 270u);
}

TEST(PipelineLifetime, FramesKeepTheirPipelineWhileItIsReplaced) {
  const PylvexModel model = MakeModel(0);
  FakeDevice d;
  StartCamera(d, &model, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  // A frame thread: one reference and one settings copy per frame, and auto
  // exposure's hand-over to the device.
  std::thread frame([&] {
    uint16_t gain = 100;
    while (!stop.load()) {
      if (const std::shared_ptr<PipeLineBase> pl = d.Pipeline()) {
        const PipeLineSettings s = pl->SnapshotSettings();
        EXPECT_EQ(s.processFlags, 0x3F);
        EXPECT_EQ(pl->outWidth * 2, pl->outHeight * 4);
        PLHlperBase::ExpoProcBoth(gain, &d);
        gain = static_cast<uint16_t>(gain == 100 ? 200 : 100);
        ++frames;
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    d.InitPipeLineStep1(0, i % 2 ? 1000 : 640, i % 2 ? 500 : 320, nullptr, 0, 0);
    d.SetExpoTime(1000 + static_cast<uint32_t>(i));
    const uint16_t bb[3] = {1, 2, 3};
    d.SetBlackBalance(bb);
  }
  while (frames.load() < 10) std::this_thread::yield();
  stop = true;
  frame.join();
}

}  // namespace
}  // namespace brivo
