/*
 * Builds synthetic focus stacks: a sharp scene with a known depth map is painted, blurred per
 * pixel by its distance from each frame's focus, and resampled into noisy, slightly moved frames.
 * MakeKindStack drives it all: a scene painter fills three oversized float planes and the depth,
 * Blur makes wider and wider copies, and Cubic weights sample them at the shifted positions. One
 * generator seeded from the spec feeds the steps in a fixed order, so adding or moving a random
 * draw changes everything drawn after it. Draws stay on the calling thread; parallel bodies only
 * read shared state and write their own rows or strips.
 */
#include "stacks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace bench {
namespace {

using edf::testing::Image;
using edf::testing::Pose;
using edf::testing::Stack;

constexpr double kPi = 3.14159265358979323846;

// Rows y0 .. h - 1 shared out over the machine's threads (at most 8: the peer's threads are not ours).
void ParallelRows(int h, const std::function<void(int y)>& body) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
  // thread.
  const int n = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t)
    threads.emplace_back([&, t] {
      // Rows are interleaved, so costly regions are spread over the threads: with n = 4, thread 1
      // takes rows 1, 5, 9 and so on. The body runs concurrently and must not write anything
      // another row reads or writes.
      for (int y = t; y < h; y += n) body(y);
    });
  // The bodies capture the caller's locals by reference, so no thread may outlive this call.
  for (std::thread& t : threads) t.join();
}

// Three float planes (red, green, blue) of w x h.
struct Planes {
  int w = 0, h = 0;
  std::vector<float> c[3];
  Planes(int width, int height) : w(width), h(height) {
    for (auto& p : c) p.assign(static_cast<size_t>(w) * h, 0.0f);
  }
  // Row-major index; the cast comes before the multiplication so that large images do not overflow
  // int.
  size_t At(int x, int y) const { return static_cast<size_t>(y) * w + x; }
};

// Gradient noise on a lattice turned by its own angle, with a quintic fade: one octave.
class Octave {
 public:
  // The constructor does all the random drawing; At only reads, so many threads can share one
  // octave.
  Octave(double period, std::mt19937& rng) : period_(period) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double a = u(rng) * 2 * kPi;
    // Dividing the rotation by the period puts lattice points that many pixels apart. The random
    // angle keeps the lattices of different octaves from lining up.
    c_ = std::cos(a) / period;
    s_ = std::sin(a) / period;
    ox_ = u(rng) * 1000;
    oy_ = u(rng) * 1000;
    for (auto& g : grad_) {
      const double t = u(rng) * 2 * kPi;
      g[0] = static_cast<float>(std::cos(t));
      g[1] = static_cast<float>(std::sin(t));
    }
    // A shuffled identity table holds each value 0 .. 255 once, so its entries are valid indices
    // into both tables.
    for (int i = 0; i < 256; ++i) perm_[i] = static_cast<uint8_t>(i);
    std::shuffle(perm_, perm_ + 256, rng);
  }
  // About -0.7 .. 0.7.
  double At(double x, double y) const {
    const double u = x * c_ - y * s_ + ox_, v = x * s_ + y * c_ + oy_;
    const double fu = std::floor(u), fv = std::floor(v);
    const int iu = static_cast<int>(fu), iv = static_cast<int>(fv);
    const double du = u - fu, dv = v - fv;
    auto dot = [&](int cu, int cv, double px, double py) {
      // Masking with 255 also wraps negative lattice coordinates into range, so the pattern
      // repeats every 256 cells along a lattice axis.
      const auto& g = grad_[perm_[(perm_[cu & 255] + cv) & 255]];
      return static_cast<double>(g[0]) * px + static_cast<double>(g[1]) * py;
    };
    // The fade has zero first and second derivatives at 0 and 1, which hides the cell borders.
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double a = dot(iu, iv, du, dv), b = dot(iu + 1, iv, du - 1, dv);
    const double c = dot(iu, iv + 1, du, dv - 1), d = dot(iu + 1, iv + 1, du - 1, dv - 1);
    const double sx = fade(du), sy = fade(dv);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
  }
  double period() const { return period_; }

 private:
  double period_, c_, s_, ox_, oy_;
  float grad_[256][2];
  uint8_t perm_[256];
};

// A sum of octaves from `finest` to `coarsest` periods, each amplitude period^slope.
class Fractal {
 public:
  Fractal(double finest, double coarsest, double slope, std::mt19937& rng) {
    double total = 0;
    // Periods grow by a factor of 1.7: 1.2 to 12 gives 1.2, 2.04, 3.47, 5.90 and 10.02, five
    // octaves. The small tolerance keeps a last period that rounding has pushed just past the
    // limit.
    for (double p = finest; p <= coarsest * 1.0001; p *= 1.7) {
      octaves_.emplace_back(p, rng);
      weights_.push_back(std::pow(p, slope));
      total += weights_.back();
    }
    // With weights summing to 1, the mix stays within the range of a single octave however many
    // there are.
    for (double& w : weights_) w /= total;
  }
  double At(double x, double y) const {
    double v = 0;
    for (size_t i = 0; i < octaves_.size(); ++i) v += weights_[i] * octaves_[i].At(x, y);
    return v;
  }

 private:
  std::vector<Octave> octaves_;
  std::vector<double> weights_;
};

// The edges may be given in falling order to get a ramp from 1 down to 0: with e0 = 10.8 and e1 =
// 9.2, x = 10.8 gives 0, 10 gives 0.5 and 9.2 gives 1. Equal edges would divide by zero.
double Smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A depth map of gentle rolling hills and a tilt, spread to 0 .. 1.
std::vector<float> RollingDepth(int w, int h, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  struct Bump {
    double x, y, r, a;
  };
  std::vector<Bump> bumps(7);
  // Braced initialisers are evaluated left to right, so the order of these draws is fixed; as
  // function arguments it would not be.
  for (Bump& b : bumps) b = {u(rng) * w, u(rng) * h, (0.15 + 0.3 * u(rng)) * std::max(w, h), u(rng) * 2 - 1};
  const double tx = u(rng) - 0.5, ty = u(rng) - 0.5;
  std::vector<float> d(static_cast<size_t>(w) * h);
  ParallelRows(h, [&](int y) {
    for (int x = 0; x < w; ++x) {
      double v = tx * x / w + ty * y / h;
      for (const Bump& b : bumps) {
        const double dx = (x - b.x) / b.r, dy = (y - b.y) / b.r;
        v += b.a * std::exp(-(dx * dx + dy * dy));
      }
      d[static_cast<size_t>(y) * w + x] = static_cast<float>(v);
    }
  });
  const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
  // The lower limit on the span keeps a flat map from dividing zero by zero.
  const float a = *lo, span = std::max(*hi - *lo, 1e-6f);
  for (float& v : d) v = (v - a) / span;
  return d;
}

void TextureScene(Planes& s, std::vector<float>& depth, std::mt19937& rng) {
  const int w = s.w, h = s.h;
  // Three fractals mixed into the channels, so that colour varies at every scale too.
  Fractal f0(1.2, 90, 0.1, rng), f1(1.5, 70, 0.05, rng), f2(2.0, 120, 0.15, rng);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double mix[3][3];
  for (auto& row : mix)
    for (double& m : row) m = u(rng);
  ParallelRows(h, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const double a = f0.At(x, y), b = f1.At(x, y), c = f2.At(x, y);
      for (int ch = 0; ch < 3; ++ch) {
        // The random mix gives each channel its own blend of the fractals, and the product term
        // adds colour that is not a plain sum of them. Values may leave 0 .. 255 here;
        // MakeKindStack clips them.
        const double v = 125 + 150 * (a + 0.6 * mix[ch][0] * b + 0.5 * mix[ch][1] * c) + 20 * mix[ch][2] * a * b * 8;
        s.c[ch][s.At(x, y)] = static_cast<float>(v);
      }
    }
  });
  depth = RollingDepth(w, h, rng);
}

void PhotoScene(Planes& s, std::vector<float>& depth, std::mt19937& rng) {
  const int w = s.w, h = s.h;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Fractal broad(40, 600, 1.0, rng), grain(1.2, 12, 0.2, rng), tint(80, 500, 1.0, rng);
  struct Shape {
    double x, y, rx, ry, angle, col[3], soft, texture;
    int kind;  // 0 ellipse, 1 box, 2 triangle-like wedge
    double ca, sa, reach;
  };
  const double side = std::min(w, h);
  std::vector<Shape> shapes(40);
  for (Shape& o : shapes) {
    o.x = u(rng) * w;
    o.y = u(rng) * h;
    o.rx = (0.02 + 0.12 * u(rng)) * side;
    o.ry = o.rx * (0.4 + 0.9 * u(rng));
    o.angle = u(rng) * kPi;
    for (double& c : o.col) c = 25 + 220 * u(rng);
    // About half the shapes get a nearly hard edge, the others a soft one of 3 to 9 pixels, so the
    // scene holds both sharp and gradual contours.
    o.soft = u(rng) < 0.5 ? 0.6 : 3 + 6 * u(rng);
    o.texture = u(rng) < 0.6 ? 10 + 40 * u(rng) : 0;
    o.kind = static_cast<int>(u(rng) * 3);
    o.ca = std::cos(o.angle);
    o.sa = std::sin(o.angle);
    // Half-size of the square around the centre in which the shape is evaluated at all; it is a
    // cheap test made before the rotation and the noise lookup.
    o.reach = 1.5 * std::max(o.rx, o.ry) + o.soft + 2;
  }
  ParallelRows(h, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const double t = tint.At(x, y);
      const double sky = static_cast<double>(y) / h;
      // Green and blue read the broad noise a few pixels aside, so the channels are related but
      // not identical, and the tint pushes red and blue in opposite directions.
      double c[3] = {70 + 120 * sky + 140 * broad.At(x, y) + 60 * t, 90 + 80 * sky + 120 * broad.At(x + 7, y),
                     150 - 60 * sky + 100 * broad.At(x, y + 9) - 50 * t};
      const double g = grain.At(x, y);
      for (double& v : c) v += 14 * g;
      // Shapes are composited in list order, so later ones cover earlier ones.
      for (const Shape& o : shapes) {
        const double dx = x - o.x, dy = y - o.y;
        if (std::fabs(dx) > o.reach || std::fabs(dy) > o.reach) continue;
        // Turns the offset into the shape's own axes, where rx and ry apply.
        const double px = dx * o.ca + dy * o.sa, py = -dx * o.sa + dy * o.ca;
        double inside;  // signed distance, positive inside, roughly in pixels
        if (o.kind == 0) {
          // This is a scaled radius rather than a true distance: with half-axes 20 and 10, a point
          // halfway out has r = 0.5 and gets 5.
          const double r = std::hypot(px / o.rx, py / o.ry);
          inside = (1 - r) * std::min(o.rx, o.ry);
        } else if (o.kind == 1) {
          inside = std::min(o.rx - std::fabs(px), o.ry - std::fabs(py));
        } else {
          // The half-height falls by half a pixel per pixel along px. With rx = 20 and ry = 10 it
          // runs from 20 at px = -20 to 0 at px = 20, which makes the wedge.
          inside = std::min(o.ry - std::fabs(py) - 0.5 * px, o.rx - std::fabs(px));
        }
        const double a = Smoothstep(-o.soft, o.soft, inside);
        if (a <= 0) continue;
        // Scaled coordinates make the grain finer than the background's, and the offset by the
        // centre gives shapes different pieces of it.
        const double tex = o.texture * grain.At(x * 1.9 + o.x, y * 1.9 + o.y);
        for (int ch = 0; ch < 3; ++ch) c[ch] = c[ch] * (1 - a) + (o.col[ch] + tex) * a;
      }
      for (int ch = 0; ch < 3; ++ch) s.c[ch][s.At(x, y)] = static_cast<float>(c[ch]);
    }
  });
  // A tilted plane (far at the top) with a hill.
  const double bx = u(rng) * w, by = u(rng) * h, br = 0.35 * std::max(w, h);
  depth.assign(static_cast<size_t>(w) * h, 0);
  ParallelRows(h, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x - bx) / br, dy = (y - by) / br;
      depth[static_cast<size_t>(y) * w + x] =
          static_cast<float>(0.75 * y / h + 0.15 * x / w + 0.4 * std::exp(-(dx * dx + dy * dy)));
    }
  });
  const auto [lo, hi] = std::minmax_element(depth.begin(), depth.end());
  // Depth must end in 0 .. 1, the range the frames' focus positions span; a larger value would ask
  // for more blur than MakeKindStack prepares.
  const float a = *lo, span = std::max(*hi - *lo, 1e-6f);
  for (float& v : depth) v = (v - a) / span;
}

void MicroscopeScene(Planes& s, std::vector<float>& depth, std::mt19937& rng) {
  const int w = s.w, h = s.h;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Fractal ground(3, 200, 0.8, rng), granules(1.1, 5, 0.1, rng);
  const double side = std::min(w, h);
  // Bright field: a pale ground with faint structure, in a smooth slope of depth.
  depth.assign(static_cast<size_t>(w) * h, 0);
  ParallelRows(h, [&](int y) {
    for (int x = 0; x < w; ++x) {
      const double g = ground.At(x, y);
      s.c[0][s.At(x, y)] = static_cast<float>(222 + 30 * g);
      s.c[1][s.At(x, y)] = static_cast<float>(214 + 30 * g);
      s.c[2][s.At(x, y)] = static_cast<float>(200 + 34 * g);
      depth[static_cast<size_t>(y) * w + x] = static_cast<float>(0.45 + 0.1 * static_cast<double>(x) / w);
    }
  });
  // Cells: a stained body with a darker rim and a nucleus, granular inside; each at its own depth.
  const int cells = static_cast<int>(260.0 * w * h / (1632.0 * 1224.0));
  // Runs on one thread because cells overlap, each blends over what is already there, and the
  // generator is drawn from inside the loop.
  for (int k = 0; k < cells; ++k) {
    const double cx = u(rng) * w, cy = u(rng) * h, r = (0.006 + 0.02 * u(rng)) * side;
    const double d = u(rng);
    const double hue = u(rng);
    const double body[3] = {150 + 60 * hue, 90 + 50 * u(rng), 170 - 60 * hue};
    const double nx = cx + (u(rng) - 0.5) * r * 0.6, ny = cy + (u(rng) - 0.5) * r * 0.6, nr = r * (0.3 + 0.2 * u(rng));
    const int x0 = std::max(0, static_cast<int>(cx - r - 2)), x1 = std::min(w - 1, static_cast<int>(cx + r + 2));
    const int y0 = std::max(0, static_cast<int>(cy - r - 2)), y1 = std::min(h - 1, static_cast<int>(cy + r + 2));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double dist = std::hypot(x - cx, y - cy);
        // Falling edges: full cover inside r - 0.8, none beyond r + 0.8.
        const double a = Smoothstep(r + 0.8, r - 0.8, dist);
        if (a <= 0) continue;
        // Darkening starts at 70% of the radius and reaches 35% at the edge.
        const double rim = Smoothstep(r * 0.7, r, dist) * 0.35;
        const double nucleus = Smoothstep(nr + 1, nr - 1, std::hypot(x - nx, y - ny));
        const double gr = 1 + 0.3 * granules.At(x + k * 13.0, y);
        const size_t i = s.At(x, y);
        for (int ch = 0; ch < 3; ++ch) {
          const double v = body[ch] * gr * (1 - rim) * (1 - 0.55 * nucleus);
          s.c[ch][i] = static_cast<float>(static_cast<double>(s.c[ch][i]) * (1 - a) + v * a);
        }
        // Depth is switched, not blended: a mixed value would put the edge at a depth where
        // neither the cell nor the ground lies.
        if (a > 0.5) depth[i] = static_cast<float>(d);
      }
  }
  // Filaments: thin dark curves, each at its own depth.
  const int filaments = static_cast<int>(50.0 * w * h / (1632.0 * 1224.0));
  for (int k = 0; k < filaments; ++k) {
    const double x0 = u(rng) * w, y0 = u(rng) * h, len = (0.05 + 0.25 * u(rng)) * side;
    // Scaling by the length limits the whole turn to 1.5 radians either way, for short and long
    // filaments alike.
    const double a0 = u(rng) * 2 * kPi, bend = (u(rng) - 0.5) * 3 / len;
    const double width = 0.6 + 1.4 * u(rng), d = u(rng);
    const double col[3] = {60 + 60 * u(rng), 40 + 40 * u(rng), 50 + 80 * u(rng)};
    double x = x0, y = y0, a = a0;
    for (double t = 0; t < len; t += 0.5) {
      x += 0.5 * std::cos(a);
      y += 0.5 * std::sin(a);
      a += bend * 0.5;
      // The stamp reaches past width + 0.7 wherever the point falls within its pixel, so the soft
      // edge is not cut off.
      const int r = static_cast<int>(width) + 2;
      for (int yy = static_cast<int>(y) - r; yy <= static_cast<int>(y) + r; ++yy)
        for (int xx = static_cast<int>(x) - r; xx <= static_cast<int>(x) + r; ++xx) {
          // A filament may start near the border and run out of the image.
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          const double cover = Smoothstep(width + 0.7, width - 0.7, std::hypot(xx - x, yy - y));
          if (cover <= 0) continue;
          const size_t i = s.At(xx, yy);
          // The darker of what is there and the filament: strokes overlap without banding.
          for (int ch = 0; ch < 3; ++ch)
            s.c[ch][i] = std::min(s.c[ch][i], static_cast<float>(static_cast<double>(s.c[ch][i]) * (1 - cover) + col[ch] * cover));
          if (cover > 0.5) depth[i] = static_cast<float>(d);
        }
    }
  }
}

// One pass of a separable filter along rows or columns, edges clamped.
void GaussPass(const std::vector<float>& in, std::vector<float>& out, int w, int h, bool rows,
               const std::vector<float>& k) {
  // The kernel must have an odd length, centred on r. The input and output must be different
  // vectors, since neighbours are read after a pixel has been written.
  const int r = static_cast<int>(k.size()) / 2;
  ParallelRows(h, [&](int y) {
    float* o = out.data() + static_cast<size_t>(y) * w;
    if (rows) {
      const float* src = in.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int j = -r; j <= r; ++j) sum += k[j + r] * src[std::clamp(x + j, 0, w - 1)];
        o[x] = sum;
      }
    } else {
      for (int x = 0; x < w; ++x) o[x] = 0;
      // The column filter adds up whole source rows instead of walking down each column, which
      // keeps memory access sequential.
      for (int j = -r; j <= r; ++j) {
        const float* src = in.data() + static_cast<size_t>(std::clamp(y + j, 0, h - 1)) * w;
        const float kj = k[j + r];
        for (int x = 0; x < w; ++x) o[x] += kj * src[x];
      }
    }
  });
}

// A box of width 2r + 1 along rows or columns by running sums, edges clamped.
void BoxPass(const std::vector<float>& in, std::vector<float>& out, int w, int h, bool rows, int r) {
  const float norm = 1.0f / static_cast<float>(2 * r + 1);
  if (rows) {
    ParallelRows(h, [&](int y) {
      const float* src = in.data() + static_cast<size_t>(y) * w;
      float* o = out.data() + static_cast<size_t>(y) * w;
      // The sum is kept in double so that rounding does not build up noticeably along a row.
      double sum = 0;
      for (int j = -r; j <= r; ++j) sum += static_cast<double>(src[std::clamp(j, 0, w - 1)]);
      for (int x = 0; x < w; ++x) {
        o[x] = static_cast<float>(sum) * norm;
        // Slides the window: the sample entering on the right is added, the one leaving on the
        // left removed, both clamped. For 1, 2, 3 with r = 1 the sums are 4, 6 and 8. The cost
        // does not depend on r.
        sum += static_cast<double>(src[std::min(x + r + 1, w - 1)] - src[std::max(x - r, 0)]);
      }
    });
  } else {
    // Columns in strips of 64, so that each thread reads whole cache lines.
    const int strips = (w + 63) / 64;
    // Here a "row" of ParallelRows is a strip. The strips cover disjoint columns, so threads write
    // to the same output rows without touching the same pixels; a width of 130 gives three strips,
    // the last two columns wide.
    ParallelRows(strips, [&](int s) {
      const int xa = s * 64, xb = std::min(w, xa + 64);
      std::vector<double> sum(static_cast<size_t>(xb - xa), 0.0);
      for (int j = -r; j <= r; ++j) {
        const float* src = in.data() + static_cast<size_t>(std::clamp(j, 0, h - 1)) * w;
        for (int x = xa; x < xb; ++x) sum[x - xa] += static_cast<double>(src[x]);
      }
      for (int y = 0; y < h; ++y) {
        const float* add = in.data() + static_cast<size_t>(std::min(y + r + 1, h - 1)) * w;
        const float* sub = in.data() + static_cast<size_t>(std::max(y - r, 0)) * w;
        float* o = out.data() + static_cast<size_t>(y) * w;
        for (int x = xa; x < xb; ++x) {
          o[x] = static_cast<float>(sum[x - xa]) * norm;
          sum[x - xa] += static_cast<double>(add[x] - sub[x]);
        }
      }
    });
  }
}

// Blurs a plane in place by about sigma; returns the variance actually added.
double Blur(std::vector<float>& p, std::vector<float>& tmp, int w, int h, double sigma) {
  if (sigma <= 2.5) {
    // Three sigmas to each side hold nearly all of the Gaussian's weight.
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> k(2 * r + 1);
    double sum = 0, var = 0;
    for (int j = -r; j <= r; ++j) {
      k[j + r] = static_cast<float>(std::exp(-0.5 * j * j / (sigma * sigma)));
      sum += static_cast<double>(k[j + r]);
    }
    for (int j = -r; j <= r; ++j) {
      k[j + r] = static_cast<float>(static_cast<double>(k[j + r]) / sum);
      // Variance of the sampled, cut-off kernel along one axis, which differs from sigma squared
      // when the kernel is narrow.
      var += static_cast<double>(k[j + r]) * j * j;
    }
    GaussPass(p, tmp, w, h, true, k);
    GaussPass(tmp, p, w, h, false, k);
    return var;
  }
  // Three boxes: each of width 2r + 1 adds ((2r + 1)^2 - 1) / 12.
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  for (int pass = 0; pass < 3; ++pass) {
    // Rows go into tmp and columns come back into p, so the result ends up in p after each pass.
    BoxPass(p, tmp, w, h, true, r);
    BoxPass(tmp, p, w, h, false, r);
  }
  return 3.0 * ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12.0;
}

// Keys' cubic weights for a fraction t.
void Cubic(double t, double k[4]) {
  const double a = -0.5;
  auto f = [&](double x) {
    x = std::fabs(x);
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0.0;
  };
  // Weights for the samples at -1, 0, 1 and 2 from the floor; they sum to 1. For t = 0 they are 0,
  // 1, 0, 0, and for t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625. The negative ones can
  // overshoot the input range.
  k[0] = f(t + 1);
  k[1] = f(t);
  k[2] = f(1 - t);
  k[3] = f(2 - t);
}

// Rounds first and clamps before narrowing, so overshoot saturates instead of wrapping round.
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

const char* KindName(Kind k) {
  // Any value other than Texture and Photo is named as the last kind.
  return k == Kind::Texture ? "texture" : k == Kind::Photo ? "photo" : "microscope";
}

Stack MakeKindStack(const KindSpec& spec) {
  // The same spec gives the same stack with a given standard library; the distributions and the
  // shuffle may differ between libraries.
  std::mt19937 rng(spec.seed * 7919u + static_cast<uint32_t>(spec.kind) * 104729u);
  const int w = spec.width, h = spec.height, n = std::max(spec.frames, 1);
  const double diagonal = std::hypot(w, h);
  // The defocus one depth range away: about 1/400 of the diagonal (5 px at 2 MP, 12 at 12 MP).
  const double maxSigma = diagonal / 400.0;
  // Drift per frame: sub-pixel shift, scale and turn, different in x and y.
  const double shiftX = spec.drift ? 0.37 : 0, shiftY = spec.drift ? -0.23 : 0;
  const double scale = spec.drift ? 0.0006 : 0, degrees = spec.drift ? 0.03 : 0;
  // Bounds how far a corner of the first frame moves: the shift, plus scale and turn acting at
  // half the diagonal, times the number of steps.
  const double driftPx =
      (n - 1) * (std::hypot(shiftX, shiftY) + scale * diagonal / 2 + degrees * kPi / 180 * diagonal / 2);
  // The scene is painted with a border, so that blur and drift take in real content at the frame
  // edges. For 1632 x 1224 and 20 drifting frames: 3 * 5.1 + 30.05 rounds up to 46, plus 8 makes
  // 54.
  const int margin = static_cast<int>(std::ceil(3 * maxSigma + driftPx)) + 8;
  const int lw = w + 2 * margin, lh = h + 2 * margin;

  Planes sharp(lw, lh);
  std::vector<float> depth;
  if (spec.kind == Kind::Texture) TextureScene(sharp, depth, rng);
  else if (spec.kind == Kind::Photo) PhotoScene(sharp, depth, rng);
  else MicroscopeScene(sharp, depth, rng);
  // Clipping before the truth and the blur are made gives both the same values, and it keeps 255 *
  // 256 = 65280 within uint16_t.
  for (auto& p : sharp.c)
    for (float& v : p) v = std::clamp(v, 0.0f, 255.0f);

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
      // Truth and depth are cut straight from the scene without resampling. They line up with the
      // last frame, whose pose is the identity.
      const size_t li = sharp.At(x + margin, y + margin);
      uint8_t* d = s.truth.Row(y) + 3 * static_cast<size_t>(x);
      // Image bytes are stored blue, green, red, while the planes run red, green, blue.
      d[0] = ToByte(sharp.c[2][li]);
      d[1] = ToByte(sharp.c[1][li]);
      d[2] = ToByte(sharp.c[0][li]);
      s.depth[static_cast<size_t>(y) * w + x] = depth[li];
    }

  std::normal_distribution<double> noise(0.0, 1.0);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  // Blur levels of growing width, made once for all frames; each pixel of a frame takes the two levels about
  // its own width, kept in 1/256 of a grey step.
  const size_t cells = static_cast<size_t>(lw) * lh;
  // One full-size plane per frame and channel, indexed i * 3 + ch, so memory grows with the number
  // of frames: 6 bytes per scene pixel and frame.
  std::vector<std::vector<uint16_t>> blurred(static_cast<size_t>(n) * 3);
  // Focus runs evenly from 0 at the first frame to 1 at the last; a single frame would divide by
  // zero and focuses at 0.
  auto focusOf = [&](int i) { return n == 1 ? 0.0 : static_cast<double>(i) / (n - 1); };
  const double top = maxSigma;
  for (int i = 0; i < n; ++i) {
    for (int ch = 0; ch < 3; ++ch) {
      auto& b = blurred[static_cast<size_t>(i) * 3 + ch];
      b.resize(cells);
      // Filled with the sharp scene first, because a pixel exactly in focus has width 0 and is
      // skipped by the level loop below.
      for (size_t k = 0; k < cells; ++k) b[k] = static_cast<uint16_t>(std::lround(static_cast<double>(sharp.c[ch][k]) * 256));
    }
  }
  {
    std::vector<float> level[3], previous[3], tmp(cells);
    for (int ch = 0; ch < 3; ++ch) level[ch] = sharp.c[ch];
    double variance = 0, lastSigma = 0;
    while (lastSigma < top) {
      const double target = std::max(0.35, lastSigma * 1.3);
      // Variances of successive blurs add, so the next blur needs only the difference. The lower
      // limit keeps the square root real and the step above zero.
      const double step = std::sqrt(std::max(target * target - variance, 0.01));
      double added = 0;
      for (int ch = 0; ch < 3; ++ch) {
        previous[ch] = level[ch];
        added = Blur(level[ch], tmp, lw, lh, step);
      }
      // Adds up what Blur reports, not what was asked for: a step of 0.35 yields a variance of
      // about 0.033, not 0.1225. Using the target would mislabel the widths and misplace the
      // interpolation.
      variance += added;
      const double nowSigma = std::sqrt(variance);
      ParallelRows(lh, [&](int y) {
        for (int i = 0; i < n; ++i)
          for (int x = 0; x < lw; ++x) {
            const size_t k = static_cast<size_t>(y) * lw + x;
            const double sg = maxSigma * std::fabs(static_cast<double>(depth[k]) - focusOf(i));
            // The levels form adjoining half-open ranges, so a given width falls into just one of
            // them. The loop runs until they reach maxSigma, the largest width possible with depth
            // and focus both in 0 .. 1.
            if (sg <= lastSigma || sg > nowSigma) continue;
            // Position between the two levels: a width of 2.2 between 2.0 and 2.5 gives 0.4, so
            // 60% of the narrower one and 40% of the wider.
            const double t = (sg - lastSigma) / (nowSigma - lastSigma);
            for (int ch = 0; ch < 3; ++ch) {
              const double v = static_cast<double>(previous[ch][k]) * (1 - t) + static_cast<double>(level[ch][k]) * t;
              blurred[static_cast<size_t>(i) * 3 + ch][k] = static_cast<uint16_t>(std::clamp(std::lround(v * 256), 0L, 65535L));
            }
          }
      });
      lastSigma = nowSigma;
    }
  }
  for (int i = 0; i < n; ++i) {
    const double k = n - 1 - i;  // steps from the last frame
    // Drift is counted back from the last frame. Of three frames, the first has k = 2 and gets a
    // shift of 0.74 and -0.46, a scale of 1.0012 and a turn of 0.06 degrees.
    const Pose pose{k * shiftX, k * shiftY, 1 + k * scale, k * degrees * kPi / 180};
    const double cs = std::cos(pose.angle) * pose.scale, sn = std::sin(pose.angle) * pose.scale;
    Image f = blank();
    std::vector<double> frameNoise(static_cast<size_t>(w) * h * 3);
    // Drawn before the threads start, so the noise does not depend on their number or timing.
    for (double& v : frameNoise) v = 1.2 * noise(rng);
    ParallelRows(h, [&](int y) {
      for (int x = 0; x < w; ++x) {
        const double px = x - cx, py = y - cy;
        // The pose maps a frame pixel to its place in the truth image, turning and scaling about
        // the image centre; the margin then leads into the larger scene.
        const double sx = cs * px - sn * py + cx + pose.dx + margin;
        const double sy = sn * px + cs * py + cy + pose.dy + margin;
        const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
        double kx[4], ky[4];
        Cubic(sx - ix, kx);
        Cubic(sy - iy, ky);
        uint8_t* d = f.Row(y) + 3 * static_cast<size_t>(x);
        for (int ch = 0; ch < 3; ++ch) {
          double v = 0;
          for (int j = 0; j < 4; ++j) {
            const uint16_t* row = blurred[static_cast<size_t>(i) * 3 + ch].data() +
                                  static_cast<size_t>(std::clamp(iy - 1 + j, 0, lh - 1)) * lw;
            double r = 0;
            // Dividing by 256 undoes the fixed-point scale; the clamps keep the four-sample window
            // inside the scene.
            for (int q = 0; q < 4; ++q) r += kx[q] * row[std::clamp(ix - 1 + q, 0, lw - 1)] / 256.0;
            v += ky[j] * r;
          }
          d[2 - ch] = ToByte(v + frameNoise[(static_cast<size_t>(y) * w + x) * 3 + ch]);
        }
      }
    });
    s.frames.push_back(std::move(f));
    // Poses and frames share the same index.
    s.poses.push_back(pose);
  }
  return s;
}

}  // namespace bench
