// Camera control on an emulated camera (run under brivo-emucam with a colour software-trigger model), over
// the real camera library through the capture library: the frames delivered are the frames triggered, for
// a sequence and for Single; white balance and black balance reach the camera and come back from it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "brivo/pylvex.hpp"
#include "camera/balance.h"
#include "camera/option_settings.h"
#include "camera/setting_presenters.h"
#include "camera/trigger.h"
#include "capdeck/capdeck.h"

namespace {

constexpr unsigned kMsgFrame = 2124;  // the default number of the frame message

// Counts the frame messages the capture library posts from its frame thread.
struct FrameCounter {
  FrameCounter() { capdeck_set_poster(&FrameCounter::Post, this); }
  ~FrameCounter() { capdeck_set_poster(nullptr, nullptr); }
  static int Post(void*, unsigned m, uintptr_t, intptr_t, void* ctx) {
    auto* self = static_cast<FrameCounter*>(ctx);
    if (m == kMsgFrame) {
      std::lock_guard<std::mutex> lock(self->lock);
      ++self->frames;
      self->cv.notify_all();
    }
    return 1;
  }
  // Waits for more than `seen` frames (two minutes at most); the count then.
  size_t WaitBeyond(size_t seen) {
    std::unique_lock<std::mutex> l(lock);
    cv.wait_for(l, std::chrono::minutes(2), [&] { return frames > seen; });
    return frames;
  }
  std::mutex lock;  // guards frames
  std::condition_variable cv;
  size_t frames = 0;
};

// The camera adaptor with its software triggers counted.
struct CountingCamera : ITriggerCamera {
  explicit CountingCamera(ITriggerCamera& c) : inner(c) {}
  int PutOption(int o, int v) override { return inner.PutOption(o, v); }
  int Trigger(uint16_t n) override {
    if (n == 1) ++triggers;
    return inner.Trigger(n);
  }
  int PutGain(uint16_t g) override { return inner.PutGain(g); }
  int IoControl(unsigned l, unsigned c, int v) override { return inner.IoControl(l, c, v); }
  void TriggerTimeout(int& p, int& b, int& m) override { inner.TriggerTimeout(p, b, m); }
  int OneShot() override { return inner.OneShot(); }
  int PutModeTime(int t, uint32_t v) override { return inner.PutModeTime(t, v); }
  int GetModeTime(int t, uint32_t& v) override { return inner.GetModeTime(t, v); }
  ITriggerCamera& inner;
  size_t triggers = 0;
};

struct CapdeckHost : ITriggerHost {
  HCAPDECK h = nullptr;
  void PutTrigger(int mode, int state) override { capdeck_put_trigger(h, mode, state); }
  void StartProgress(uint32_t, int) override {}
  void RepeatProgress() override {}
  void FrameRateText() override {}
  void ClearTriggerLock() override {}
  void PostAutoExposureState() override {}
  void PostPreciseFrameRate() override {}
  void SetDelayTimer(uint32_t) override {}
  void Inform(int, const WString& text) override { ADD_FAILURE() << WToUtf8(text); }
  void LiveCounters(uint32_t, uint32_t) override {}
  bool StartRecording() override { return false; }
  void StopRecording() override {}
  bool Recording() const override { return false; }
  void SetRecordingLock(bool) override {}
  void StoreInt(const char16_t*, const char16_t*, int) override {}
  int SequencerMode() const override { return 0; }
  std::vector<TriggerStep> SequencerSteps() const override { return {}; }
  void ControlsChanged() override {}
  void SequenceStarted() override {}
};

uint32_t NowMs() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The first camera of the camera library in the device list, opened through the capture library.
struct EmulatedCamera : ::testing::Test {
  void SetUp() override {
    capdeck_set_library_folder(GLIMORA_BIN_DIR);
    std::vector<CapdeckDeviceInfo> list(16);
    const int n = capdeck_device_list(list.data(), 16);
    for (int i = 0; i < n; ++i)
      if (list[static_cast<size_t>(i)].kind == CAPDECK_KIND_NATIVE) info = list[static_cast<size_t>(i)];
    ASSERT_EQ(info.kind, CAPDECK_KIND_NATIVE) << "no camera attached (run under brivo-emucam)";
    model = static_cast<const PylvexModel*>(info.model);
    ASSERT_TRUE(model);
    CapdeckDeviceEntry e{info.id, info.name, info.kind, info.family, info.model};
    host.h = capdeck_device(reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x20), &e);
    ASSERT_TRUE(host.h);
    cam = static_cast<IPylvex*>(capdeck_get_interface(host.h, nullptr));
    ASSERT_TRUE(cam);
  }
  void TearDown() override { capdeck_stop(host.h); }
  FrameCounter counter;
  CapdeckDeviceInfo info{};
  const PylvexModel* model = nullptr;
  CapdeckHost host;
  IPylvex* cam = nullptr;
};

}  // namespace

TEST_F(EmulatedCamera, EveryTriggeredFrameArrivesAndNoOther) {
  ASSERT_TRUE(model->flag & PYLVEX_FLAG_TRIGGER_SOFTWARE) << "the model has no software trigger";
  TriggerShared shared;
  PylvexTriggerCamera library(cam, model->flag);
  CountingCamera counting(library);
  TriggerLogic logic(host, NowMs);
  logic.BindShared(&shared);
  logic.SetCamera(&counting, model->flag, model->ioctrol, 0);
  unsigned lo = 0, hi = 0, def = 0;
  ASSERT_GE(cam->get_ExpTimeRange(&lo, &hi, &def), 0);
  logic.timeMin = lo;
  logic.timeMax = hi;
  logic.ShowTriggerTime(std::max(lo, 10000u));
  // Into trigger mode before the start, so that no video frame is on its way.
  logic.OnTriggerMode();
  ASSERT_EQ(shared.mode, 1);
  int option = -1;
  ASSERT_GE(cam->get_Option(PYLVEX_OPTION_TRIGGER, &option), 0);
  EXPECT_EQ(option, 1);
  ASSERT_GE(capdeck_start(host.h, nullptr), 0);

  logic.count = WString(1, u'5');  // (a literal trips a false -Wrestrict of GCC 12 here)
  logic.StartSequence(true);
  ASSERT_EQ(shared.state, trigger_state::kSequence);
  size_t seen = 0;
  while (shared.state == trigger_state::kSequence) {
    const size_t now = counter.WaitBeyond(seen);
    ASSERT_GT(now, seen) << "no frame for trigger " << counting.triggers;
    for (; seen < now; ++seen) logic.OnTriggerResult(true);
  }
  EXPECT_EQ(logic.sequenceDone, 5);
  EXPECT_EQ(counting.triggers, 5u);
  EXPECT_EQ(seen, 5u);

  // Single: one more trigger, one more frame.
  logic.OnSingle();
  ASSERT_EQ(shared.state, trigger_state::kSingle);
  const size_t now = counter.WaitBeyond(seen);
  for (; seen < now; ++seen) logic.OnTriggerResult(true);
  EXPECT_EQ(shared.state, trigger_state::kIdle);
  EXPECT_EQ(counting.triggers, 6u);
  EXPECT_EQ(seen, 6u);
  logic.OnVideoMode();
  ASSERT_GE(cam->get_Option(PYLVEX_OPTION_TRIGGER, &option), 0);
  EXPECT_EQ(option, 0);
}

TEST_F(EmulatedCamera, WhiteAndBlackBalanceReachTheCamera) {
  ASSERT_FALSE(model->flag & PYLVEX_FLAG_MONO) << "a colour model is needed";
  ASSERT_GE(capdeck_start(host.h, nullptr), 0);
  NativeTempTintBalance tt;
  tt.OnCameraChanged(cam, true);
  EXPECT_TRUE(tt.state.sliders && tt.state.onePush && tt.state.defaults);
  tt.OnSlider(5000, 1500);
  int t = 0, n = 0;
  ASSERT_GE(cam->get_TempTint(&t, &n), 0);
  EXPECT_EQ(t, 5000);
  EXPECT_EQ(n, 1500);
  tt.OnDefaults();
  ASSERT_GE(cam->get_TempTint(&t, &n), 0);
  EXPECT_EQ(t, kDefaultTemperature);
  EXPECT_EQ(n, kDefaultTint);
  // One push: the result arrives on the library's thread (the dialog posts it to itself).
  struct Result {
    std::mutex lock;  // guards done, temp, tint
    std::condition_variable cv;
    bool done = false;
    int temp = 0, tint = 0;
  } result;
  tt.OnWhiteBalance(
      [](int32_t temp, int32_t tint, void* ctx) {
        auto* r = static_cast<Result*>(ctx);
        std::lock_guard<std::mutex> l(r->lock);
        r->done = true;
        r->temp = temp;
        r->tint = tint;
        r->cv.notify_all();
      },
      &result);
  {
    std::unique_lock<std::mutex> l(result.lock);
    ASSERT_TRUE(result.cv.wait_for(l, std::chrono::minutes(2), [&] { return result.done; }));
  }
  tt.OnResult(result.temp, result.tint);
  EXPECT_GE(tt.state.temperature, kTemperatureMin);
  EXPECT_LE(tt.state.temperature, kTemperatureMax);
  // A monochrome camera's dialogs would be off; this one is colour.
  NativeTempTintBalance mono;
  mono.OnCameraChanged(cam, false);
  EXPECT_FALSE(mono.state.sliders || mono.state.onePush || mono.state.defaults);

  BlackBalance rgb(true), grey(false);
  rgb.OnCameraChanged(cam, true);
  grey.OnCameraChanged(cam, true);
  EXPECT_TRUE(rgb.state.enabled);
  EXPECT_FALSE(grey.state.enabled);
  EXPECT_EQ(rgb.state.maximum, BlackBalanceMaximum(cam));
  rgb.OnSlider(0, 12);
  rgb.OnSlider(2, 7);
  unsigned short sub[3] = {0, 0, 0};
  ASSERT_GE(cam->get_BlackBalance(sub), 0);
  EXPECT_EQ(sub[0], 12);
  EXPECT_EQ(sub[1], 0);
  EXPECT_EQ(sub[2], 7);
  grey.OnSlider(1, 20);  // not this camera's dialog: nothing written
  ASSERT_GE(cam->get_BlackBalance(sub), 0);
  EXPECT_EQ(sub[0], 12);
  rgb.OnDefaults();
  ASSERT_GE(cam->get_BlackBalance(sub), 0);
  EXPECT_EQ(sub[0] + sub[1] + sub[2], 0);
}

TEST_F(EmulatedCamera, OptionSettingsWriteWhatTheCameraCanRead) {
  ASSERT_GE(capdeck_start(host.h, nullptr), 0);
  int v = 0;
  BlackLevelSetting black;
  black.OnCameraChanged(cam, model->flag);
  ASSERT_EQ(black.state.enabled, cam->get_Option(21, &v) >= 0);
  if (black.state.enabled) {
    EXPECT_EQ(black.state.maximum, BlackLevelMaximum(model->flag, cam));
    black.OnSlider(black.state.maximum + 50);  // held at the maximum
    ASSERT_GE(cam->get_Option(21, &v), 0);
    EXPECT_EQ(v, black.state.maximum);
    black.OnSlider(3);
    ASSERT_GE(cam->get_Option(21, &v), 0);
    EXPECT_EQ(v, 3);
  }
  // A 12-bit model: 0..496 with the wide output, 0..31 with 8 bits.
  if ((model->flag & 0x2000) && !(model->flag & 0x1000) && cam->put_Option(6, 1) >= 0) {
    EXPECT_EQ(BlackLevelMaximum(model->flag, cam), 496);
    ASSERT_GE(cam->put_Option(6, 0), 0);
    EXPECT_EQ(BlackLevelMaximum(model->flag, cam), 31);
  }
  for (bool nr : {false, true}) {
    SharpenSetting s(nr);
    s.OnCameraChanged(cam);
    ASSERT_EQ(s.state.enabled, cam->get_Option(s.Option(), &v) >= 0) << nr;
    if (!s.state.enabled) continue;
    s.OnSlider(nr ? 40 : 120);
    ASSERT_GE(cam->get_Option(s.Option(), &v), 0);
    EXPECT_EQ(nr ? v : v & 0xFFFF, nr ? 40 : 120);
  }
}

TEST_F(EmulatedCamera, SettingDialogsReachTheLibraryCamera) {
  ASSERT_GE(capdeck_start(host.h, nullptr), 0);
  PylvexSettingCamera library(cam);
  // Frame-rate level: a model without the precise frame rate.
  ASSERT_FALSE(model->flag & (1ull << 38));
  SpeedSetting speed;
  speed.OnCameraChanged(&library, model->flag);
  ASSERT_TRUE(speed.enabled);
  EXPECT_EQ(speed.maximum, cam->get_MaxSpeed());
  const int level = speed.maximum > 0 ? speed.maximum - 1 : 0;
  speed.OnSlider(level);
  unsigned short got = 0xFFFF;
  ASSERT_GE(cam->get_Speed(&got), 0);
  EXPECT_EQ(got, level);
  PreciseFrameRateSetting precise;
  precise.OnCameraChanged(&library, model->flag);
  EXPECT_FALSE(precise.enabled);
  // Sampling and binning where the camera answers them; what they write comes back.
  int v = 0;
  SamplingSetting sampling;
  sampling.OnCameraChanged(&library, nullptr);
  ASSERT_EQ(sampling.enabled, cam->get_Mode(&v) >= 0);
  if (sampling.enabled) {
    sampling.Choose(!sampling.skip);
    ASSERT_GE(cam->get_Mode(&v), 0);
    EXPECT_EQ(v != 0, sampling.skip);
  }
  BinningSetting binning;
  binning.OnCameraChanged(&library);
  EXPECT_EQ(binning.enabled, cam->get_Option(23, &v) >= 0);
}
