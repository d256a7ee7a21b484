// Live stitching and live focus stacking against the camera's rate and against their peers, on the same
// synthetic frames in the same run:
// - stitching: frames a second the registration worker takes at 1920 x 1080 and 5 MP on a serpentine pan (the
//   blender's thread running beside it), against a 30 fps camera; the mean registration error against the
//   pan's truth; on a sparser pan of the same scene, OpenCV's stitcher in SCANS mode: its registration error,
//   the PSNR of both mosaics against the scene where they cover it, and both times; tile scans whose frames
//   overlap by 40 % and 30 %, on a textured scene and a sparse one: the frames registered;
// - focus stacking: frames fused a second at 1920 x 1080 (the application's method), and the PSNR and SSIM of
//   the fused image against the sharp scene on stacks of three kinds, with enfuse (contrast weight only,
//   exposure and saturation weights off, hard masks) on the same frames, alternating, with the same threads:
//   both sides read the same uncompressed files from memory and write an uncompressed result, enfuse started
//   without a shell.
// Each figure is printed as "target <name>: <measured> (goal ...)".
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/stitching.hpp>
#include <string>
#include <thread>
#include <vector>

#include "edf_pro.h"
#include "hv_processor.h"
#include "processing_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// What the stitch callback reports, and the registration's own position of each frame (the callback runs on
// the worker, where the processor's position is that of the frame it reports).
struct Reports {
  std::mutex m;
  CHvProcessor* processor = nullptr;
  std::vector<cv::Point> at;
  std::vector<cv::Point2d> pos;
  std::vector<int> quality;
  int* lost = nullptr;
  static void On(void* ctx, void*, int, int, int, int, int, int, int x, int y, int q, float, bool, bool) {
    auto* self = static_cast<Reports*>(ctx);
    std::lock_guard<std::mutex> lock(self->m);
    self->at.emplace_back(x, y);
    self->pos.push_back(self->processor ? self->processor->curPos() : cv::Point2d(x, y));
    self->quality.push_back(q);
  }
};

// Waits until the blender has blended every queued frame.
void Drain(CHvProcessor& p) {
  for (int i = 0; i < 2000 && p.blender().queued() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Mean distance of the registered positions (relative to the first) from the truth, over the frames graded 1
// or 2, and the share of such frames; `placed` the same for the whole-pixel canvas positions the callback
// reports.
struct Registration {
  double err = 1e9, share = 0, placed = 1e9;
};
Registration RegistrationError(const Reports& r, const std::vector<cv::Point2d>& truth) {
  double err = 0, placed = 0;
  int n = 0;
  for (size_t i = 1; i < r.at.size() && i < truth.size(); ++i) {
    if (r.quality[i] > STITCH_QUALITY_TRACKED) continue;
    const cv::Point2d want = truth[i] - truth[0];
    err += cv::norm((r.pos[i] - r.pos[0]) - want);
    placed += cv::norm(cv::Point2d(r.at[i].x - r.at[0].x, r.at[i].y - r.at[0].y) - want);
    ++n;
  }
  Registration g;
  if (n) {
    g.err = err / n;
    g.placed = placed / n;
  }
  g.share = truth.size() > 1 ? double(n) / double(truth.size() - 1) : 0;
  return g;
}

// PSNR of a mosaic against the scene where the mosaic holds content, the mosaic's top-left lying at `origin`.
double MosaicPsnr(const cv::Mat& mosaic, const cv::Mat& covered, const cv::Mat& scene, cv::Point origin) {
  const cv::Rect inScene = cv::Rect(origin, mosaic.size()) & cv::Rect(0, 0, scene.cols, scene.rows);
  const cv::Rect inMosaic(inScene.tl() - origin, inScene.size());
  const cv::Mat mask = covered(inMosaic);
  const double n = cv::countNonZero(mask);
  if (n == 0) return 0;
  const double mse = cv::norm(mosaic(inMosaic), scene(inScene), cv::NORM_L2SQR, mask) / (3 * n);
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// Where a mosaic lies in the scene: the best match of its central part.
cv::Point Locate(const cv::Mat& mosaic, const cv::Mat& scene) {
  const cv::Rect mid(mosaic.cols / 4, mosaic.rows / 4, std::min(mosaic.cols / 2, 600), std::min(mosaic.rows / 2, 400));
  cv::Mat gs, gm, R;
  cv::cvtColor(scene, gs, cv::COLOR_RGB2GRAY);
  cv::cvtColor(mosaic(mid), gm, cv::COLOR_RGB2GRAY);
  cv::matchTemplate(gs, gm, R, cv::TM_CCOEFF_NORMED);
  cv::Point p;
  cv::minMaxLoc(R, nullptr, nullptr, nullptr, &p);
  return p - mid.tl();
}

struct StitchRun {
  double fps = 0, err = 0, share = 0, placed = 0, psnr = 0, seconds = 0;
};

// Our processor on the frames, each taken by the worker step as the live path takes it.
StitchRun Ours(const cv::Mat& scene, const std::vector<cv::Point2d>& at, const std::vector<cv::Mat>& frames,
               bool quality) {
  const cv::Size fs = frames[0].size();
  Reports r;
  CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Reports::On, nullptr, &r);
  r.processor = &p;
  p.startProcess(false);
  StitchRun run;
  const auto t0 = Clock::now();
  for (const cv::Mat& f : frames) {
    p.pushBack(f.data, f.cols, f.rows, 24, static_cast<int>(f.step));
    p.processNext();
  }
  const auto t1 = Clock::now();
  Drain(p);
  const auto t2 = Clock::now();
  run.fps = double(frames.size()) / Seconds(t0, t1);
  run.seconds = Seconds(t0, t2);
  const Registration e = RegistrationError(r, at);
  run.err = e.err;
  run.share = e.share;
  run.placed = e.placed;
  if (quality) {
    int x, y, w, h;
    p.getCropParams(x, y, w, h);
    const cv::Rect crop(x, y, w, h);
    const cv::Mat mosaic = p.blender().canvas()(crop).clone(), covered = p.blender().canvasMask()(crop).clone();
    run.psnr = MosaicPsnr(mosaic, covered, scene, Locate(mosaic, scene));
  }
  return run;
}

// OpenCV's stitcher in SCANS mode on the same frames, at their own resolution.
StitchRun Peer(const cv::Mat& scene, const std::vector<cv::Point2d>& at, const std::vector<cv::Mat>& frames) {
  StitchRun run;
  cv::Ptr<cv::Stitcher> s = cv::Stitcher::create(cv::Stitcher::SCANS);
  s->setRegistrationResol(-1);
  s->setWaveCorrection(false);
  std::vector<cv::Mat> bgr;
  for (const cv::Mat& f : frames) bgr.push_back(f);
  cv::Mat pano;
  const auto t0 = Clock::now();
  const cv::Stitcher::Status st = s->stitch(bgr, pano);
  run.seconds = Seconds(t0, Clock::now());
  if (st != cv::Stitcher::OK) {
    std::printf("  cv::Stitcher failed with status %d\n", int(st));
    return run;
  }
  // Its translations relative to the first frame kept, against the truth. In SCANS mode a frame's "rotation"
  // holds its affine transform, whose translation is minus the frame's offset.
  const std::vector<int> kept = s->component();
  const std::vector<cv::detail::CameraParams> cams = s->cameras();
  double err = 0;
  for (size_t k = 1; k < kept.size(); ++k) {
    const cv::Mat R0 = cams[0].R, Rk = cams[k].R;
    const cv::Point2d t(Rk.at<float>(0, 2) - R0.at<float>(0, 2), Rk.at<float>(1, 2) - R0.at<float>(1, 2));
    err += cv::norm(-t - (at[size_t(kept[k])] - at[size_t(kept[0])]));
  }
  run.err = kept.size() > 1 ? err / double(kept.size() - 1) : 1e9;
  run.share = frames.size() > 1 ? double(kept.size() - 1) / double(frames.size() - 1) : 0;
  cv::Mat grey, covered;
  cv::cvtColor(pano, grey, cv::COLOR_RGB2GRAY);
  covered = grey > 0;
  cv::erode(covered, covered, cv::Mat(), cv::Point(-1, -1), 2);
  run.psnr = MosaicPsnr(pano, covered, scene, Locate(pano, scene));
  return run;
}

void Stitching() {
  // Throughput and registration on dense pans at 1080p and 5 MP.
  struct Size {
    const char* name;
    cv::Size frame, scene;
  } sizes[] = {{"1080p", {1920, 1080}, {3600, 2200}}, {"5mp", {2592, 1944}, {4600, 3600}}};
  double fps1080 = 0;
  for (const Size& z : sizes) {
    const cv::Mat scene = proc_testing::TexturedScene(z.scene.width, z.scene.height, 21);
    const std::vector<cv::Point2d> at =
        proc_testing::Serpentine(z.scene, z.frame, 17.63, 90, z.frame.height / 2.0 + 0.37);
    const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, z.frame, 0.5, 1.5);
    const StitchRun ours = Ours(scene, at, frames, false);
    if (z.frame.width == 1920) fps1080 = ours.fps;
    std::printf("target stitch-%s-frames-per-second: %.1f (goal >= 30, the camera's rate; ratio %.2f)\n", z.name,
                ours.fps, ours.fps / 30);
    std::printf(
        "target stitch-%s-mean-registration-error-px: %.2f over %.0f%% of %zu frames (goal <= 1; placed on "
        "the canvas to whole pixels: %.2f)\n",
        z.name, ours.err, 100 * ours.share, frames.size(), ours.placed);
  }
  (void)fps1080;
  // Against cv::Stitcher on a sparser pan (a frame about every 160 pixels), both on the same frames. The pans
  // move by fractions of a pixel, so that whole-pixel answers do not score as exact.
  const cv::Size fs(1920, 1080);
  const cv::Mat scene = proc_testing::TexturedScene(3400, 1800, 22);
  const std::vector<cv::Point2d> at = proc_testing::Serpentine(scene.size(), fs, 159.41, 16, fs.height / 2.0 + 0.29);
  const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, fs, 0.5, 1.5);
  const StitchRun ours = Ours(scene, at, frames, true);
  const StitchRun peer = Peer(scene, at, frames);
  std::printf(
      "  %zu frames of 1920 x 1080: ours %.2f s, error %.2f px over %.0f%%, PSNR %.2f dB; "
      "cv::Stitcher SCANS %.2f s, error %.2f px over %.0f%%, PSNR %.2f dB\n",
      frames.size(), ours.seconds, ours.err, 100 * ours.share, ours.psnr, peer.seconds, peer.err, 100 * peer.share,
      peer.psnr);
  std::printf("target stitch-psnr-ratio-vs-cv-stitcher-scans: %.3f (goal >= 1; %.2f vs %.2f dB)\n",
              peer.psnr > 0 ? ours.psnr / peer.psnr : 0, ours.psnr, peer.psnr);
  std::printf("target stitch-registration-error-px-vs-cv-stitcher-scans: %.2f (goal <= the peer's %.2f)\n", ours.err,
              peer.err);
  std::printf("target stitch-speed-ratio-vs-cv-stitcher-scans: %.2f (goal >= 1; %.2f s vs %.2f s)\n",
              ours.seconds > 0 ? peer.seconds / ours.seconds : 0, ours.seconds, peer.seconds);
}

// A tile scan: a stage that stops for each frame on a grid of six by three, the frames overlapping by 40 % or
// 30 % (rows turning at their ends), on a textured scene and on sparse specimens (a few cells on a flat ground,
// several drawn, so that no one lucky draw makes the figure), at 1920 x 1080 and, for the sparse specimens, at
// 640 x 480 too, where an overlap holds a cell or two or none: how many frames register (and how far from the
// truth), how many the canvas takes, and whether tracking is lost.
void TileScans() {
  struct Kind {
    bool sparse;
    cv::Size frame;
    const char* suffix;
  };
  for (const Kind& kind : {Kind{false, {1920, 1080}, ""}, Kind{true, {1920, 1080}, ""}, Kind{true, {640, 480}, "-vga"}})
    for (const int overlap : {40, 30}) {
      const bool sparse = kind.sparse;
      const cv::Size fs = kind.frame;
      const double sx = (1 - overlap / 100.0) * fs.width + 0.37, sy = (1 - overlap / 100.0) * fs.height + 0.29;
      const cv::Size sceneSize(static_cast<int>(fs.width + 5 * sx) + 2, static_cast<int>(fs.height + 2 * sy) + 2);
      const std::string name = std::string("stitch-tiles-") + std::to_string(overlap) + "pct-" +
                               (sparse ? "sparse" : "textured") + kind.suffix;
      const std::vector<uint64_t> seeds = sparse ? std::vector<uint64_t>{5, 12, 21, 43, 53} : std::vector<uint64_t>{14};
      int registered = 0, frameCount = 0, lostTotal = 0;
      for (const uint64_t seed : seeds) {
        const cv::Mat scene = sparse ? proc_testing::SparseScene(sceneSize.width, sceneSize.height, seed)
                                     : proc_testing::TexturedScene(sceneSize.width, sceneSize.height, seed);
        const std::vector<cv::Point2d> at = proc_testing::Serpentine(sceneSize, fs, sx, 18, sy);
        const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, fs, 0.5, 1.5);
        Reports r;
        int lost = 0;
        CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Reports::On,
                       [](void* ctx, int event) {
                         if (event == STITCH_EVENT_LOST) ++*static_cast<int*>(static_cast<Reports*>(ctx)->lost);
                       },
                       &r);
        r.processor = &p;
        r.lost = &lost;
        p.startProcess(false);
        for (const cv::Mat& f : frames) {
          p.pushBack(f.data, f.cols, f.rows, 24, static_cast<int>(f.step));
          p.processNext();
        }
        Drain(p);
        const Registration e = RegistrationError(r, at);
        int good = 0;
        for (int q : r.quality) good += q == STITCH_QUALITY_GOOD;
        const int n = static_cast<int>(std::lround(e.share * double(frames.size() - 1)));
        registered += n;
        frameCount += static_cast<int>(frames.size()) - 1;
        lostTotal += lost;
        std::printf("  %s, scene %llu: %d of %zu frames registered, mean error %.2f px, %d graded good, %d losses of "
                    "tracking\n",
                    name.c_str(), static_cast<unsigned long long>(seed), n, frames.size() - 1, n ? e.err : 0.0, good,
                    lost);
      }
      std::printf("target %s-registered: %d of %d over %zu scene%s (goal %d, tracking never lost: %d losses)\n",
                  name.c_str(), registered, frameCount, seeds.size(), seeds.size() > 1 ? "s" : "", frameCount,
                  lostTotal);
    }
}

// The emulator's chart under its raster stage (brivo-emucam --stage raster:6) at several frame sizes: how many
// frames register, how far their positions lie from the truth, how many are graded good while more than two
// pixels off, and how the cropped mosaic compares with the chart at the frames' scale.
void ChartPans() {
  const cv::Mat chart = proc_testing::ChartImage();
  const cv::Size sizes[] = {{640, 480}, {680, 510}, {1024, 768}, {1280, 960}};
  for (const cv::Size fs : sizes) {
    std::vector<cv::Point2d> at;
    const std::vector<cv::Mat> frames = proc_testing::ChartPan(chart, fs, 6, 900, &at);
    Reports r;
    CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Reports::On, nullptr, &r);
    r.processor = &p;
    p.startProcess(false);
    for (const cv::Mat& f : frames) {
      p.pushBack(f.data, f.cols, f.rows, 24, static_cast<int>(f.step));
      p.processNext();
    }
    Drain(p);
    int graded = 0, good = 0, falseGood = 0;
    double err = 0, worst = 0;
    for (size_t i = 1; i < r.pos.size() && i < at.size(); ++i) {
      if (r.quality[i] > STITCH_QUALITY_TRACKED) continue;
      const double e = cv::norm((r.pos[i] - r.pos[0]) - (at[i] - at[0]));
      ++graded;
      err += e;
      worst = std::max(worst, e);
      if (r.quality[i] == STITCH_QUALITY_GOOD) {
        ++good;
        if (e > 2) ++falseGood;
      }
    }
    int x, y, w, h;
    p.getCropParams(x, y, w, h);
    cv::Mat scaled;
    cv::resize(chart, scaled,
               cv::Size(2 * fs.width, static_cast<int>(std::lround(2.0 * fs.width * chart.rows / chart.cols))), 0, 0,
               cv::INTER_AREA);
    const cv::Rect crop(x, y, w, h);
    const cv::Mat mosaic = p.blender().canvas()(crop).clone(), covered = p.blender().canvasMask()(crop).clone();
    const double psnr = MosaicPsnr(mosaic, covered, scaled, cv::Point(0, 0));
    std::printf(
        "chart %dx%d: %d of %zu frames registered (%d good, %d of them > 2 px off), mean error %.2f px, "
        "worst %.1f px; crop %dx%d (chart %dx%d), PSNR %.2f dB\n",
        fs.width, fs.height, graded, frames.size() - 1, good, falseGood, graded ? err / graded : 0.0, worst, w, h,
        scaled.cols, scaled.rows, psnr);
  }
}

// A focus stack as files: uncompressed TIFFs in a folder in memory (/dev/shm where there is one), written once
// and read by both sides, so that each starts from the same files and ends with a file of its own.
struct StackFiles {
  std::string dir;
  std::vector<std::string> frames;
  explicit StackFiles(const std::vector<cv::Mat>& rgb) {
    char shm[] = "/dev/shm/bench-stitch-XXXXXX", tmp[] = "/tmp/bench-stitch-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    if (!made) return;
    dir = made;
    for (size_t i = 0; i < rgb.size(); ++i) {
      frames.push_back(dir + "/f" + std::to_string(i) + ".tif");
      cv::Mat bgr;
      cv::cvtColor(rgb[i], bgr, cv::COLOR_RGB2BGR);
      cv::imwrite(frames.back(), bgr, {cv::IMWRITE_TIFF_COMPRESSION, 1});
    }
  }
  ~StackFiles() {
    for (const std::string& f : frames) std::remove(f.c_str());
    std::remove((dir + "/ours.tif").c_str());
    std::remove((dir + "/enfuse.tif").c_str());
    if (!dir.empty()) rmdir(dir.c_str());
  }
  StackFiles(const StackFiles&) = delete;
  StackFiles& operator=(const StackFiles&) = delete;
};

// Starts the program (no shell) with its output thrown away and waits for it; its exit code, -1 when it did not
// start.
int Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&io);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// enfuse on the stack's files, as a focus stack (contrast weight only, exposure and saturation weights off, hard
// masks: the focus-stacking settings its manual gives), writing an uncompressed TIFF; the time from its start
// to its end (its threads: OMP_NUM_THREADS, on the CPUs the bench keeps to), then its result, read untimed.
cv::Mat Enfuse(const StackFiles& stack, int threads, double* seconds) {
  const std::string out = stack.dir + "/enfuse.tif";
  std::vector<std::string> args = {"enfuse", "--exposure-weight=0", "--saturation-weight=0", "--contrast-weight=1",
                                   "--hard-mask", "--compression=none", "-o", out};
  args.insert(args.end(), stack.frames.begin(), stack.frames.end());
  const auto t0 = Clock::now();
  const int rc = Run(args, {"OMP_NUM_THREADS=" + std::to_string(threads)});
  *seconds = Seconds(t0, Clock::now());
  cv::Mat fused = rc == 0 ? cv::imread(out, cv::IMREAD_COLOR) : cv::Mat();
  if (!fused.empty()) cv::cvtColor(fused, fused, cv::COLOR_BGR2RGB);
  return fused;
}

// Our live processor on the same files: each read and fused as it comes (balance, alignment, fusion), then the
// result written as enfuse writes its own; the time of all of it.
cv::Mat Ours(const StackFiles& stack, double* seconds) {
  CEdfPro p(EDF_METHOD_PYR_MAX, nullptr, nullptr, nullptr);
  const auto t0 = Clock::now();
  for (const std::string& f : stack.frames) {
    cv::Mat frame = cv::imread(f, cv::IMREAD_COLOR);
    cv::cvtColor(frame, frame, cv::COLOR_BGR2RGB);
    p.processBuffer(frame);
  }
  cv::Mat bgr;
  cv::cvtColor(p.result(), bgr, cv::COLOR_RGB2BGR);
  cv::imwrite(stack.dir + "/ours.tif", bgr, {cv::IMWRITE_TIFF_COMPRESSION, 1});
  *seconds = Seconds(t0, Clock::now());
  return p.result().clone();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Focus stacks of three kinds with a known sharp truth, 9 frames of 1920 x 1080 each, disc defocus by depth
// and sensor noise: a noise texture on a ramped depth, step edges on plateaus, and a photograph-like scene on
// plateaus (an even depth) and on a ramp. Ours and enfuse alternate on each stack, on the same CPUs and as many
// threads; quality is the PSNR (and SSIM) against the truth, and the two results are compared with each other.
void FocusStacking(int threads) {
  const cv::Size fs(1920, 1080);
  const cv::Mat photo = proc_testing::TexturedScene(fs.width, fs.height, 31);
  struct Kind {
    const char* name;
    cv::Mat sharp, depth;
  } kinds[] = {{"noise-texture", proc_testing::NoiseTexture(fs, 3), proc_testing::RampDepth(fs, 0, 8)},
               {"step-edges", proc_testing::StepEdgeScene(fs, 4), proc_testing::PlateauDepth(fs, 9, 5)},
               {"photo-even", photo, proc_testing::PlateauDepth(fs, 9, 7)},
               {"photo-ramp", photo, proc_testing::RampDepth(fs, 0, 8)}};
  std::vector<double> focus;
  for (int k = 0; k <= 8; ++k) focus.push_back(k);
  std::vector<double> fps, speed;
  bool peerRan = true;
  std::printf(
      "focus stacking, %d threads for each side (enfuse through OMP_NUM_THREADS), on the same CPUs; both read the "
      "same uncompressed TIFF files from a folder in memory and write their result as one, enfuse started without a "
      "shell\n",
      threads);
  {
    double start = 0;
    const auto t0 = Clock::now();
    const int rc = Run({"enfuse", "--version"}, {});
    start = Seconds(t0, Clock::now());
    if (rc == 0) std::printf("  enfuse's start alone (enfuse --version): %.3f s, in each of its times\n", start);
  }
  for (const Kind& k : kinds) {
    const std::vector<cv::Mat> frames = proc_testing::PillboxStack(k.sharp, k.depth, focus, 1.2, 1.0, 100);
    double best = 0;
    for (const cv::Mat& f : frames) best = std::max(best, proc_testing::Psnr(f, k.sharp));
    std::vector<double> oursS, peerS;
    cv::Mat ours, peer;
    const StackFiles stack(frames);
    for (int round = 0; round < 3; ++round) {
      double a = 0, b = 0;
      if (round % 2 == 0) {
        ours = Ours(stack, &a);
        peer = Enfuse(stack, threads, &b);
      } else {
        peer = Enfuse(stack, threads, &b);
        ours = Ours(stack, &a);
      }
      oursS.push_back(a);
      peerS.push_back(b);
    }
    const double psnr = proc_testing::Psnr(ours, k.sharp), ssim = proc_testing::Ssim(ours, k.sharp);
    fps.push_back(double(frames.size()) / Median(oursS));
    if (peer.empty()) {
      peerRan = false;
      std::printf(
          "  %-13s ours %.2f dB, SSIM %.3f, %.1f frames/s; enfuse did not run (scripts/packages/brivolite.txt "
          "installs it); best single frame %.2f dB\n",
          k.name, psnr, ssim, fps.back(), best);
      continue;
    }
    const double ppsnr = proc_testing::Psnr(peer, k.sharp), pssim = proc_testing::Ssim(peer, k.sharp);
    speed.push_back(Median(peerS) / Median(oursS));
    std::printf(
        "  %-13s ours %.2f dB, SSIM %.3f, %.2f s; enfuse %.2f dB, SSIM %.3f, %.2f s; the two %.2f dB apart; "
        "best single frame %.2f dB\n",
        k.name, psnr, ssim, Median(oursS), ppsnr, pssim, Median(peerS), proc_testing::Psnr(ours, peer), best);
    std::printf("target edf-%s-psnr-gain-over-enfuse-db: %+.2f (goal >= 0; %.2f vs %.2f dB)\n", k.name, psnr - ppsnr,
                psnr, ppsnr);
  }
  std::printf("target edf-1080p-frames-fused-per-second: %.1f (goal >= 30, the camera's rate; median of the stacks)\n",
              Median(fps));
  if (peerRan)
    std::printf("target edf-speed-ratio-vs-enfuse: %.2f (goal >= 1; enfuse's time over ours, median of the stacks)\n",
                Median(speed));
}

}  // namespace

// Usage: bench_stitch [stitch | tiles | chart | edf [THREADS]]. The process keeps to its first THREADS CPUs (4 by
// default), so that both sides of the focus-stacking comparison, and the programs it starts, run on the same.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
  cpu_set_t allowed, use;
  CPU_ZERO(&use);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int n = 0;
    for (int c = 0; c < CPU_SETSIZE && n < threads; ++c)
      if (CPU_ISSET(c, &allowed)) {
        CPU_SET(c, &use);
        ++n;
      }
    sched_setaffinity(0, sizeof use, &use);
  }
  cv::setNumThreads(threads);
  if (only.empty() || only == "stitch") Stitching();
  if (only.empty() || only == "tiles") TileScans();
  if (only.empty() || only == "chart") ChartPans();
  if (only.empty() || only == "edf") FocusStacking(threads);
  return 0;
}
