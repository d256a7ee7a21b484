// What the emulated sensor looks at: the built-in test chart (colour patches
// of known sRGB values, a grey ramp, a zone plate and a disc that moves from
// frame to frame) or any PNG or PPM image, held in linear light.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivo::testing {

// A rectangle of the chart in fractions of the scene's width and height, with
// its sRGB colour.
struct ChartPatch {
  float x0, y0, x1, y1;
  uint8_t r, g, b;
};

class Scene {
 public:
  // The built-in chart at width x height scene pixels.
  static Scene TestChart(uint32_t width = 1600, uint32_t height = 1200);
  // An 8-bit sRGB image, rows top to bottom, RGB interleaved.
  static Scene FromSrgb(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);
  // A PNG (any colour type, 8 or 16 bits) or binary PPM/PGM file; none, with
  // the reason in *error, when it cannot be read.
  static std::optional<Scene> Load(const std::string& path, std::string* error);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  bool IsChart() const { return chart_; }
  // Linear-light RGB (0..1) of one scene pixel, coordinates clamped to the edges.
  const float* At(int64_t x, int64_t y) const;

  // The colour patches of the chart (two rows of six), the grey ramp's steps
  // (each a patch), and the lane of the moving disc.
  static const std::vector<ChartPatch>& ChartPatches();
  static const std::vector<ChartPatch>& GreyRamp();
  static ChartPatch MovingLane();
  // The moving disc at frame n: centre in scene fractions and radius in
  // fractions of the scene's height; white on the lane's grey.
  static void MovingDisc(uint32_t frame, float* cx, float* cy, float* radius);

  static float SrgbToLinear(float v);  // 0..1 both
  static float LinearToSrgb(float v);

 private:
  uint32_t width_ = 0, height_ = 0;
  bool chart_ = false;
  std::vector<float> linear_;  // width x height x 3
};

}  // namespace brivo::testing
