// The filters in place: which images each takes, that each does its job, and their failures.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

using namespace picproc_test;

namespace {

struct FilterCall {
  const char* name;
  std::function<int(void*)> call;
  unsigned takes;  // 1 grey, 2 24-bit, 4 high-bit
};

const std::vector<FilterCall>& Filters() {
  static const std::vector<FilterCall> f = {
      {"nlm", [](void* d) { return ipex_nlm(d, 5, 5, 7, 21); }, 3},
      {"bm3d", [](void* d) { return ipex_bm3d(d, 2, 4, 16); }, 3},
      {"bilateral", [](void* d) { return ipex_bilateral(d, 5, 20); }, 7},
      {"clahe", [](void* d) { return ipex_clahe(d, 10); }, 3},
      {"unsharp", [](void* d) { return ipex_unsharp_mask(d, 1, 5, 1); }, 7},
      {"llc", [](void* d) { return ipex_llc(d, 51); }, 3},
      {"edgepreserving", [](void* d) { return ipex_edgepreservingsmooth(d, 1, 60, 40); }, 6},
      {"detailenhance", [](void* d) { return ipex_detailenhance(d, 60, 40); }, 6},
      {"awf", [](void* d) { return ipex_awf(d); }, 7},
      {"laplaciansharp", [](void* d) { return ipex_laplaciansharp(d); }, 7},
      {"amsr", [](void* d) { return ipex_amsr(d); }, 7},
      {"deinterlace", [](void* d) { return ipex_deinterlace(d); }, 7},
  };
  return f;
}

std::vector<uint8_t> BlockBytes(void* dib, size_t size) {
  auto* p = static_cast<uint8_t*>(dib);
  return std::vector<uint8_t>(p, p + size);
}

size_t ContentSize(void* dib) {
  uint32_t colours;
  std::memcpy(&colours, static_cast<uint8_t*>(dib) + 32, 4);
  return 40 + 4 * colours + static_cast<size_t>(StrideOf(Width(dib), BitCount(dib))) * Height(dib);
}

}  // namespace

// Every filter takes exactly its formats; what it refuses it leaves byte for byte as it was (palettes and
// samples are never read as pixels), and a header that lies about its sizes is refused too.
TEST(PicprocFilters, TakeTheirFormatsAndRefuseTheRest) {
  const cv::Mat scene = Scene(64, 48);
  struct Input {
    const char* name;
    std::function<Dib()> make;
    unsigned kind;  // 0: never taken
  };
  const std::vector<Input> inputs = {
      {"grey ramp", [&] { return DibOf(Grey(scene)); }, 1},
      {"24-bit", [&] { return DibOf(scene); }, 2},
      {"36-bit", [&] { return DibOf(scene, 36); }, 4},
      {"48-bit", [&] { return DibOf(scene, 48); }, 4},
      {"8-bit colour palette", [&] { return MakeDib(64, 48, 8, 256, false); }, 0},
      {"4-bit", [&] { return MakeDib(64, 48, 4, 16); }, 0},
      {"1-bit", [&] { return MakeDib(64, 48, 1, 2); }, 0},
      {"16-bit", [&] { return MakeDib(64, 48, 16); }, 0},
      {"32-bit", [&] { return MakeDib(64, 48, 32); }, 0},
      {"top-down", [&] {
         Dib d = DibOf(scene);
         static_cast<int32_t*>(d.get())[2] = -48;
         return d;
       }, 0},
      {"compressed", [&] {
         Dib d = DibOf(scene);
         static_cast<uint32_t*>(d.get())[4] = 1;
         return d;
       }, 0},
      {"300 colours", [&] {
         Dib d = DibOf(Grey(scene));
         static_cast<uint32_t*>(d.get())[8] = 300;
         return d;
       }, 0},
  };
  for (const FilterCall& f : Filters())
    for (const Input& in : inputs) {
      SCOPED_TRACE(std::string(f.name) + " on " + in.name);
      Dib d = in.make();
      const size_t size = in.kind ? ContentSize(d.get()) : 40;
      const std::vector<uint8_t> before = BlockBytes(d.get(), in.kind ? size : 40);
      const int r = f.call(d.get());
      if (in.kind & f.takes) {
        EXPECT_GE(r, 0) << ipex_last_error();
      } else {
        EXPECT_EQ(r, IPEX_REFUSED);
        EXPECT_STRNE(ipex_last_error(), "");
        if (in.kind) {
          EXPECT_EQ(BlockBytes(d.get(), size), before);
        }
      }
    }
  for (const FilterCall& f : Filters()) EXPECT_EQ(f.call(nullptr), IPEX_REFUSED) << f.name;
}

// The denoisers bring a noisy copy closer to the clean scene, in grey and in colour.
TEST(PicprocFilters, DenoisersRemoveNoise) {
  cv::Mat clean;
  cv::GaussianBlur(Scene(160, 120, 7), clean, cv::Size(), 1.0);
  cv::Mat noise(clean.size(), CV_16SC3), noisy16;
  cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0, 12);
  clean.convertTo(noisy16, CV_16SC3);
  cv::Mat noisy;
  cv::Mat(noisy16 + noise).convertTo(noisy, CV_8UC3);
  struct Case {
    const char* name;
    std::function<int(void*, bool colour)> call;
    bool colour, grey;
  };
  const std::vector<Case> cases = {
      {"nlm", [](void* d, bool colour) { return colour ? ipex_nlm(d, 5, 5, 7, 21) : ipex_nlm(d, 10, 10, 7, 21); }, true, true},
      {"bm3d", [](void* d, bool) { return ipex_bm3d(d, 2.4f, 8, 16); }, true, true},
      {"bilateral", [](void* d, bool) { return ipex_bilateral(d, 4, 8); }, true, true},
      {"awf", [](void* d, bool) { return ipex_awf(d); }, true, true},
      {"edgepreserving", [](void* d, bool) { return ipex_edgepreservingsmooth(d, 2, 20, 30); }, true, false},
  };
  for (const Case& c : cases) {
    for (bool colour : {true, false}) {
      if (colour ? !c.colour : !c.grey) continue;
      SCOPED_TRACE(std::string(c.name) + (colour ? " colour" : " grey"));
      const cv::Mat in = colour ? noisy : Grey(noisy), ref = colour ? clean : Grey(clean);
      Dib d = DibOf(in);
      ASSERT_EQ(c.call(d.get(), colour), 0) << ipex_last_error();
      EXPECT_GT(Psnr(ImageOf(d.get()), ref), Psnr(in, ref) + 1.0);
    }
  }
}

// The Lab filters' first use in a process from several threads at once: each thread's image is the one a single
// run makes (OpenCV's tables are filled once; filled by two threads at once they are lost or read half-made).
TEST(PicprocFilters, LabFiltersFirstRunOnSeveralThreadsAtOnceAgree) {
  const cv::Mat scene = Scene(64, 48, 5);
  for (const auto& [name, filter] : std::vector<std::pair<const char*, std::function<int(void*)>>>{
           {"detailenhance", [](void* d) { return ipex_detailenhance(d, 10, 15); }},
           {"clahe", [](void* d) { return ipex_clahe(d, 20); }}}) {
    SCOPED_TRACE(name);
    const auto& call = filter;  // clang before 16 cannot capture a structured binding in a lambda
    std::vector<Dib> dibs;
    for (int i = 0; i < 8; ++i) dibs.push_back(DibOf(scene));
    std::vector<int> codes(dibs.size(), -1);
    {
      std::vector<std::thread> threads;
      for (size_t i = 0; i < dibs.size(); ++i) threads.emplace_back([&, i] { codes[i] = call(dibs[i].get()); });
      for (auto& t : threads) t.join();
    }
    Dib alone = DibOf(scene);
    ASSERT_EQ(call(alone.get()), 0);
    for (size_t i = 0; i < dibs.size(); ++i) {
      ASSERT_EQ(codes[i], 0);
      EXPECT_EQ(cv::norm(ImageOf(dibs[i].get()), ImageOf(alone.get()), cv::NORM_INF), 0) << "thread " << i;
    }
  }
}

// The sharpeners and contrast filters do what their names say, measured on the image.
TEST(PicprocFilters, SharpenersAndToneFiltersChangeTheImageTheirWay) {
  const cv::Mat scene = Scene(160, 120, 11);
  cv::Mat soft;
  cv::GaussianBlur(scene, soft, cv::Size(), 1.5);
  auto detail = [](const cv::Mat& bgr) {
    cv::Mat lap;
    cv::Laplacian(Grey(bgr), lap, CV_32F);
    return cv::norm(lap, cv::NORM_L2SQR) / static_cast<double>(lap.total());
  };
  for (auto [name, call] : std::vector<std::pair<const char*, std::function<int(void*)>>>{
           {"unsharp", [](void* d) { return ipex_unsharp_mask(d, 2, 1, 2); }},
           {"laplacian", [](void* d) { return ipex_laplaciansharp(d); }},
           {"detailenhance", [](void* d) { return ipex_detailenhance(d, 10, 15); }}}) {
    SCOPED_TRACE(name);
    Dib d = DibOf(soft);
    ASSERT_EQ(call(d.get()), 0);
    EXPECT_GT(detail(ImageOf(d.get())), 1.5 * detail(soft));
  }
  // A dim, flat image: CLAHE and the retinex spread its levels; the local colour correction opens its shadows.
  cv::Mat dim;
  scene.convertTo(dim, CV_8UC3, 0.25, 20);
  auto spread = [](const cv::Mat& bgr) {
    cv::Scalar m, s;
    cv::meanStdDev(Grey(bgr), m, s);
    return s[0];
  };
  for (auto [name, call] : std::vector<std::pair<const char*, std::function<int(void*)>>>{
           {"clahe", [](void* d) { return ipex_clahe(d, 20); }}, {"amsr", [](void* d) { return ipex_amsr(d); }}}) {
    SCOPED_TRACE(name);
    Dib d = DibOf(dim);
    ASSERT_EQ(call(d.get()), 0);
    EXPECT_GT(spread(ImageOf(d.get())), 1.5 * spread(dim));
  }
  Dib strong = DibOf(dim), weak = DibOf(dim);
  ASSERT_EQ(ipex_llc(strong.get(), 1), 0);
  ASSERT_EQ(ipex_llc(weak.get(), 100), 0);
  const double before = cv::mean(Grey(dim))[0];
  EXPECT_GT(cv::mean(Grey(ImageOf(strong.get())))[0], before + 10);
  EXPECT_GT(cv::mean(Grey(ImageOf(strong.get())))[0], cv::mean(Grey(ImageOf(weak.get())))[0] + 5);
}

// Deinterlacing rebuilds every second line, counted from the top, from its neighbours.
TEST(PicprocFilters, DeinterlaceRebuildsTheSecondField) {
  cv::Mat img(5, 4, CV_8UC3);
  for (int y = 0; y < 5; ++y) img.row(y).setTo(cv::Scalar::all(y % 2 ? 255 : 10 * y));
  Dib d = DibOf(img);
  ASSERT_EQ(ipex_deinterlace(d.get()), 0);
  const cv::Mat out = ImageOf(d.get());
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0)[0], 0);
  EXPECT_EQ(out.at<cv::Vec3b>(1, 0)[0], 10);  // (0 + 20) / 2
  EXPECT_EQ(out.at<cv::Vec3b>(2, 1)[1], 20);
  EXPECT_EQ(out.at<cv::Vec3b>(3, 2)[2], 30);  // (20 + 40) / 2
  EXPECT_EQ(out.at<cv::Vec3b>(4, 3)[0], 40);
}

// Images of 30 to 48 bits keep their depth: samples stay inside their bits and the extra bits survive where
// the image is flat.
TEST(PicprocFilters, HighBitImagesKeepTheirSamples) {
  cv::Mat ramp(40, 64, CV_16UC3);
  for (int y = 0; y < ramp.rows; ++y)
    for (int x = 0; x < ramp.cols; ++x) ramp.at<cv::Vec3w>(y, x) = cv::Vec3w::all(static_cast<uint16_t>(4095 - x * 3));
  for (auto [name, call] : std::vector<std::pair<const char*, std::function<int(void*)>>>{
           {"bilateral", [](void* d) { return ipex_bilateral(d, 5, 20); }},
           {"unsharp", [](void* d) { return ipex_unsharp_mask(d, 3, 40, 200); }},
           {"edgepreserving", [](void* d) { return ipex_edgepreservingsmooth(d, 1, 60, 40); }},
           {"detailenhance", [](void* d) { return ipex_detailenhance(d, 60, 40); }},
           {"amsr", [](void* d) { return ipex_amsr(d); }}}) {
    SCOPED_TRACE(name);
    Dib d = MakeDib(64, 40, 36);
    ramp.copyTo(RowsOf(d.get()));
    ASSERT_EQ(call(d.get()), 0) << ipex_last_error();
    double lo, hi;
    cv::minMaxLoc(RowsOf(d.get()).reshape(1), &lo, &hi);
    EXPECT_LE(hi, 4095);
    if (std::string(name) != "amsr") {
      // A gentle ramp stays a ramp of 12-bit steps, not 8-bit ones.
      cv::Mat row = RowsOf(d.get()).row(20).reshape(1);
      std::set<int> levels(row.begin<uint16_t>(), row.end<uint16_t>());
      EXPECT_GT(levels.size(), 40u);
    }
  }
}

// Arguments outside what a filter takes are refused before anything changes.
TEST(PicprocFilters, RefuseArgumentsOutsideTheirRanges) {
  const cv::Mat scene = Scene(32, 32);
  const std::vector<std::pair<const char*, std::function<int(void*)>>> calls = {
      {"nlm even template", [](void* d) { return ipex_nlm(d, 5, 5, 8, 21); }},
      {"nlm zero strength", [](void* d) { return ipex_nlm(d, 0, 5, 7, 21); }},
      {"bm3d template 3", [](void* d) { return ipex_bm3d(d, 2, 3, 16); }},
      {"bm3d search not above template", [](void* d) { return ipex_bm3d(d, 2, 8, 8); }},
      {"bilateral value 11", [](void* d) { return ipex_bilateral(d, 11, 20); }},
      {"clahe 0", [](void* d) { return ipex_clahe(d, 0); }},
      {"unsharp radius 6", [](void* d) { return ipex_unsharp_mask(d, 6, 5, 1); }},
      {"llc 0", [](void* d) { return ipex_llc(d, 0); }},
      {"smooth kind 3", [](void* d) { return ipex_edgepreservingsmooth(d, 3, 60, 40); }},
      {"detail range 101", [](void* d) { return ipex_detailenhance(d, 60, 101); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    Dib d = DibOf(scene);
    const cv::Mat before = ImageOf(d.get());
    EXPECT_EQ(call(d.get()), IPEX_REFUSED);
    EXPECT_EQ(cv::norm(ImageOf(d.get()), before, cv::NORM_INF), 0);
  }
}

// A working buffer that cannot be had gives -2 and leaves the image as it was.
TEST(PicprocFilters, ExhaustedMemoryGivesMinusTwo) {
  const cv::Mat scene = Scene(96, 64);
  for (const FilterCall& f : Filters()) {
    if (std::string(f.name) == "deinterlace") continue;  // works in place without buffers
    SCOPED_TRACE(f.name);
    Dib d = DibOf(scene);
    const cv::Mat before = ImageOf(d.get());
    {
      FailingAllocator none(0);
      EXPECT_EQ(f.call(d.get()), IPEX_NO_MEMORY);
    }
    EXPECT_EQ(cv::norm(ImageOf(d.get()), before, cv::NORM_INF), 0);
  }
}

// Resizing fills the prepared destination as OpenCV resizes, and takes 24-bit images only.
TEST(PicprocFilters, ResizeFillsThePreparedDestination) {
  const cv::Mat scene = Scene(120, 90);
  Dib src = DibOf(scene);
  for (cv::Size size : {cv::Size(40, 30), cv::Size(301, 203)}) {
    Dib dst = MakeDib(size.width, size.height, 24);
    ASSERT_EQ(picproc_resize(src.get(), dst.get(), 0), 0);
    cv::Mat expect;
    cv::resize(scene, expect, size, 0, 0, size.width < scene.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    EXPECT_LE(cv::norm(ImageOf(dst.get()), expect, cv::NORM_INF), 1);
  }
  Dib grey = DibOf(Grey(scene)), dst = MakeDib(40, 30, 24), greyDst = MakeDib(40, 30, 8, 256);
  EXPECT_EQ(picproc_resize(grey.get(), dst.get(), 0), IPEX_REFUSED);
  EXPECT_EQ(picproc_resize(src.get(), greyDst.get(), 0), IPEX_REFUSED);
  EXPECT_EQ(picproc_resize(src.get(), nullptr, 0), IPEX_REFUSED);
}
