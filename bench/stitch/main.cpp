// Live stitching and live focus stacking against the camera's rate and against their peers, on the same
// synthetic frames in the same run:
// - stitching: frames a second the registration worker takes at 1920 x 1080 and 5 MP on a serpentine pan (the
//   blender's thread running beside it), against a 30 fps camera; the mean registration error against the
//   pan's truth; on a sparser pan of the same scene, OpenCV's stitcher in SCANS mode: its registration error,
//   the PSNR of both mosaics against the scene where they cover it, and both times;
// - focus stacking: frames fused a second at 1920 x 1080 (the application's method), and the PSNR and SSIM of
//   the fused image against the sharp scene, with enfuse (contrast weight only, exposure and saturation
//   weights off) on the same frames.
// Each figure is printed as "target <name>: <measured> (goal ...)".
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

struct Reports {
  std::mutex m;
  std::vector<cv::Point> at;
  std::vector<int> quality;
  static void On(void* ctx, void*, int, int, int, int, int, int, int x, int y, int q, float, bool, bool) {
    auto* self = static_cast<Reports*>(ctx);
    std::lock_guard<std::mutex> lock(self->m);
    self->at.emplace_back(x, y);
    self->quality.push_back(q);
  }
};

// Waits until the blender has blended every queued frame.
void Drain(CHvProcessor& p) {
  for (int i = 0; i < 2000 && p.blender().queued() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Mean distance of the reported positions (relative to the first) from the truth, over the frames graded 1 or 2,
// and the share of such frames.
std::pair<double, double> RegistrationError(const Reports& r, const std::vector<cv::Point2d>& truth) {
  double err = 0;
  int n = 0;
  for (size_t i = 1; i < r.at.size() && i < truth.size(); ++i) {
    if (r.quality[i] > STITCH_QUALITY_TRACKED) continue;
    const cv::Point2d got(r.at[i].x - r.at[0].x, r.at[i].y - r.at[0].y);
    err += cv::norm(got - (truth[i] - truth[0]));
    ++n;
  }
  return {n ? err / n : 1e9, truth.size() > 1 ? double(n) / double(truth.size() - 1) : 0};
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
  double fps = 0, err = 0, share = 0, psnr = 0, seconds = 0;
};

// Our processor on the frames, each taken by the worker step as the live path takes it.
StitchRun Ours(const cv::Mat& scene, const std::vector<cv::Point2d>& at, const std::vector<cv::Mat>& frames,
               bool quality) {
  const cv::Size fs = frames[0].size();
  Reports r;
  CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Reports::On, nullptr, &r);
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
  const auto e = RegistrationError(r, at);
  run.err = e.first;
  run.share = e.second;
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
  // Its translations relative to the first frame kept, against the truth.
  const std::vector<int> kept = s->component();
  const std::vector<cv::detail::CameraParams> cams = s->cameras();
  double err = 0;
  for (size_t k = 1; k < kept.size(); ++k) {
    const cv::Mat R0 = cams[0].R, Rk = cams[k].R;
    const cv::Point2d t(Rk.at<float>(0, 2) - R0.at<float>(0, 2), Rk.at<float>(1, 2) - R0.at<float>(1, 2));
    err += cv::norm(t - (at[size_t(kept[k])] - at[size_t(kept[0])]));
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
    const std::vector<cv::Point2d> at = proc_testing::Serpentine(z.scene, z.frame, 18, 90);
    const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, z.frame, 0.5, 1.5);
    const StitchRun ours = Ours(scene, at, frames, false);
    if (z.frame.width == 1920) fps1080 = ours.fps;
    std::printf("target stitch-%s-frames-per-second: %.1f (goal >= 30, the camera's rate; ratio %.2f)\n", z.name,
                ours.fps, ours.fps / 30);
    std::printf("target stitch-%s-mean-registration-error-px: %.2f over %.0f%% of %zu frames (goal <= 1)\n", z.name,
                ours.err, 100 * ours.share, frames.size());
  }
  (void)fps1080;
  // Against cv::Stitcher on a sparser pan (a frame every 160 pixels), both on the same frames.
  const cv::Size fs(1920, 1080);
  const cv::Mat scene = proc_testing::TexturedScene(3400, 1800, 22);
  const std::vector<cv::Point2d> at = proc_testing::Serpentine(scene.size(), fs, 160, 16);
  const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, fs, 0.5, 1.5);
  const StitchRun ours = Ours(scene, at, frames, true);
  const StitchRun peer = Peer(scene, at, frames);
  std::printf("  %zu frames of 1920 x 1080: ours %.2f s, error %.2f px over %.0f%%, PSNR %.2f dB; "
              "cv::Stitcher SCANS %.2f s, error %.2f px over %.0f%%, PSNR %.2f dB\n",
              frames.size(), ours.seconds, ours.err, 100 * ours.share, ours.psnr, peer.seconds, peer.err,
              100 * peer.share, peer.psnr);
  std::printf("target stitch-psnr-ratio-vs-cv-stitcher-scans: %.3f (goal >= 1; %.2f vs %.2f dB)\n",
              peer.psnr > 0 ? ours.psnr / peer.psnr : 0, ours.psnr, peer.psnr);
  std::printf("target stitch-registration-error-px-vs-cv-stitcher-scans: %.2f (goal <= the peer's %.2f)\n", ours.err,
              peer.err);
  std::printf("target stitch-speed-ratio-vs-cv-stitcher-scans: %.2f (goal >= 1; %.2f s vs %.2f s)\n",
              ours.seconds > 0 ? peer.seconds / ours.seconds : 0, ours.seconds, peer.seconds);
}

// enfuse on the frames, as a focus stack; its result and its time.
cv::Mat Enfuse(const std::vector<cv::Mat>& frames, double* seconds) {
  char dir[] = "/tmp/bench-stitch-XXXXXX";
  if (!mkdtemp(dir)) return {};
  std::string cmd = "enfuse --exposure-weight=0 --saturation-weight=0 --contrast-weight=1 --hard-mask -o ";
  const std::string out = std::string(dir) + "/fused.tif";
  cmd += out;
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string f = std::string(dir) + "/f" + std::to_string(i) + ".tif";
    cv::imwrite(f, frames[i]);
    cmd += " " + f;
  }
  cmd += " > /dev/null 2>&1";
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  *seconds = Seconds(t0, Clock::now());
  cv::Mat fused = rc == 0 ? cv::imread(out, cv::IMREAD_COLOR) : cv::Mat();
  std::system((std::string("rm -rf ") + dir).c_str());
  return fused;
}

void FocusStacking() {
  const cv::Size fs(1920, 1080);
  const cv::Mat sharp = proc_testing::TexturedScene(fs.width, fs.height, 31);
  const cv::Mat depth = proc_testing::DepthMap(fs, 0, 8);
  std::vector<cv::Mat> frames;
  for (int k = 0; k <= 8; ++k) frames.push_back(proc_testing::Defocus(sharp, depth, k, 0.9));
  CEdfPro p(EDF_METHOD_PYR_MAX, nullptr, nullptr, nullptr);
  const auto t0 = Clock::now();
  for (const cv::Mat& f : frames) {
    cv::Mat copy = f.clone();
    p.processBuffer(copy);
  }
  const double ours = Seconds(t0, Clock::now());
  const cv::Mat fused = p.result();
  double best = 0;
  for (const cv::Mat& f : frames) best = std::max(best, proc_testing::Psnr(f, sharp));
  double peerSeconds = 0;
  const cv::Mat peer = Enfuse(frames, &peerSeconds);
  const double psnr = proc_testing::Psnr(fused, sharp), ssim = proc_testing::Ssim(fused, sharp);
  std::printf("target edf-1080p-frames-fused-per-second: %.1f (goal >= 30, the camera's rate)\n",
              double(frames.size()) / ours);
  if (peer.empty()) {
    std::printf("  enfuse did not run (scripts/packages/brivolite.txt installs it)\n");
    std::printf("target edf-psnr-db: %.2f, SSIM %.3f (best single frame %.2f dB)\n", psnr, ssim, best);
    return;
  }
  const double ppsnr = proc_testing::Psnr(peer, sharp), pssim = proc_testing::Ssim(peer, sharp);
  std::printf("  %zu frames of 1920 x 1080: ours %.2f s, PSNR %.2f dB, SSIM %.3f; enfuse %.2f s, PSNR %.2f dB, "
              "SSIM %.3f; best single frame %.2f dB\n",
              frames.size(), ours, psnr, ssim, peerSeconds, ppsnr, pssim, best);
  std::printf("target edf-psnr-ratio-vs-enfuse: %.3f (goal >= 1; %.2f vs %.2f dB)\n", psnr / ppsnr, psnr, ppsnr);
  std::printf("target edf-ssim-ratio-vs-enfuse: %.3f (goal >= 1; %.3f vs %.3f)\n", ssim / pssim, ssim, pssim);
  std::printf("target edf-speed-ratio-vs-enfuse: %.2f (goal >= 1; %.2f s vs %.2f s)\n", peerSeconds / ours, ours,
              peerSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "stitch") Stitching();
  if (only.empty() || only == "edf") FocusStacking();
  return 0;
}
