// Checks an image that the first-frame sample or the demo wrote on an
// emulated camera: the emulator's test chart must stand upright and
// unmirrored, that is the red, green and blue patches at the left of its top
// row where the chart has them (upside down, the grey lane of the moving disc
// lies there; mirrored, the zone plate). With --exposed the image must also
// be exposed as auto exposure leaves it: the grey ramp's brightest steps
// below white still rise, none of them blown out.
//
//   first_frame_upright_check [--exposed] IMAGE.ppm|IMAGE.png
#include <cstdio>
#include <string>

#include "testing/scene.h"

using brivo::testing::ChartPatch;
using brivo::testing::Scene;

namespace {

// Mean linear RGB of the middle of a chart patch.
void Mean(const Scene& image, const ChartPatch& p, double out[3]) {
  const auto w = static_cast<float>(image.Width()), h = static_cast<float>(image.Height());
  const auto x0 = static_cast<int64_t>((p.x0 * 0.7f + p.x1 * 0.3f) * w);
  const auto x1 = static_cast<int64_t>((p.x0 * 0.3f + p.x1 * 0.7f) * w);
  const auto y0 = static_cast<int64_t>((p.y0 * 0.7f + p.y1 * 0.3f) * h);
  const auto y1 = static_cast<int64_t>((p.y0 * 0.3f + p.y1 * 0.7f) * h);
  double sum[3] = {0, 0, 0};
  int64_t n = 0;
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x, ++n)
      for (int c = 0; c < 3; ++c) sum[c] += static_cast<double>(image.At(x, y)[c]);
  for (int c = 0; c < 3; ++c) out[c] = n ? sum[c] / static_cast<double>(n) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool exposed = argc == 3 && std::string(argv[1]) == "--exposed";
  if (argc != 2 && !exposed) {
    std::fprintf(stderr, "usage: %s [--exposed] IMAGE.ppm|IMAGE.png\n", argv[0]);
    return 2;
  }
  const char* path = argv[argc - 1];
  std::string error;
  const auto image = Scene::Load(path, &error);
  if (!image) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 1;
  }
  // Patches 0, 1 and 2 of the chart are red, green and blue.
  static const char* kNames[] = {"red", "green", "blue"};
  int wrong = 0;
  for (int i = 0; i < 3; ++i) {
    double m[3];
    Mean(*image, Scene::ChartPatches()[static_cast<size_t>(i)], m);
    const bool strongest = m[i] > m[(i + 1) % 3] * 1.5 && m[i] > m[(i + 2) % 3] * 1.5;
    std::printf("%s patch: %.3f %.3f %.3f%s\n", kNames[i], m[0], m[1], m[2], strongest ? "" : "  <- not in place");
    if (!strongest) ++wrong;
  }
  if (exposed) {
    const auto& ramp = Scene::GreyRamp();
    double last = 0;
    for (size_t i = ramp.size() - 4; i + 1 < ramp.size(); ++i) {
      double m[3];
      Mean(*image, ramp[i], m);
      const double v = (m[0] + m[1] + m[2]) / 3;
      const bool rises = i == ramp.size() - 4 || v > last * 1.02;
      std::printf("grey step %zu: %.3f%s\n", i, v, rises ? "" : "  <- blown out");
      if (!rises) ++wrong;
      last = v;
    }
  }
  return wrong == 0 ? 0 : 1;
}
