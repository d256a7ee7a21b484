// The image-processing library's calls at 5 and 20 megapixels, each timed on a fresh copy of a textured scene
// (medians of a few rounds), and its panorama stitcher against OpenCV's stitcher in SCANS mode on the same tiles
// in the same run, on three kinds of scan: clean tiles of a textured scene overlapping by a third, noisy ones
// overlapping by 30 %, and tiles of a sparse specimen (a few cells on a flat ground) overlapping by 30 %, all cut
// at fractions of a pixel. Both panoramas are laid onto the scene by their own whole-image offset and compared
// with it and with each other before the times are printed; both stitchers run on OpenCV's one thread pool.
//
//   bench_picproc [--quick] [--stitch] [--ours] [--threads N]
//     --quick: 5 megapixels only; --stitch: only the stitching; --ours: only our stitcher, timed alone (for a
//     profiler); --threads: the pool's threads (all CPUs by default)
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>
#include <opencv2/video/tracking.hpp>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fair.h"
#include "processing_test_support.h"
#include "test_support.h"

using namespace picproc_test;

namespace {

struct Size {
  const char* name;
  int width, height;
};

fair::Rounds Slow() {
  fair::Rounds r;
  r.minRounds = 3;
  r.maxRounds = 5;
  r.fewRounds = 1;
  r.budgetMs = 1500;
  return r;
}

// An in-place call on a fresh copy of the DIB each round.
double TimeInPlace(const Dib& source, size_t bytes, const std::function<int(void*)>& call) {
  Dib work(std::malloc(bytes));
  int result = 0;
  const double ms = fair::Alone({[&] { std::memcpy(work.get(), source.get(), bytes); },
                                 [&] { result = call(work.get()); }},
                                Slow());
  if (result < 0) std::printf("  (failed: %s)\n", ipex_last_error());
  return ms;
}

size_t Bytes(const void* dib) {
  return 40 + 4 * static_cast<const uint32_t*>(dib)[8] +
         static_cast<size_t>(StrideOf(Width(dib), BitCount(dib))) * Height(dib);
}

void Calls(const Size& s) {
  std::printf("== %s (%d x %d)\n", s.name, s.width, s.height);
  const cv::Mat scene = Scene(s.width, s.height, 3);
  cv::Mat noisy;
  {
    cv::Mat n(scene.size(), CV_16SC3), wide;
    cv::RNG(5).fill(n, cv::RNG::NORMAL, 0, 10);
    scene.convertTo(wide, CV_16SC3);
    cv::Mat(wide + n).convertTo(noisy, CV_8UC3);
  }
  const Dib colour = DibOf(noisy), grey = DibOf(Grey(noisy)), deep = DibOf(noisy, 48);
  struct Call {
    const char* name;
    const Dib* dib;
    std::function<int(void*)> call;
  };
  const std::vector<Call> calls = {
      {"ipex_nlm 24-bit (5, 7, 21)", &colour, [](void* d) { return ipex_nlm(d, 5, 5, 7, 21); }},
      {"ipex_nlm grey (5, 7, 21)", &grey, [](void* d) { return ipex_nlm(d, 5, 5, 7, 21); }},
      {"ipex_bm3d grey (2, 8, 16)", &grey, [](void* d) { return ipex_bm3d(d, 2, 8, 16); }},
      {"ipex_bilateral 24-bit (5, 20)", &colour, [](void* d) { return ipex_bilateral(d, 5, 20); }},
      {"ipex_bilateral 48-bit (5, 20)", &deep, [](void* d) { return ipex_bilateral(d, 5, 20); }},
      {"ipex_clahe 24-bit (10)", &colour, [](void* d) { return ipex_clahe(d, 10); }},
      {"ipex_unsharp_mask 24-bit (1, 5, 1)", &colour, [](void* d) { return ipex_unsharp_mask(d, 1, 5, 1); }},
      {"ipex_llc 24-bit (51)", &colour, [](void* d) { return ipex_llc(d, 51); }},
      {"ipex_edgepreservingsmooth 24-bit (1, 60, 40)", &colour, [](void* d) { return ipex_edgepreservingsmooth(d, 1, 60, 40); }},
      {"ipex_edgepreservingsmooth 24-bit (2, 60, 40)", &colour, [](void* d) { return ipex_edgepreservingsmooth(d, 2, 60, 40); }},
      {"ipex_detailenhance 24-bit (60, 40)", &colour, [](void* d) { return ipex_detailenhance(d, 60, 40); }},
      {"ipex_awf 24-bit", &colour, [](void* d) { return ipex_awf(d); }},
      {"ipex_laplaciansharp 24-bit", &colour, [](void* d) { return ipex_laplaciansharp(d); }},
      {"ipex_amsr 24-bit", &colour, [](void* d) { return ipex_amsr(d); }},
      {"ipex_deinterlace 24-bit", &colour, [](void* d) { return ipex_deinterlace(d); }},
  };
  for (const Call& c : calls) {
    const double ms = TimeInPlace(*c.dib, Bytes(c.dib->get()), c.call);
    std::printf("%s %s: %.0f ms\n", c.name, s.name, ms);
    std::fflush(stdout);
  }
  // Resizing into a prepared destination of half the size.
  {
    Dib dst = MakeDib(s.width / 2, s.height / 2, 24);
    const double ms = fair::Alone({nullptr, [&] { picproc_resize(colour.get(), dst.get(), 0); }}, Slow());
    std::printf("picproc_resize to half %s: %.0f ms\n", s.name, ms);
  }
  // Registration: a shifted and turned copy onto the scene; the entropy pick of five images.
  {
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(s.width) / 2, static_cast<float>(s.height) / 2), 1.5, 1.0);
    cv::Mat moved;
    cv::warpAffine(scene, moved, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    const std::vector<uint8_t> ref = RowsFrom(scene), mov0 = RowsFrom(moved);
    std::vector<uint8_t> mov;
    const double ms = fair::Alone({[&] { mov = mov0; }, [&] { ipex_matcher(mov.data(), ref.data(), s.width, s.height); }}, Slow());
    std::printf("ipex_matcher %s: %.0f ms\n", s.name, ms);
    std::vector<const uint8_t*> five(5, ref.data());
    five[2] = mov0.data();
    const double e = fair::Alone({nullptr, [&] { ipex_entropy(five.data(), 5, s.width, s.height); }}, Slow());
    std::printf("ipex_entropy of 5 %s: %.0f ms\n", s.name, e);
  }
  // Segmentation: the threshold and watershed counts.
  {
    const Dib dib = DibOf(scene);
    for (int mode : {IPEX_SEGM_OTSU_DARK, IPEX_SEGM_WATERSHED}) {
      void* h = ipex_segm_init(dib.get(), mode);
      IpexSegmParams p{};
      p.outlineStyle = 0;
      p.areaMax = p.perimeterMax = 3.4e38;
      const double ms = fair::Alone({nullptr, [&] { std::free(ipex_segm_param(h, &p)); }}, Slow());
      IpexSegmResult* r = nullptr;
      const int n = ipex_segm_result(h, &r);
      std::free(r);
      std::printf("ipex_segm_param %s %s: %.0f ms (%d objects)\n", mode == IPEX_SEGM_WATERSHED ? "watershed" : "otsu", s.name, ms, n);
      ipex_segm_fini(h);
    }
  }
  // HDR of three brackets.
  {
    std::vector<Dib> b;
    for (double e : {0.4, 1.0, 2.5}) {
      cv::Mat x;
      scene.convertTo(x, CV_8UC3, e);
      b.push_back(DibOf(x));
    }
    const void* ptrs[] = {b[0].get(), b[1].get(), b[2].get()};
    const double ms = fair::Alone({nullptr, [&] { std::free(ipex_hdr(ptrs, 3)); }}, Slow());
    std::printf("ipex_hdr of 3 %s: %.0f ms\n", s.name, ms);
  }
}

// One kind of scan: its scene, a grid of tiles that overlap by `overlap` of a tile, sensor noise of `noise`
// levels on each tile.
struct Scan {
  const char* name;
  bool sparse;
  int cols, rows;
  double overlap, noise;
};

struct Cut {
  cv::Mat scene;
  std::vector<cv::Mat> tiles;
};

// The tiles, cut at fractions of a pixel (as a stage stops), each with noise of its own.
Cut CutScan(const Scan& k, const Size& s) {
  Cut c;
  c.scene = k.sparse ? proc_testing::SparseScene(s.width, s.height, 21, 17) : Scene(s.width, s.height, 8);
  const int tw = static_cast<int>(s.width / (k.cols - (k.cols - 1) * k.overlap));
  const int th = static_cast<int>(s.height / (k.rows - (k.rows - 1) * k.overlap));
  uint64_t seed = 40;
  for (int r = 0; r < k.rows; ++r)
    for (int q = 0; q < k.cols; ++q) {
      const double x = std::min(q * (1 - k.overlap) * tw + 0.37 * q, s.width - tw - 0.5);
      const double y = std::min(r * (1 - k.overlap) * th + 0.29 * r, s.height - th - 0.5);
      cv::Mat tile;
      const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -x, 0, 1, -y);
      cv::warpAffine(c.scene, tile, m, cv::Size(tw, th), cv::INTER_LINEAR, cv::BORDER_REFLECT);
      if (k.noise > 0) {
        cv::Mat n(tile.size(), CV_16SC3), wide;
        cv::RNG(seed++).fill(n, cv::RNG::NORMAL, 0, k.noise);
        tile.convertTo(wide, CV_16SC3);
        cv::Mat(wide + n).convertTo(tile, CV_8UC3);
      }
      c.tiles.push_back(tile);
    }
  return c;
}

// A panorama laid back onto the scene: moved by its own whole-image offset (found on its middle by phase
// correlation, then to a hundredth of a pixel on its intensities), with the mask of the pixels it covers (a few
// pixels in from its edges).
struct Placed {
  cv::Mat image, covered;
  cv::Point2d offset;
};
Placed Place(const cv::Mat& panorama, const cv::Mat& scene) {
  Placed p;
  const cv::Size common(std::min(panorama.cols, scene.cols), std::min(panorama.rows, scene.rows));
  const cv::Rect mid(common.width / 4, common.height / 4, common.width / 2, common.height / 2);
  cv::Mat a, b, window;
  Grey(panorama)(mid).convertTo(a, CV_32F);
  Grey(scene)(mid).convertTo(b, CV_32F);
  cv::createHanningWindow(window, a.size(), CV_32F);
  p.offset = cv::phaseCorrelate(b, a, window);
  const cv::Rect inner(mid.x + 16, mid.y + 16, mid.width - 32, mid.height - 32);
  cv::Mat s, q;
  Grey(scene)(inner).convertTo(s, CV_32F);
  Grey(panorama).convertTo(q, CV_32F);
  try {
    // The scene's middle against the panorama: where in the panorama each scene pixel lies.
    cv::Mat shifted = (cv::Mat_<float>(2, 3) << 1, 0, static_cast<float>(p.offset.x + static_cast<double>(inner.x)), 0, 1,
                       static_cast<float>(p.offset.y + static_cast<double>(inner.y)));
    cv::findTransformECC(s, q, shifted, cv::MOTION_TRANSLATION,
                         cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-4), cv::noArray(), 1);
    p.offset = cv::Point2d(static_cast<double>(shifted.at<float>(0, 2)) - inner.x, static_cast<double>(shifted.at<float>(1, 2)) - inner.y);
  } catch (const cv::Exception&) {
    // the phase's offset stands
  }
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -p.offset.x, 0, 1, -p.offset.y);
  cv::warpAffine(panorama, p.image, m, scene.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT);
  cv::Mat any;
  cv::warpAffine(Grey(panorama) > 0, any, m, scene.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT);
  cv::erode(any, p.covered, cv::Mat(), cv::Point(-1, -1), 3);
  const cv::Rect edge(16, 16, scene.cols - 32, scene.rows - 32);
  cv::Mat keep = cv::Mat::zeros(scene.size(), CV_8U);
  keep(edge).setTo(255);
  p.covered &= keep;
  return p;
}

// PSNR of a against b over the mask.
double MaskedPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  const double n = cv::countNonZero(mask);
  if (n == 0) return 0;
  const double mse = cv::norm(a, b, cv::NORM_L2SQR, mask) / (3 * n);
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

long PeakResidentMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// Both stitchers on the tiles of each kind of scan, alternating, each call after OpenCV's random generator was
// seeded alike (its RANSAC draws from it: without, a call's result hangs on the calls before it). The two
// panoramas are laid onto the scene and compared with it and with each other before any time is printed.
void Stitch(const Size& s, bool oursOnly) {
  const Scan scans[] = {{"clean", false, 3, 2, 1.0 / 3, 0},
                        {"noisy", false, 3, 2, 0.30, 10},
                        {"sparse", true, 3, 2, 0.30, 4}};
  for (const Scan& k : scans) {
    const Cut cut = CutScan(k, s);
    std::vector<Dib> dibs;
    std::vector<const void*> ptrs;
    for (const cv::Mat& t : cut.tiles) dibs.push_back(DibOf(t));
    for (auto& d : dibs) ptrs.push_back(d.get());
    const int n = static_cast<int>(ptrs.size());
    Dib ours;
    cv::Mat peer;
    cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::SCANS);
    cv::Stitcher::Status status = cv::Stitcher::OK;
    fair::Rounds r;
    r.minRounds = 3;
    r.maxRounds = 3;
    r.fewRounds = 1;
    r.budgetMs = 1;
    const fair::Side oursSide{[&] {
                                ours.reset();
                                cv::setRNGSeed(0x5eed);
                              },
                              [&] {
                                ours.reset(ipex_stitch(0, 0, 2, 2, 0, 65, 100, 5, 25, ptrs.data(), n, 2, nullptr,
                                                       nullptr, nullptr));
                              }};
    const std::string what = std::string(k.name) + "-" + s.name;
    const cv::Size tile = cut.tiles[0].size();
    std::printf("== stitch %s: %d x %d tiles of %d x %d, overlap %.0f %%, noise %.0f levels\n", what.c_str(), k.cols,
                k.rows, tile.width, tile.height, 100 * k.overlap, k.noise);
    if (oursOnly) {
      const double ms = fair::Alone(oursSide, r);
      std::printf("picproc %.0f ms (%s)\n", ms, ours ? "ok" : ipex_last_error());
      continue;
    }
    const fair::Timing t = fair::Alternate(oursSide,
                                           {[&] {
                                              peer.release();
                                              cv::setRNGSeed(0x5eed);
                                            },
                                            [&] { status = stitcher->stitch(cut.tiles, peer); }},
                                           r);
    std::printf("peak resident size %ld MB\n", PeakResidentMb());
    if (!ours || status != cv::Stitcher::OK) {
      std::printf("not compared: ours %s (%s), cv::Stitcher SCANS status %d\n", ours ? "ok" : "failed",
                  ours ? "" : ipex_last_error(), static_cast<int>(status));
      continue;
    }
    const cv::Mat mine = ImageOf(ours.get());
    const Placed a = Place(mine, cut.scene), b = Place(peer, cut.scene);
    const double psnrOurs = MaskedPsnr(a.image, cut.scene, a.covered);
    const double psnrPeer = MaskedPsnr(b.image, cut.scene, b.covered);
    const double apart = MaskedPsnr(a.image, b.image, a.covered & b.covered);
    const double coverOurs = cv::countNonZero(a.covered) / double(cut.scene.total());
    const double coverPeer = cv::countNonZero(b.covered) / double(cut.scene.total());
    std::printf(
        "picproc %.0f ms, %d x %d, offset (%.2f, %.2f), covers %.1f %%, PSNR %.2f dB; cv::Stitcher SCANS %.0f ms, "
        "%d x %d, offset (%.2f, %.2f), covers %.1f %%, PSNR %.2f dB; the two %.2f dB apart\n",
        t.Ours(), mine.cols, mine.rows, a.offset.x, a.offset.y, 100 * coverOurs, psnrOurs, t.Peer(), peer.cols,
        peer.rows, b.offset.x, b.offset.y, 100 * coverPeer, psnrPeer, apart);
    std::printf("target stitch-%s-psnr-vs-cv-stitcher-scans: %.2f dB (goal >= the peer's %.2f dB)\n", what.c_str(),
                psnrOurs, psnrPeer);
    // A time is only worth comparing between two panoramas of the scene.
    if (std::min(psnrOurs, psnrPeer) < 20 || std::min(coverOurs, coverPeer) < 0.9) {
      std::printf("target stitch-%s-speed-ratio-vs-cv-stitcher-scans: not measured (a panorama is not the scene)\n",
                  what.c_str());
      continue;
    }
    std::printf("target stitch-%s-speed-ratio-vs-cv-stitcher-scans: %.2f (goal >= 1; peer time / ours: ours %.0f ms, OpenCV %.0f ms)\n",
                what.c_str(), t.Ratio(), t.Ours(), t.Peer());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, stitchOnly = false, oursOnly = false;
  int threads = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quick"))
      quick = true;
    else if (!std::strcmp(argv[i], "--stitch"))
      stitchOnly = true;
    else if (!std::strcmp(argv[i], "--ours"))
      oursOnly = stitchOnly = true;
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
      threads = std::atoi(argv[++i]);
  }
  if (threads > 0) cv::setNumThreads(threads);
  std::printf("threads: %d for both stitchers (OpenCV's pool, which both run on)\n", cv::getNumThreads());
  std::vector<Size> sizes = {{"5mp", 2592, 1944}};
  if (!quick) sizes.push_back({"20mp", 5184, 3888});
  for (const Size& s : sizes) {
    Stitch(s, oursOnly);
    if (!stitchOnly) Calls(s);
  }
  return 0;
}
