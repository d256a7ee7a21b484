// Dark-field and flat-field control: the command and status coding, and the
// dark frames and gains that runs over N frames learn, on raw, colour and
// RGB frames.
#include <gtest/gtest.h>

#include "testing/chain_rig.h"

namespace brivo::chaintest {
namespace {

int g_ffcEvents = 0;
int g_dfcEvents = 0;

void CountEvents(PipeLineBase& pl) {
  g_ffcEvents = g_dfcEvents = 0;
  pl.cb.ffcDone = [](void*) { ++g_ffcEvents; };
  pl.cb.dfcDone = [](void*) { ++g_dfcEvents; };
}

// A mono 8-bit camera with grey output: output row h-1-y is raw row y.
RigConfig MonoGrey(int32_t w, int32_t h) {
  RigConfig c;
  c.colour = false;
  c.outputFormat = 3;
  c.width = w;
  c.height = h;
  return c;
}

std::vector<uint8_t> RunMono(Rig& rig, std::vector<uint16_t> raw) {
  std::vector<uint8_t> out(rig.OutBytes());
  EXPECT_EQ(rig.Frame(raw, out), S_OK);
  return out;
}

TEST(CorrectionControl, CommandsAndStatusFollowTheirCoding) {
  Rig rig(MonoGrey(8, 6));
  CountEvents(*rig.pl);
  PLHlperBase& d = rig.dev;
  uint32_t st = 7;
  for (auto [set, get] : {std::pair{&PLHlperBase::SetDfcStatus, &PLHlperBase::GetDfcStatus},
                          std::pair{&PLHlperBase::SetFfcStatus, &PLHlperBase::GetFfcStatus}}) {
    ASSERT_EQ((d.*get)(&st), S_OK);
    EXPECT_EQ(st, 0u) << "fresh";
    EXPECT_EQ((d.*set)(1), E_UNEXPECTED) << "on without a result";
    EXPECT_EQ((d.*set)(0xFF000000u), E_INVALIDARG) << "0 frames";
    EXPECT_EQ((d.*set)(0xFF000100u), E_INVALIDARG) << "256 frames";
    EXPECT_EQ((d.*set)(2), E_INVALIDARG);
    EXPECT_EQ((d.*set)(0xFFFFFFFFu), S_FALSE) << "discard without a result";
    EXPECT_EQ((d.*set)(0xFF000004u), S_OK);
    EXPECT_EQ((d.*set)(0), S_OK);
  }
  // A dark run of 4 frames, two frames in: 0x40200.
  ASSERT_EQ(d.StartDfc(), S_OK);
  for (int i = 0; i < 2; ++i) RunMono(rig, std::vector<uint16_t>(48, 5));
  d.GetDfcStatus(&st);
  EXPECT_EQ(st, 0x40200u);
  for (int i = 0; i < 2; ++i) RunMono(rig, std::vector<uint16_t>(48, 5));
  d.GetDfcStatus(&st);
  EXPECT_EQ(st, 2u) << "present and off";
  EXPECT_EQ(g_dfcEvents, 4) << "after every frame of the run";
  EXPECT_EQ(d.SetDfcStatus(1), S_OK);
  d.GetDfcStatus(&st);
  EXPECT_EQ(st, 1u);
  EXPECT_EQ(d.SetDfcStatus(0xFFFFFFFFu), S_OK);
  EXPECT_EQ(g_dfcEvents, 5);
  d.GetDfcStatus(&st);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(d.SetDfcStatus(0xFFFFFFFFu), S_FALSE);
  EXPECT_EQ(g_dfcEvents, 5) << "no notification without a result";
}

TEST(CorrectionControl, NoPipelineIsUnexpected) {
  pltest::FakeDevice bare;
  uint32_t st;
  EXPECT_EQ(bare.SetDfcStatus(0), E_UNEXPECTED);
  EXPECT_EQ(bare.GetFfcStatus(&st), E_UNEXPECTED);
  EXPECT_EQ(bare.StartFfc(), E_UNEXPECTED);
}

TEST(CorrectionLearning, DarkFrameIsTheMeanOfTheRunAndIsSubtracted) {
  Rig rig(MonoGrey(8, 6));
  PLHlperBase& d = rig.dev;
  ASSERT_EQ(d.SetDfcStatus(0xFF000003u), S_OK);
  ASSERT_EQ(d.StartDfc(), S_OK);
  // Pixel i sees i % 7, i % 7 + 1 and i % 7 + 3: the dark frame is
  // trunc((3 (i % 7) + 4) / 3).
  for (int f = 0; f < 3; ++f) {
    std::vector<uint16_t> raw(48);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint16_t>(i % 7 + (f == 0 ? 0 : (f == 1 ? 1 : 3)));
    RunMono(rig, raw);
  }
  ASSERT_EQ(d.SetDfcStatus(1), S_OK);
  std::vector<uint16_t> raw(48, 20);
  const std::vector<uint8_t> out = RunMono(rig, raw);
  const size_t pitch = OutputStride(8, 1, 8);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const size_t i = static_cast<size_t>(y) * 8 + x;
      const uint32_t dark = static_cast<uint32_t>((3 * (i % 7) + 4) / 3);
      EXPECT_EQ(out[static_cast<size_t>(5 - y) * pitch + x], 20 - dark) << x << "," << y;
    }
}

TEST(CorrectionLearning, MonoFlatFieldGainsBringEveryPixelToTheMean) {
  Rig rig(MonoGrey(4, 4));
  CountEvents(*rig.pl);
  PLHlperBase& d = rig.dev;
  ASSERT_EQ(d.SetFfcStatus(0xFF000004u), S_OK);
  ASSERT_EQ(d.SetFfcStatus(1), E_UNEXPECTED);
  ASSERT_EQ(d.StartFfc(), S_OK);
  // Left half lit at 100, right half at 50: the mean is 75.
  std::vector<uint16_t> flat(16);
  for (size_t i = 0; i < 16; ++i) flat[i] = (i % 4) < 2 ? 100 : 50;
  for (int f = 0; f < 3; ++f) RunMono(rig, flat);
  EXPECT_EQ(g_ffcEvents, 3);
  uint32_t st;
  d.GetFfcStatus(&st);
  EXPECT_EQ(st, 0x40300u);
  ASSERT_EQ(d.SetFfcStatus(0), S_OK);
  RunMono(rig, flat);  // the 4th frame completes the run
  EXPECT_EQ(g_ffcEvents, 4);
  d.GetFfcStatus(&st);
  EXPECT_EQ(st, 2u);
  ASSERT_EQ(d.SetFfcStatus(1), S_OK);
  const std::vector<uint8_t> out = RunMono(rig, flat);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out[static_cast<size_t>(y) * 4 + x], 75) << x << "," << y;
}

TEST(CorrectionLearning, TheLastFrameOfARunIsCorrectedWithItsNewGains) {
  Rig rig(MonoGrey(4, 4));
  CountEvents(*rig.pl);
  PLHlperBase& d = rig.dev;
  // A first run leaves gains of a flat field; the correction goes on.
  d.SetFfcStatus(0xFF000001u);
  d.StartFfc();
  RunMono(rig, std::vector<uint16_t>(16, 90));
  ASSERT_EQ(d.SetFfcStatus(1), S_OK);
  // A new run of 4 frames keeps the old gains until its 4th frame, which is
  // itself corrected with the new ones.
  d.SetFfcStatus(0xFF000004u);
  d.StartFfc();
  std::vector<uint16_t> flat(16);
  for (size_t i = 0; i < 16; ++i) flat[i] = (i % 4) < 2 ? 100 : 50;
  std::vector<uint8_t> out;
  for (int f = 0; f < 4; ++f) {
    out = RunMono(rig, flat);
    EXPECT_EQ(out[0], f < 3 ? 100 : 75) << "frame " << f;
    EXPECT_EQ(out[3], f < 3 ? 50 : 75) << "frame " << f;
  }
  EXPECT_EQ(g_ffcEvents, 5);
}

TEST(CorrectionLearning, ColourFlatFieldEvensEachFilterColourAndAllBlackGreenGivesNoGains) {
  RigConfig c;
  c.width = 8;
  c.height = 8;
  c.pattern = 1;  // RGGB
  Rig rig(c);
  PLHlperBase& d = rig.dev;
  PipeLine8& pl = rig.As<uint8_t>();
  auto flatFrame = [&](bool greenDark) {
    std::vector<uint16_t> raw(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int colour = SiteColour(1, x, y);
        const uint16_t base = colour == 0 ? 80 : (colour == 1 ? (greenDark ? 0 : 160) : 40);
        raw[static_cast<size_t>(y) * 8 + x] = static_cast<uint16_t>(x < 4 ? base : base / 2);
      }
    return raw;
  };
  d.SetFfcStatus(0xFF000002u);
  d.StartFfc();
  std::vector<uint8_t> out(rig.OutBytes());
  for (int f = 0; f < 2; ++f) {
    auto raw = flatFrame(false);
    rig.Frame(raw, out);
  }
  {
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    const FlatField& ff = pl.chain->flat;
    ASSERT_TRUE(ff.ready);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Each colour's mean is 3/4 of its left-half level: gains 0.75 and 1.5.
        const uint32_t want = x < 4 ? 49152 : 98304;
        EXPECT_EQ(ff.gains[static_cast<size_t>(y) * 8 + x], want) << x << "," << y;
      }
  }
  // A run whose green sites are all black ends without gains.
  d.SetFfcStatus(0xFFFFFFFFu);
  d.StartFfc();
  for (int f = 0; f < 2; ++f) {
    auto raw = flatFrame(true);
    rig.Frame(raw, out);
  }
  uint32_t st;
  d.GetFfcStatus(&st);
  EXPECT_EQ(st, 0u);
}

// The RGB frame path, on an RGB image in the output buffer.
struct BitmapRig {
  BitmapRig() : rig(Config()) {}
  static RigConfig Config() {
    RigConfig c;
    c.format = kFormatPacked16;
    c.width = 4;
    c.height = 2;
    return c;
  }
  // One frame whose pixels all hold (r, g, b).
  std::vector<uint8_t> Frame(uint8_t r, uint8_t g, uint8_t b) {
    const size_t pitch = OutputStride(4, 3, 8);
    std::vector<uint8_t> image(pitch * 2, 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t* p = &image[y * pitch + 3 * static_cast<size_t>(x)];
        p[0] = r, p[1] = g, p[2] = b;
      }
    std::vector<uint8_t> raw(64, 0);
    EXPECT_EQ(PL_ProcessBitmap(&rig.As<uint8_t>(), image.data(), nullptr, 0, raw.data()), S_OK);
    return image;
  }
  Rig rig;
};

TEST(CorrectionLearning, RgbDarkPlanesAreTheTruncatedMeanPerChannel) {
  BitmapRig b;
  PLHlperBase& d = b.rig.dev;
  d.SetDfcStatus(0xFF000003u);
  d.StartDfc();
  const uint8_t reds[3] = {3, 4, 5};
  const uint8_t greens[3] = {1, 1, 2};
  for (int f = 0; f < 3; ++f) b.Frame(reds[f], greens[f], 10);
  ChainState<uint8_t>& st = *b.rig.As<uint8_t>().chain;
  {
    std::lock_guard<std::mutex> lock(st.dark.mutex);
    ASSERT_TRUE(st.rgbDark.present);
    EXPECT_EQ(st.rgbDark.planes[0], 4);  // 12 / 3
    EXPECT_EQ(st.rgbDark.planes[8], 1);  // 4 / 3, truncated
    EXPECT_EQ(st.rgbDark.planes[16], 10);
  }
  ASSERT_EQ(d.SetDfcStatus(1), S_OK);
  // A dark value of 10: 9 and 10 become 0, 11 becomes 1.
  for (auto [in, want] : {std::pair<uint8_t, uint8_t>{9, 0}, {10, 0}, {11, 1}}) {
    const std::vector<uint8_t> img = b.Frame(200, 200, in);
    EXPECT_EQ(img[2], want);
  }
}

TEST(CorrectionLearning, RgbFlatFieldGainsSaturateAt255) {
  BitmapRig b;
  PipeLine8& pl = b.rig.As<uint8_t>();
  {
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    FlatField& ff = pl.chain->flat;
    ff.rgb = true;
    ff.ready = true;
    ff.on = true;
    ff.gainWidth = 4;
    ff.gainHeight = 2;
    ff.gains.assign(24, 65536);
    ff.gains[0] = 98304;  // 1.5 on the red plane, pixel 0
    ff.gains[1] = 81920;  // 1.25 on the red plane, pixel 1
  }
  const std::vector<uint8_t> img = b.Frame(200, 100, 50);
  EXPECT_EQ(img[0], 255);
  EXPECT_EQ(img[3], 250);
  EXPECT_EQ(img[4], 100);
}

}  // namespace
}  // namespace brivo::chaintest
