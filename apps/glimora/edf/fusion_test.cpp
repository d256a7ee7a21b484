// The fusion run on synthetic stacks with known ground truth, frames in memory and files, every method.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "edf/align.h"
#include "edf/context.h"
#include "edf/depthmap.h"
#include "edf/edf.h"
#include "edf/run.h"
#include "edf/testing/recorder.h"
#include "edf/testing/synthetic.h"
#include "picfile/picfile.h"

namespace edf {
namespace {

using testing::Call;
using testing::Image;
using testing::Recorder;
using testing::Scene;
using testing::Stack;
using testing::StackSpec;

EdfParams Defaults(uint32_t method) {
  if (method == EdfMethodDepthMap) return {3, 5, 250, 750, 5, 30};
  if (method == EdfMethodSpatialWeighted) return {0, 0, 0, 0, 0, 30};
  return {100, 100, 100, 0, 0, 30};
}

Image Blank(const Image& like) {
  Image out;
  out.width = like.width;
  out.height = like.height;
  out.rows.assign(like.rows.size(), 0);
  return out;
}

struct Fused {
  Image image;
  std::vector<Call> calls;
  std::vector<Call> ends;
};

Fused FuseFrames(const Stack& s, uint32_t mode, const EdfParams& p) {
  Recorder r;
  Fused f{Blank(s.truth), {}, {}};
  const auto bits = s.Bits();
  EdfRunFlag = 1;
  EdfRunFrames(bits.data(), bits.size(), f.image.width, f.image.height, f.image.rows.data(), mode, p,
               &Recorder::Callback, r.UserData());
  f.calls = r.Calls();
  f.ends = r.Ends();
  return f;
}

Stack MakeStack(Scene scene, testing::Depth depth, int frames = 6, uint32_t seed = 1) {
  StackSpec spec;
  spec.scene = scene;
  spec.depth = depth;
  spec.width = 240;
  spec.height = 180;
  spec.frames = frames;
  spec.maxRadius = 6;
  spec.seed = seed;
  return testing::MakeStack(spec);
}

double BestFrame(const Stack& s) {
  double best = 0;
  for (const Image& f : s.frames) best = std::max(best, testing::Psnr(f, s.truth, 8));
  return best;
}

TEST(EdfRun, FramesRunReportsItsProgressCallForCall) {
  const Stack s = MakeStack(Scene::Photo, testing::Depth::Ramped, 4);
  const Fused f = FuseFrames(s, EdfModeWord(EdfMethodPyramidMax, EdfAlignShiftScale), Defaults(0));
  std::vector<Call> want;
  auto progress = [&](int p) { want.push_back({p, 0, 0, 0}); };
  progress(2);
  for (int i = 0; i < 4; ++i) {
    want.push_back({EdfFrameTaken, static_cast<uint64_t>(i), 0, 0});
    progress(i * 16 / 4 + 2);
  }
  for (int p : {20, 30, 30, 46, 62, 78, 100}) progress(p);
  want.push_back({EdfDone, reinterpret_cast<uint64_t>(f.image.rows.data()), 0, 0});
  EXPECT_EQ(f.calls, want);
  EXPECT_EQ(f.calls.back().width, 240u);
  EXPECT_EQ(f.calls.back().height, 180);
}

// Each method against the sharpest single frame, on every kind of scene and depth (method 2 registering
// through the image-processing library). Methods 2 and 3 sharpen their result in the frequency domain and 3
// also stretches its contrast, so they are held to the structure (SSIM), the pyramids to PSNR.
TEST(EdfRun, FusionIsSharperThanAnyFrameOnEveryScene) {
  for (Scene scene : {Scene::Noise, Scene::Edges, Scene::Photo})
    for (auto depth : {testing::Depth::Even, testing::Depth::Ramped}) {
      const Stack s = MakeStack(scene, depth);
      const double best = BestFrame(s);
      double bestSsim = 0;
      for (const Image& f : s.frames) bestSsim = std::max(bestSsim, testing::Ssim(f, s.truth, 8));
      const std::string name = testing::Name(scene) + "/" + testing::Name(depth);
      for (uint32_t m : {EdfMethodPyramidMax, EdfMethodPyramidWeighted, EdfMethodSpatialWeighted, EdfMethodDepthMap}) {
        const Fused f = FuseFrames(s, EdfModeWord(m, EdfAlignNone), Defaults(m));
        ASSERT_EQ(f.ends.size(), 1u);
        ASSERT_EQ(f.ends[0].code, EdfDone) << name;
        const double psnr = testing::Psnr(f.image, s.truth, 8), ssim = testing::Ssim(f.image, s.truth, 8);
        if (m == EdfMethodDepthMap || m == EdfMethodSpatialWeighted)
          EXPECT_GT(ssim, bestSsim) << name << " method " << m;
        else
          EXPECT_GT(psnr, best + 2) << name << " method " << m;
      }
    }
}

// Fine colour texture in focus at a different depth in every column: the strongest detail is chosen over
// each cell's neighbourhood, not cell by cell, so the fused texture comes out close to the truth rather than
// speckled with blurred frames' cells.
TEST(EdfRun, FineTextureIsNotSpeckled) {
  const Stack s = MakeStack(Scene::Noise, testing::Depth::Ramped, 6, 3);
  const double psnr = testing::Psnr(FuseFrames(s, EdfModeWord(0, EdfAlignNone), Defaults(0)).image, s.truth, 8);
  EXPECT_GT(psnr, BestFrame(s) + 15);  // cell by cell: 6 dB above
}

// The fused image keeps the scene's level: the steps that leave 1/16 of a grey step (the pyramid's output,
// the weighted mean) or a fraction of one (the depth map's blend) round. Truncated, they came out darker by
// 0.32 (method 0), 2.6 (method 1) and 0.16 (method 3) steps on average on this stack; rounded, what is left
// (0.04, 0.04, 0.00) is the clipping at black and white of detail each method keeps or blurs.
TEST(EdfRun, FusedImageKeepsTheLevelOfTheScene) {
  const Stack s = MakeStack(Scene::Photo, testing::Depth::Ramped, 6, 5);
  const struct {
    uint32_t method;
    EdfParams params;
    double bound;
  } cases[] = {{EdfMethodPyramidMax, Defaults(0), 0.2},
               {EdfMethodPyramidWeighted, Defaults(1), 0.2},
               {EdfMethodDepthMap, {2, 0, 250, 1000, 0, 30}, 0.08}};  // the blend neither sharpened nor stretched
  for (const auto& k : cases) {
    const Image f = FuseFrames(s, EdfModeWord(k.method, EdfAlignNone), k.params).image;
    double bias = 0;
    for (size_t i = 0; i < f.rows.size(); ++i) bias += static_cast<double>(f.rows[i]) - s.truth.rows[i];
    bias /= static_cast<double>(f.rows.size());
    EXPECT_LT(std::fabs(bias), k.bound) << "method " << k.method;
  }
}

// Detail of a grey step or two, sharp in one frame and flat in the other, is taken from the sharp one
// wherever it is: measured in whole grey steps its activity was 0 in both frames at most cells, and the
// tie kept the first frame's flat grey there.
TEST(EdfRun, FaintDetailIsTakenFromTheFrameThatHasIt) {
  Stack s;
  s.truth.width = 96;
  s.truth.height = 72;
  s.truth.rows.assign(s.truth.Stride() * s.truth.height, 0);
  Image flat = s.truth;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> step(-1, 1);
  for (int y = 0; y < s.truth.height; ++y)
    for (int x = 0; x < 3 * s.truth.width; ++x) {
      s.truth.Row(y)[x] = static_cast<uint8_t>(128 + step(rng));
      flat.Row(y)[x] = 128;
    }
  s.frames = {flat, s.truth};
  const Image fused = FuseFrames(s, EdfModeWord(EdfMethodPyramidMax, EdfAlignNone), Defaults(0)).image;
  EXPECT_EQ(fused.rows, s.truth.rows);  // in whole steps: 57 dB, the flat frame 50
}

// Fine colour texture sharp in one frame of eight; the others blurred the more the farther they are from it,
// and every frame with sensor noise of about a step. The weighted average keeps the sharp frame's detail and
// averages the noise: weighed by the activity itself rather than its cube, the seven blurred frames came
// into the mean with their noise and what is left of their detail, and took most of the finest contrast away.
TEST(EdfRun, WeightedAverageKeepsTheDetailOfTheOneSharpFrame) {
  const Stack texture = MakeStack(Scene::Noise, testing::Depth::Even, 1, 9);
  Stack s;
  s.truth = texture.truth;
  const int w = s.truth.width, h = s.truth.height;
  std::mt19937 rng(4);
  std::normal_distribution<double> noise(0.0, 1.2);
  constexpr int kSharp = 5;
  for (int i = 0; i < 8; ++i) {
    std::vector<double> v(3 * static_cast<size_t>(w) * h), t(v.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) v[static_cast<size_t>(y) * 3 * w + x] = s.truth.Row(y)[x];
    // 3 x 3 box means, one more for every frame farther from the sharp one, edges clamped.
    for (int pass = 0; pass < std::abs(i - kSharp); ++pass) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int ch = 0; ch < 3; ++ch) {
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                const size_t at = static_cast<size_t>(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1);
                sum += v[at * 3 + ch];
              }
            t[(static_cast<size_t>(y) * w + x) * 3 + ch] = sum / 9;
          }
      v.swap(t);
    }
    Image f = s.truth;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) {
        const double n = noise(rng);
        const long b = std::lround(v[static_cast<size_t>(y) * 3 * w + x] + n);
        f.Row(y)[x] = static_cast<uint8_t>(std::clamp(b, 0L, 255L));
      }
    s.frames.push_back(std::move(f));
  }
  const double sharp = testing::Psnr(s.frames[kSharp], s.truth, 8);
  const Image fused = FuseFrames(s, EdfModeWord(EdfMethodPyramidWeighted, EdfAlignNone), Defaults(1)).image;
  // 0.9 dB below; weighed by the activity, 12 below, by its square 2.8.
  EXPECT_GT(testing::Psnr(fused, s.truth, 8), sharp - 2.0);
}

TEST(EdfRun, IdenticalImagesComeBackAsTheyWere) {
  Stack s = MakeStack(Scene::Edges, testing::Depth::Even, 3);
  for (Image& f : s.frames) f = s.truth;
  const Fused max = FuseFrames(s, EdfModeWord(EdfMethodPyramidMax, EdfAlignNone), Defaults(0));
  EXPECT_EQ(max.image.rows, s.truth.rows);
  const Fused weighted = FuseFrames(s, EdfModeWord(EdfMethodPyramidWeighted, EdfAlignNone), Defaults(1));
  EXPECT_EQ(weighted.image.rows, s.truth.rows);
  // Detail Clarity scales the output: 50 gives half of every byte, rounded.
  EdfParams half = Defaults(0);
  half.param0 = 50;
  const Fused dim = FuseFrames(s, EdfModeWord(EdfMethodPyramidMax, EdfAlignNone), half);
  for (int y = 0; y < s.truth.height; y += 7)
    for (int x = 0; x < 3 * s.truth.width; x += 5) ASSERT_EQ(dim.image.Row(y)[x], (s.truth.Row(y)[x] + 1) / 2);
}

TEST(EdfRun, OneImageIsFusedByThePlaneMethodsAndRefusedByTheWeightedAverage) {
  Stack s = MakeStack(Scene::Photo, testing::Depth::Ramped, 1);
  for (uint32_t m : {0u, 1u, 3u, 7u}) {
    for (uint32_t a : {EdfAlignNone, EdfAlignShiftScaleRotate}) {
      const Fused f = FuseFrames(s, EdfModeWord(m, a), Defaults(m));
      ASSERT_EQ(f.ends.size(), 1u) << m;
      EXPECT_EQ(f.ends[0].code, EdfDone) << m;
      if (m == EdfMethodPyramidMax || m == 7u) {
        EXPECT_EQ(f.image.rows, s.frames[0].rows) << m;
      }
    }
  }
  const Fused f = FuseFrames(s, EdfModeWord(EdfMethodSpatialWeighted, EdfAlignNone), Defaults(2));
  ASSERT_EQ(f.ends.size(), 1u);
  EXPECT_EQ(f.ends[0].code, EdfNothingRegistered);
}

TEST(EdfRun, RefusesWhatItCannotHold) {
  const Stack s = MakeStack(Scene::Noise, testing::Depth::Even, 2);
  std::vector<const uint8_t*> many(257, s.frames[0].rows.data());
  Image out = Blank(s.truth);
  struct Case {
    uint32_t mode;
    size_t count;
    int32_t code;
  } cases[] = {
      {EdfModeWord(EdfMethodDepthMap, 0), 257, EdfTooManyImages},  // the depth index has 8 bits
      {EdfModeWord(EdfMethodPyramidMax, 0), 513, EdfTooManyImages},
      {EdfModeWord(EdfMethodPyramidMax, 0), 0, EdfNothingRegistered},
  };
  many.resize(513, s.frames[0].rows.data());
  for (const Case& c : cases) {
    Recorder r;
    EdfRunFlag = 1;
    EdfRunFrames(many.data(), c.count, out.width, out.height, out.rows.data(), c.mode, Defaults(0), &Recorder::Callback,
                 r.UserData());
    ASSERT_EQ(r.Calls().size(), 1u) << c.count;
    EXPECT_EQ(r.Calls()[0].code, c.code) << c.count;
  }
  Recorder r;
  EdfRunFrames(many.data(), 2, out.width, out.height, nullptr, 0, Defaults(0), &Recorder::Callback, r.UserData());
  ASSERT_EQ(r.Ends().size(), 1u);
  EXPECT_EQ(r.Ends()[0].code, EdfNoMemory);
}

// A cancel while the frames are taken over: one -4 and no result.
TEST(EdfRun, CancelDuringLoadingReportsOnceAndWritesNothing) {
  const Stack s = MakeStack(Scene::Noise, testing::Depth::Even, 4);
  for (uint32_t m : {EdfMethodPyramidMax, EdfMethodDepthMap}) {
    Recorder r;
    r.onCall = [](Recorder&, const Call& c) {
      if (c.code == EdfFrameTaken && c.first == 1) EdfRunFlag = 0;
    };
    Image out = Blank(s.truth);
    const auto bits = s.Bits();
    EdfRunFlag = 1;
    EdfRunFrames(bits.data(), bits.size(), out.width, out.height, out.rows.data(), EdfModeWord(m, 0), Defaults(m),
                 &Recorder::Callback, r.UserData());
    ASSERT_EQ(r.Ends().size(), 1u);
    EXPECT_EQ(r.Ends()[0].code, EdfCancelled);
    EXPECT_EQ(r.Calls().back().code, EdfCancelled);
    EXPECT_EQ(r.Count(EdfFrameTaken), 2);
    EXPECT_TRUE(std::all_of(out.rows.begin(), out.rows.end(), [](uint8_t b) { return b == 0; }));
  }
}

// ---- registration

struct Aligned {
  std::vector<Registration> found;
  std::vector<std::vector<uint32_t>> before, after;
};

Aligned Align(const Stack& s, int mode) {
  Aligned a;
  EdfFusionContext c;
  EdfRunFlag = 1;
  const int n = static_cast<int>(s.frames.size());
  EXPECT_TRUE(EdfSetupContext(c, s.truth.width, s.truth.height, n));
  for (int i = 0; i < n; ++i) EXPECT_TRUE(EdfStorePlane(c, i, s.frames[i].rows.data()));
  c.planeCount = n;
  auto planes = [&] {
    std::vector<std::vector<uint32_t>> p;
    for (int i = 0; i < n; ++i) {
      const uint32_t* q = c.store.AcquireImage(i);
      p.emplace_back(q, q + c.PaddedCells());
    }
    return p;
  };
  a.before = planes();
  EXPECT_TRUE(EdfAlign(c, mode, 30, &a.found));
  a.after = planes();
  return a;
}

// Four frames drifting by 2 columns and 1 row per frame.
StackSpec Drifting(int width, int height) {
  StackSpec spec;
  spec.width = width;
  spec.height = height;
  spec.frames = 4;
  spec.maxRadius = 4;
  spec.shiftPerFrame = 2;
  return spec;
}

TEST(EdfAlign, FindsTheShiftAndRotationBetweenFrames) {
  StackSpec spec = Drifting(320, 240);
  const Stack shifted = testing::MakeStack(spec);
  const Aligned a = Align(shifted, EdfAlignShiftScale);
  for (int i = 1; i < 4; ++i) {
    // Frame i shows the scene 2 columns left of frame i - 1 and one row further.
    EXPECT_NEAR(a.found[i].dx, -2, 0.1) << i;
    EXPECT_NEAR(a.found[i].dy, 1, 0.1) << i;
  }
  // The angle search rotates to the nearest cell, which leaves angles below about half a pixel at the edge
  // of the compared circle unseen: the turn is measured on a frame large enough to resolve it.
  spec.width = 640;
  spec.height = 480;
  spec.degreesPerFrame = 0.5;
  const Stack turned = testing::MakeStack(spec);
  const Aligned b = Align(turned, EdfAlignShiftScaleRotate);
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(b.found[i].angle * 180 / 3.14159265358979, -0.5, 0.1) << i;
    EXPECT_NEAR(b.found[i].dx, -2, 0.1) << i;
    EXPECT_NEAR(b.found[i].dy, 1, 0.1) << i;
  }
  // Aligned, the drifting stack fuses far better than without, not far from one that never moved (the
  // warps interpolate).
  spec.shiftPerFrame = spec.degreesPerFrame = 0;
  const Stack still = testing::MakeStack(spec);
  const double steady = testing::Psnr(FuseFrames(still, 0, Defaults(0)).image, still.truth, 16);
  const double drifting = testing::Psnr(FuseFrames(turned, 0, Defaults(0)).image, turned.truth, 16);
  const double aligned =
      testing::Psnr(FuseFrames(turned, EdfModeWord(0, EdfAlignShiftScaleRotate), Defaults(0)).image, turned.truth, 16);
  EXPECT_GT(aligned, drifting + 5);
  EXPECT_GT(aligned, steady - 16.8);  // the still stack fuses to 58 dB; bilinear warps: 18.3 dB below
}

// A drift of scale or turn below one step of the coarse search (a pixel at the edge) is still measured, so
// that it does not add up over a long stack.
TEST(EdfAlign, MeasuresScaleAndTurnBelowTheCoarseStep) {
  StackSpec spec = Drifting(640, 480);
  spec.scalePerFrame = 0.001;  // the coarse step at this size is 0.3 %
  const Aligned a = Align(testing::MakeStack(spec), EdfAlignShiftScale);
  spec.degreesPerFrame = 0.15;  // 0.4 px at the edge of the compared circle
  const Aligned b = Align(testing::MakeStack(spec), EdfAlignShiftScaleRotate);
  for (int i = 1; i < 4; ++i) {
    const double scale = (1 + (i - 1) * spec.scalePerFrame) / (1 + i * spec.scalePerFrame);
    EXPECT_NEAR(a.found[i].scale, scale, 0.0003) << i;
    EXPECT_NEAR(b.found[i].scale, scale, 0.0003) << i;
    EXPECT_NEAR(b.found[i].angle * 180 / 3.14159265358979, -0.15, 0.03) << i;
    EXPECT_NEAR(a.found[i].dx, -2, 0.1) << i;
    EXPECT_NEAR(b.found[i].dy, 1, 0.1) << i;
  }
}

// The largest distance, over a grid of the image, between where a pair's found transform maps a pixel of
// the earlier frame into the later one and where the frames' true poses put it.
double PairError(const Stack& s, const Registration& r, int i, int wp, int hp, int margin) {
  const int w = s.truth.width, h = s.truth.height;
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const testing::Pose &a = s.poses[i - 1], &b = s.poses[i];
  double worst = 0;
  for (int y = 0; y < h; y += 8)
    for (int x = 0; x < w; x += 8) {
      // The scene point of the earlier frame's pixel, and the later frame's pixel that shows it.
      const double px = x - cx, py = y - cy;
      const double ca = std::cos(a.angle) * a.scale, sa = std::sin(a.angle) * a.scale;
      const double qx = ca * px - sa * py + a.dx - b.dx, qy = sa * px + ca * py + a.dy - b.dy;
      const double cb = std::cos(-b.angle) / b.scale, sb = std::sin(-b.angle) / b.scale;
      const double tx = cb * qx - sb * qy + cx, ty = sb * qx + cb * qy + cy;
      // The engine's: (P - d - H) turned back by the angle over the scale, plane coordinates P = p + margin.
      const double ux = x + margin - r.dx - wp / 2, uy = y + margin - r.dy - hp / 2;
      const double rs = static_cast<double>(r.scale);
      const double c = std::cos(r.angle) / rs, sn = std::sin(r.angle) / rs;
      const double fx = ux * c + uy * sn + wp / 2 - margin, fy = uy * c - ux * sn + hp / 2 - margin;
      worst = std::max(worst, std::hypot(fx - tx, fy - ty));
    }
  return worst;
}

// Drifts that no whole pixel describes, of shift, scale and turn per frame: every pair is measured to a
// fraction of a pixel, so nothing adds up over the stack.
TEST(EdfAlign, MeasuresEveryPairToAFractionOfAPixel) {
  struct Case {
    double shift, scale, degrees;
    int mode;
  } cases[] = {{0.6, 0, 0, EdfAlignShiftScale},
               {0.35, 0.0008, 0, EdfAlignShiftScale},
               {0.45, 0.0006, 0.12, EdfAlignShiftScaleRotate}};
  for (const Case& k : cases) {
    StackSpec spec = Drifting(480, 360);
    spec.shiftPerFrame = k.shift;
    spec.scalePerFrame = k.scale;
    spec.degreesPerFrame = k.degrees;
    const Stack s = testing::MakeStack(spec);
    const Aligned a = Align(s, k.mode);
    const int wp = NiceSize(480), hp = NiceSize(360);
    const int margin = std::min((wp - 480) / 2, (hp - 360) / 2);
    for (int i = 1; i < 4; ++i) EXPECT_LT(PairError(s, a.found[i], i, wp, hp, margin), 0.15) << k.shift << " " << i;
  }
}

// An image whose padded plane is far wider than it (520 columns in 576) has a wide mirrored border: the pairs
// are measured on the image itself, whose content moves the other way from the border's.
TEST(EdfAlign, MeasuresPairsOnTheImageNotItsMirroredBorder) {
  for (int mode : {EdfAlignShiftScale, EdfAlignShiftScaleRotate}) {
    StackSpec spec = Drifting(520, 390);
    spec.shiftPerFrame = 0.35;
    spec.scalePerFrame = 0.0008;
    spec.degreesPerFrame = mode == EdfAlignShiftScaleRotate ? 0.08 : 0;
    const Stack s = testing::MakeStack(spec);
    const Aligned a = Align(s, mode);
    const int wp = NiceSize(520), hp = NiceSize(390);
    const int margin = std::min((wp - 520) / 2, (hp - 390) / 2);
    for (int i = 1; i < 4; ++i) {
      const double scale = (1 + (3 - i) * spec.scalePerFrame) / (1 + (4 - i) * spec.scalePerFrame);
      EXPECT_NEAR(a.found[i].scale, scale, 0.0002) << mode << " " << i;
      EXPECT_LT(PairError(s, a.found[i], i, wp, hp, margin), 0.15) << mode << " " << i;
    }
  }
}

// Where only one side of a pair is sharp (a depth ramp), a turn about the centre moves that side as a shift
// would: the turn and the shift are found together, not one after the other.
TEST(EdfAlign, FindsTurnAndShiftTogetherWhereOneSideIsSharp) {
  StackSpec spec = Drifting(1152, 864);
  spec.frames = 8;
  spec.maxRadius = 0;
  spec.scalePerFrame = 0.0005;
  spec.degreesPerFrame = 0.05;
  spec.seed = 7;
  const Stack s = testing::MakeStack(spec);
  const Aligned a = Align(s, EdfAlignShiftScaleRotate);
  const int wp = NiceSize(1152), hp = NiceSize(864);
  const int margin = std::min((wp - 1152) / 2, (hp - 864) / 2);
  // One parameter at a time, the first pair ended 1.3 px off at its worst.
  for (int i = 1; i < 8; ++i) EXPECT_LT(PairError(s, a.found[i], i, wp, hp, margin), 0.25) << i;
}

TEST(EdfAlign, IdenticalImagesAreNotMoved) {
  Stack s = MakeStack(Scene::Photo, testing::Depth::Ramped, 3);
  for (Image& f : s.frames) f = s.frames[2];
  for (int mode : {EdfAlignShiftScale, EdfAlignShiftScaleRotate}) {
    const Aligned a = Align(s, mode);
    for (int i = 1; i < 3; ++i) {
      EXPECT_EQ(a.found[i].dx, 0);
      EXPECT_EQ(a.found[i].dy, 0);
      EXPECT_EQ(a.found[i].scale, 1.0f);
      EXPECT_EQ(a.found[i].angle, 0.0);
    }
    EXPECT_EQ(a.before, a.after) << mode;
  }
}

// One scene at known brightness ratios: every frame comes back at the last frame's level, in every channel,
// within half a step (gains kept coarse or tables truncated leave the darker frames a step or more low).
TEST(EdfAlign, BalancesBrightnessTowardsTheLastImage) {
  Stack s = MakeStack(Scene::Photo, testing::Depth::Ramped, 5);
  const int eighths[] = {4, 5, 7, 8, 6};  // the last is the reference; none saturates once balanced
  for (int i = 0; i < 5; ++i) {
    s.frames[i] = s.truth;
    for (uint8_t& b : s.frames[i].rows) b = static_cast<uint8_t>(b * eighths[i] / 8);
  }
  const Aligned a = Align(s, EdfAlignShiftScale);
  auto mean = [](const std::vector<uint32_t>& p, int ch) {
    double sum = 0;
    for (uint32_t c : p) sum += CellByte(c, ch);
    return sum / static_cast<double>(p.size());
  };
  for (int ch = 0; ch < 3; ++ch) {
    const double reference = mean(a.after[4], ch);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(mean(a.after[i], ch), reference, 0.5) << "frame " << i << ", channel " << ch;
  }
  EXPECT_EQ(a.after[4], a.before[4]);
}

// The warps take the cells inside by the vector form; at every width (a single cell, edges that wrap) their
// bytes are those of the plain form.
TEST(EdfAlign, WarpsGiveTheBytesOfThePlainFormAtEveryWidth) {
  EdfRunFlag = 1;
  std::mt19937 random(11);
  struct Move {
    int dx, dy;
    double scale, angle;
  };
  for (int w = 1; w <= 40; ++w) {
    EdfFusionContext c;
    ASSERT_TRUE(EdfSetupContext(c, w, 1 + w % 7, 1));
    std::vector<uint32_t> plane(c.PaddedCells());
    for (uint32_t& cell : plane) cell = static_cast<uint32_t>(random()) & 0x1FFFFFFFu;
    const Move moves[] = {{0, 0, 1.0, 0.004}, {1, -1, 0.9993, -0.0021}, {2, 1, 1.0007, 0.3}, {-w, 3, 1.05, -1.2}};
    for (const Move& m : moves) {
      std::vector<uint32_t> simd = plane, plain = plane, scratch(plane.size());
      EdfWarpRotate(c, simd.data(), scratch.data(), m.dx, m.dy, m.scale, m.angle, true);
      EdfWarpRotate(c, plain.data(), scratch.data(), m.dx, m.dy, m.scale, m.angle, false);
      ASSERT_EQ(simd, plain) << "width " << w << ", angle " << m.angle;
      simd = plain = plane;
      EdfWarpShiftScale(c, simd.data(), scratch.data(), m.dx + 0.3, m.dy - 0.6, m.scale, true);
      EdfWarpShiftScale(c, plain.data(), scratch.data(), m.dx + 0.3, m.dy - 0.6, m.scale, false);
      ASSERT_EQ(simd, plain) << "width " << w << ", scale " << m.scale;
    }
    EdfTeardown(c);
  }
}

// A plane taken over from an image, warped there and back by both warps, and read out again.
struct ThereAndBack {
  double dx, dy, scale, degrees;
  bool turn;  // mode 2's warp, else mode 1's (no turn)
};
Image WarpThereAndBack(const Image& image, const ThereAndBack& m) {
  EdfFusionContext c;
  EdfRunFlag = 1;
  EXPECT_TRUE(EdfSetupContext(c, image.width, image.height, 1));
  EXPECT_TRUE(EdfStorePlane(c, 0, image.rows.data()));
  uint32_t* plane = c.store.AcquireImage(0);
  std::vector<uint32_t> scratch(c.PaddedCells());
  if (m.turn) {
    // Back: the shift -M^-1 D, with M the turn over the scale.
    const double a = m.degrees * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
    EdfWarpRotate(c, plane, scratch.data(), m.dx, m.dy, m.scale, a);
    EdfWarpRotate(c, plane, scratch.data(), -m.scale * (ca * m.dx - sa * m.dy), -m.scale * (sa * m.dx + ca * m.dy),
                  1 / m.scale, -a);
  } else {
    EdfWarpShiftScale(c, plane, scratch.data(), m.dx, m.dy, m.scale);
    EdfWarpShiftScale(c, plane, scratch.data(), -m.scale * m.dx, -m.scale * m.dy, 1 / m.scale);
  }
  Image out = Blank(image);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int ch = 0; ch < 3; ++ch)
        out.Row(y)[3 * x + ch] = CellByte(plane[static_cast<size_t>(y + c.margin) * c.paddedWidth + x + c.margin], ch);
  EdfTeardown(c);
  return out;
}

// Sub-pixel moves of the size a stack drifts by, there and back: the finest detail survives and a smooth
// ramp keeps its level (a bilinear filter softens the one by several dB, bytes truncated at each warp darken
// the other by half a step).
TEST(EdfAlign, WarpsThereAndBackKeepFineDetailAndLevel) {
  StackSpec spec;
  spec.scene = Scene::Photo;
  spec.width = 240;
  spec.height = 180;
  spec.frames = 1;
  const Image detail = testing::MakeStack(spec).truth;
  Image ramp = Blank(detail);
  for (int y = 0; y < ramp.height; ++y)
    for (int x = 0; x < ramp.width; ++x)
      for (int ch = 0; ch < 3; ++ch) ramp.Row(y)[3 * x + ch] = static_cast<uint8_t>(40 + (x * (ch + 1) + y) * 150 / 1000);
  const ThereAndBack moves[] = {{0.5, -0.5, 1.0, 0, false},
                                {2.37, -1.61, 1.0042, 0, false},
                                {2.37, -1.61, 1.0042, 0.21, true},
                                {-0.3, 0.45, 0.9991, -0.4, true}};
  for (const ThereAndBack& m : moves) {
    const double psnr = testing::Psnr(WarpThereAndBack(detail, m), detail, 8);
    const Image back = WarpThereAndBack(ramp, m);
    double bias = 0;
    for (size_t i = 0; i < ramp.rows.size(); ++i) bias += static_cast<double>(back.rows[i]) - ramp.rows[i];
    bias /= static_cast<double>(ramp.rows.size());
    EXPECT_GT(psnr, 38) << m.dx << (m.turn ? " turned" : "");  // bilinear: 34.8 .. 37.4
    EXPECT_LT(std::fabs(bias), 0.15) << m.dx << (m.turn ? " turned" : "");  // truncated: -0.45 .. -0.49
  }
}

// Drifting by fractions of a pixel, scale and turn, a stack aligned fuses not far below the same stack never
// moved. Most of the gap is the test frames' own making (each drifting frame is resampled bilinearly); the
// warps add little to it.
TEST(EdfAlign, DriftingStackAlignedLosesLittleToTheWarps) {
  struct Case {
    double shift, scale, degrees;
    uint32_t align;
  } cases[] = {{0.45, 0.0006, 0, EdfAlignShiftScale}, {0.45, 0.0006, 0.12, EdfAlignShiftScaleRotate}};
  for (const Case& k : cases) {
    StackSpec spec = Drifting(480, 360);
    spec.frames = 6;
    spec.shiftPerFrame = 0;
    const Stack still = testing::MakeStack(spec);
    spec.shiftPerFrame = k.shift;
    spec.scalePerFrame = k.scale;
    spec.degreesPerFrame = k.degrees;
    const Stack drifting = testing::MakeStack(spec);
    const double steady = testing::Psnr(FuseFrames(still, 0, Defaults(0)).image, still.truth, 16);
    const double aligned =
        testing::Psnr(FuseFrames(drifting, EdfModeWord(0, k.align), Defaults(0)).image, drifting.truth, 16);
    EXPECT_GT(aligned, steady - 15.5) << "alignment " << k.align;  // bilinear warps: 17.1 and 16.6 dB below
  }
}

// ---- files

class EdfFiles : public ::testing::Test {
 protected:
  std::u16string Write(const Image& img, const std::string& name, int bits = 24) {
    std::vector<uint8_t> dib = testing::ToDib(img);
    if (bits == 8) {
      // A grey copy with its colour table.
      const size_t stride = (static_cast<size_t>(img.width) + 3) & ~size_t{3};
      uint8_t header[40];
      std::copy(dib.begin(), dib.begin() + 40, header);
      header[14] = 8;
      const uint32_t size = static_cast<uint32_t>(stride * img.height);
      std::memcpy(header + 20, &size, 4);
      std::vector<uint8_t> grey(header, header + 40);
      grey.resize(40 + 1024 + stride * img.height, 0);
      for (int i = 0; i < 256; ++i)
        for (int ch = 0; ch < 3; ++ch) grey[40 + 4 * i + ch] = static_cast<uint8_t>(i);
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) grey[40 + 1024 + stride * y + x] = img.Row(y)[3 * x + 1];
      dib = grey;
    }
    const QString path = dir_.filePath(QString::fromStdString(name));
    const std::u16string p = path.toStdU16String();
    PicFileInfo info{};
    EXPECT_EQ(PicFile_Save(p.c_str(), dib.data(), &info), 0) << name;
    return p;
  }
  std::vector<std::u16string> WriteStack(const Stack& s) {
    std::vector<std::u16string> paths;
    for (size_t i = 0; i < s.frames.size(); ++i) paths.push_back(Write(s.frames[i], "f" + std::to_string(i) + ".png"));
    return paths;
  }
  static std::vector<const char16_t*> Pointers(const std::vector<std::u16string>& paths) {
    std::vector<const char16_t*> p;
    for (const auto& s : paths) p.push_back(s.c_str());
    return p;
  }
  QTemporaryDir dir_;
};

// Files and frames of one stack give the same bytes in every method; the result is a DIB the client made,
// with the first file's header.
TEST_F(EdfFiles, FuseLikeTheirFramesInEveryMethod) {
  const Stack s = MakeStack(Scene::Edges, testing::Depth::Ramped, 4);
  const auto paths = WriteStack(s);
  const auto ptrs = Pointers(paths);
  for (uint32_t m : {EdfMethodPyramidMax, EdfMethodPyramidWeighted, EdfMethodSpatialWeighted, EdfMethodDepthMap}) {
    const uint32_t mode = EdfModeWord(m, m == EdfMethodSpatialWeighted ? EdfAlignNone : EdfAlignShiftScale);
    const Fused frames = FuseFrames(s, mode, Defaults(m));
    Recorder r;
    EdfRunFlag = 1;
    EdfRunFiles(ptrs.data(), ptrs.size(), mode, Defaults(m), &Recorder::Callback, r.UserData());
    ASSERT_EQ(r.Ends().size(), 1u) << m;
    ASSERT_EQ(r.Ends()[0].code, EdfDone) << m;
    ASSERT_EQ(r.Count(EdfRequestResult), 1) << m;
    ASSERT_EQ(r.Results().size(), 1u);
    EXPECT_EQ(r.Ends()[0].first, reinterpret_cast<uint64_t>(r.Results()[0]));
    const Image fused = testing::FromDib(r.Results()[0]);
    EXPECT_EQ(fused.width, 240);
    EXPECT_EQ(fused.rows, frames.image.rows) << m;
    EXPECT_GT(testing::Psnr(fused, s.truth, 8), BestFrame(s)) << m;
    EXPECT_EQ(r.Calls().back().code, EdfDone);
    EXPECT_EQ(r.Calls()[r.Calls().size() - 2].code, EdfRequestResult);
  }
}

TEST_F(EdfFiles, ReportTheFileThatCannotBeUsed) {
  const Stack s = MakeStack(Scene::Noise, testing::Depth::Even, 4);
  auto paths = WriteStack(s);
  Image small = s.truth;
  small.width = 200;
  small.rows.assign(small.Stride() * small.height, 90);
  const std::u16string other = Write(small, "small.png"), grey = Write(s.truth, "grey.bmp", 8),
                       missing = dir_.filePath("none.png").toStdU16String();
  struct Case {
    std::u16string* slot;
    std::u16string replacement;
    int32_t code;
    uint64_t first;
  } cases[] = {
      {&paths[2], missing, EdfCannotOpen, 2}, {&paths[0], missing, EdfCannotOpen, 0},
      {&paths[1], other, EdfSizeDiffers, 1},  {&paths[3], other, EdfSizeDiffers, 3},
      {&paths[3], grey, EdfNot24Bits, 0},     {&paths[0], grey, EdfNot24Bits, 0},
  };
  for (const Case& c : cases)
    for (uint32_t m : {EdfMethodPyramidMax, EdfMethodSpatialWeighted}) {
      const std::u16string kept = *c.slot;
      *c.slot = c.replacement;
      const auto ptrs = Pointers(paths);
      Recorder r;
      EdfRunFlag = 1;
      EdfRunFiles(ptrs.data(), ptrs.size(), EdfModeWord(m, 0), Defaults(m), &Recorder::Callback, r.UserData());
      *c.slot = kept;
      ASSERT_EQ(r.Ends().size(), 1u);
      EXPECT_EQ(r.Ends()[0].code, c.code) << m;
      EXPECT_EQ(r.Ends()[0].first, c.first) << m;
      EXPECT_EQ(r.Count(EdfRequestResult), 0);
    }
}

TEST_F(EdfFiles, NoResultBufferEndsWithOutOfMemory) {
  const Stack s = MakeStack(Scene::Photo, testing::Depth::Even, 3);
  const auto paths = WriteStack(s);
  const auto ptrs = Pointers(paths);
  for (uint32_t m : {EdfMethodPyramidMax, EdfMethodSpatialWeighted}) {
    Recorder r;
    r.giveResult = false;
    EdfRunFlag = 1;
    EdfRunFiles(ptrs.data(), ptrs.size(), EdfModeWord(m, 0), Defaults(m), &Recorder::Callback, r.UserData());
    ASSERT_EQ(r.Ends().size(), 1u);
    EXPECT_EQ(r.Ends()[0].code, EdfNoMemory);
    EXPECT_EQ(r.Count(EdfRequestResult), 1);
  }
}

// ---- depth map

TEST(EdfDepthMap, FollowsTheTrueDepth) {
  const Stack s = MakeStack(Scene::Photo, testing::Depth::Ramped, 6);
  EdfFusionContext c;
  c.precreateTransforms = true;
  EdfRunFlag = 1;
  ASSERT_TRUE(EdfSetupContext(c, 240, 180, 6));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(EdfStorePlane(c, i, s.frames[i].rows.data()));
  c.planeCount = 6;
  ASSERT_EQ(EdfFusePlanes(c, EdfMethodDepthMap, EdfAlignNone, Defaults(3)), 0);
  const uint32_t* depth = c.store.AcquireWork(kDepthMap);
  int close = 0, total = 0;
  for (int y = 8; y < 172; ++y)
    for (int x = 8; x < 232; ++x) {
      const uint32_t d = depth[static_cast<size_t>(y + c.margin) * c.paddedWidth + x + c.margin];
      ASSERT_TRUE(d & kDepthDefined);
      const double index = (d & kDepthValue) / 256.0;
      const double truth = static_cast<double>(s.depth[static_cast<size_t>(y) * 240 + x]) * 5;
      close += std::abs(index - truth) <= 1.0;
      ++total;
    }
  EXPECT_GT(close, total * 8 / 10);
}

// Identical frames with a black patch, neither sharpened (Highpass Filter 1000) nor blended apart: Adjust
// Contrast 5 maps each byte b to (b - 2) x 255 / 250 (black 5 / 2 above the darkest well-filled value 0,
// the span 255 - 3 - 2), to the nearest byte. Truncated, it darkened the image by half a step more.
TEST(EdfDepthMap, StretchesTheContrastToTheNearestByte) {
  Stack s = MakeStack(Scene::Photo, testing::Depth::Ramped, 1, 2);
  for (int y = 40; y < 60; ++y) std::fill_n(s.truth.Row(y) + 3 * 50, 3 * 20, uint8_t{0});
  s.frames.assign(3, s.truth);
  const Image f = FuseFrames(s, EdfModeWord(EdfMethodDepthMap, EdfAlignNone), {2, 0, 250, 1000, 5, 30}).image;
  for (int y = 0; y < s.truth.height; ++y)
    for (int x = 0; x < 3 * s.truth.width; ++x) {
      const long want = std::clamp(std::lround((s.truth.Row(y)[x] - 2) * 255.0 / 250.0), 0L, 255L);
      ASSERT_EQ(f.Row(y)[x], want) << x / 3 << "," << y;
    }
}

TEST(EdfDepthMap, RemovesIslandsAndFillsTheHoles) {
  EdfFusionContext c;
  EdfRunFlag = 1;
  ASSERT_TRUE(EdfSetupContext(c, 120, 90, 4));
  c.planeCount = 4;
  uint32_t* d = c.store.AcquireWork(kDepthMap);
  const int wp = c.paddedWidth;
  auto at = [&](int x, int y) -> uint32_t& { return d[static_cast<size_t>(y) * wp + x]; };
  // Left half index 1, right half index 3, with a lone cell of index 0 in the left half, and a hole.
  for (int y = 0; y < c.paddedHeight; ++y)
    for (int x = 0; x < wp; ++x) at(x, y) = kDepthDefined | (x < wp / 2 ? 1u : 3u) << 8;
  at(20, 30) = kDepthDefined | 0u;
  for (int y = 40; y < 50; ++y)
    for (int x = 10; x < 20; ++x) at(x, y) = kDepthUndefined;
  ASSERT_TRUE(EdfRemoveIslands(c, 5));
  EXPECT_EQ(at(20, 30), kDepthUndefined);
  EXPECT_EQ(at(30, 30), kDepthDefined | 1u << 8);
  ASSERT_TRUE(EdfFillDepth(c));
  for (int y = 0; y < c.paddedHeight; ++y)
    for (int x = 0; x < wp; ++x) ASSERT_TRUE(at(x, y) & kDepthDefined) << x << "," << y;
  EXPECT_EQ(at(20, 30), kDepthDefined | 1u << 8);
  EXPECT_EQ(at(15, 45), kDepthDefined | 1u << 8);
  // A map without a defined cell fills with the nearest image.
  for (int y = 0; y < c.paddedHeight; ++y)
    for (int x = 0; x < wp; ++x) at(x, y) = kDepthUndefined;
  ASSERT_TRUE(EdfFillDepth(c));
  for (int y = 0; y < c.paddedHeight; ++y)
    for (int x = 0; x < wp; ++x) ASSERT_EQ(at(x, y), kDepthDefined) << x << "," << y;
}

}  // namespace
}  // namespace edf
