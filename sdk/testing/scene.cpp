/*
 * Builds the picture the emulated sensor looks at and keeps it as linear RGB floats. Both sources,
 * the drawn test chart and a loaded image file, first become 8-bit sRGB and pass through FromSrgb,
 * which converts them by table. Load picks the reader by the PNG signature. The chart's geometry
 * is given in fractions of the scene, so its patches, ramp and lane can be found at any size. The
 * moving disc is not in the stored pixels; MovingDisc gives its place for a frame number.
 */
#include "testing/scene.h"

#if !defined(BRIVO_SCENE_NO_PNG)
#include <png.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

namespace brivo::testing {
namespace {

constexpr uint8_t kBackground = 225;  // sRGB grey around the chart's parts
constexpr uint8_t kLaneGrey = 200;
constexpr float kDiscRadius = 0.08f;
constexpr uint32_t kDiscFramesPerLap = 64;

// Columns are 0.10 apart and patches 0.08 wide, which leaves background between them. Patch 7 sits
// in the second row, second column: x 0.14 to 0.22, y 0.25 to 0.40.
std::vector<ChartPatch> MakePatches() {
  static const uint8_t kColours[12][3] = {{200, 40, 40},   {40, 170, 60},  {40, 60, 200},   {230, 210, 40},
                                          {190, 50, 170},  {40, 180, 200}, {230, 130, 30},  {110, 60, 160},
                                          {200, 150, 120}, {120, 130, 40}, {240, 240, 240}, {20, 20, 20}};
  std::vector<ChartPatch> p;
  for (int i = 0; i < 12; ++i) {
    const float x0 = 0.04f + static_cast<float>(i % 6) * 0.10f;
    const float y0 = i < 6 ? 0.05f : 0.25f;
    p.push_back({x0, y0, x0 + 0.08f, y0 + 0.15f, kColours[i][0], kColours[i][1], kColours[i][2]});
  }
  return p;
}

// The steps touch and rise from black to white in equal sRGB values, not in equal light: i = 1
// gives 255 / 11, rounded to 23, and i = 11 gives 255.
std::vector<ChartPatch> MakeRamp() {
  std::vector<ChartPatch> p;
  constexpr int kSteps = 12;
  const float step = 0.92f / kSteps;
  for (int i = 0; i < kSteps; ++i) {
    const auto v = static_cast<uint8_t>(std::lround(255.0 * i / (kSteps - 1)));
    const float x0 = 0.04f + static_cast<float>(i) * step;
    p.push_back({x0, 0.48f, x0 + step, 0.60f, v, v, v});
  }
  return p;
}

// The right and bottom edges are excluded, so a point on the border of two ramp steps belongs to
// one of them.
bool Inside(const ChartPatch& p, float fx, float fy) { return fx >= p.x0 && fx < p.x1 && fy >= p.y0 && fy < p.y1; }

#if !defined(BRIVO_SCENE_NO_PNG)
// A PNG file through libpng, expanded to 8-bit RGB.
bool ReadPng(FILE* f, uint32_t* w, uint32_t* h, std::vector<uint8_t>* rgb, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, f)) {
    *error = image.message;
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which takes the number of channels from it, and before the
  // read, which converts to it.
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return false;
  }
  *w = image.width;
  *h = image.height;
  return true;
}
#else
// The Windows test build has no libpng: scenes come as PPM or PGM there.
bool ReadPng(FILE*, uint32_t*, uint32_t*, std::vector<uint8_t>*, std::string* error) {
  *error = "PNG scenes are not supported by this build";
  return false;
}
// Stands in for libpng's function so that Load compiles unchanged; it ignores the range arguments
// and compares the eight signature bytes.
int png_sig_cmp(const unsigned char* sig, size_t, size_t) {
  static const unsigned char kSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  return std::memcmp(sig, kSig, 8);
}
#endif

// Binary PPM (P6) or PGM (P5), 8 or 16 bits per sample.
bool ReadPnm(FILE* f, uint32_t* w, uint32_t* h, std::vector<uint8_t>* rgb, std::string* error) {
  char magic[3] = {};
  if (std::fread(magic, 1, 2, f) != 2 || magic[0] != 'P' || (magic[1] != '6' && magic[1] != '5')) {
    *error = "not a PNG, PPM (P6) or PGM (P5) file";
    return false;
  }
  unsigned long fields[3] = {};
  for (unsigned long& v : fields) {
    int c = std::fgetc(f);
    for (;;) {  // white space and comments
      if (c == '#')
        while (c != '\n' && c != EOF) c = std::fgetc(f);
      else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        c = std::fgetc(f);
      else
        break;
    }
    if (c < '0' || c > '9') {
      *error = "bad PPM header";
      return false;
    }
    // The loop also consumes the one character after the number. After the maximum value that is
    // the white space before the samples, so the file then stands at the first sample. The limit
    // keeps v from overflowing.
    for (; c >= '0' && c <= '9'; c = std::fgetc(f)) {
      v = v * 10 + static_cast<unsigned long>(c - '0');
      if (v > 1000000) {
        *error = "bad PPM header";
        return false;
      }
    }
  }
  const unsigned long maxval = fields[2];
  if (fields[0] == 0 || fields[1] == 0 || maxval == 0 || maxval > 65535 || fields[0] * fields[1] > (1ul << 28)) {
    *error = "bad PPM header";
    return false;
  }
  const size_t channels = magic[1] == '6' ? 3 : 1;
  const size_t bytes = maxval > 255 ? 2 : 1;
  const size_t n = fields[0] * fields[1] * channels;
  std::vector<uint8_t> raw(n * bytes);
  if (std::fread(raw.data(), 1, raw.size(), f) != raw.size()) {
    *error = "the PPM file is cut short";
    return false;
  }
  *w = static_cast<uint32_t>(fields[0]);
  *h = static_cast<uint32_t>(fields[1]);
  rgb->resize(fields[0] * fields[1] * 3);
  for (size_t i = 0; i < n; ++i) {
    // Two-byte samples are big-endian: 0x02, 0x00 is 512.
    const unsigned long v = bytes == 2 ? (raw[2 * i] << 8) | raw[2 * i + 1] : raw[i];
    // Scales to 8 bits with rounding: 512 of 1023 gives (130560 + 511) / 1023 = 128. A sample
    // above the maximum value is cut to 255.
    const auto s = static_cast<uint8_t>(std::min<unsigned long>(255, (v * 255 + maxval / 2) / maxval));
    if (channels == 3)
      (*rgb)[i] = s;
    else
      (*rgb)[3 * i] = (*rgb)[3 * i + 1] = (*rgb)[3 * i + 2] = s;
  }
  return true;
}

}  // namespace

float Scene::SrgbToLinear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float Scene::LinearToSrgb(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

const std::vector<ChartPatch>& Scene::ChartPatches() {
  static const std::vector<ChartPatch> patches = MakePatches();
  return patches;
}
const std::vector<ChartPatch>& Scene::GreyRamp() {
  static const std::vector<ChartPatch> ramp = MakeRamp();
  return ramp;
}
ChartPatch Scene::MovingLane() { return {0.04f, 0.66f, 0.96f, 0.96f, kLaneGrey, kLaneGrey, kLaneGrey}; }

void Scene::MovingDisc(uint32_t frame, float* cx, float* cy, float* radius) {
  const ChartPatch lane = MovingLane();
  *radius = kDiscRadius;
  *cy = (lane.y0 + lane.y1) / 2;
  // Scene fractions of the width: the disc keeps inside the lane (the chart is 4:3).
  const float r = kDiscRadius * 0.75f;
  // The centre travels 0.80 of the width: it is at 0.10 on frame 0 and 0.50 on frame 32, and frame
  // 64 starts at 0.10 again.
  const float span = lane.x1 - lane.x0 - 2 * r;
  *cx = lane.x0 + r + span * static_cast<float>(frame % kDiscFramesPerLap) / kDiscFramesPerLap;
}

Scene Scene::FromSrgb(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
  Scene s;
  s.width_ = width;
  s.height_ = height;
  float table[256];
  for (int i = 0; i < 256; ++i) table[i] = SrgbToLinear(static_cast<float>(i) / 255.0f);
  s.linear_.resize(static_cast<size_t>(width) * height * 3);
  // If rgb is too short the rest of the scene stays black; surplus bytes are ignored.
  for (size_t i = 0; i < s.linear_.size() && i < rgb.size(); ++i) s.linear_[i] = table[rgb[i]];
  return s;
}

// A pixel takes the first part that holds its centre, tested in the order patches, ramp, lane,
// zone plate; the rest stays background.
Scene Scene::TestChart(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, kBackground);
  const ChartPatch lane = MovingLane();
  // Zone plate: cos(pi k r^2), from flat at the centre to the Nyquist limit at its edge.
  const float zx0 = 0.66f, zx1 = 0.96f, zy0 = 0.05f, zy1 = 0.42f;
  const float zcx = (zx0 + zx1) / 2 * static_cast<float>(width), zcy = (zy0 + zy1) / 2 * static_cast<float>(height);
  // Half the shorter side in pixels, so the plate is round and stays in its box: at 1600 x 1200 it
  // is min(480, 444) / 2 = 222.
  const float zr = std::min((zx1 - zx0) * static_cast<float>(width), (zy1 - zy0) * static_cast<float>(height)) / 2;
  for (uint32_t y = 0; y < height; ++y) {
    const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    for (uint32_t x = 0; x < width; ++x) {
      const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
      uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      auto put = [&](uint8_t r, uint8_t g, uint8_t b) {
        px[0] = r;
        px[1] = g;
        px[2] = b;
      };
      bool done = false;
      for (const ChartPatch& p : ChartPatches())
        if (Inside(p, fx, fy)) {
          put(p.r, p.g, p.b);
          done = true;
          break;
        }
      if (done) continue;
      for (const ChartPatch& p : GreyRamp())
        if (Inside(p, fx, fy)) {
          put(p.r, p.g, p.b);
          done = true;
          break;
        }
      if (done) continue;
      if (Inside(lane, fx, fy)) {
        put(lane.r, lane.g, lane.b);
        continue;
      }
      const float dx = static_cast<float>(x) + 0.5f - zcx, dy = static_cast<float>(y) + 0.5f - zcy;
      const float r2 = dx * dx + dy * dy;
      if (r2 < zr * zr) {
        // Phase derivative 2 pi k r / ... reaches pi (two pixels a cycle) at r = zr.
        const float v = 0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * r2 / (2 * zr));
        const auto s = static_cast<uint8_t>(std::lround(v * 255));
        put(s, s, s);
      }
    }
  }
  // FromSrgb leaves chart_ false; setting it here is what makes the sensor draw the moving disc.
  Scene s = FromSrgb(width, height, rgb);
  s.chart_ = true;
  return s;
}

std::optional<Scene> Scene::Load(const std::string& path, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) {
    *error = "cannot open " + path;
    return std::nullopt;
  }
  unsigned char sig[8] = {};
  // A file shorter than eight bytes counts as not PNG and goes to ReadPnm.
  const bool png = std::fread(sig, 1, 8, f.get()) == 8 && png_sig_cmp(sig, 0, 8) == 0;
  // The readers parse from the first byte, so the signature just read must be given back.
  std::rewind(f.get());
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  if (!(png ? ReadPng(f.get(), &w, &h, &rgb, error) : ReadPnm(f.get(), &w, &h, &rgb, error))) return std::nullopt;
  return FromSrgb(w, h, rgb);
}

// The clamp repeats the edge pixels outward, so bilinear samples that reach past the border still
// read a pixel.
const float* Scene::At(int64_t x, int64_t y) const {
  x = std::clamp<int64_t>(x, 0, static_cast<int64_t>(width_) - 1);
  y = std::clamp<int64_t>(y, 0, static_cast<int64_t>(height_) - 1);
  return &linear_[(static_cast<size_t>(y) * width_ + static_cast<size_t>(x)) * 3];
}

}  // namespace brivo::testing
