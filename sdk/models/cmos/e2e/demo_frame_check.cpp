// Checks a frame the demo wrote (the PNG named by BRIVO_DEMO_FRAME) against
// the emulated camera's scene, the built-in chart: the grey ramp rises from
// step to step, white is far above black, and the red, green and blue
// patches show their own colour. A black, constant, garbled or channel-swapped
// image fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "testing/scene.h"

namespace {

using brivo::testing::ChartPatch;
using brivo::testing::Scene;

// Mean linear RGB of the patch's inner half in the image.
struct Rgb {
  double r = 0, g = 0, b = 0;
  double Luma() const { return (r + g + b) / 3; }
};
Rgb Mean(const Scene& img, const ChartPatch& p) {
  const double w = img.Width(), h = img.Height();
  const double x0f = static_cast<double>(p.x0), x1f = static_cast<double>(p.x1), y0f = static_cast<double>(p.y0),
               y1f = static_cast<double>(p.y1);
  const double mx = (x1f - x0f) / 4, my = (y1f - y0f) / 4;
  const auto x0 = static_cast<int64_t>((x0f + mx) * w), x1 = static_cast<int64_t>((x1f - mx) * w);
  const auto y0 = static_cast<int64_t>((y0f + my) * h), y1 = static_cast<int64_t>((y1f - my) * h);
  Rgb m;
  double n = 0;
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x, ++n) {
      const float* v = img.At(x, y);
      m.r += static_cast<double>(v[0]);
      m.g += static_cast<double>(v[1]);
      m.b += static_cast<double>(v[2]);
    }
  if (n > 0) {
    m.r /= n;
    m.g /= n;
    m.b /= n;
  }
  return m;
}

TEST(DemoFrame, ShowsTheEmulatedChart) {
  const char* path = std::getenv("BRIVO_DEMO_FRAME");
  ASSERT_NE(path, nullptr) << "BRIVO_DEMO_FRAME names the frame";
  std::string error;
  const auto img = Scene::Load(path, &error);
  ASSERT_TRUE(img.has_value()) << error;
  EXPECT_EQ(img->Width(), 1024u);
  EXPECT_EQ(img->Height(), 768u);

  const auto& ramp = Scene::GreyRamp();
  ASSERT_GE(ramp.size(), 4u);
  double last = -1;
  for (size_t i = 0; i < ramp.size(); ++i) {
    const double l = Mean(*img, ramp[i]).Luma();
    EXPECT_GE(l, last - 0.02) << "grey step " << i;
    last = l;
  }
  EXPECT_GT(Mean(*img, ramp.back()).Luma() - Mean(*img, ramp.front()).Luma(), 0.3) << "the ramp spans the range";

  const auto& patches = Scene::ChartPatches();
  const Rgb red = Mean(*img, patches[0]), green = Mean(*img, patches[1]), blue = Mean(*img, patches[2]);
  EXPECT_GT(red.r, 2 * std::max(red.g, red.b)) << "red patch";
  EXPECT_GT(green.g, 2 * std::max(green.r, green.b)) << "green patch";
  EXPECT_GT(blue.b, 2 * std::max(blue.r, blue.g)) << "blue patch";
  EXPECT_GT(Mean(*img, patches[10]).Luma() - Mean(*img, patches[11]).Luma(), 0.3) << "white over black";
}

}  // namespace
