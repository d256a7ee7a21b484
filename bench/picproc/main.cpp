// The image-processing library's calls at 5 and 20 megapixels, each timed on a fresh copy of a textured scene
// (medians of a few rounds), and its panorama stitcher against OpenCV's stitcher in SCANS mode on the same six
// tiles in the same run: both times and the PSNR of both panoramas against the scene the tiles were cut from
// (each panorama first moved by its own whole-image offset, which OpenCV's warpers leave below a pixel or two).
//
//   bench_picproc [--quick]      (--quick: 5 megapixels only)
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>
#include <opencv2/video/tracking.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fair.h"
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

// The panorama moved back by its own offset against the scene, inside a margin of 16 pixels.
double PanoramaPsnr(const cv::Mat& panorama, const cv::Mat& scene, const cv::Mat& firstTile) {
  const cv::Rect r(16, 16, firstTile.cols - 32, firstTile.rows - 32);
  if (panorama.cols < r.br().x || panorama.rows < r.br().y) return 0;
  cv::Mat a, b;
  Grey(panorama)(r).convertTo(a, CV_32F);
  Grey(firstTile)(r).convertTo(b, CV_32F);
  const cv::Point2d off = -cv::phaseCorrelate(a, b);
  cv::Mat back;
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -off.x, 0, 1, -off.y);
  cv::warpAffine(panorama, back, m, panorama.size(), cv::INTER_CUBIC);
  const cv::Rect inner(16, 16, std::min(scene.cols, back.cols) - 32, std::min(scene.rows, back.rows) - 32);
  return cv::PSNR(back(inner), scene(inner));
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

// The scene cut into a 2 x 3 grid of tiles that overlap by a third; both stitchers on them, alternating.
void Stitch(const Size& s) {
  const cv::Mat scene = Scene(s.width, s.height, 8);
  const int tw = s.width * 4 / 9, th = s.height * 3 / 5;
  const std::vector<cv::Point> origins = {{0, 0}, {(s.width - tw) / 2, 0}, {s.width - tw, 0},
                                          {0, s.height - th}, {(s.width - tw) / 2, s.height - th}, {s.width - tw, s.height - th}};
  std::vector<cv::Mat> tiles;
  std::vector<Dib> dibs;
  std::vector<const void*> ptrs;
  for (cv::Point o : origins) {
    tiles.push_back(scene(cv::Rect(o, cv::Size(tw, th))).clone());
    dibs.push_back(DibOf(tiles.back()));
  }
  for (auto& d : dibs) ptrs.push_back(d.get());
  Dib ours;
  cv::Mat peer;
  cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::SCANS);
  cv::Stitcher::Status status = cv::Stitcher::OK;
  fair::Rounds r;
  r.minRounds = 3;
  r.maxRounds = 3;
  r.fewRounds = 1;
  r.budgetMs = 1;
  const fair::Timing t = fair::Alternate(
      {[&] { ours.reset(); },
       [&] {
         ours.reset(ipex_stitch(0, 0, 2, 2, 0, 65, 100, 5, 25, ptrs.data(), 6, 2, nullptr, nullptr, nullptr));
       }},
      {[&] { peer.release(); }, [&] { status = stitcher->stitch(tiles, peer); }}, r);
  if (!ours || status != cv::Stitcher::OK) {
    std::printf("stitch %s: ours %s (%s), cv::Stitcher SCANS status %d\n", s.name, ours ? "ok" : "failed",
                ipex_last_error(), static_cast<int>(status));
    return;
  }
  const double psnrOurs = PanoramaPsnr(ImageOf(ours.get()), scene, tiles[0]);
  const double psnrPeer = PanoramaPsnr(peer, scene, tiles[0]);
  std::printf("stitch %s: picproc %.0f ms, %d x %d, PSNR %.2f dB; cv::Stitcher SCANS %.0f ms, %d x %d, PSNR %.2f dB\n",
              s.name, t.Ours(), Width(ours.get()), Height(ours.get()), psnrOurs, t.Peer(), peer.cols, peer.rows, psnrPeer);
  std::printf("target stitch-%s-psnr-vs-cv-stitcher-scans: %.2f dB (goal >= the peer's %.2f dB)\n", s.name, psnrOurs,
              psnrPeer);
  std::printf("target stitch-%s-speed-ratio-vs-cv-stitcher-scans: %.2f (peer time / ours; %.0f ms vs %.0f ms)\n", s.name,
              t.Ratio(), t.Ours(), t.Peer());
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && !std::strcmp(argv[1], "--quick");
  std::vector<Size> sizes = {{"5mp", 2592, 1944}};
  if (!quick) sizes.push_back({"20mp", 5184, 3888});
  for (const Size& s : sizes) {
    Stitch(s);
    Calls(s);
  }
  return 0;
}
