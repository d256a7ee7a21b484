/*
 * Drives the white-balance, tint and black-balance calls against a FakeDevice and checks that the
 * pipeline fields, the getters and the text in the config store agree afterwards. Most tests build
 * a Camera, which sets up model, store, device and pipeline in the order the device needs. The
 * one-shot tests also hand over a Notified object and push synthetic frames through the chain,
 * since a request is only noted by the call and served by a later frame. Which calls exist depends
 * on the mode chosen at construction: temperature/tint or RGB gains.
 */
#include "pipeline/balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/balance.h"
#include "testing/fake_helper.h"
#include "pipeline/tables.h"

namespace brivo {
namespace {

using pltest::FakeDevice;
using pltest::MakeModel;
using pltest::MakeStore;
using pltest::StartCamera;

// An absent key reads as "<missing>", so a failed comparison shows that the key was never written.
std::string Text(const ConfigStore& s, const char* key) { return s.GetText(key).value_or("<missing>"); }

// The camera object's side of the completions: counts each notification.
struct Notified final : PylvexImplCallback {
  int tempTint = 0, whiteBalance = 0, blackBalance = 0;
  int32_t lastTemp = 0, lastTint = 0;
  int32_t lastGains[3] = {};
  uint16_t lastOffsets[3] = {};
  int NotifyExpo() override { return 0; }
  int NotifyTempTint(int32_t t, int32_t n) override {
    ++tempTint;
    lastTemp = t;
    lastTint = n;
    return 0;
  }
  int NotifyWhiteBalance(const int32_t g[3]) override {
    ++whiteBalance;
    std::copy(g, g + 3, lastGains);
    return 0;
  }
  int NotifyChrome() override { return 0; }
  int NotifyBlackBalance(const uint16_t o[3]) override {
    ++blackBalance;
    std::copy(o, o + 3, lastOffsets);
    return 0;
  }
  int NotifyFfc() override { return 0; }
  int NotifyDfc() override { return 0; }
};

// Member order matters: the device is given pointers to the model and the store. They are declared
// before it and so are destroyed after it.
struct Camera {
  PylvexModel model;
  std::unique_ptr<ConfigStore> store;
  FakeDevice device;
  // With tempTint true the device works in temperature/tint mode, with false in RGB gain mode; the
  // calls of the other mode then return E_NOTIMPL.
  explicit Camera(uint64_t flags, bool tempTint = true, uint8_t format = 0)
      : model(MakeModel(flags)), store(MakeStore({}, tempTint)) {
    device.InitHelperDefaults(&model, store.get(), 1, 100, 60, false, 1, 0, false);
    // The format has to be set before step 1 runs, and InitHelperDefaults comes before both.
    device.format = format;
    device.InitPipeLineStep1(0, 100, 60, nullptr, 0, 0);
  }
  std::shared_ptr<PipeLineBase> Pl() { return device.Pipeline(); }
  // One 8-bit colour frame through the chain: red 50, green 100, blue 100.
  void ProcessFrame() {
    std::vector<uint8_t> raw(100 * 60);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) {
        // Pattern 1 (RGGB): red on even columns of even rows.
        const bool red = (x & 1) == 0 && (y & 1) == 0;
        raw[static_cast<size_t>(y) * 100 + x] = red ? 50 : 100;
      }
    std::vector<uint8_t> out(OutputStride(100, 3, 8) * 60);
    device.ProcessFrameByte(raw.data(), out.data(), nullptr, nullptr, 0, 0);
  }
};

TEST(ColorTemperatureToRgb, KnownPointsAndNoJumpAtTheSeams) {
  struct Case {
    double t, r, g, b;
  } const cases[] = {{4000, 1.0, 0.675, 0.358}, {10000, 0.588, 0.721, 1.0}};
  for (const Case& c : cases) {
    double r, g, b;
    ColorTemperatureToRgb(c.t, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 0.005) << c.t;
    EXPECT_NEAR(g, c.g, 0.005) << c.t;
    EXPECT_NEAR(b, c.b, 0.005) << c.t;
  }
  // Compares the curve at each seam with its value one unit higher. The summed change over the
  // three channels must stay below 0.01, so the pieces have to meet there.
  for (double seam : {4000.0, 7000.0}) {
    double r0, g0, b0, r1, g1, b1;
    ColorTemperatureToRgb(seam, &r0, &g0, &b0);
    ColorTemperatureToRgb(seam + 1, &r1, &g1, &b1);
    EXPECT_LT(std::fabs(r1 - r0) + std::fabs(g1 - g0) + std::fabs(b1 - b0), 0.01) << seam;
  }
}

TEST(WhiteBalanceTables, RatiosOfTheGainsMapTheSamples) {
  Camera cam(0, false);
  auto pl = cam.device.Pipeline8();
  {
    // The gains go straight into the pipeline to give an exact ratio: 200 against 100 with equal
    // initial gains doubles red and leaves green and blue alone.
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    pl->gain[0] = 200;
    pl->gain[1] = 100;
    pl->gain[2] = 100;
    std::fill(pl->initGain, pl->initGain + 3, 256);
  }
  PL_CalcWhiteBalanceLut(*pl);
  EXPECT_TRUE(pl->rawWhiteBalance);
  // 127 and 128 lie on either side of the clamp: 127 maps to 254, while 128 would give 256 and is
  // held at 255.
  for (int i : {0, 1, 100, 127, 128, 255}) {
    EXPECT_EQ(pl->wbLut[0][static_cast<size_t>(i)], std::min(255, 2 * i)) << i;
    EXPECT_EQ(pl->wbLut[1][static_cast<size_t>(i)], i);
    EXPECT_EQ(pl->wbLut[2][static_cast<size_t>(i)], i);
  }
  // Equal products clear the flag and leave the tables.
  const int32_t zero[3] = {0, 0, 0};
  // A gain of 0 is stored as 128 for all three channels, which makes the products equal. The red
  // table still maps 100 to 200 afterwards, so code that uses the tables must look at
  // rawWhiteBalance first.
  ASSERT_EQ(BalancePutWhiteBalanceGain(cam.device, zero), S_OK);
  EXPECT_FALSE(pl->rawWhiteBalance);
  EXPECT_EQ(pl->gain[0], 128);
  EXPECT_EQ(pl->wbLut[0][100], 200);
}

TEST(WhiteBalanceTables, IspReceivesUnityForNeutralTemperature) {
  struct IspDevice : FakeDevice {
    std::vector<std::array<int32_t, 3>> wb;
    HRESULT PLHlperIspSetWB(const int32_t g[3]) override {
      wb.push_back({g[0], g[1], g[2]});
      return S_OK;
    }
  };
  const PylvexModel model = MakeModel(PYLVEX_FLAG_ISP);
  auto store = MakeStore();
  IspDevice d;
  d.InitHelperDefaults(&model, store.get(), 1, 100, 60, false, 1, 0, false);
  d.InitPipeLineStep1(0, 100, 60, nullptr, 0, 0);
  // Drops whatever initialisation sent, so that the entries checked below come from the calls
  // under test.
  d.wb.clear();
  ASSERT_EQ(BalancePutTempTint(d, 6503, 1000), S_OK);
  ASSERT_FALSE(d.wb.empty());
  // 256 stands for a factor of 1.0. The software flag stays off because the gains went to the ISP
  // instead.
  EXPECT_EQ(d.wb.back(), (std::array<int32_t, 3>{256, 256, 256}));
  EXPECT_FALSE(d.Pipeline()->rawWhiteBalance);
  // Another temperature: gains relative to the smallest, in 1/256.
  ASSERT_EQ(BalancePutTempTint(d, 4000, 1000), S_OK);
  const auto g = d.wb.back();
  // The smallest gain is exactly 256, so no channel is scaled down. At 4000 the light has far more
  // red than blue (1.0 against 0.358), hence the larger blue gain.
  EXPECT_EQ(std::min({g[0], g[1], g[2]}), 256);
  EXPECT_GT(g[2], g[0]);
}

TEST(WhiteBalanceGain, ClampedStoredAndReadBack) {
  Camera cam(0, false);
  // Gains are clamped to -127..127 and stored with 128 added: 200 becomes 127 and then 255, -300
  // becomes -127 and then 1, 5 becomes 133. The getter and the store show the clamped value
  // without the offset.
  const int32_t in[3] = {200, -300, 5};
  ASSERT_EQ(BalancePutWhiteBalanceGain(cam.device, in), S_OK);
  auto pl = cam.Pl();
  EXPECT_EQ(pl->gain[0], 255);
  EXPECT_EQ(pl->gain[1], 1);
  EXPECT_EQ(pl->gain[2], 133);
  int32_t out[3];
  ASSERT_EQ(BalanceGetWhiteBalanceGain(cam.device, out), S_OK);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[1], -127);
  EXPECT_EQ(out[2], 5);
  EXPECT_EQ(Text(*cam.store, "WBGainR"), "127");
  EXPECT_EQ(Text(*cam.store, "WBGainG"), "-127");
  EXPECT_EQ(Text(*cam.store, "WBGainB"), "5");
  // The other mode's operations are not there.
  EXPECT_EQ(BalancePutTempTint(cam.device, 5000, 1000), E_NOTIMPL);
  EXPECT_EQ(BalanceAwbOnce(cam.device, nullptr), E_NOTIMPL);
}

TEST(TempTint, RangeChecksAndTheStore) {
  Camera cam(0);
  EXPECT_EQ(BalancePutTempTint(cam.device, 1999, 1000), E_INVALIDARG);
  EXPECT_EQ(BalancePutTempTint(cam.device, 5000, 2501), E_INVALIDARG);
  ASSERT_EQ(BalancePutTempTint(cam.device, 5000, 1200), S_OK);
  int32_t t = 0;
  int32_t n = 0;
  // Either output pointer may be null when the caller wants one value; only both null gives
  // E_POINTER.
  ASSERT_EQ(BalanceGetTempTint(cam.device, &t, nullptr), S_OK);
  ASSERT_EQ(BalanceGetTempTint(cam.device, nullptr, &n), S_OK);
  EXPECT_EQ(t, 5000);
  EXPECT_EQ(n, 1200);
  EXPECT_EQ(BalanceGetTempTint(cam.device, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(Text(*cam.store, "WhiteBalanceTemp"), "5000");
  EXPECT_EQ(Text(*cam.store, "WhiteBalanceTint"), "1200");
  int32_t expect[3];
  TempTintToWhiteBalanceGain(5000, 1200, expect);
  EXPECT_EQ(cam.Pl()->gain[0], expect[0]);
  EXPECT_EQ(cam.Pl()->gain[2], expect[2]);
  int32_t g[3];
  EXPECT_EQ(BalanceGetWhiteBalanceGain(cam.device, g), E_NOTIMPL);
  EXPECT_EQ(BalanceAwbInit(cam.device, nullptr), E_NOTIMPL);
}

// The limit comes from the current format, not from what the model can do: a RAW12 model accepts
// 4096 in format 2 but only 256 in format 0. The accepted maximum is one above the largest sample,
// 4095 or 255.
TEST(BlackBalance, LimitFollowsTheFormatAndMonoNeedsEqualValues) {
  struct Case {
    uint64_t flags;
    uint8_t format;
    uint16_t value;
    HRESULT result;
  } const cases[] = {
      {PYLVEX_FLAG_RAW12, 2, 4096, S_OK},
      {PYLVEX_FLAG_RAW12, 2, 4097, E_INVALIDARG},
      {PYLVEX_FLAG_RAW12, 0, 256, S_OK},
      {PYLVEX_FLAG_RAW12, 0, 257, E_INVALIDARG},
      {0, 0, 256, S_OK},
      {0, 0, 257, E_INVALIDARG},
      {PYLVEX_FLAG_RAW10, 1, 1025, E_INVALIDARG},
      {PYLVEX_FLAG_RAW16, 4, 65535, S_OK},
  };
  for (const Case& c : cases) {
    Camera cam(c.flags, true, c.format);
    // Only the middle value is set, which a colour camera accepts; the mono part below shows the
    // same kind of triple refused.
    const uint16_t bb[3] = {0, c.value, 0};
    EXPECT_EQ(BalancePutBlackBalance(cam.device, bb), c.result) << c.flags << " " << int{c.format} << " " << c.value;
  }
  Camera mono(PYLVEX_FLAG_MONO);
  const uint16_t equal[3] = {5, 5, 5};
  const uint16_t unequal[3] = {5, 6, 5};
  EXPECT_EQ(BalancePutBlackBalance(mono.device, equal), S_OK);
  EXPECT_EQ(BalancePutBlackBalance(mono.device, unequal), E_INVALIDARG);
  uint16_t out[3] = {};
  // Reads back after the refused call: the stored value is still 5, so a refusal changes nothing.
  ASSERT_EQ(BalanceGetBlackBalance(mono.device, out), S_OK);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(BalancePutBlackBalance(mono.device, nullptr), E_POINTER);
}

TEST(Monochrome, RefusesWhiteBalanceButAwbInitSucceedsAndNeverReports) {
  Camera tt(PYLVEX_FLAG_MONO);
  const int32_t g[3] = {0, 0, 0};
  const uint16_t init[3] = {256, 256, 256};
  int32_t t;
  EXPECT_EQ(BalancePutTempTint(tt.device, 5000, 1000), E_NOTIMPL);
  EXPECT_EQ(BalanceGetTempTint(tt.device, &t, nullptr), E_NOTIMPL);
  EXPECT_EQ(BalancePutInitWBGain(tt.device, init), E_NOTIMPL);

  Camera rgb(PYLVEX_FLAG_MONO, false);
  Notified n;
  EXPECT_EQ(BalancePutWhiteBalanceGain(rgb.device, g), E_NOTIMPL);
  // Success here does not mean that a completion will follow. The request flag stays clear and the
  // mono chain does not look at it, so a caller must not wait for the notification.
  EXPECT_EQ(BalanceAwbInit(rgb.device, &n), S_OK);
  EXPECT_FALSE(rgb.Pl()->wbInitRequest.load());
  EXPECT_EQ(n.whiteBalance, 0);
}

TEST(InitialGains, ApplyOnlyWhileTheSwitchIsOn) {
  Camera cam(0);
  // 512 against 256 is a ratio of 2 at the default neutral balance, so red sample 100 maps to 200.
  const uint16_t init[3] = {512, 256, 256};
  ASSERT_EQ(BalancePutInitWBGain(cam.device, init), S_OK);
  auto pl = cam.device.Pipeline8();
  EXPECT_EQ(pl->initGain[0], 512);
  EXPECT_TRUE(pl->rawWhiteBalance);
  EXPECT_EQ(pl->wbLut[0][100], 200);
  // The switch is a plain field; the call after it carries the change into the pipeline, where the
  // initial gains fall back to 256 and the flag clears.
  cam.device.initWbGainOn = false;
  cam.device.ApplyWhiteBalanceGain();
  EXPECT_EQ(pl->initGain[0], 256);
  EXPECT_FALSE(pl->rawWhiteBalance);
}

// The one-shot procedures, served by the frame chain: each request reports
// exactly once, two requests before a frame share one report, a frame
// without a request reports nothing.
TEST(OneShot, EachRequestReportsExactlyOnce) {
  {
    Camera cam(0);  // temperature/tint
    Notified n;
    ASSERT_EQ(BalanceAwbOnce(cam.device, &n), S_OK);
    // The second call finds the request already pending and adds nothing. The first frame serves
    // it, and the second frame must stay silent.
    ASSERT_EQ(BalanceAwbOnce(cam.device, &n), S_OK);
    cam.ProcessFrame();
    cam.ProcessFrame();
    EXPECT_EQ(n.tempTint, 1);
    // Uses the same truncating cast as PL_NotifyWhiteBalance, so the comparison is exact even when
    // the measured values have fractions.
    const PipeLineSettings s = cam.Pl()->SnapshotSettings();
    EXPECT_EQ(n.lastTemp, static_cast<int32_t>(s.wbFirst));
    EXPECT_EQ(n.lastTint, static_cast<int32_t>(s.wbSecond));
    EXPECT_NE(n.lastTemp, 6503);  // red is half of green: the measurement moved it
  }
  {
    Camera cam(0, false);  // RGB gains
    Notified n;
    ASSERT_EQ(BalanceAwbInit(cam.device, &n), S_OK);
    cam.ProcessFrame();
    cam.ProcessFrame();
    EXPECT_EQ(n.whiteBalance, 1);
    int32_t g[3];
    ASSERT_EQ(BalanceGetWhiteBalanceGain(cam.device, g), S_OK);
    // The notification and the getter both leave out the stored offset of 128.
    EXPECT_EQ(n.lastGains[0], g[0]);
    EXPECT_EQ(n.lastGains[1], g[1]);
  }
  {
    Camera cam(0);
    Notified n;
    ASSERT_EQ(BalanceAbbOnce(cam.device, &n), S_OK);
    cam.ProcessFrame();
    cam.ProcessFrame();
    EXPECT_EQ(n.blackBalance, 1);
    uint16_t bb[3];
    ASSERT_EQ(BalanceGetBlackBalance(cam.device, bb), S_OK);
    EXPECT_EQ(n.lastOffsets[0], bb[0]);
    // The offsets are the plain averages of the synthetic frame: 50 for red and 100 for green.
    EXPECT_EQ(bb[0], 50);
    EXPECT_EQ(bb[1], 100);
  }
}

TEST(OneShot, ARefusedRequestStillReplacesTheCompletion) {
  FakeDevice bare;  // no pipeline
  Notified n;
  // The call fails for want of a pipeline, yet the completion is already registered. The first
  // direct callback below reaches it and uses it up, so the second one finds nothing and the count
  // stays at 1.
  EXPECT_EQ(BalanceAbbOnce(bare, &n), E_UNEXPECTED);
  const uint16_t bb[3] = {1, 2, 3};
  PLCallbackAbbOnceDone(bb, &bare);
  PLCallbackAbbOnceDone(bb, &bare);
  EXPECT_EQ(n.blackBalance, 1);
}

}  // namespace
}  // namespace brivo
