// The emulated sensors respond to exposure, gain and colour as real ones do,
// so that auto exposure settles on a scene and the library's default
// processing gives the scene's colours back: one model of the generic CMOS,
// Sony, CCD and 2630 families through the shipped library, umockdev and the
// real libusb. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "brivo/pylvex.h"
#include "testing/camera_emulator.h"
#include "testing/family_device.h"
#include "testing/scene.h"
#include "testing/umockdev_bus.h"

namespace brivo::testing {
namespace {

using namespace std::chrono_literals;

struct Images {
  std::mutex lock;  // guards count and balanced
  std::condition_variable changed;
  int count = 0;
  bool balanced = false;  // a one-push white balance has ended
  static void On(uint32_t e, void* ctx) {
    if (e != PYLVEX_EVENT_IMAGE && e != PYLVEX_EVENT_TEMPTINT) return;
    auto* s = static_cast<Images*>(ctx);
    std::lock_guard<std::mutex> l(s->lock);
    (e == PYLVEX_EVENT_IMAGE ? ++s->count : s->balanced = true);
    s->changed.notify_all();
  }
  int Count() {
    std::lock_guard<std::mutex> l(lock);
    return count;
  }
  // A loaded machine is slow; the bound only ends a failing test.
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, 120s, [&] { return count >= n; });
  }
  bool WaitForBalance() {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, 120s, [&] { return balanced; });
  }
};

// One colour model of each family: generic CMOS, Sony (with its ISP), CCD, 2630.
constexpr uint16_t kOneOfEachFamily[] = {0x6310, 0x12CB, 0x814D, 0x1235};

std::string ProductName(const ::testing::TestParamInfo<uint16_t>& i) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", i.param);
  return b;
}

// A scene of one grey level (sRGB value).
Scene Uniform(uint8_t level) { return Scene::FromSrgb(64, 48, std::vector<uint8_t>(64 * 48 * 3, level)); }

// One product's camera through usbfs at its smallest resolution, streaming
// into images the test pulls one by one.
class SensorThroughUsbfs : public ::testing::TestWithParam<uint16_t> {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
    cam = MakeEmulatedCamera(*FindEmulatedProduct(GetParam()), &device);
    ASSERT_NE(device, nullptr);
    bus = std::make_unique<UmockdevBus>();
    ASSERT_TRUE(bus->Add(cam));
    PylvexDeviceV2 arr[PYLVEX_MAX] = {};
    ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
    h = Pylvex_Open(arr[0].id);
    ASSERT_NE(h, nullptr);
    // The smallest resolution keeps frames cheap.
    ASSERT_GE(Pylvex_put_eSize(h, static_cast<unsigned>(Pylvex_get_ResolutionNumber(h) - 1)), 0);
    ASSERT_GE(Pylvex_get_Size(h, &width, &height), 0);
    image.resize(static_cast<size_t>(width) * height * 3 + 4 * static_cast<size_t>(height));
  }
  void TearDown() override {
    if (h) {
      Pylvex_Stop(h);
      Pylvex_Close(h);
    }
    bus.reset();
  }

  bool Start() {
    pulled = images.Count();
    return Pylvex_StartPullModeWithCallback(h, &Images::On, &images) >= 0;
  }
  // The next image, packed RGB24; false when none comes.
  bool Pull() {
    if (!images.WaitFor(++pulled)) return false;
    PylvexFrameInfoV2 info{};
    return Pylvex_PullImageWithRowPitchV2(h, image.data(), 24, 0, &info) >= 0;  // the stream holds until pulled
  }
  // Runs the started stream until exposure time and gain stay the same over
  // ten frames; false when they never do.
  bool Settle(uint32_t* time, uint16_t* gain) {
    uint32_t lastTime = 0;
    uint16_t lastGain = 0;
    int same = 0;
    for (int n = 1; n < 400 && same < 10; ++n) {
      if (!Pull()) break;
      Pylvex_get_ExpoTime(h, time);
      Pylvex_get_ExpoAGain(h, gain);
      same = *time == lastTime && *gain == lastGain ? same + 1 : 0;
      lastTime = *time;
      lastGain = *gain;
    }
    return same >= 10;
  }

  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<FamilyDevice> device;
  std::unique_ptr<UmockdevBus> bus;
  HPylvex h = nullptr;
  int width = 0, height = 0;
  Images images;
  int pulled = 0;
  std::vector<uint8_t> image;
};

class ExposureThroughUsbfs : public SensorThroughUsbfs {};

TEST_P(ExposureThroughUsbfs, AutoExposureSettlesOnADarkAndABrightSceneAndRecoversFromSaturation) {
  unsigned short minGain = 0, maxGain = 0, defGain = 0;
  ASSERT_EQ(Pylvex_get_ExpoAGainRange(h, &minGain, &maxGain, &defGain), S_OK);
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 1), 0);
  struct Step {
    uint8_t level;
    uint32_t time;
    uint16_t gain;
  } steps[] = {{255, 0, 0}, {60, 0, 0}, {200, 0, 0}};
  for (Step& s : steps) {
    SCOPED_TRACE(s.level);
    device->Sensor().SetScene(Uniform(s.level));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Settle(&s.time, &s.gain)) << "auto exposure never settled";
    Pylvex_Stop(h);
    std::printf("scene %u: %u us, gain %u\n", s.level, s.time, s.gain);
  }
  // A saturated white scene takes the gain to unity and the time down to
  // about the auto-exposure floor (10 ms); a darker scene settles on a longer
  // exposure than a brighter one, below the ceiling (350 ms at the highest gain).
  EXPECT_EQ(steps[0].gain, minGain) << "a white scene left the gain up";
  EXPECT_LE(steps[0].time, 20000u) << "a white scene left the exposure up";
  const double dark = double(steps[1].time) * steps[1].gain, bright = double(steps[2].time) * steps[2].gain;
  EXPECT_GT(dark, bright * 2) << "the darker scene should take a longer exposure";
  EXPECT_LT(dark, 350000.0 * maxGain);
}

INSTANTIATE_TEST_SUITE_P(Families, ExposureThroughUsbfs, ::testing::ValuesIn(kOneOfEachFamily), ProductName);

class ColourThroughUsbfs : public SensorThroughUsbfs {
 protected:
  // The middle of a chart rectangle in the image (rows top first).
  PylvexRect Middle(const ChartPatch& p) const {
    return {static_cast<int32_t>((p.x0 * 0.7f + p.x1 * 0.3f) * static_cast<float>(width)),
            static_cast<int32_t>((p.y0 * 0.7f + p.y1 * 0.3f) * static_cast<float>(height)),
            static_cast<int32_t>((p.x0 * 0.3f + p.x1 * 0.7f) * static_cast<float>(width)),
            static_cast<int32_t>((p.y0 * 0.3f + p.y1 * 0.7f) * static_cast<float>(height))};
  }
  // Mean colour of the middle of a chart rectangle.
  void Mean(const ChartPatch& p, double out[3]) const {
    const PylvexRect r = Middle(p);
    double s[3] = {0, 0, 0};
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x, ++n)
        for (int c = 0; c < 3; ++c) s[c] += image[(static_cast<size_t>(y) * width + x) * 3 + c];
    for (int c = 0; c < 3; ++c) out[c] = n ? s[c] / static_cast<double>(n) : 0;
  }
};

// The library's default processing (the model's colour matrix, white
// balance and tone curve) gives the scene's colours back: after one-push
// white balance over the chart's white patch, each colour patch, read through
// the tone response the chart's greys show, is the chart's colour within a
// small difference.
TEST_P(ColourThroughUsbfs, OnePushWhiteBalanceGivesTheChartsColoursBack) {
  ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_UPSIDE_DOWN, 1), 0);
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 1), 0);
  const std::vector<ChartPatch>& patches = Scene::ChartPatches();
  const ChartPatch& white = patches[10];
  // Both measure the white patch: auto exposure keeps it from saturating.
  const PylvexRect rect = Middle(white);
  ASSERT_GE(Pylvex_put_AEAuxRect(h, &rect), 0);
  ASSERT_GE(Pylvex_put_AWBAuxRect(h, &rect), 0);
  ASSERT_TRUE(Start());
  uint32_t time = 0;
  uint16_t gain = 0;
  ASSERT_TRUE(Settle(&time, &gain)) << "auto exposure never settled";
  ASSERT_GE(Pylvex_AwbOnce(h, nullptr, nullptr), 0);
  ASSERT_TRUE(images.WaitForBalance()) << "the white balance never ended";
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Pull());  // frames made with the new gains
  // The greys (the ramp, white and black) give the camera's tone response:
  // a sample's light is read off them, so what remains is the colour
  // processing (a camera's black level and tone curve lift and bend every sample).
  std::vector<ChartPatch> greys = Scene::GreyRamp();
  greys.push_back(white);
  greys.push_back(patches[11]);
  std::vector<std::pair<double, double>> tone[3];  // measured value, linear light
  for (const ChartPatch& g : greys) {
    double m[3];
    Mean(g, m);
    for (int c = 0; c < 3; ++c) tone[c].emplace_back(m[c], Scene::SrgbToLinear(g.r / 255.0f));
  }
  double w[3];
  Mean(white, w);
  ASSERT_LT(std::max({w[0], w[1], w[2]}), 250) << "the white patch is saturated";
  auto light = [&](int c, double v) {
    std::vector<std::pair<double, double>>& t = tone[c];
    std::sort(t.begin(), t.end());
    if (v <= t.front().first) return t.front().second;
    for (size_t i = 1; i < t.size(); ++i)
      if (v <= t[i].first) {
        const double span = t[i].first - t[i - 1].first;
        const double f = span > 0 ? (v - t[i - 1].first) / span : 1;
        return t[i - 1].second + f * (t[i].second - t[i - 1].second);
      }
    return t.back().second;
  };
  double worst = 0;
  char line[96];
  std::snprintf(line, sizeof line, "white (%.0f,%.0f,%.0f):", w[0], w[1], w[2]);
  std::string report = line;
  for (size_t i = 0; i < 10; ++i) {
    const ChartPatch& p = patches[i];
    const int truth[3] = {p.r, p.g, p.b};
    double m[3], got[3];
    Mean(p, m);
    double distance = 0;
    for (int c = 0; c < 3; ++c) {
      got[c] = 255.0 * static_cast<double>(Scene::LinearToSrgb(static_cast<float>(light(c, m[c]))));
      distance += (got[c] - truth[c]) * (got[c] - truth[c]);
    }
    distance = std::sqrt(distance);
    worst = std::max(worst, distance);
    std::snprintf(line, sizeof line, " (%d,%d,%d)->(%.0f,%.0f,%.0f)", truth[0], truth[1], truth[2], got[0], got[1],
                  got[2]);
    report += line;
  }
  std::printf("colours: %s\n", report.c_str());
  EXPECT_LT(worst, 20.0) << report;
}

INSTANTIATE_TEST_SUITE_P(Families, ColourThroughUsbfs, ::testing::ValuesIn(kOneOfEachFamily), ProductName);

// A white balance far from the light's colour (2328 K on the chart's
// daylight) leaves auto exposure where the picture's brightness puts it, and
// one push over the chart's white patch gives its greys back: the same on a
// camera whose ISP balances as on one balanced in software.
class WarmWhiteBalanceThroughUsbfs : public ColourThroughUsbfs {
 protected:
  // The largest over the smallest channel of the ramp's brightest greys below white.
  double Cast() const {
    double worst = 1;
    const auto& ramp = Scene::GreyRamp();
    for (size_t i = ramp.size() - 5; i + 2 < ramp.size(); ++i) {
      double m[3];
      Mean(ramp[i], m);
      worst = std::max(worst, std::max({m[0], m[1], m[2]}) / std::max(1.0, std::min({m[0], m[1], m[2]})));
    }
    return worst;
  }
};

TEST_P(WarmWhiteBalanceThroughUsbfs, AutoExposureHoldsAndOnePushGivesTheGreysBack) {
  ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_UPSIDE_DOWN, 1), 0);
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 1), 0);
  const PylvexRect white = Middle(Scene::ChartPatches()[10]);
  ASSERT_GE(Pylvex_put_AWBAuxRect(h, &white), 0);
  ASSERT_TRUE(Start());
  uint32_t t0 = 0, t1 = 0;
  uint16_t g0 = 0, g1 = 0;
  ASSERT_TRUE(Settle(&t0, &g0)) << "auto exposure never settled";
  ASSERT_EQ(Pylvex_put_TempTint(h, 2328, 1000), S_OK);
  const bool settled = Settle(&t1, &g1);
  std::printf("6503 K: %u us, gain %u; 2328 K: %u us, gain %u\n", t0, g0, t1, g1);
  EXPECT_TRUE(settled) << "auto exposure never settled at 2328 K";
  EXPECT_LT(double(t1) * g1, 4.0 * t0 * g0) << "auto exposure ran away";
  ASSERT_GE(Pylvex_AwbOnce(h, nullptr, nullptr), 0);
  ASSERT_TRUE(images.WaitForBalance()) << "the white balance never ended";
  uint32_t t = 0;
  uint16_t g = 0;
  Settle(&t, &g);  // frames made with the new gains and the exposure they bring
  int temp = 0, tint = 0;
  Pylvex_get_TempTint(h, &temp, &tint);
  const double cast = Cast();
  std::printf("one push: %d K, tint %d, cast %.0f %%\n", temp, tint, (cast - 1) * 100);
  EXPECT_LT(cast, 1.08) << "one push left the greys tinted";
}

INSTANTIATE_TEST_SUITE_P(Families, WarmWhiteBalanceThroughUsbfs, ::testing::Values(0x6310, 0x12CB, 0x111A),
                         ProductName);

// A grey scene reads as bright at every resolution, in both sampling modes
// where the model has them, at one manual exposure time and gain: whatever a
// resolution's binning or skipping does to the signal, the model's
// programming of that resolution makes up for it.
class BrightnessThroughUsbfs : public SensorThroughUsbfs {
 protected:
  // The mean of the middle half of the image at resolution r in the mode, after a few frames.
  double MeanAt(unsigned r, int skip) {
    Pylvex_Stop(h);
    if (Pylvex_put_eSize(h, r) < 0 || (skip >= 0 && Pylvex_put_Mode(h, skip) < 0) ||
        Pylvex_get_Size(h, &width, &height) < 0)
      return -1;
    image.assign(static_cast<size_t>(width) * height * 3 + 4 * static_cast<size_t>(height), 0);
    if (!Start()) return -1;
    for (int i = 0; i < 4; ++i)
      if (!Pull()) return -1;  // the first frames may come at the restart's own exposure
    Pylvex_Stop(h);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    double sum = 0;
    size_t n = 0;
    for (int y = height / 4; y < height * 3 / 4; ++y)
      for (int x = width / 4; x < width * 3 / 4; ++x, ++n)
        for (int c = 0; c < 3; ++c) sum += image[y * stride + static_cast<size_t>(x) * 3 + c];
    return n ? sum / (3.0 * static_cast<double>(n)) : -1;
  }
};

TEST_P(BrightnessThroughUsbfs, AGreySceneReadsTheSameAtEveryResolutionAndSamplingMode) {
  unsigned minTime = 0, maxTime = 0, defTime = 0;
  ASSERT_GE(Pylvex_get_ExpTimeRange(h, &minTime, &maxTime, &defTime), 0);
  const unsigned time = std::clamp(20000u, minTime, maxTime);
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 0), 0);
  ASSERT_GE(Pylvex_put_ExpoTime(h, time), 0);
  ASSERT_GE(Pylvex_put_ExpoAGain(h, 100), 0);
  // White at a quarter of full scale: a grey well inside the range at every resolution.
  device->Sensor().SetFullScaleExposure(4.0 * time);
  device->Sensor().SetScene(Uniform(255));
  int mode = 0;
  const bool modes = Pylvex_get_Mode(h, &mode) >= 0;
  const unsigned count = static_cast<unsigned>(Pylvex_get_ResolutionNumber(h));
  const double first = MeanAt(0, modes ? 0 : -1);
  ASSERT_GT(first, 20) << "too dark to compare";
  ASSERT_LT(first, 235) << "too bright to compare";
  for (unsigned r = 0; r < count; ++r)
    for (int skip : modes ? std::vector<int>{0, 1} : std::vector<int>{-1}) {
      const double mean = MeanAt(r, skip);
      std::printf("resolution %u (%d x %d)%s: %.1f\n", r, width, height, skip < 0 ? "" : skip ? " skip" : " bin", mean);
      EXPECT_NEAR(mean, first, first * 0.08) << "resolution " << r << (skip < 0 ? "" : skip ? " skip" : " bin");
    }
}

// Every model with more than one resolution.
INSTANTIATE_TEST_SUITE_P(Families, BrightnessThroughUsbfs,
                         ::testing::Values(0x6310, 0x6510, 0x6035, 0x6130, 0x6201, 0x6801, 0x6901, 0x6010, 0x1188,
                                           0x6014, 0x11FC, 0x3510, 0x3310, 0x3850, 0x3010, 0x3014, 0x3018, 0x1142,
                                           0x4000, 0x111A, 0x12CB, 0x1134, 0x1122, 0x1237, 0x1235, 0x1236, 0x8500,
                                           0x8510, 0x8520, 0x8311),
                         ProductName);

}  // namespace
}  // namespace brivo::testing
