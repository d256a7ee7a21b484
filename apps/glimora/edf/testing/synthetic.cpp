/*
 * Builds repeatable image stacks with a known answer and scores results against it. One seeded
 * generator feeds first the scene and then the depth map, both larger than the frames by a margin;
 * each frame is that scene blurred by the distance from its focus, then sampled through its own
 * pose. The sharp crop, the depth crop and the poses are kept beside the frames as ground truth.
 * The scores compare two images of one size, and the last two functions carry an image to and from
 * a packed DIB.
 */
#include "edf/testing/synthetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

namespace edf::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A lattice of random values at `spacing` pixels, smoothly interpolated.
class ValueNoise {
 public:
  // The three extra lattice lines leave room for the ix + 1 and iy + 1 reads in At. With w = 100
  // and spacing 8 there are 12 + 3 = 15 columns, and x = 99 reads columns 12 and 13.
  ValueNoise(int w, int h, double spacing, std::mt19937& rng) : spacing_(spacing) {
    cols_ = static_cast<int>(w / spacing) + 3;
    rows_ = static_cast<int>(h / spacing) + 3;
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    values_.resize(static_cast<size_t>(cols_) * rows_);
    for (float& v : values_) v = u(rng);
  }
  // Coordinates must lie in 0 .. w and 0 .. h, since the lattice index is not checked. The result
  // blends four lattice values and so stays within -1 .. 1.
  double At(double x, double y) const {
    const double gx = x / spacing_, gy = y / spacing_;
    const int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
    const double fx = Smooth(gx - ix), fy = Smooth(gy - iy);
    auto v = [&](int cx, int cy) { return static_cast<double>(values_[static_cast<size_t>(cy) * cols_ + cx]); };
    const double top = v(ix, iy) * (1 - fx) + v(ix + 1, iy) * fx;
    const double bottom = v(ix, iy + 1) * (1 - fx) + v(ix + 1, iy + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  }

 private:
  // The slope is 0 at t = 0 and t = 1, so no creases show along the lattice lines.
  static double Smooth(double t) { return t * t * (3 - 2 * t); }
  double spacing_;
  int cols_ = 0, rows_ = 0;
  std::vector<float> values_;
};

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The sharp scene over w x h pixels, 3 bytes a pixel (blue, green, red), rows packed.
std::vector<uint8_t> MakeScene(Scene scene, int w, int h, std::mt19937& rng) {
  // The draws below come in a fixed order, so a seed repeats its scene; adding or moving one
  // changes those after it, the depth tiles' shuffle included.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  auto put = [&](int x, int y, double r, double g, double b) {
    uint8_t* p = out.data() + (static_cast<size_t>(y) * w + x) * 3;
    p[0] = ToByte(b);
    p[1] = ToByte(g);
    p[2] = ToByte(r);
  };
  if (scene == Scene::Noise) {
    // Detail at every scale from one pixel up, each channel its own.
    std::vector<ValueNoise> octaves;
    // Stored channel by channel, four octaves each, which the index ch * 4 + o below relies on.
    for (int ch = 0; ch < 3; ++ch)
      for (double s : {1.0, 2.0, 4.0, 8.0}) octaves.emplace_back(w, h, s, rng);
    std::uniform_real_distribution<double> grain(-1.0, 1.0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double c[3];
        for (int ch = 0; ch < 3; ++ch) {
          double v = 0;
          for (int o = 0; o < 4; ++o) v += octaves[ch * 4 + o].At(x, y);
          // v lies within -4 .. 4, so the values span -12 .. 268 before put clips them.
          c[ch] = 128 + 30 * v + 20 * grain(rng);
        }
        put(x, y, c[0], c[1], c[2]);
      }
    return out;
  }
  if (scene == Scene::Edges) {
    // Flat patches with hard edges: rectangles and disks over a mid-grey ground.
    std::vector<double> r(static_cast<size_t>(w) * h, 120), g(r), b(r);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int shapes = 90;
    for (int s = 0; s < shapes; ++s) {
      const double size = (0.02 + 0.14 * u(rng)) * std::min(w, h);
      const double cx = u(rng) * w, cy = u(rng) * h;
      const double cr = 20 + 215 * u(rng), cg = 20 + 215 * u(rng), cb = 20 + 215 * u(rng);
      const bool disk = u(rng) < 0.5;
      const int x0 = std::max(0, static_cast<int>(cx - size)), x1 = std::min(w - 1, static_cast<int>(cx + size));
      const int y0 = std::max(0, static_cast<int>(cy - size)), y1 = std::min(h - 1, static_cast<int>(cy + size));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const double dx = x - cx, dy = y - cy;
          // A rectangle is 2 * size wide and 1.2 * size high; the || belongs to its branch alone.
          // Later shapes paint over earlier ones.
          if (disk ? dx * dx + dy * dy > size * size : std::fabs(dx) > size || std::fabs(dy) > 0.6 * size) continue;
          const size_t i = static_cast<size_t>(y) * w + x;
          r[i] = cr;
          g[i] = cg;
          b[i] = cb;
        }
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        put(x, y, r[i], g[i], b[i]);
      }
    return out;
  }
  // Photographic-like: a 1/f texture tinted by a smooth colour field, light falling across the frame, and
  // soft-edged objects with fine texture of their own.
  std::vector<ValueNoise> texture;
  std::vector<double> amplitude;
  // The spacing halves each time and the weight falls with it: a longer side of 512 gives 128, 64
  // and so on down to 1, weighted from about 18.4 to 1. MakeStack's margin makes that side longer
  // than 10, so there is at least one octave and norm is not 0.
  for (double s = std::max(w, h) / 4.0; s >= 1.0; s /= 2) {
    texture.emplace_back(w, h, s, rng);
    amplitude.push_back(std::pow(s, 0.6));
  }
  const double norm = std::accumulate(amplitude.begin(), amplitude.end(), 0.0);
  ValueNoise tintA(w, h, std::max(w, h) / 3.0, rng), tintB(w, h, std::max(w, h) / 5.0, rng);
  ValueNoise fine(w, h, 1.5, rng);
  struct Blob {
    double x, y, radius, r, g, b;
  };
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Blob> blobs(14);
  for (Blob& o : blobs)
    o = {u(rng) * w, u(rng) * h, (0.04 + 0.1 * u(rng)) * std::min(w, h), 40 + 200 * u(rng), 40 + 200 * u(rng),
         40 + 200 * u(rng)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double t = 0;
      for (size_t o = 0; o < texture.size(); ++o) t += amplitude[o] * texture[o].At(x, y);
      t /= norm;
      const double light = 0.75 + 0.35 * static_cast<double>(y) / h;
      const double a = tintA.At(x, y), b2 = tintB.At(x, y);
      double r = (120 + 90 * t + 40 * a) * light, g = (115 + 90 * t + 30 * b2) * light,
             b = (110 + 90 * t - 35 * a) * light;
      for (const Blob& o : blobs) {
        const double d = std::hypot(x - o.x, y - o.y);
        // For a radius of 20 the blend is 1 up to d = 18.5, 0.5 at 19.25 and 0 from 20 on.
        const double edge = std::clamp((o.radius - d) / 1.5, 0.0, 1.0);  // soft over a pixel or two
        if (edge <= 0) continue;
        const double grain = 1 + 0.25 * fine.At(x, y);
        r = r * (1 - edge) + o.r * grain * edge;
        g = g * (1 - edge) + o.g * grain * edge;
        b = b * (1 - edge) + o.b * grain * edge;
      }
      put(x, y, r, g, b);
    }
  return out;
}

// Per pixel of the large scene, 0 .. 1.
std::vector<float> MakeDepth(Depth kind, int w, int h, int margin, int innerW, int frames, std::mt19937& rng) {
  std::vector<float> d(static_cast<size_t>(w) * h);
  if (kind == Depth::Ramped) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        d[static_cast<size_t>(y) * w + x] =
            static_cast<float>(std::clamp(static_cast<double>(x - margin) / std::max(innerW - 1, 1), 0.0, 1.0));
    return d;
  }
  // Tiles at the focal depths, every depth used alike, in shuffled order.
  const int tile = std::max(8, innerW / 8);
  const int tx = (w + tile - 1) / tile, ty = (h + tile - 1) / tile;
  std::vector<float> levels(static_cast<size_t>(tx) * ty);
  const int n = std::max(frames, 1);
  // With n = 3 the levels are 0, 0.5 and 1, the values MakeStack uses as focus, so each tile is
  // sharp in its own frame. A single frame takes 0, which avoids dividing by n - 1 = 0.
  for (size_t i = 0; i < levels.size(); ++i)
    levels[i] = n == 1 ? 0.0f : static_cast<float>(static_cast<double>(i % n) / (n - 1));
  std::shuffle(levels.begin(), levels.end(), rng);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d[static_cast<size_t>(y) * w + x] = levels[static_cast<size_t>(y / tile) * tx + x / tile];
  return d;
}

// The scene blurred at every pixel by the pillbox of that pixel's radius (a mean over the disk, from row
// prefix sums).
std::vector<uint8_t> Blur(const std::vector<uint8_t>& sharp, const std::vector<float>& radius, int w, int h) {
  // One run of w + 1 sums per row and channel; the leading 0 lets p[x1 + 1] - p[x0] give the sum
  // over x0 .. x1 even when x0 is 0.
  std::vector<uint32_t> prefix(static_cast<size_t>(w + 1) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int ch = 0; ch < 3; ++ch) {
      uint32_t* p = prefix.data() + (static_cast<size_t>(y) * 3 + ch) * (w + 1);
      p[0] = 0;
      for (int x = 0; x < w; ++x) p[x + 1] = p[x] + sharp[(static_cast<size_t>(y) * w + x) * 3 + ch];
    }
  std::vector<uint8_t> out(sharp.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const double r = static_cast<double>(radius[i]);
      if (r < 0.5) {
        std::memcpy(&out[i * 3], &sharp[i * 3], 3);
        continue;
      }
      const int ri = static_cast<int>(r);
      uint64_t sum[3] = {0, 0, 0};
      uint64_t count = 0;
      for (int dy = -ri; dy <= ri; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= h) continue;
        // Half the disk's width in this row. For r = 2.5 it is 2, 2 and 1 at dy = 0, 1 and 2,
        // which makes 5 + 10 + 6 = 21 pixels.
        const int hw = static_cast<int>(std::sqrt(std::max(0.0, r * r - static_cast<double>(dy) * dy)));
        const int x0 = std::max(0, x - hw), x1 = std::min(w - 1, x + hw);
        for (int ch = 0; ch < 3; ++ch) {
          const uint32_t* p = prefix.data() + (static_cast<size_t>(yy) * 3 + ch) * (w + 1);
          sum[ch] += p[x1 + 1] - p[x0];
        }
        count += static_cast<uint64_t>(x1 - x0 + 1);
      }
      // Row dy = 0 is always in bounds, so count is at least 1; adding half of it rounds the mean.
      // A disk cut by the border has a smaller count, so the edges do not darken.
      for (int ch = 0; ch < 3; ++ch) out[i * 3 + ch] = static_cast<uint8_t>((sum[ch] + count / 2) / count);
    }
  return out;
}

// Bilinear sample of a packed 3-byte image.
void Sample(const std::vector<uint8_t>& img, int w, int h, double x, double y, uint8_t* out) {
  // Stopping short of w - 1 and h - 1 keeps the ix + 1 and iy + 1 reads inside; positions outside
  // take the edge colour.
  x = std::clamp(x, 0.0, w - 1.001);
  y = std::clamp(y, 0.0, h - 1.001);
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const double fx = x - ix, fy = y - iy;
  for (int ch = 0; ch < 3; ++ch) {
    auto v = [&](int cx, int cy) { return static_cast<double>(img[(static_cast<size_t>(cy) * w + cx) * 3 + ch]); };
    const double top = v(ix, iy) * (1 - fx) + v(ix + 1, iy) * fx;
    const double bottom = v(ix, iy + 1) * (1 - fx) + v(ix + 1, iy + 1) * fx;
    out[ch] = ToByte(top * (1 - fy) + bottom * fy);
  }
}

}  // namespace

// The pointers lead into the frames' own rows and hold only while the stack lives and those rows
// are not reallocated.
std::vector<const uint8_t*> Stack::Bits() const {
  std::vector<const uint8_t*> b;
  for (const Image& f : frames) b.push_back(f.rows.data());
  return b;
}

std::string Name(Scene s) { return s == Scene::Noise ? "noise" : s == Scene::Edges ? "edges" : "photo"; }
std::string Name(Depth d) { return d == Depth::Even ? "even" : "ramped"; }

Stack MakeStack(const StackSpec& spec) {
  std::mt19937 rng(spec.seed);
  const int w = spec.width, h = spec.height, n = std::max(spec.frames, 1);
  const double diagonal = std::hypot(w, h);
  const double maxRadius = spec.maxRadius > 0 ? spec.maxRadius : std::max(2.0, diagonal / 320.0);
  const double steps = n - 1;
  // Allows for the shift, plus scale and turn acting at half the diagonal. For 480 x 360 and 6
  // frames with 0.45 pixels, 0.0006 and 0.03 degrees a frame it is 5 * (0.45 + 0.18 + 0.157) =
  // 3.9.
  const double drift = steps * (std::fabs(spec.shiftPerFrame) + std::fabs(spec.scalePerFrame) * diagonal / 2 +
                                std::fabs(spec.degreesPerFrame) * kPi / 180 * diagonal / 2);
  // Blur and drift must both find scene outside the frame. With a radius of 4 and a drift of 3.9
  // the margin is 8 + 4 = 12, so a 480 x 360 frame needs a 504 x 384 scene.
  const int margin = static_cast<int>(std::ceil(maxRadius + drift)) + 4;
  const int lw = w + 2 * margin, lh = h + 2 * margin;
  const std::vector<uint8_t> sharp = MakeScene(spec.scene, lw, lh, rng);
  const std::vector<float> depth = MakeDepth(spec.depth, lw, lh, margin, w, n, rng);

  Stack s;
  auto blank = [&] {
    Image img;
    img.width = w;
    img.height = h;
    img.rows.assign(img.Stride() * h, 0);
    return img;
  };
  s.truth = blank();
  s.depth.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Truth and depth are cut without any pose, so they line up with the last frame, not with
      // the first when the frames drift.
      const size_t li = static_cast<size_t>(y + margin) * lw + x + margin;
      std::memcpy(s.truth.Row(y) + 3 * static_cast<size_t>(x), &sharp[li * 3], 3);
      s.depth[static_cast<size_t>(y) * w + x] = depth[li];
    }
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  std::vector<float> radius(depth.size());
  for (int i = 0; i < n; ++i) {
    const double focus = n == 1 ? 0.0 : i / steps;
    for (size_t k = 0; k < depth.size(); ++k) radius[k] = static_cast<float>(maxRadius * std::fabs(static_cast<double>(depth[k]) - focus));
    const std::vector<uint8_t> blurred = Blur(sharp, radius, lw, lh);
    const double k = n - 1 - i;  // steps from the last frame
    // The last frame has k = 0, so it lands on whole scene pixels and sampling does not soften it;
    // the first frame is the farthest off.
    Pose pose{k * spec.shiftPerFrame, -0.5 * k * spec.shiftPerFrame, 1 + k * spec.scalePerFrame,
              k * spec.degreesPerFrame * kPi / 180};
    const double cs = std::cos(pose.angle) * pose.scale, sn = std::sin(pose.angle) * pose.scale;
    Image f = blank();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double px = x - cx, py = y - cy;
        const double sx = cs * px - sn * py + cx + pose.dx + margin;
        const double sy = sn * px + cs * py + cy + pose.dy + margin;
        Sample(blurred, lw, lh, sx, sy, f.Row(y) + 3 * static_cast<size_t>(x));
      }
    s.frames.push_back(std::move(f));
    s.poses.push_back(pose);
  }
  return s;
}

// The size is taken from a, so b must not be smaller. Identical images give a fixed 99, as an
// error of 0 has no logarithm, and 0 is returned when the inset leaves no pixels. A mean squared
// error of 1 gives 48.1 dB.
double Psnr(const Image& a, const Image& b, int inset) {
  double sum = 0;
  uint64_t count = 0;
  for (int y = inset; y < a.height - inset; ++y)
    for (int x = inset; x < a.width - inset; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const double d = static_cast<double>(a.Row(y)[3 * x + ch]) - b.Row(y)[3 * x + ch];
        sum += d * d;
        ++count;
      }
  if (!count) return 0;
  const double mse = sum / static_cast<double>(count);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Averages over 8 x 8 windows that start every 4 pixels and so overlap by half. Identical images
// give 1; the result is 0 when no window fits inside the inset.
double Ssim(const Image& a, const Image& b, int inset) {
  auto grey = [](const Image& img, int x, int y) {
    const uint8_t* p = img.Row(y) + 3 * static_cast<size_t>(x);
    return (p[0] + p[1] + p[2]) / 3.0;
  };
  // These keep the quotient defined in black or flat windows, where the means or variances are 0.
  constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  int windows = 0;
  for (int y0 = inset; y0 + 8 <= a.height - inset; y0 += 4)
    for (int x0 = inset; x0 + 8 <= a.width - inset; x0 += 4) {
      double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          ma += grey(a, x, y);
          mb += grey(b, x, y);
        }
      ma /= 64;
      mb /= 64;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          const double da = grey(a, x, y) - ma, db = grey(b, x, y) - mb;
          va += da * da;
          vb += db * db;
          cov += da * db;
        }
      va /= 63;
      vb /= 63;
      cov /= 63;
      total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
    }
  return windows ? total / windows : 0;
}

// The vector starts zeroed, so the header fields not set here stay 0, the compression among them,
// which means uncompressed BI_RGB. memcpy stores the machine's byte order, and the format is
// little-endian.
std::vector<uint8_t> ToDib(const Image& image) {
  std::vector<uint8_t> dib(40 + image.rows.size());
  uint8_t* header = dib.data();
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(header + at, &v, 4); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(image.width));
  put32(8, static_cast<uint32_t>(image.height));
  const uint16_t planes = 1, bits = 24;
  std::memcpy(header + 12, &planes, 2);
  std::memcpy(header + 14, &bits, 2);
  put32(20, static_cast<uint32_t>(image.rows.size()));
  std::copy(image.rows.begin(), image.rows.end(), dib.begin() + 40);
  return dib;
}

Image FromDib(const void* dib) {
  const auto* p = static_cast<const uint8_t*>(dib);
  uint32_t size, clrUsed;
  int32_t width, height;
  uint16_t bits;
  std::memcpy(&size, p, 4);
  std::memcpy(&width, p + 4, 4);
  std::memcpy(&height, p + 8, 4);
  std::memcpy(&bits, p + 14, 2);
  std::memcpy(&clrUsed, p + 32, 4);
  Image img;
  img.width = width;
  // A negative height marks a top-down DIB. The sign is dropped and the rows are copied in stored
  // order either way.
  img.height = std::abs(height);
  img.rows.assign(img.Stride() * img.height, 0);
  if (bits != 24 && bits != 32) return img;
  const size_t bytes = bits / 8;
  // The source stride follows its own depth, apart from that of img: 5 pixels at 24 bits take 15
  // bytes, rounded up to 16. At 32 bits the copy leaves out each pixel's fourth byte.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) >> 3) & ~size_t{3};
  const uint8_t* rows = p + size + (bits <= 8 ? 4 * clrUsed : 0);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < width; ++x) std::memcpy(img.Row(y) + 3 * static_cast<size_t>(x), rows + stride * y + bytes * x, 3);
  return img;
}

}  // namespace edf::testing
