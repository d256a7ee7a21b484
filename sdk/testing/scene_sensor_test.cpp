// The emulated sensor's image side: the chart where it should be, the
// response to exposure and gain with black level and saturation, the window,
// sampling and flips, the moving disc, seeded noise, scene files.
#include "testing/scene_sensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace brivo::testing {
namespace {

// Step 1, no flips, 8 bits and the other defaults stay, so sample (x, y) of the frame is array
// pixel (x, y) and takes one byte.
SensorReadout FullArray(uint32_t w, uint32_t h, Mosaic m) {
  SensorReadout r;
  r.arrayWidth = r.width = w;
  r.arrayHeight = r.height = h;
  r.mosaic = m;
  return r;
}

// Mean of one colour's sites in the middle of a chart rectangle.
double SiteMean(const std::vector<uint8_t>& f, const SensorReadout& r, const ChartPatch& p, int colour) {
  // Keeps the middle half of the patch in each direction, away from its edges: corners at 0.2 and
  // 0.4 of a 400-sample row give columns 100 to 139.
  const auto x0 = static_cast<uint32_t>((p.x0 * 0.75f + p.x1 * 0.25f) * static_cast<float>(r.width));
  const auto x1 = static_cast<uint32_t>((p.x0 * 0.25f + p.x1 * 0.75f) * static_cast<float>(r.width));
  const auto y0 = static_cast<uint32_t>((p.y0 * 0.75f + p.y1 * 0.25f) * static_cast<float>(r.height));
  const auto y1 = static_cast<uint32_t>((p.y0 * 0.25f + p.y1 * 0.75f) * static_cast<float>(r.height));
  double sum = 0;
  int n = 0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      if (MosaicColour(r.mosaic, x, y) == colour) {
        sum += f[static_cast<size_t>(y) * r.width + x];
        ++n;
      }
  // No real mean is negative, so -1 marks a rectangle without a site of that colour.
  return n ? sum / n : -1;
}

TEST(SceneSensor, PatchesRespondToExposureTimesGainAboveTheBlackLevelAndSaturate) {
  SceneSensor s(Scene::TestChart(400, 300));
  // With equal responses the expected red needs no channel factor; the default for red is 0.8.
  s.SetChannelResponse(1, 1, 1);
  s.SetFullScaleExposure(20000);
  SensorReadout r = FullArray(400, 300, Mosaic::kRGGB);
  const ChartPatch red = Scene::ChartPatches()[0];
  struct Case {
    double exposure, gain, expectRed;  // expected mean of the red sites, 8-bit steps
  } cases[] = {
      {10000, 1, static_cast<double>(8 + Scene::SrgbToLinear(red.r / 255.0f) * 247 / 2)},
      {5000, 2, static_cast<double>(8 + Scene::SrgbToLinear(red.r / 255.0f) * 247 / 2)},
      {20000, 1, static_cast<double>(8 + Scene::SrgbToLinear(red.r / 255.0f) * 247)},
      {200000, 1, 255},  // saturated
      {0, 1, 8},         // black level only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exposure);
    r.exposureMicros = c.exposure;
    for (double& g : r.gain) g = c.gain;
    std::vector<uint8_t> f;
    s.Render(0, r, &f);
    ASSERT_EQ(f.size(), 400u * 300u);
    EXPECT_NEAR(SiteMean(f, r, red, 0), c.expectRed, 1.0);
  }
}

TEST(SceneSensor, ColourSitesFollowTheMosaicAndMonochromeSeesLuminance) {
  SceneSensor s(Scene::TestChart(400, 300));
  s.SetChannelResponse(1, 1, 1);
  for (Mosaic m : {Mosaic::kGBRG, Mosaic::kRGGB, Mosaic::kBGGR, Mosaic::kGRBG}) {
    SensorReadout r = FullArray(400, 300, m);
    std::vector<uint8_t> f;
    s.Render(0, r, &f);
    const ChartPatch blue = Scene::ChartPatches()[2];  // blue far above red and green
    EXPECT_GT(SiteMean(f, r, blue, 2), SiteMean(f, r, blue, 0) + 40) << static_cast<int>(m);
    EXPECT_GT(SiteMean(f, r, blue, 2), SiteMean(f, r, blue, 1) + 30) << static_cast<int>(m);
  }
  SensorReadout r = FullArray(400, 300, Mosaic::kMono);
  std::vector<uint8_t> f;
  s.Render(0, r, &f);
  const ChartPatch white = Scene::ChartPatches()[10], black = Scene::ChartPatches()[11];
  EXPECT_GT(SiteMean(f, r, white, -1), SiteMean(f, r, black, -1) + 100);
}

TEST(SceneSensor, WindowSamplingAndFlipsSelectTheArrayPart) {
  SceneSensor s(Scene::TestChart(800, 600));
  s.SetChannelResponse(1, 1, 1);
  SensorReadout full = FullArray(800, 600, Mosaic::kMono);
  std::vector<uint8_t> whole;
  s.Render(0, full, &whole);
  // The right half, skipped by 2: sample (x, y) is array pixel (400 + 2x, 2y).
  SensorReadout half = full;
  // 200 samples at step 2 span columns 400 to 798, and 300 rows at step 2 span rows 0 to 598, so
  // the window ends inside the array.
  half.left = 400;
  half.width = 200;
  half.height = 300;
  half.stepX = half.stepY = 2;
  std::vector<uint8_t> part;
  s.Render(0, half, &part);
  int same = 0;
  // The loops compare 43 rows by 40 columns, 1720 samples, and more than 1634 of them have to
  // match.
  for (uint32_t y = 0; y < 300; y += 7)
    for (uint32_t x = 0; x < 200; x += 5) same += part[y * 200 + x] == whole[(2 * y) * 800 + 400 + 2 * x];
  EXPECT_GT(same, 0.95 * (300 / 7 + 1) * 40);
  SensorReadout flipped = full;
  flipped.flipX = flipped.flipY = true;
  std::vector<uint8_t> f;
  s.Render(0, flipped, &f);
  EXPECT_EQ(f[0], whole[whole.size() - 1]);
  // Row 100 from the bottom is 599 - 100 = 499 and column 50 from the right is 799 - 50 = 749.
  EXPECT_EQ(f[800 * 100 + 50], whole[800 * 499 + 749]);
}

TEST(SceneSensor, TheDiscMovesSoConsecutiveFramesDifferAndAFileSceneHasNone) {
  SceneSensor s(Scene::TestChart(400, 300));
  SensorReadout r = FullArray(400, 300, Mosaic::kGBRG);
  std::vector<uint8_t> a, b, c;
  s.Render(0, r, &a);
  s.Render(1, r, &b);
  s.Render(64, r, &c);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c) << "one lap every 64 frames";
  // Twelve equal bytes are 2 x 2 pixels of three channels: a uniform grey scene, in which a disc
  // would show up as a difference between the two frames.
  s.SetScene(Scene::FromSrgb(2, 2, std::vector<uint8_t>(12, 128)));
  s.Render(0, r, &a);
  s.Render(1, r, &b);
  EXPECT_EQ(a, b);
}

// A frame is made once per change of window or response and the disc drawn
// over it: frames into the buffer of the frame before come out as frames into
// fresh buffers, across a change of exposure, of scene and of depth, and when
// the buffer's owner wrote other samples into it in between (a device that
// sent a test pattern instead).
TEST(SceneSensor, FramesIntoTheLastBufferAreTheFramesMadeAfresh) {
  // Both sensors go through the same settings and frames; they differ only in the output vector,
  // which kept gets back with its old contents and fresh gets empty.
  SceneSensor kept, fresh;
  SensorReadout r = FullArray(320, 240, Mosaic::kRGGB);
  std::vector<uint8_t> reused;
  for (uint32_t frame = 0; frame < 12; ++frame) {
    // The change stays for the remaining frames, so the later scene and depth changes are rendered
    // at 5000 as well.
    if (frame == 4) r.exposureMicros *= 0.5;
    if (frame == 7) {
      kept.SetScene(Scene::TestChart(800, 500));
      fresh.SetScene(Scene::TestChart(800, 500));
    }
    // From here a frame takes two bytes per sample, 153600 instead of 76800, so the returned
    // buffer is also too short once.
    if (frame == 9) r.bits = 12;
    if (frame == 2 || frame == 10) std::fill(reused.begin(), reused.end(), uint8_t{0x5A});
    std::vector<uint8_t> made;
    fresh.Render(frame, r, &made);
    kept.Render(frame, r, &reused);
    ASSERT_EQ(reused, made) << "frame " << frame;
    // Render has to bring the size back itself, as the comparison above covers length as well as
    // content.
    reused.resize(reused.size() + 16, 0xEE);  // bytes a device adds behind the samples
  }
}

TEST(SceneSensor, NoiseIsSeededAndGrowsWithTheSignal) {
  // The scene is uniform, so the spread of the samples within a frame comes from the noise alone.
  SceneSensor s(Scene::FromSrgb(2, 2, std::vector<uint8_t>(12, 200)));
  SensorReadout r = FullArray(256, 256, Mosaic::kMono);
  r.bits = 12;
  NoiseSettings n;
  n.on = true;
  n.seed = 7;
  s.SetNoise(n);
  std::vector<uint8_t> a, b, c;
  s.Render(3, r, &a);
  s.Render(3, r, &b);
  s.Render(4, r, &c);
  ASSERT_EQ(a.size(), 256u * 256u * 2u);
  EXPECT_EQ(a, b) << "same seed and frame, same noise";
  EXPECT_NE(a, c);
  // Standard deviation of a frame's samples as the root of the mean square less the squared mean,
  // after joining each little-endian byte pair into one 12-bit value.
  auto sigma = [&](const std::vector<uint8_t>& f) {
    double sum = 0, sq = 0;
    const size_t n2 = f.size() / 2;
    for (size_t i = 0; i < n2; ++i) {
      const double v = f[2 * i] | (f[2 * i + 1] << 8);
      sum += v;
      sq += v * v;
    }
    const auto count = static_cast<double>(n2);
    return std::sqrt(sq / count - (sum / count) * (sum / count));
  };
  // Has to be taken before the next Render, which overwrites a.
  const double bright = sigma(a);
  // A tenth of the exposure lowers shot noise by about the root of 10, while read noise does not
  // shrink with it, so the ratio stays below 3.2 and the test asks for 1.5.
  r.exposureMicros = 1000;
  s.Render(3, r, &a);
  EXPECT_GT(bright, 1.5 * sigma(a));
}

TEST(SceneSensor, DefocusBlursAndTheStageMovesTheField) {
  SceneSensor s(Scene::TestChart(800, 600));
  SensorReadout r = FullArray(400, 300, Mosaic::kMono);
  FocusSettings f;
  f.sweepFrom = 0;
  f.sweepTo = 4;
  // Five frames take four steps from 0 to 4, one unit each: frame 4 is at 4, frame 5 at 3 and
  // frame 6 at 2. With blurPerUnit at 1 the blur equals the position.
  f.sweepFrames = 5;
  s.SetFocus(f);
  EXPECT_DOUBLE_EQ(s.ViewAt(0, r).blur, 0);
  EXPECT_DOUBLE_EQ(s.ViewAt(4, r).blur, 4);
  EXPECT_DOUBLE_EQ(s.ViewAt(6, r).blur, 2) << "the sweep turns back";
  std::vector<uint8_t> sharp, blurred;
  s.Render(0, r, &sharp);
  s.Render(4, r, &blurred);
  // Sums the differences between neighbouring samples, a measure of edge contrast that blur
  // lowers. It needs a monochrome 8-bit frame, where neighbours are single bytes not separated by
  // colour.
  auto edges = [](const std::vector<uint8_t>& v) {
    long e = 0;
    for (size_t i = 1; i < v.size(); ++i) e += std::abs(v[i] - v[i - 1]);
    return e;
  };
  EXPECT_LT(static_cast<double>(edges(blurred)), static_cast<double>(edges(sharp)) * 0.8);

  StageSettings st;
  st.path = StageSettings::kLine;
  st.speed = 10;
  // That leaves 400 scene pixels of travel: at 10 per frame the far end comes at frame 40, and
  // frame 50 is 100 back from it, at 300.
  st.fieldFraction = 0.5;  // the field covers 400 of the 800 scene pixels
  s.SetStage(st);
  EXPECT_DOUBLE_EQ(s.ViewAt(0, r).x, 0);
  EXPECT_DOUBLE_EQ(s.ViewAt(3, r).x, 30);
  EXPECT_DOUBLE_EQ(s.ViewAt(50, r).x, 300) << "back from the far end (400)";
}

TEST(Scene, ReadsPpmAndPngAndRefusesOtherFiles) {
  // mkdtemp writes the unique name over the X's, so this must be a writable array and the paths
  // can be built only after the call.
  char dir[] = "/tmp/scene-testXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string ppm = std::string(dir) + "/s.ppm", bad = std::string(dir) + "/s.txt";
  FILE* f = std::fopen(ppm.c_str(), "wb");
  std::fprintf(f, "P6\n# a comment\n2 1\n255\n");
  const uint8_t px[6] = {255, 0, 0, 0, 0, 255};
  std::fwrite(px, 1, 6, f);
  std::fclose(f);
  f = std::fopen(bad.c_str(), "wb");
  std::fprintf(f, "hello");
  std::fclose(f);
  std::string error;
  auto s = Scene::Load(ppm, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->Width(), 2u);
  EXPECT_FLOAT_EQ(s->At(0, 0)[0], 1.0f);
  EXPECT_FLOAT_EQ(s->At(1, 0)[2], 1.0f);
  auto png = Scene::Load(BRIVO_TESTING_DATA "/colour-bars.png", &error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(png->Width(), 64u);
  EXPECT_EQ(png->Height(), 48u);
  EXPECT_FLOAT_EQ(png->At(10, 5)[0], 1.0f);   // white bar
  EXPECT_FLOAT_EQ(png->At(60, 40)[1], 0.0f);  // black bar
  EXPECT_FLOAT_EQ(png->At(45, 20)[0], 1.0f);  // red bar
  EXPECT_FLOAT_EQ(png->At(45, 20)[2], 0.0f);
  EXPECT_FALSE(Scene::Load(bad, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Scene::Load(std::string(dir) + "/none.png", &error));
  // rmdir removes only an empty directory, so both files go first.
  std::remove(ppm.c_str());
  std::remove(bad.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace brivo::testing
