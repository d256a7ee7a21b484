/*
 * Turns a Scene into the raw bytes an image sensor would send for a given readout. Render works in
 * stages: ViewLocked finds where the field lies and how much it is blurred, BuildField samples the
 * scene into linear values, and BuildBase scales them by exposure and gain into bytes or, with
 * noise, into levels. What remains per frame is a copy or the adding of noise, and the chart's
 * disc. Text keys tell whether the results of BuildField and BuildBase can be reused. Settings and
 * caches are shared under lock_.
 */
#include "testing/scene_sensor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace brivo::testing {
namespace {

// Advances *s and returns a well-mixed value, so that neighbouring seeds give unrelated results.
// Render relies on that for consecutive frames.
uint64_t SplitMix(uint64_t* s) {
  uint64_t z = (*s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// About a standard normal: four uniforms (Irwin-Hall), scaled to unit variance.
float Normal(uint64_t* s) {
  // One 64-bit value supplies four 16-bit uniforms. Their sum has mean 2 and variance 4 / 12,
  // hence the shift by 2 and the factor sqrt(3); results stay within about 3.46 of zero.
  const uint64_t v = SplitMix(s);
  float sum = 0;
  for (int i = 0; i < 4; ++i) sum += static_cast<float>((v >> (16 * i)) & 0xFFFF) / 65536.0f;
  return (sum - 2.0f) * 1.7320508f;
}

// Bilinear sample of one channel (or luminance for -1) at scene coordinates.
float Sample(const Scene& s, double x, double y, int c) {
  // Pixel centres lie at half coordinates: x = 10.5 gives fx = 10 and ax = 0, pixel 10 alone, and
  // x = 11 gives ax = 0.5, the mean of pixels 10 and 11. Scene::At clamps, so the border needs no
  // special case.
  const double fx = std::floor(x - 0.5), fy = std::floor(y - 0.5);
  const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
  const auto ax = static_cast<float>(x - 0.5 - fx), ay = static_cast<float>(y - 0.5 - fy);
  auto v = [&](int64_t px, int64_t py) {
    const float* p = s.At(px, py);
    return c < 0 ? 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2] : p[c];
  };
  const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * ax;
  const float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * ax;
  return top + (bottom - top) * ay;
}

// Bilinear sample of the three channels at scene coordinates.
void Sample3(const Scene& s, double x, double y, float out[3]) {
  const double fx = std::floor(x - 0.5), fy = std::floor(y - 0.5);
  const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
  const auto ax = static_cast<float>(x - 0.5 - fx), ay = static_cast<float>(y - 0.5 - fy);
  const float *a = s.At(ix, iy), *b = s.At(ix + 1, iy), *c = s.At(ix, iy + 1), *d = s.At(ix + 1, iy + 1);
  for (int k = 0; k < 3; ++k) {
    const float top = a[k] + (b[k] - a[k]) * ax, bottom = c[k] + (d[k] - c[k]) * ax;
    out[k] = top + (bottom - top) * ay;
  }
}

// Separable Gaussian blur of a planar image.
void Blur(std::vector<float>* plane, uint32_t w, uint32_t h, double sigma) {
  // Three sigmas each way hold nearly all of the Gaussian, and the cap of 64 bounds the cost.
  // Sigma 0.5 gives radius 2; sigma 0 leaves the plane as it is.
  const int radius = std::min(64, static_cast<int>(std::ceil(sigma * 3)));
  if (radius < 1) return;
  std::vector<float> k(static_cast<size_t>(2 * radius + 1));
  float sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += k[static_cast<size_t>(i + radius)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
  for (float& v : k) v /= sum;
  std::vector<float> tmp(plane->size());
  const auto W = static_cast<int64_t>(w), H = static_cast<int64_t>(h);
  for (int64_t y = 0; y < H; ++y)
    for (int64_t x = 0; x < W; ++x) {
      float a = 0;
      for (int i = -radius; i <= radius; ++i)
        a += k[static_cast<size_t>(i + radius)] *
             (*plane)[static_cast<size_t>(y * W + std::clamp<int64_t>(x + i, 0, W - 1))];
      tmp[static_cast<size_t>(y * W + x)] = a;
    }
  for (int64_t y = 0; y < H; ++y)
    for (int64_t x = 0; x < W; ++x) {
      float a = 0;
      for (int i = -radius; i <= radius; ++i)
        a +=
            k[static_cast<size_t>(i + radius)] * tmp[static_cast<size_t>(std::clamp<int64_t>(y + i, 0, H - 1) * W + x)];
      (*plane)[static_cast<size_t>(y * W + x)] = a;
    }
}

}  // namespace

bool ParseMosaic(const std::string& code, Mosaic* out) {
  static const struct {
    const char* name;
    Mosaic m;
  } kCodes[] = {{"GBRG", Mosaic::kGBRG},
                {"RGGB", Mosaic::kRGGB},
                {"BGGR", Mosaic::kBGGR},
                {"GRBG", Mosaic::kGRBG},
                {"MONO", Mosaic::kMono}};
  for (const auto& c : kCodes)
    if (code == c.name) {
      *out = c.m;
      return true;
    }
  return false;
}

int MosaicColour(Mosaic m, uint32_t x, uint32_t y) {
  // Rows are indexed by the enum's value and must follow its order: GBRG, RGGB, BGGR, GRBG. Within
  // a row come the sites (0,0), (1,0), (0,1), (1,1), with 0 red, 1 green, 2 blue. RGGB at x = 3, y
  // = 2 reads entry 1, green.
  static const int kSites[4][4] = {{1, 2, 0, 1}, {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}};
  if (m == Mosaic::kMono) return -1;
  return kSites[static_cast<int>(m)][(y & 1) * 2 + (x & 1)];
}

SceneSensor::SceneSensor() : scene_(Scene::TestChart()), chartFits_(true) {}
SceneSensor::SceneSensor(Scene scene) : scene_(std::move(scene)) {}

void SceneSensor::SetScene(Scene scene) {
  std::lock_guard<std::mutex> l(lock_);
  scene_ = std::move(scene);
  // From now on FitChart leaves the scene alone. The scene is not part of the field's key, so the
  // key has to be cleared by hand.
  chartFits_ = false;
  fieldKey_.clear();
}
// Redraws the built-in chart in the array's aspect ratio so that it fills the field: 3000 x 2000
// gives 1600 x 1067, and 1000 x 1000 gives 1200 x 1200.
void SceneSensor::FitChart(uint32_t arrayWidth, uint32_t arrayHeight) {
  if (arrayWidth == 0 || arrayHeight == 0) return;
  const double aspect = static_cast<double>(arrayWidth) / arrayHeight;
  // The chart's long side keeps its 1600 pixels.
  const auto w = static_cast<uint32_t>(aspect >= 4.0 / 3 ? 1600 : std::lround(1200 * aspect));
  const auto h = static_cast<uint32_t>(aspect >= 4.0 / 3 ? std::lround(1600 / aspect) : 1200);
  {
    std::lock_guard<std::mutex> l(lock_);
    if (!chartFits_ || (scene_.Width() == w && scene_.Height() == h)) return;
  }
  // The chart is drawn without the lock, as it visits every pixel. SetScene may run meanwhile,
  // which is why chartFits_ is tested again before the new chart is stored.
  Scene chart = Scene::TestChart(w, h);
  std::lock_guard<std::mutex> l(lock_);
  if (!chartFits_) return;
  scene_ = std::move(chart);
  fieldKey_.clear();
}
// Stage, focus and noise need no clearing of keys: the resulting view, the noise switch and
// fullWell are in the key texts, and Render reads the seed and the read noise afresh.
void SceneSensor::SetStage(const StageSettings& s) {
  std::lock_guard<std::mutex> l(lock_);
  stage_ = s;
}
void SceneSensor::SetFocus(const FocusSettings& f) {
  std::lock_guard<std::mutex> l(lock_);
  focus_ = f;
}
void SceneSensor::SetNoise(const NoiseSettings& n) {
  std::lock_guard<std::mutex> l(lock_);
  noise_ = n;
}
void SceneSensor::SetFullScaleExposure(double micros) {
  std::lock_guard<std::mutex> l(lock_);
  // LevelsOf divides by this value, so zero and negatives become 1.
  fullScaleMicros_ = micros > 0 ? micros : 1;
}
void SceneSensor::SetChannelResponse(double r, double g, double b) {
  std::lock_guard<std::mutex> l(lock_);
  response_[0] = r;
  response_[1] = g;
  response_[2] = b;
  // The key holds the site matrix, but for 8-bit samples of a curved sensor that matrix leaves the
  // response out; without the clearing siteCode_ could keep the old one.
  fieldKey_.clear();
}
void SceneSensor::SetColour(const SensorColour& c) {
  std::lock_guard<std::mutex> l(lock_);
  std::copy(c.crossTalk, c.crossTalk + 9, crossTalk_);
  std::copy(c.response, c.response + 3, response_);
  curved_ = c.curved;
  std::copy(c.code8, c.code8 + 256, code8_);
  fieldKey_.clear();
}

void SceneSensor::SiteMatrixLocked(const SensorReadout& r, double out[9]) const {
  // What the sites take up: their response times their cross-talk (an ISP's
  // processing follows per sample). The 8-bit samples of a curved sensor take
  // the sites' response after the toe (siteCode_): its maker's processing
  // balances the toe's codes before it straightens them.
  const bool afterToe = curved_ && r.bits <= 8;
  // Row i / 3 is the sensor's colour and column i % 3 the light's, so the response scales whole
  // rows.
  for (int i = 0; i < 9; ++i) out[i] = (afterToe ? 1 : response_[i / 3]) * crossTalk_[i];
}

// True when the readout's colour matrix is not the identity (places 0, 4 and 8 are its diagonal)
// or a gain is not 1. BuildField then stores three values per sample instead of one.
bool SceneSensor::ThroughIsp(const SensorReadout& r) {
  for (int i = 0; i < 9; ++i)
    if (r.colour[i] != (i % 4 == 0 ? 1 : 0)) return true;
  return r.ispGain[0] != 1 || r.ispGain[1] != 1 || r.ispGain[2] != 1;
}

// Clips before and after the gain, so that light lost to saturation does not come back: sensed 300
// with cap 255 and gain 0.5 gives 127.5, not 150. The matrix may still push the result below 0 or
// above cap; the callers clamp it when they quantize. A mono sample (c < 0) takes the balanced
// green.
double SceneSensor::IspLevel(const SensorReadout& r, int c, const double sensed[3], double cap) {
  double balanced[3];
  for (int j = 0; j < 3; ++j) balanced[j] = std::min(std::min(sensed[j], cap) * r.ispGain[j], cap);
  if (c < 0) return balanced[1];
  return r.colour[3 * c] * balanced[0] + r.colour[3 * c + 1] * balanced[1] + r.colour[3 * c + 2] * balanced[2];
}

SceneSensor::View SceneSensor::ViewAt(uint32_t frame, const SensorReadout& r) const {
  std::lock_guard<std::mutex> l(lock_);
  return ViewLocked(frame, r);
}

SceneSensor::View SceneSensor::ViewLocked(uint32_t frame, const SensorReadout& r) const {
  View v{0, 0, 1, 0};
  const double aw = std::max<uint32_t>(r.arrayWidth, 1), ah = std::max<uint32_t>(r.arrayHeight, 1);
  const double sw = scene_.Width(), sh = scene_.Height();
  // Without a set scale the scene covers the array, centred.
  v.scale = stage_.fieldScale > 0      ? stage_.fieldScale
            : stage_.fieldFraction > 0 ? sw * stage_.fieldFraction / aw
                                       : std::min(sw / aw, sh / ah);
  // The scale is scene pixels per array pixel, and the spans are how far the field can travel. A
  // 4000 x 2000 array on a 1600 x 1200 scene gets min(0.4, 0.6) = 0.4; spanX is 0 and spanY 400,
  // so a still view starts at y = 200.
  const double spanX = std::max(0.0, sw - aw * v.scale), spanY = std::max(0.0, sh - ah * v.scale);
  const double d = stage_.speed * frame;
  switch (stage_.path) {
    case StageSettings::kStill: {
      const bool set = stage_.fieldScale > 0 || stage_.fieldFraction > 0;
      v.x = set ? stage_.x : spanX / 2;
      v.y = set ? stage_.y : spanY / 2;
      break;
    }
    case StageSettings::kLine: {  // along x and back, at the set y
      // With spanX 600 and d 750 the lap is 1200, so x is 1200 - 750 = 450 on the way back.
      // Without room to move x stays 0, which avoids fmod by zero.
      const double lap = 2 * spanX;
      const double p = lap > 0 ? std::fmod(d, lap) : 0;
      v.x = p <= spanX ? p : lap - p;
      v.y = std::min(stage_.y, spanY);
      break;
    }
    case StageSettings::kRaster: {  // serpentine rows, half a field apart
      // After the last row the path starts at the top again. With spanY 600 and a field 600 high
      // the step is 300 and there are 3 rows; at spanX 400 and d 500 the view is in row 1, which
      // runs backwards, at x = 400 - 100 = 300.
      const double rowStep = std::max(1.0, ah * v.scale / 2);
      const auto rows = static_cast<uint64_t>(spanY / rowStep) + 1;
      const double len = std::max(spanX, 1.0);
      const auto row = static_cast<uint64_t>(d / len) % rows;
      const double within = std::fmod(d, len);
      v.x = spanX > 0 ? (row % 2 == 0 ? within : spanX - within) : 0;
      v.y = std::min(static_cast<double>(row) * rowStep, spanY);
      break;
    }
  }
  double pos = focus_.position;
  if (focus_.sweepFrames > 1) {
    // The sweep goes there and back without repeating its end frames: 5 frames make a period of 8,
    // and frame 6 mirrors to 2, halfway. A sweep of 0 or 1 frames keeps the fixed position.
    const uint32_t period = 2 * (focus_.sweepFrames - 1);
    const uint32_t p = frame % period;
    const double t = static_cast<double>(p <= focus_.sweepFrames - 1 ? p : period - p) / (focus_.sweepFrames - 1);
    pos = focus_.sweepFrom + (focus_.sweepTo - focus_.sweepFrom) * t;
  }
  v.blur = std::fabs(pos) * focus_.blurPerUnit;
  return v;
}

void SceneSensor::BuildField(const SensorReadout& r, const View& v) {
  double m[9];
  SiteMatrixLocked(r, m);
  const bool three = ThroughIsp(r);
  char key[512];
  std::snprintf(key, sizeof key,
                "%u %u %u %u %u %u %u %u %d %d %d %d %d %.4f %.4f %.6f %.3f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f "
                "%.6f %.6f %d",
                r.arrayWidth, r.arrayHeight, r.left, r.top, r.width, r.height, r.stepX, r.stepY, r.binX, r.binY,
                r.flipX, r.flipY, static_cast<int>(r.mosaic), v.x, v.y, v.scale, v.blur, m[0], m[1], m[2], m[3], m[4],
                m[5], m[6], m[7], m[8], response_[1], three ? 1 : 0);
  // An unchanged key means that field_ can be reused, so a still view is sampled once. Whatever
  // the field depends on must be in the key or clear it in its setter.
  if (fieldKey_ == key) return;
  fieldKey_ = key;
  fieldThree_ = three;
  // Needed although the base key contains this one: after a setter has cleared the field's key,
  // the same text can come back for a different scene or curve.
  baseKey_.clear();  // the levels follow the field
  if (curved_)
    for (uint32_t k = 0; k < 4; ++k) {
      const int c = MosaicColour(r.mosaic, k & 1, k >> 1);
      const double sensitivity = c < 0 ? 1 : response_[c];
      for (int q = 0; q < 256; ++q)
        siteCode_[k][q] = static_cast<uint8_t>(std::lround(sensitivity * code8_[q]));
    }
  // A row's sum is the answer to white light of 1, 1, 1, which Render uses for the disc.
  for (int c = 0; c < 3; ++c) siteWhite_[c] = static_cast<float>(m[3 * c] + m[3 * c + 1] + m[3 * c + 2]);
  for (int c = 0; c < 3; ++c) sensorWhite_[c] = siteWhite_[c];
  const float mono = static_cast<float>(response_[1]);
  float mf[9];
  for (int i = 0; i < 9; ++i) mf[i] = static_cast<float>(m[i]);
  const uint32_t w = r.width, h = r.height;
  const size_t per = three ? 3 : 1;
  field_.assign(static_cast<size_t>(w) * h * per, 0.0f);
  // A sample's values from the scene's light there: the site's own colour,
  // or through an ISP the sensor's three.
  auto put = [&](size_t i, int c, const float rgb[3]) {
    if (c < 0) {
      field_[i * per] = (0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]) * mono;
      return;
    }
    for (size_t k = 0; k < per; ++k) {
      const size_t row = three ? k : static_cast<size_t>(c);
      field_[i * per + k] = mf[3 * row] * rgb[0] + mf[3 * row + 1] * rgb[1] + mf[3 * row + 2] * rgb[2];
    }
  };
  // Scene position of the centre of output sample (x, y).
  auto sceneX = [&](uint32_t x) {
    // Flipping mirrors the place that is read, while the mosaic colour still goes by the output
    // position. A binned sample is centred on its whole step, a skipped one on its first pixel:
    // with step 2 and left 0, sample 3 lies at 7 or at 6.5.
    const uint32_t xx = r.flipX ? w - 1 - x : x;
    const double a = r.left + static_cast<double>(xx) * r.stepX + (r.binX ? r.stepX / 2.0 : 0.5);
    return v.x + a * v.scale;
  };
  auto sceneY = [&](uint32_t y) {
    const uint32_t yy = r.flipY ? h - 1 - y : y;
    const double a = r.top + static_cast<double>(yy) * r.stepY + (r.binY ? r.stepY / 2.0 : 0.5);
    return v.y + a * v.scale;
  };
  // Blur works on output samples, hence the division by the smaller step. Below 0.3 samples the
  // blur would hardly show, and the scene is sampled directly.
  const double sigma = v.blur / std::max<uint32_t>(1, std::min(r.stepX, r.stepY));
  if (sigma < 0.3) {
    for (uint32_t y = 0; y < h; ++y) {
      const double sy = sceneY(y);
      for (uint32_t x = 0; x < w; ++x) {
        float rgb[3];
        Sample3(scene_, sceneX(x), sy, rgb);
        put(static_cast<size_t>(y) * w + x, MosaicColour(r.mosaic, x, y), rgb);
      }
    }
    return;
  }
  // Defocus blurs the light before the mosaic picks a colour.
  const bool monochrome = r.mosaic == Mosaic::kMono;
  std::vector<float> planes[3];
  for (int c = 0; c < (monochrome ? 1 : 3); ++c) {
    planes[c].resize(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
      const double sy = sceneY(y);
      for (uint32_t x = 0; x < w; ++x)
        planes[c][static_cast<size_t>(y) * w + x] = Sample(scene_, sceneX(x), sy, monochrome ? -1 : c);
    }
    Blur(&planes[c], w, h, sigma);
  }
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (monochrome) {
        field_[i] = planes[0][i] * mono;
        continue;
      }
      const float rgb[3] = {planes[0][i], planes[1][i], planes[2][i]};
      put(i, MosaicColour(r.mosaic, x, y), rgb);
    }
}

namespace {

// What a site's linear value becomes: scale by exposure x gain from the black
// level up to full scale.
struct Levels {
  double full = 0, black = 0, scale[4] = {};
  uint32_t bytes = 1;
};

// With 12 bits full is 4095, and black8 = 5, given on the 8-bit scale, becomes 80.3. Light of 1 at
// full-scale exposure and gain 1 then maps to 4014.7, which together with black reaches full. The
// four scales belong to the sites of a 2 x 2 cell.
Levels LevelsOf(const SensorReadout& r, double fullScaleMicros) {
  Levels l;
  l.full = std::ldexp(1.0, static_cast<int>(std::clamp<uint32_t>(r.bits, 1, 16))) - 1;
  l.black = std::max(0.0, r.black8) * l.full / 255.0;
  for (int i = 0; i < 4; ++i) l.scale[i] = r.exposureMicros * r.gain[i] / fullScaleMicros * (l.full - l.black);
  l.bytes = r.bits > 8 ? 2 : 1;
  return l;
}

// An 8-bit sample leaves through its site's response codes where the sensor has them.
inline void PutSample(uint8_t* out, size_t i, uint32_t q, uint32_t bytes, const uint8_t* code8) {
  if (bytes == 1) {
    out[i] = code8 ? code8[q & 0xFF] : static_cast<uint8_t>(q);
  } else {
    out[2 * i] = static_cast<uint8_t>(q);
    out[2 * i + 1] = static_cast<uint8_t>(q >> 8);
  }
}

inline uint32_t Quantize(double level, const Levels& l) {
  return static_cast<uint32_t>(std::clamp(std::round(l.black + level), 0.0, l.full));
}

// About-normal deviates, made once: each frame reads them from a start its
// seed and number give, two a sample (shot and read noise).
constexpr size_t kNormals = size_t{1} << 20;
// Built on the first call from a fixed start value, so the deviates are the same in every run. The
// size must stay a power of two, because Render wraps its index with a mask.
const std::vector<float>& NormalTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(kNormals);
    uint64_t s = 0x5EED;
    for (float& v : t) v = Normal(&s);
    return t;
  }();
  return table;
}

}  // namespace

void SceneSensor::BuildBase(const SensorReadout& r) {
  char key[400];
  std::snprintf(key, sizeof key,
                "%.6f %.6f %.6f %.6f %.6f %u %.6f %.6f %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f "
                "%.6f",
                r.exposureMicros, r.gain[0], r.gain[1], r.gain[2], r.gain[3], r.bits, r.black8, fullScaleMicros_,
                noise_.on ? 1 : 0, noise_.fullWell, r.ispGain[0], r.ispGain[1], r.ispGain[2], r.colour[0], r.colour[1],
                r.colour[2], r.colour[3], r.colour[4], r.colour[5], r.colour[6], r.colour[7], r.colour[8]);
  const std::string full = fieldKey_ + "|" + key;
  // The key leaves out seed, frame and read noise, which Render applies per frame to the stored
  // levels.
  if (baseKey_ == full) return;
  baseKey_ = full;
  const uint32_t w = r.width, h = r.height;
  const Levels l = LevelsOf(r, fullScaleMicros_);
  const size_t n = static_cast<size_t>(w) * h;
  // A sample's level before black: its site's value, or what the ISP makes of the sensor's three.
  auto levelAt = [&](size_t i, uint32_t x, uint32_t y, uint32_t site) {
    if (!fieldThree_) return static_cast<double>(field_[i]) * l.scale[site];
    double sensed[3];
    for (size_t k = 0; k < 3; ++k) sensed[k] = static_cast<double>(field_[3 * i + k]) * l.scale[site];
    return IspLevel(r, MosaicColour(r.mosaic, x, y), sensed, l.full - l.black);
  };
  if (!noise_.on) {
    baseLevel_.clear();
    baseShot_.clear();
    baseBytes_.resize(n * l.bytes);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        const uint32_t site = (y & 1) * 2 + (x & 1);
        const double level = levelAt(i, x, y, site);
        PutSample(baseBytes_.data(), i, Quantize(level, l), l.bytes, curved_ ? siteCode_[site] : nullptr);
      }
    return;
  }
  baseBytes_.clear();
  baseLevel_.resize(n);
  baseShot_.resize(n);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const int site = (y & 1) * 2 + (x & 1);
      const double level = levelAt(i, x, y, static_cast<uint32_t>(site));
      // Shot noise is the root of the collected electrons, turned back into output codes. With
      // fullWell 10000, 8 bits and no black, level 255 at gain 1 is 10000 electrons, root 100,
      // 2.55 codes; at gain 4 it is 2500 electrons, root 50, 5.1 codes. The lower limit on gain
      // avoids a division by zero.
      const double electrons = level / (l.full - l.black) * noise_.fullWell / std::max(r.gain[site], 1e-3);
      baseLevel_[i] = static_cast<float>(level);
      baseShot_[i] = static_cast<float>(
          electrons > 0 ? std::sqrt(electrons) * (l.full - l.black) / noise_.fullWell * r.gain[site] : 0.0);
    }
}

// The field and the levels are made once per change of readout, view or
// response; a frame is their bytes (with noise, their levels and a stretch of
// the deviates) and the moving disc drawn over its few samples.
void SceneSensor::Render(uint32_t frame, const SensorReadout& r, std::vector<uint8_t>* out) {
  std::lock_guard<std::mutex> l(lock_);
  const uint32_t w = r.width, h = r.height;
  const uint32_t bytes = r.bits > 8 ? 2 : 1;
  out->resize(static_cast<size_t>(w) * h * bytes);
  if (w == 0 || h == 0) return;
  const View v = ViewLocked(frame, r);
  // The order matters: BuildBase reads field_ and puts fieldKey_ into its own key.
  BuildField(r, v);
  BuildBase(r);
  const Levels lv = LevelsOf(r, fullScaleMicros_);
  const size_t n = static_cast<size_t>(w) * h;
  uint8_t* o = out->data();
  const double readSigma = noise_.readNoise * lv.full / 255.0;
  const float* normals = NormalTable().data();
  uint64_t seed = noise_.seed * 0x2545F4914F6CDD1Dull + frame;
  const size_t start = static_cast<size_t>(SplitMix(&seed));
  // A sample's level with its noise of this frame.
  auto noisy = [&](size_t i, double level, double shot) {
    // A sample uses two neighbouring deviates, and the mask wraps at the table's end; after 524288
    // samples the sequence repeats within the frame.
    const size_t k = (start + 2 * i) & (kNormals - 1);
    const double value = lv.black + level + static_cast<double>(normals[k]) * shot +
                         static_cast<double>(normals[(k + 1) & (kNormals - 1)]) * readSigma;
    return static_cast<uint32_t>(std::clamp(std::floor(value + 0.5), 0.0, lv.full));
  };
  // The base is copied whole every frame: a buffer at the last one's address
  // need not hold the last frame any more (its owner may have written into
  // it since), and the copy costs no more than reading the samples out.
  if (!noise_.on) {
    std::memcpy(o, baseBytes_.data(), n * bytes);
  } else {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        const int site = static_cast<int>((y & 1) * 2 + (x & 1));
        PutSample(o, i, noisy(i, static_cast<double>(baseLevel_[i]), static_cast<double>(baseShot_[i])), bytes, curved_ ? siteCode_[site] : nullptr);
      }
  }
  if (!scene_.IsChart()) return;

  // The moving disc of the chart, in output samples (bounding box).
  float dcx = 0, dcy = 0, drad = 0;
  Scene::MovingDisc(frame, &dcx, &dcy, &drad);
  const double discX = static_cast<double>(dcx) * scene_.Width();
  const double discY = static_cast<double>(dcy) * scene_.Height();
  const double discR = static_cast<double>(drad) * scene_.Height();
  auto outX = [&](double sx) { return ((sx - v.x) / v.scale - r.left) / r.stepX; };
  auto outY = [&](double sy) { return ((sy - v.y) / v.scale - r.top) / r.stepY; };
  double x0 = outX(discX - discR), x1 = outX(discX + discR), y0 = outY(discY - discR), y1 = outY(discY + discR);
  // A mirror swaps the ends: with w = 100, the range 10 to 20 becomes 79 to 89.
  if (r.flipX) std::tie(x0, x1) = std::pair(w - 1 - x1, w - 1 - x0);
  if (r.flipY) std::tie(y0, y1) = std::pair(h - 1 - y1, h - 1 - y0);
  // Clipping to the frame leaves an empty range when the disc is out of view, and the loops do not
  // run.
  const int64_t bx0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(x0)));
  const int64_t bx1 = std::min<int64_t>(w - 1, static_cast<int64_t>(std::ceil(x1)));
  const int64_t by0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(y0)));
  const int64_t by1 = std::min<int64_t>(h - 1, static_cast<int64_t>(std::ceil(y1)));
  for (int64_t y = by0; y <= by1; ++y)
    for (int64_t x = bx0; x <= bx1; ++x) {
      const uint32_t xx = r.flipX ? w - 1 - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
      const uint32_t yy = r.flipY ? h - 1 - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
      const double sx = v.x + (r.left + (xx + 0.5) * r.stepX) * v.scale - discX;
      const double sy = v.y + (r.top + (yy + 0.5) * r.stepY) * v.scale - discY;
      if (sx * sx + sy * sy > discR * discR) continue;
      const int c = MosaicColour(r.mosaic, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const int site = static_cast<int>((y & 1) * 2 + (x & 1));
      // The disc is white, linear 1 in the three channels, so the white sums take the place of a
      // field value.
      const float lin = c < 0 ? static_cast<float>(response_[1]) : siteWhite_[c];
      double level = static_cast<double>(lin) * lv.scale[site];
      if (fieldThree_) {
        double sensed[3];
        for (int k = 0; k < 3; ++k) sensed[k] = static_cast<double>(sensorWhite_[k]) * lv.scale[site];
        level = IspLevel(r, c, sensed, lv.full - lv.black);
      }
      const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
      if (!noise_.on) {
        PutSample(o, i, Quantize(level, lv), bytes, curved_ ? siteCode_[site] : nullptr);
      } else {
        // Same formula as in BuildBase, worked out anew because the stored shot noise belongs to
        // what lies under the disc.
        const double electrons = level / (lv.full - lv.black) * noise_.fullWell / std::max(r.gain[site], 1e-3);
        const double shot =
            electrons > 0 ? std::sqrt(electrons) * (lv.full - lv.black) / noise_.fullWell * r.gain[site] : 0;
        PutSample(o, i, noisy(i, level, shot), bytes, curved_ ? siteCode_[site] : nullptr);
      }
    }
}

// Means per colour above black, clipped at saturation, from field_ as the last Render left it, so
// without noise, ISP or disc. Pass that frame's readout, because its width indexes the field.
// Before a first Render, for a mono sensor or for an empty area the means are 0.
void SceneSensor::SensorMeans(const SensorReadout& r, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                              double mean[3]) const {
  std::lock_guard<std::mutex> l(lock_);
  const Levels lv = LevelsOf(r, fullScaleMicros_);
  const size_t per = fieldThree_ ? 3 : 1;
  double sum[3] = {}, count[3] = {};
  // Every fourth cell row and column is read, which the means hardly notice.
  for (uint32_t y = top & ~1u; y + 1 < top + height && y + 1 < r.height; y += 8)
    for (uint32_t x = left & ~1u; x + 1 < left + width && x + 1 < r.width; x += 8)
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t sx = x + (k & 1), sy = y + (k >> 1);
        const size_t i = static_cast<size_t>(sy) * r.width + sx;
        const int c = MosaicColour(r.mosaic, sx, sy);
        if (c < 0 || (i + 1) * per > field_.size()) continue;
        const double v = static_cast<double>(field_[i * per + (fieldThree_ ? static_cast<size_t>(c) : 0)]) *
                         lv.scale[(sy & 1) * 2 + (sx & 1)];
        sum[c] += std::clamp(v, 0.0, lv.full - lv.black);
        count[c] += 1;
      }
  for (int c = 0; c < 3; ++c) mean[c] = count[c] > 0 ? sum[c] / count[c] : 0;
}

}  // namespace brivo::testing
