// Glimora's focus-stacking engine against enfuse (after align_image_stack where alignment is on) on stacks
// with known ground truth, in the same run, alternating, each side given the same number of threads
// (enfuse's and align_image_stack's OpenMP threads set to match the band threads and the transform threads).
// Every figure comes with both sides' outputs scored against the truth.
//
// Sections:
//   kinds        stacks made apart from the engine's own test stacks (stacks.h): texture over a rolling depth,
//                a photo-like colour scene and a microscope-like one, 8 frames at 2 and 12 MP, still and
//                drifting (sub-pixel shift, scale and turn per frame; ours with alignment mode 2): PSNR of
//                every method against enfuse's.
//   quality      1 MP, 8 frames of the engine's own test stacks, three scenes x two depths: PSNR and SSIM of
//                methods 0-3 and enfuse.
//   registration drifting stacks (shift + scale, and with rotation): registration error of modes 1 and 2 in
//                pixels and degrees, and the fused quality after ours and after align_image_stack + enfuse.
//   speed        12 MP, 8 frames of a drifting texture stack (stacks.h) from files, method 0 with alignment, 4
//                threads, against align_image_stack + enfuse with 4 threads; rounds alternate which side goes
//                first; both outputs scored.
//   scaling      12 MP, 8 frames: time per phase (load, registration, merge, synthesis, FFT) and peak memory
//                with 0, 2 and 4 band threads, every method.
//   warp         (only by --only) the truth of each kind warped by a drifting stack's transform and back by
//                the engine's warps and a bilinear one: PSNR, what resampling alone costs.
//   --full       every n in 4, 8, 16 (32 at 5 MP) at 1, 5 and 12 MP, methods 0-3, alignment 0-2, with enfuse.
//
// Each run of ours is made in a child process, so its peak resident memory is its own; the plane store it
// used is printed beside it. Ends with "target" lines: every method's PSNR over enfuse's on each stack of
// the kinds section (goal +0.0 dB, the default method +1.0 dB), the best method's PSNR over enfuse's on the
// engine's own stacks (goal +1.0 dB), the speed ratio at 12 MP (goal 5.0), the registration error (goals
// 0.5 px, 0.1 deg) and the peak memory over the plane store (goal 1.0). A section that did not run prints its
// targets as skipped.
//
// Usage: bench_edf [--quick] [--full] [--keep DIR] [--seed N]
//                  [--only kinds|quality|registration|speed|scaling|sweep|checksum|warp]
//                  [--config SLUG] [--bands N] [--align A] [--drift] [--kind K] [--drifting 0|1] [--true-poses]
// --config, --bands and --align narrow the scaling section to one method, thread count and alignment (to
// profile one run); --config also narrows the speed and kinds sections. --drift gives the scaling section the
// speed section's drifting stack. --kind (texture, photo, microscope) and --drifting narrow the kinds section.
// --quick: 1 MP (2 MP in the kinds section) instead of 12 MP. --true-poses: where a run knows the stack's
// poses, its planes are warped by them instead of by what registration found (what registration error costs).
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../common/fair.h"
#include "edf/align.h"
#include "edf/context.h"
#include "edf/depthmap.h"
#include "edf/edf.h"
#include "edf/fft.h"
#include "edf/pyramid.h"
#include "edf/spatial.h"
#include "edf/testing/synthetic.h"
#include "picfile/picfile.h"
#include "stacks.h"

namespace {

namespace fs = std::filesystem;
using edf::testing::Image;
using edf::testing::Stack;
using edf::testing::StackSpec;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct SizeSpec {
  int w, h;
  const char* name;
};
constexpr SizeSpec k1MP{1152, 864, "1MP"}, k5MP{2592, 1944, "5MP"}, k12MP{4000, 3000, "12MP"};

EdfParams Defaults(uint32_t method) {
  if (method == EdfMethodDepthMap) return {3, 5, 250, 750, 5, 30};
  if (method == EdfMethodSpatialWeighted) return {0, 0, 0, 0, 0, 30};
  return {100, 100, 100, 0, 0, 30};
}

// A method with its parameters. Method 3 runs twice: with its defaults, which sharpen and stretch the
// contrast of the result, and with Highpass Filter 1000 and Adjust Contrast 0, which leave the blend as it
// is (the fair one against a ground truth), there with Recover Depthmap 2 and Remove Islands 0, the best mean
// of `--only sweep` (seed 7; --seed shows it holds on other stacks).
struct Config {
  uint32_t method;
  EdfParams params;
  const char* name;
  const char* slug;
};
const Config kConfigs[] = {
    {0, Defaults(0), "method 0", "method0"},
    {1, Defaults(1), "method 1", "method1"},
    {2, Defaults(2), "method 2", "method2"},
    {3, Defaults(3), "method 3", "method3"},
    {3, {2, 0, 250, 1000, 0, 30}, "method 3 (plain blend)", "method3-plain"},
    // The settings sheet's former starting values, for comparison.
    {0, {107, 125, 93, 0, 0, 30}, "method 0 (107/125/93)", "method0-contrast"},
};

long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// ---- one run of ours, in a child process

struct Phases {
  double load = 0, registration = 0, merge = 0, synthesis = 0, fft = 0;
  double Total() const { return load + registration + merge + synthesis + fft; }
};

struct OursResult {
  bool ok = false;
  Phases phases;
  double wallMs = 0;
  long peakKb = 0;        // above the child's resident memory at its start
  double storeMb = 0;     // the planes the run allocated
  int bandThreads = 0;
  double regPx = 0, regWorstPx = 0, regDeg = 0;  // registration error (alignment runs on poses)
};

template <typename T>
bool InChild(const std::function<T()>& body, T& out, long& childPeakKb) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(pipeFd[0]);
    T result = body();
    const char* p = reinterpret_cast<const char*>(&result);
    size_t left = sizeof result;
    while (left) {
      const ssize_t n = write(pipeFd[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(pipeFd[1]);
  char* p = reinterpret_cast<char*>(&out);
  size_t got = 0;
  while (got < sizeof out) {
    const ssize_t n = read(pipeFd[0], p + got, sizeof out - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(pipeFd[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  childPeakKb = usage.ru_maxrss;
  return got == sizeof out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The displacement between where the engine's warp reads frame e and where the truth says it should, over
// a grid of the image; the angle of the warp against the truth.
void RegistrationError(const Stack& s, const std::vector<edf::Registration>& found, int mode, int wp, int hp, int m,
                       double& meanPx, double& worstPx, double& worstDeg) {
  const int n = static_cast<int>(s.frames.size()), w = s.truth.width, h = s.truth.height;
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, px = wp / 2 - m, py = hp / 2 - m;
  double sum = 0;
  long count = 0;
  worstPx = worstDeg = 0;
  for (int e = 0; e + 1 < n; ++e) {
    double dx = 0, dy = 0, product = 1, angle = 0;
    for (int k = e + 1; k < n; ++k) {
      dx -= found[k].dx;
      dy -= found[k].dy;
      product *= static_cast<double>(found[k].scale);
      angle -= found[k].angle;
    }
    const edf::testing::Pose& pose = s.poses[e];
    const double tc = std::cos(-pose.angle) / pose.scale, ts = std::sin(-pose.angle) / pose.scale;
    // The engine warps by the angle and scale as found.
    const double hAngle = angle, scale2 = 1.0 / product;
    worstDeg = std::max(worstDeg, std::fabs((mode == 2 ? hAngle : 0.0) - pose.angle) * 180 / 3.14159265358979);
    for (int y = 0; y < h; y += 16)
      for (int x = 0; x < w; x += 16) {
        // Truth: frame e pixel p shows scene R s (p - c) + c + t; the output pixel x shows scene x.
        const double qx = x - cx - pose.dx, qy = y - cy - pose.dy;
        const double tx = tc * qx - ts * qy + cx, ty = ts * qx + tc * qy + cy;
        double fx, fy;
        if (mode == 1) {
          fx = (x - dx - px) * product + px;
          fy = (y - dy - py) * product + py;
        } else {
          const double X = (x - px) / scale2, Y = (y - py) / scale2;
          fx = Y * std::sin(hAngle) + X * std::cos(hAngle) + px - dx;
          fy = Y * std::cos(hAngle) - X * std::sin(hAngle) + py - dy;
        }
        const double d = std::hypot(fx - tx, fy - ty);
        sum += d;
        worstPx = std::max(worstPx, d);
        ++count;
      }
  }
  meanPx = count ? sum / static_cast<double>(count) : 0;
}

bool gTruePoses = false;  // --true-poses

// The plane path step by step (the run's own order), timing each phase; method 2 as one phase.
OursResult RunOurs(const Stack& s, const Config& config, uint32_t align, int threads, Image* out, bool withPoses) {
  const uint32_t method = config.method;
  OursResult r;
  EdfSetProcessorCount(threads <= 0 ? 1 : threads);
  edf::FftStartThreads(std::max(threads, 1));
  EdfRunFlag = 1;
  const int n = static_cast<int>(s.frames.size()), w = s.truth.width, h = s.truth.height;
  const EdfParams& p = config.params;
  std::vector<uint8_t> rows(s.truth.rows.size());
  const auto t0 = Clock::now();
  if (method == EdfMethodSpatialWeighted) {
    // Last frame first, as the peer gets them: method 2 registers onto its first image, and the truth has the
    // last frame's geometry.
    auto bits = s.Bits();
    std::reverse(bits.begin(), bits.end());
    r.ok = edf::EdfSpatialFuse(bits.data(), n, w, h, rows.data(), nullptr, 0, 100);
    r.phases.merge = Ms(t0, Clock::now());
  } else {
    edf::EdfFusionContext c;
    c.precreateTransforms = method == EdfMethodDepthMap;
    if (!edf::EdfSetupContext(c, w, h, n)) return r;
    edf::CreateBandThreads(c);
    for (int i = 0; i < n; ++i)
      if (!edf::EdfStorePlane(c, i, s.frames[i].rows.data())) return r;
    c.planeCount = n;
    r.bandThreads = c.bands.Threads();
    const auto t1 = Clock::now();
    r.phases.load = Ms(t0, t1);
    if (align != EdfAlignNone && gTruePoses && withPoses) {
      // The planes warped by the stack's true poses instead of the found ones (--true-poses).
      edf::EdfBalanceBrightness(c);
      std::vector<uint32_t> scratch(c.PaddedCells());
      const double cx = (w - 1) / 2.0 + c.margin - c.paddedWidth / 2, cy = (h - 1) / 2.0 + c.margin - c.paddedHeight / 2;
      for (int e = 0; e + 1 < n; ++e) {
        const edf::testing::Pose& pose = s.poses[e];
        const double a = pose.angle, S = pose.scale, ca = std::cos(a) / S, sa = std::sin(a) / S;
        const double ux = cx + pose.dx, uy = cy + pose.dy;
        const double Dx = ca * ux + sa * uy - cx, Dy = -sa * ux + ca * uy - cy;
        edf::EdfWarpRotate(c, c.store.AcquireImage(e), scratch.data(), Dx, Dy, S, a);
      }
      for (int i = 0; i < n; ++i) edf::EdfMirrorBorder(c, c.store.AcquireImage(i));
    } else if (align != EdfAlignNone) {
      std::vector<edf::Registration> found;
      if (!edf::EdfAlign(c, static_cast<int>(align), p.maxAngle, &found)) return r;
      if (withPoses)
        RegistrationError(s, found, static_cast<int>(align), c.paddedWidth, c.paddedHeight, c.margin, r.regPx,
                          r.regWorstPx, r.regDeg);
    }
    const auto t2 = Clock::now();
    r.phases.registration = Ms(t1, t2);
    if (!edf::EdfPrepareFusion(c, method == EdfMethodPyramidWeighted)) return r;
    for (int i = 0; i < n; ++i)
      if (!(method == EdfMethodPyramidWeighted ? edf::EdfMergeWeighted(c, i) : edf::EdfMergeMax(c, i))) return r;
    const auto t3 = Clock::now();
    r.phases.merge = Ms(t2, t3);
    bool ok;
    if (method == EdfMethodPyramidWeighted) {
      ok = edf::EdfSynthesizeWeighted(c, p.param0, p.param1, p.param2);
      r.phases.synthesis = Ms(t3, Clock::now());
    } else if (method == EdfMethodDepthMap) {
      ok = edf::EdfDepthMapEstimate(c, p.param0, p.param1);
      const auto t4 = Clock::now();
      r.phases.synthesis = Ms(t3, t4);
      ok = ok && edf::EdfDepthMapCompose(c, p.param2, p.param3, p.param4);
      r.phases.fft = Ms(t4, Clock::now());
    } else {
      ok = edf::EdfSynthesizeMax(c, p.param0, p.param1, p.param2);
      r.phases.synthesis = Ms(t3, Clock::now());
    }
    r.ok = ok && edf::EdfWriteResult(c, rows.data());
    r.storeMb = static_cast<double>(c.store.AllocatedPlanes() * (c.store.Bytes() + 4096)) / 1048576.0;
    edf::EdfTeardown(c);
  }
  r.wallMs = Ms(t0, Clock::now());
  if (out) {
    out->width = w;
    out->height = h;
    out->rows = rows;
  }
  return r;
}

struct Measured {
  OursResult ours;
  double psnr = 0, ssim = 0;
  uint64_t hash = 0;  // of the result's rows
};

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Ours in a child: the figures, and the quality of its image against the truth.
Measured MeasureOurs(const Stack& s, const Config& config, uint32_t align, int threads, bool withPoses = false) {
  Measured m;
  struct Reply {
    OursResult r;
    double psnr, ssim;
    uint64_t hash;
  } reply{};
  long peak = 0;
  const long base = ResidentKb();
  const std::function<Reply()> body = [&] {
    Reply out{};
    const long start = ResidentKb();
    Image img;
    out.r = RunOurs(s, config, align, threads, &img, withPoses);
    out.r.peakKb = start;  // the child's start, for the parent's subtraction
    out.psnr = out.r.ok ? edf::testing::Psnr(img, s.truth, 16) : 0;
    out.ssim = out.r.ok ? edf::testing::Ssim(img, s.truth, 16) : 0;
    out.hash = out.r.ok ? Fnv1a(img.rows) : 0;
    return out;
  };
  if (!InChild(body, reply, peak)) return m;
  m.ours = reply.r;
  m.ours.peakKb = peak - std::max(reply.r.peakKb, base);
  m.psnr = reply.psnr;
  m.ssim = reply.ssim;
  m.hash = reply.hash;
  return m;
}

// ---- files and the peer

bool WriteTiff(const fs::path& path, const Image& img) {
  std::vector<uint8_t> dib = edf::testing::ToDib(img);
  PicFileInfo info{};
  const std::u16string p = path.u16string();
  return PicFile_Save(p.c_str(), dib.data(), &info) == 0;
}

// Any TIFF the peer writes (RGB or RGBA, 8 bits) into 24-bit rows in storage order, bottom row first.
bool ReadTiff(const fs::path& path, Image& img) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  const int ok = TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_BOTLEFT, 0);
  TIFFClose(t);
  if (!ok) return false;
  img.width = static_cast<int>(w);
  img.height = static_cast<int>(h);
  img.rows.assign(img.Stride() * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = raster[static_cast<size_t>(y) * w + x];
      uint8_t* d = img.Row(static_cast<int>(y)) + 3 * static_cast<size_t>(x);
      d[0] = static_cast<uint8_t>(TIFFGetB(v));
      d[1] = static_cast<uint8_t>(TIFFGetG(v));
      d[2] = static_cast<uint8_t>(TIFFGetR(v));
    }
  return true;
}

struct ToolRun {
  bool ok = false;
  double ms = 0;
  long peakKb = 0;
};

ToolRun RunTool(const std::vector<std::string>& args, int threads) {
  ToolRun r;
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    setenv("OMP_NUM_THREADS", std::to_string(std::max(threads, 1)).c_str(), 1);
    if (FILE* devnull = std::fopen("/dev/null", "w")) {
      dup2(fileno(devnull), 1);
      dup2(fileno(devnull), 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.ms = Ms(t0, Clock::now());
  r.peakKb = usage.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

bool HavePeer() { return RunTool({"enfuse", "--version"}, 1).ok && RunTool({"align_image_stack", "-h"}, 1).ms >= 0; }

struct PeerResult {
  bool ok = false;
  double alignMs = 0, fuseMs = 0;
  long peakKb = 0;
  double psnr = 0, ssim = 0;
  double Ms() const { return alignMs + fuseMs; }
};

// The frames' files in reverse order, so that the peer's anchor (its first image) is our last frame, whose
// geometry the truth has.
PeerResult RunPeer(const Stack& s, const std::vector<fs::path>& files, const fs::path& dir, bool align, int threads) {
  PeerResult r;
  std::vector<std::string> inputs;
  for (auto it = files.rbegin(); it != files.rend(); ++it) inputs.push_back(it->string());
  if (align) {
    const std::string prefix = (dir / "aligned_").string();
    std::vector<std::string> a = {"align_image_stack", "-m", "--use-given-order", "-a", prefix};
    a.insert(a.end(), inputs.begin(), inputs.end());
    const ToolRun t = RunTool(a, threads);
    if (!t.ok) return r;
    r.alignMs = t.ms;
    r.peakKb = t.peakKb;
    inputs.clear();
    for (size_t i = 0; i < files.size(); ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "aligned_%04zu.tif", i);
      inputs.push_back((dir / name).string());
    }
  }
  const fs::path out = dir / "enfused.tif";
  std::vector<std::string> e = {"enfuse", "--exposure-weight=0", "--saturation-weight=0", "--contrast-weight=1",
                                "--hard-mask", "-o", out.string()};
  e.insert(e.end(), inputs.begin(), inputs.end());
  const ToolRun t = RunTool(e, threads);
  if (!t.ok) return r;
  r.fuseMs = t.ms;
  r.peakKb = std::max(r.peakKb, t.peakKb);
  Image img;
  if (!ReadTiff(out, img) || img.width != s.truth.width || img.height != s.truth.height) return r;
  r.psnr = edf::testing::Psnr(img, s.truth, 16);
  r.ssim = edf::testing::Ssim(img, s.truth, 16);
  r.ok = true;
  return r;
}

std::vector<fs::path> WriteFrames(const Stack& s, const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<fs::path> files;
  for (size_t i = 0; i < s.frames.size(); ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "frame_%03zu.tif", i);
    files.push_back(dir / name);
    if (!WriteTiff(files.back(), s.frames[i])) std::fprintf(stderr, "cannot write %s\n", files.back().c_str());
  }
  return files;
}

// Ours through the worker's files path, timed from the call to the finished image; the image's quality
// against the truth comes back with the time (the child scores it before it ends).
struct FilesRun {
  double ms = -1, psnr = 0;
};
FilesRun TimeOursFromFiles(const std::vector<fs::path>& files, const Config& config, uint32_t align, int threads,
                           const Stack& truth) {
  const uint32_t mode = EdfModeWord(config.method, align);
  struct Reply {
    bool ok;
    double ms, psnr;
  } reply{};
  long peak = 0;
  const std::function<Reply()> body = [&] {
    EdfSetProcessorCount(threads);
    edf::FftStartThreads(threads);
    std::vector<std::u16string> paths;
    for (const fs::path& f : files) paths.push_back(f.u16string());
    std::vector<const char16_t*> ptrs;
    for (const auto& p : paths) ptrs.push_back(p.c_str());
    struct State {
      bool done = false;
      std::vector<uint8_t> result;
    } state;
    auto cb = [](uint64_t first, uint32_t w, int32_t h, uint64_t ud, int32_t code) -> void* {
      auto* st = reinterpret_cast<State*>(ud);
      if (code == EdfRequestResult) {
        st->result.assign(40 + edf::RowStride(static_cast<int>(w)) * static_cast<size_t>(h), 0);
        return st->result.data();
      }
      if (code == EdfDone && first) st->done = true;
      return nullptr;
    };
    EdfRunFlag = 1;
    const auto t0 = Clock::now();
    EdfRunFiles(ptrs.data(), ptrs.size(), mode, config.params, cb, reinterpret_cast<uint64_t>(&state));
    const double ms = Ms(t0, Clock::now());
    const double psnr = state.done ? edf::testing::Psnr(edf::testing::FromDib(state.result.data()), truth.truth, 16) : 0;
    return Reply{state.done, ms, psnr};
  };
  if (!InChild(body, reply, peak) || !reply.ok) return {};
  return {reply.ms, reply.psnr};
}

uint32_t gSeed = 7;  // --seed: the same measurements on other stacks

Stack Make(SizeSpec size, int frames, edf::testing::Scene scene, edf::testing::Depth depth, double shift = 0,
           double scale = 0, double degrees = 0, uint32_t seed = gSeed) {
  StackSpec spec;
  spec.scene = scene;
  spec.depth = depth;
  spec.width = size.w;
  spec.height = size.h;
  spec.frames = frames;
  spec.shiftPerFrame = shift;
  spec.scalePerFrame = scale;
  spec.degreesPerFrame = degrees;
  spec.seed = seed;
  return edf::testing::MakeStack(spec);
}

void PrintPhases(const char* label, const Measured& m) {
  const OursResult& o = m.ours;
  std::printf("  %-28s %s  load %7.0f  reg %7.0f  merge %7.0f  synth %7.0f  fft %7.0f  = %7.0f ms  bands %d  "
              "peak %6.0f MB  planes %6.0f MB  PSNR %.2f  SSIM %.4f\n",
              label, o.ok ? "ok  " : "FAIL", o.phases.load, o.phases.registration, o.phases.merge, o.phases.synthesis,
              o.phases.fft, o.wallMs, o.bandThreads, static_cast<double>(o.peakKb) / 1024.0, o.storeMb, m.psnr, m.ssim);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured, also into a file
  bool quick = false, full = false, drift = false;
  fs::path keep;
  std::string only, onlyConfig;
  int onlyBands = -1, onlyDrift = -1;
  std::string onlyKind;
  uint32_t scalingAlign = EdfAlignShiftScale;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    else if (!std::strcmp(argv[i], "--full")) full = true;
    else if (!std::strcmp(argv[i], "--drift")) drift = true;
    else if (!std::strcmp(argv[i], "--true-poses")) gTruePoses = true;
    else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc) keep = argv[++i];
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
    else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) gSeed = static_cast<uint32_t>(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--config") && i + 1 < argc) onlyConfig = argv[++i];
    else if (!std::strcmp(argv[i], "--bands") && i + 1 < argc) onlyBands = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) onlyKind = argv[++i];
    else if (!std::strcmp(argv[i], "--drifting") && i + 1 < argc) onlyDrift = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--align") && i + 1 < argc) scalingAlign = static_cast<uint32_t>(std::atoi(argv[++i]));
  }
  auto wanted = [&](const Config& config) { return onlyConfig.empty() || onlyConfig == config.slug; };
  auto section = [&](const char* name) { return only.empty() || only == name; };
  const fs::path work = keep.empty() ? fs::temp_directory_path() / ("bench_edf." + std::to_string(getpid())) : keep;
  fs::create_directories(work);
  const bool peer = HavePeer();
  if (!peer) std::printf("enfuse or align_image_stack missing (scripts/packages/edf.txt installs them)\n");
  const int threads = 4;
  using edf::testing::Depth;
  using edf::testing::Scene;

  // ---- sweep: method 3's parameters over the quality stacks (ours only), to choose the plain blend's
  if (only == "sweep") {
    std::vector<Stack> stacks;
    for (Scene scene : {Scene::Noise, Scene::Edges, Scene::Photo})
      for (Depth depth : {Depth::Even, Depth::Ramped}) stacks.push_back(Make(k1MP, 8, scene, depth));
    for (int32_t p0 : {1, 2, 3, 5})
      for (int32_t p1 : {0, 1, 2, 5})
        for (int32_t p2 : {150, 250, 500}) {
          const Config config{3, {p0, p1, p2, 1000, 0, 30}, "sweep", "sweep"};
          double sum = 0;
          std::printf("  method 3 %d %d %d:", p0, p1, p2);
          for (const Stack& s : stacks) {
            const Measured r = MeasureOurs(s, config, EdfAlignNone, threads);
            std::printf(" %.2f", r.psnr);
            sum += r.psnr;
          }
          std::printf("  mean %.2f\n", sum / static_cast<double>(stacks.size()));
        }
    if (keep.empty()) fs::remove_all(work);
    return 0;
  }

  // ---- warp: the truth of each kind warped by the drifting stacks' transform seven frames out and back, by
  // the engine's two warps and, for comparison, by a plain bilinear filter (bytes rounded): what resampling
  // alone costs, the transform exact.
  if (only == "warp") {
    std::printf("== warp: %s, there and back, PSNR against the truth\n", quick ? "2MP" : "12MP");
    for (bench::Kind kind : {bench::Kind::Texture, bench::Kind::Photo, bench::Kind::Microscope}) {
      bench::KindSpec spec;
      spec.kind = kind;
      spec.width = quick ? 1632 : k12MP.w;
      spec.height = quick ? 1224 : k12MP.h;
      spec.frames = 1;
      spec.seed = gSeed;
      const Stack s = bench::MakeKindStack(spec);
      edf::EdfFusionContext c;
      EdfRunFlag = 1;
      if (!edf::EdfSetupContext(c, s.truth.width, s.truth.height, 1) || !edf::EdfStorePlane(c, 0, s.truth.rows.data()))
        return 1;
      uint32_t* plane = c.store.AcquireImage(0);
      const std::vector<uint32_t> original(plane, plane + c.PaddedCells());
      std::vector<uint32_t> scratch(c.PaddedCells());
      const double dx = 7 * 0.37, dy = -7 * 0.23, scale = 1 + 7 * 0.0006, angle = 7 * 0.03 * 3.14159265358979 / 180;
      // Back: the shift -M^-1 D, with M the turn over the scale.
      const double ca = std::cos(angle), sa = std::sin(angle);
      const double bx = -scale * (ca * dx - sa * dy), by = -scale * (sa * dx + ca * dy);
      auto score = [&](const char* label) {
        Image img = s.truth;
        for (int y = 0; y < img.height; ++y)
          for (int x = 0; x < img.width; ++x) {
            const uint32_t v = plane[static_cast<size_t>(y + c.margin) * c.paddedWidth + x + c.margin];
            for (int ch = 0; ch < 3; ++ch) img.Row(y)[3 * x + ch] = edf::CellByte(v, ch);
          }
        std::printf("  %-11s %-28s PSNR %.2f\n", bench::KindName(kind), label, edf::testing::Psnr(img, s.truth, 32));
      };
      // The turn warp's mapping, bilinear, edges clamped.
      auto bilinear = [&](double ddx, double ddy, double sc, double an) {
        std::copy(plane, plane + c.PaddedCells(), scratch.begin());
        const int wp = c.paddedWidth, hp = c.paddedHeight;
        const double sn = std::sin(an), cs = std::cos(an);
        for (int y = 0; y < hp; ++y)
          for (int x = 0; x < wp; ++x) {
            const double X = (x - wp / 2) / sc, Y = (y - hp / 2) / sc;
            const double cc = Y * sn + X * cs + wp / 2 - ddx, dd = Y * cs - X * sn + hp / 2 - ddy;
            const int ix = static_cast<int>(std::floor(cc)), iy = static_cast<int>(std::floor(dd));
            const double fx = cc - ix, fy = dd - iy;
            auto at = [&](int xx, int yy, int ch) {
              return edf::CellByte(
                  scratch[static_cast<size_t>(std::clamp(yy, 0, hp - 1)) * wp + std::clamp(xx, 0, wp - 1)], ch);
            };
            uint32_t cell = 0;
            for (int ch = 0; ch < 3; ++ch) {
              const double v = at(ix, iy, ch) * (1 - fx) * (1 - fy) + at(ix + 1, iy, ch) * fx * (1 - fy) +
                               at(ix, iy + 1, ch) * (1 - fx) * fy + at(ix + 1, iy + 1, ch) * fx * fy;
              cell |= static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << (8 * ch);
            }
            plane[static_cast<size_t>(y) * wp + x] = cell;
          }
      };
      auto t0 = Clock::now();
      edf::EdfWarpRotate(c, plane, scratch.data(), dx, dy, scale, angle);
      edf::EdfWarpRotate(c, plane, scratch.data(), bx, by, 1 / scale, -angle);
      const double turnMs = Ms(t0, Clock::now()) / 2;
      score("turn warp (mode 2)");
      std::copy(original.begin(), original.end(), plane);
      t0 = Clock::now();
      edf::EdfWarpShiftScale(c, plane, scratch.data(), dx, dy, scale);
      edf::EdfWarpShiftScale(c, plane, scratch.data(), -scale * dx, -scale * dy, 1 / scale);
      const double shiftMs = Ms(t0, Clock::now()) / 2;
      score("shift-scale warp (mode 1)");
      std::printf("  %-11s one warp on one thread: turn %.1f ms, shift-scale %.1f ms\n", bench::KindName(kind), turnMs,
                  shiftMs);
      std::copy(original.begin(), original.end(), plane);
      bilinear(dx, dy, scale, angle);
      bilinear(bx, by, 1 / scale, -angle);
      score("bilinear, rounded");
      edf::EdfTeardown(c);
    }
    return 0;
  }

  // ---- kinds: stacks made apart from the engine's own (stacks.h): texture over a rolling depth, a photo-like
  // colour scene, a microscope-like scene of cells and filaments, still and drifting (shift, scale and turn per
  // frame; ours with alignment mode 2, the peer with align_image_stack), at 2 and 12 MP.
  struct KindResult {
    std::string stack;
    std::vector<std::pair<const Config*, double>> ours;
    double peer = 0;
    bool peerOk = false;
  };
  std::vector<KindResult> kindResults;
  const bool kindsRun = section("kinds") || only == "kinds";
  if (kindsRun) {
    std::vector<SizeSpec> sizes = {SizeSpec{1632, 1224, "2MP"}};
    if (!quick) sizes.push_back(k12MP);
    std::printf("== kinds: 8 frames, %d threads each; drifting stacks aligned (mode 2 and align_image_stack)\n",
                threads);
    for (const SizeSpec& size : sizes)
      for (bench::Kind kind : {bench::Kind::Texture, bench::Kind::Photo, bench::Kind::Microscope}) {
        if (!onlyKind.empty() && onlyKind != bench::KindName(kind)) continue;
        for (bool drifting : {false, true}) {
          if (onlyDrift >= 0 && drifting != (onlyDrift == 1)) continue;
          bench::KindSpec spec;
          spec.kind = kind;
          spec.width = size.w;
          spec.height = size.h;
          spec.drift = drifting;
          spec.seed = gSeed;
          const auto t0 = Clock::now();
          const Stack s = bench::MakeKindStack(spec);
          double best = 0;
          for (const Image& f : s.frames) best = std::max(best, edf::testing::Psnr(f, s.truth, 16));
          KindResult k;
          k.stack = std::string(size.name) + "-" + bench::KindName(kind) + (drifting ? "-aligned" : "");
          std::printf(" %s: made in %.0f ms, sharpest frame PSNR %.2f\n", k.stack.c_str(), Ms(t0, Clock::now()), best);
          for (const Config& config : kConfigs) {
            if (!wanted(config)) continue;
            const uint32_t align = drifting && config.method != EdfMethodSpatialWeighted ? 2u : 0u;
            const Measured r = MeasureOurs(s, config, align, threads, align != 0);
            PrintPhases(config.name, r);
            if (align)
              std::printf("  registration error: mean %.3f px, worst %.3f px\n", r.ours.regPx, r.ours.regWorstPx);
            k.ours.push_back({&config, r.ours.ok ? r.psnr : 0});
          }
          if (peer) {
            const fs::path dir = work / "kinds";
            const PeerResult e = RunPeer(s, WriteFrames(s, dir), dir, drifting, threads);
            std::printf("  %-28s %s  %7.0f ms  PSNR %.2f  SSIM %.4f\n",
                        drifting ? "align_image_stack + enfuse" : "enfuse", e.ok ? "ok  " : "FAIL", e.Ms(), e.psnr,
                        e.ssim);
            k.peer = e.psnr;
            k.peerOk = e.ok;
          }
          kindResults.push_back(std::move(k));
        }
      }
  }
  // Every method against the peer on every stack; the default (method 0 as the settings sheet starts it) 1 dB
  // above it, the others at or above.
  auto kindTargets = [&] {
    if (!kindsRun) {
      std::printf("target psnr-kinds-minus-enfuse: skipped (goal +0.0 dB, default +1.0 dB; kinds section not run)\n");
      return;
    }
    for (const KindResult& k : kindResults)
      for (const auto& [config, psnr] : k.ours) {
        // The former default's gains are shown beside the others, not held to a goal.
        if (config->params.param0 != 100 && config->method == EdfMethodPyramidMax) continue;
        const bool isDefault = config == &kConfigs[0];
        if (!k.peerOk) {
          std::printf("target psnr-%s-%s-minus-enfuse: skipped (goal %s dB; the peer did not run)\n", k.stack.c_str(),
                      config->slug, isDefault ? "+1.0" : "+0.0");
          continue;
        }
        std::printf("target psnr-%s-%s-minus-enfuse: %+.2f dB (goal %s dB; ours %.2f, enfuse %.2f)\n", k.stack.c_str(),
                    config->slug, psnr - k.peer, isDefault ? "+1.0" : "+0.0", psnr, k.peer);
      }
  };
  if (only == "kinds") {
    if (keep.empty()) fs::remove_all(work);
    kindTargets();
    return 0;
  }

  // ---- checksum: the result of every method and alignment with 0 and 4 band threads, to show that a change
  // meant to be only faster leaves every result as it was
  if (only == "checksum") {
    const Stack s = Make(k1MP, 8, Scene::Photo, Depth::Ramped, 2, 0.0005, 0.05);
    for (const Config& config : kConfigs)
      for (uint32_t align = 0; align < 3; ++align) {
        if (config.method == EdfMethodSpatialWeighted && align) continue;
        for (int t : {0, 4}) {
          const Measured r = MeasureOurs(s, config, align, t);
          std::printf("  %-24s alignment %u, %d threads: %s %016llx  PSNR %.3f\n", config.name, align, t,
                      r.ours.ok ? "ok  " : "FAIL", static_cast<unsigned long long>(r.hash), r.psnr);
        }
      }
    if (keep.empty()) fs::remove_all(work);
    return 0;
  }

  // ---- quality
  constexpr size_t kConfigCount = sizeof kConfigs / sizeof kConfigs[0];
  std::printf("== quality: 1 MP, 8 frames, no alignment, %d threads each\n", threads);
  std::vector<double> psnrSum(kConfigCount, 0);
  double peerSum = 0;
  int stacks = 0;
  for (Scene scene : {Scene::Noise, Scene::Edges, Scene::Photo}) {
    if (!section("quality")) break;
    for (Depth depth : {Depth::Even, Depth::Ramped}) {
      const Stack s = Make(k1MP, 8, scene, depth);
      double best = 0;
      for (const Image& f : s.frames) best = std::max(best, edf::testing::Psnr(f, s.truth, 16));
      std::printf(" %s/%s: sharpest frame PSNR %.2f\n", edf::testing::Name(scene).c_str(),
                  edf::testing::Name(depth).c_str(), best);
      for (size_t k = 0; k < kConfigCount; ++k) {
        const Measured r = MeasureOurs(s, kConfigs[k], EdfAlignNone, threads);
        PrintPhases(kConfigs[k].name, r);
        psnrSum[k] += r.psnr;
      }
      if (peer) {
        const fs::path dir = work / "quality";
        const PeerResult e = RunPeer(s, WriteFrames(s, dir), dir, false, threads);
        std::printf("  %-28s %s  %7.0f ms  peak %6.0f MB  PSNR %.2f  SSIM %.4f\n", "enfuse", e.ok ? "ok  " : "FAIL",
                    e.Ms(), static_cast<double>(e.peakKb) / 1024.0, e.psnr, e.ssim);
        peerSum += e.psnr;
      }
      ++stacks;
      if (quick) break;
    }
  }
  size_t bestIndex = 0;
  for (size_t k = 0; k < kConfigCount; ++k)
    if (psnrSum[k] > psnrSum[bestIndex]) bestIndex = k;
  const Config& bestConfig = kConfigs[bestIndex];
  const double bestMean = stacks ? psnrSum[bestIndex] / stacks : 0, peerMean = peer && stacks ? peerSum / stacks : 0;
  std::printf(" mean PSNR over %d stacks:", stacks);
  for (size_t k = 0; stacks && k < kConfigCount; ++k) std::printf("  %s %.2f", kConfigs[k].name, psnrSum[k] / stacks);
  if (peer) std::printf("  enfuse %.2f", peerMean);
  std::printf("\n best: %s\n", bestConfig.name);
  // The plane methods that align: the best one, and method 0 (the settings sheet's default).
  std::vector<const Config*> aligning = {&bestConfig};
  if (bestConfig.method != 0) aligning.push_back(&kConfigs[0]);
  if (bestConfig.method == EdfMethodSpatialWeighted) aligning.erase(aligning.begin());
  for (const Config& config : kConfigs)
    if (!onlyConfig.empty() && wanted(config) && config.method != EdfMethodSpatialWeighted) aligning = {&config};

  // ---- registration
  const SizeSpec regSize = quick ? k1MP : k5MP;
  std::printf("== registration: %s, 8 frames drifting 2 px right and 1 px down, 0.05%% scale per frame (mode 1), "
              "and 0.05 deg per frame (mode 2)\n",
              regSize.name);
  double regPx = 0, regDeg = 0;
  for (int mode : {1, 2}) {
    if (!section("registration")) break;
    const Stack s = Make(regSize, 8, Scene::Photo, Depth::Ramped, 2, 0.0005, mode == 2 ? 0.05 : 0);
    const Measured r = MeasureOurs(s, *aligning[0], static_cast<uint32_t>(mode), threads, true);
    char label[64];
    std::snprintf(label, sizeof label, "%s, alignment %d", aligning[0]->name, mode);
    PrintPhases(label, r);
    std::printf("  registration error: mean %.3f px, worst %.3f px, angle %.4f deg\n", r.ours.regPx, r.ours.regWorstPx,
                r.ours.regDeg);
    regPx = std::max(regPx, r.ours.regPx);
    regDeg = std::max(regDeg, r.ours.regDeg);
    if (peer) {
      const fs::path dir = work / "registration";
      const PeerResult e = RunPeer(s, WriteFrames(s, dir), dir, true, threads);
      std::printf("  %-28s %s  align %7.0f + fuse %7.0f ms  peak %6.0f MB  PSNR %.2f  SSIM %.4f\n",
                  "align_image_stack + enfuse", e.ok ? "ok  " : "FAIL", e.alignMs, e.fuseMs,
                  static_cast<double>(e.peakKb) / 1024.0, e.psnr, e.ssim);
    }
  }

  // ---- speed: on a drifting texture stack made apart from the engine's own, both outputs scored
  const SizeSpec speedSize = quick ? k1MP : k12MP;
  std::map<std::string, double> speedRatios;
  std::map<std::string, std::pair<double, double>> speedPsnr;  // ours, peer
  std::printf("== speed: %s, 8 frames of a drifting texture stack from TIFF files, %d threads each, alternating rounds\n",
              speedSize.name, threads);
  if (section("speed")) {
    bench::KindSpec spec;
    spec.kind = bench::Kind::Texture;
    spec.width = speedSize.w;
    spec.height = speedSize.h;
    spec.drift = true;
    spec.seed = gSeed;
    const Stack s = bench::MakeKindStack(spec);
    const fs::path dir = work / "speed";
    const std::vector<fs::path> files = WriteFrames(s, dir);
    for (const Config* config : aligning)
      for (uint32_t align : {EdfAlignShiftScale, EdfAlignShiftScaleRotate}) {
        std::vector<double> ours, theirs, ratios, oursPsnr, theirPsnr;
        for (int round = 0; round < (quick ? 2 : 3); ++round) {
          FilesRun a;
          PeerResult e;
          if (round % 2 == 0) {
            a = TimeOursFromFiles(files, *config, align, threads, s);
            if (peer) e = RunPeer(s, files, dir, true, threads);
          } else {
            if (peer) e = RunPeer(s, files, dir, true, threads);
            a = TimeOursFromFiles(files, *config, align, threads, s);
          }
          if (a.ms > 0) {
            ours.push_back(a.ms);
            oursPsnr.push_back(a.psnr);
          }
          if (e.ok && a.ms > 0) {
            theirs.push_back(e.Ms());
            theirPsnr.push_back(e.psnr);
            ratios.push_back(e.Ms() / a.ms);
          }
        }
        const double ratio = fair::Median(ratios);
        std::printf("  %s, alignment %u: ours %.0f ms (PSNR %.2f), align_image_stack + enfuse %.0f ms (PSNR %.2f), "
                    "ratio %.2f\n",
                    config->name, align, fair::Median(ours), fair::Median(oursPsnr), fair::Median(theirs),
                    fair::Median(theirPsnr), ratio);
        const std::string key = std::string(config->slug) + "-alignment" + std::to_string(align);
        if (!ratios.empty()) {
          speedRatios[key] = ratio;
          speedPsnr[key] = {fair::Median(oursPsnr), fair::Median(theirPsnr)};
        }
      }
  }

  // ---- scaling and memory
  std::printf("== phases and memory: %s, 8 frames, alignment %u, by band threads\n", speedSize.name, scalingAlign);
  double memoryRatio = 0;
  if (section("scaling")) {
    const Stack s = drift ? Make(speedSize, 8, Scene::Photo, Depth::Ramped, 2, 0.0005, 0)
                          : Make(speedSize, 8, Scene::Photo, Depth::Ramped);
    for (size_t k = 0; k < kConfigCount; ++k)
      for (int t : {0, 2, 4}) {
        const Config& config = kConfigs[k];
        if (config.method == EdfMethodSpatialWeighted && t != 4) continue;  // method 2 has no band threads
        if (!wanted(config) || (onlyBands >= 0 && t != onlyBands)) continue;
        const Measured r = MeasureOurs(s, config, config.method == EdfMethodSpatialWeighted ? 0u : scalingAlign, t);
        char label[64];
        std::snprintf(label, sizeof label, "%s, %d threads", config.name, t);
        PrintPhases(label, r);
        if (k == bestIndex && t == 4 && r.ours.storeMb > 0)
          memoryRatio = static_cast<double>(r.ours.peakKb) / 1024.0 / r.ours.storeMb;
      }
  }

  if (full) {
    std::printf("== full matrix\n");
    for (SizeSpec size : {k1MP, k5MP, k12MP}) {
      std::vector<int> counts = {4, 8, 16};
      if (size.w == k5MP.w) counts.push_back(32);
      for (int n : counts) {
        const Stack plain = Make(size, n, Scene::Photo, Depth::Ramped);
        const Stack drifting = Make(size, n, Scene::Photo, Depth::Ramped, 2, 0.0005, 0.05);
        for (uint32_t align = 0; align < 3; ++align) {
          const Stack& s = align ? drifting : plain;
          for (const Config& config : kConfigs) {
            const uint32_t a = config.method == EdfMethodSpatialWeighted ? 0u : align;
            const Measured r = MeasureOurs(s, config, a, threads, a != 0);
            char label[80];
            std::snprintf(label, sizeof label, "%s n=%d %s a%u", size.name, n, config.name, a);
            PrintPhases(label, r);
          }
          if (peer && align != 2) {
            const fs::path dir = work / "full";
            const PeerResult e = RunPeer(s, WriteFrames(s, dir), dir, align != 0, threads);
            std::printf("  %-28s %s  align %7.0f + fuse %7.0f ms  peak %6.0f MB  PSNR %.2f  SSIM %.4f\n",
                        align ? "align_image_stack + enfuse" : "enfuse", e.ok ? "ok  " : "FAIL", e.alignMs, e.fuseMs,
                        static_cast<double>(e.peakKb) / 1024.0, e.psnr, e.ssim);
          }
        }
      }
    }
  }

  if (keep.empty()) fs::remove_all(work);
  // A section that did not run (by --only, or without the peer) prints its targets as skipped, never as met.
  auto skipped = [](const char* name, const char* goal, const char* why) {
    std::printf("target %s: skipped (goal %s; %s)\n", name, goal, why);
  };
  const char* noPeer = "enfuse or align_image_stack missing";
  kindTargets();
  if (!section("quality")) skipped("psnr-best-method-minus-enfuse", "+1.0 dB", "quality section not run");
  else if (!peer) skipped("psnr-best-method-minus-enfuse", "+1.0 dB", noPeer);
  else
    std::printf("target psnr-best-method-minus-enfuse: %+.2f dB (goal +1.0 dB; %s %.2f, enfuse %.2f)\n",
                bestMean - peerMean, bestConfig.slug, bestMean, peerMean);
  char name[160];
  for (const Config* config : aligning)
    for (uint32_t align : {EdfAlignShiftScale, EdfAlignShiftScaleRotate}) {
      const std::string key = std::string(config->slug) + "-alignment" + std::to_string(align);
      std::snprintf(name, sizeof name, "speed-vs-align_image_stack+enfuse-%s-8frames-4threads-%s", speedSize.name,
                    key.c_str());
      const auto it = speedRatios.find(key);
      if (it == speedRatios.end()) {
        skipped(name, "5.0", !section("speed") ? "speed section not run" : !peer ? noPeer : "a side failed");
        continue;
      }
      const auto [oursPsnr, theirPsnr] = speedPsnr[key];
      std::printf("target %s: %.2f (goal 5.0; outputs PSNR ours %.2f, peer %.2f)\n", name, it->second, oursPsnr,
                  theirPsnr);
    }
  if (!section("registration")) {
    skipped("registration-error-px", "0.5 px", "registration section not run");
    skipped("registration-error-deg", "0.1 deg", "registration section not run");
  } else {
    std::printf("target registration-error-px: %.3f px (goal 0.5 px)\n", regPx);
    std::printf("target registration-error-deg: %.4f deg (goal 0.1 deg)\n", regDeg);
  }
  std::snprintf(name, sizeof name, "peak-memory-over-plane-store-%s-%s", speedSize.name, bestConfig.slug);
  if (!section("scaling") || memoryRatio == 0) skipped(name, "1.0", "scaling section not run");
  else std::printf("target %s: %.2f (goal 1.0)\n", name, memoryRatio);
  return 0;
}
